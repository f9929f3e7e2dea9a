// The learner's data and the page's side of the host bridge: what the page
// keeps, and the messages it posts to the host when that changes.

import { store } from "./store.js";
import { Glossary, cleanEntry } from "./glossary.js";
import { TeskLanguages } from "./languages.js";
import { characters, checkRoman } from "./roman.js";

export const BUILT_IN_LANGS = [
  { code: "zh", name: "Mandarin", flag: "🇨🇳", mark: "中", roman: { label: "Show pinyin above" } },
  { code: "yue", name: "Cantonese", flag: "🇭🇰", mark: "粵", roman: { label: "Show Jyutping above" } },
];

// The language list as the host reads it: objects without a string code and
// name are left out; an unusable list gives the two built-in languages.
export function readLanguages(list) {
  if (!Array.isArray(list)) return BUILT_IN_LANGS;
  const out = list
    .filter((l) => l && typeof l === "object" && typeof l.code === "string" && typeof l.name === "string" && l.code)
    .map((l) => ({
      code: l.code,
      name: l.name,
      flag: typeof l.flag === "string" ? l.flag : "",
      mark: typeof l.mark === "string" ? l.mark : "",
      romanLabel: typeof l.roman?.label === "string" ? l.roman.label : "",
    }));
  return out.length ? out : BUILT_IN_LANGS.map((l) => ({ ...l, romanLabel: l.roman.label }));
}

export const LANGS = readLanguages(TeskLanguages);

export function langInfo(code) {
  return LANGS.find((l) => l.code === code) ?? LANGS[0];
}

export function knownLang(code) {
  return typeof code === "string" && LANGS.some((l) => l.code === code);
}

export function today(date = new Date()) {
  const p = (n) => String(n).padStart(2, "0");
  return `${date.getFullYear()}-${p(date.getMonth() + 1)}-${p(date.getDate())}`;
}

export function addDays(day, n) {
  const [y, m, d] = day.split("-").map(Number);
  return today(new Date(y, m - 1, d + n));
}

export const DAY = /^\d{4}-\d{2}-\d{2}$/;
const KEEP_DAYS = 120;
const KEEP_CONTEXTS = 500;
const KEEP_SENSES = 300;

const hostPost = typeof globalThis.TeskHost?.post === "function" ? globalThis.TeskHost.post : null;
export const hasHost = hostPost !== null;

// Everything the page tells the host goes through here; outside Tesk the
// messages are dropped.
export function post(message) {
  if (!hostPost) return;
  try {
    hostPost(message);
  } catch {
    // the host went away; nothing to do
  }
}

export function emptyProgress() {
  return {
    version: 1,
    lang: knownLang("yue") ? "yue" : LANGS[0].code,
    words: {},
    own: [],
    every: false,
    smart: false,
    cards: {},
    days: {},
    senses: {},
    contexts: {},
    appsOff: [],
    notified: "",
  };
}

const isMap = (v) => v && typeof v === "object" && !Array.isArray(v);

// Stored progress made safe to use: anything of the wrong shape is replaced by
// its empty value, so an old or damaged record never breaks the page.
export function normalise(p) {
  const out = emptyProgress();
  if (!isMap(p)) return out;
  if (knownLang(p.lang)) out.lang = p.lang;
  if (isMap(p.words))
    for (const [en, w] of Object.entries(p.words))
      if (isMap(w)) out.words[en] = { added: typeof w.added === "string" ? w.added : today(), isNew: w.isNew === true };
  if (Array.isArray(p.own)) out.own = p.own.map(cleanEntry).filter(Boolean);
  out.every = p.every === true;
  out.smart = p.smart === true;
  if (isMap(p.cards))
    for (const [en, c] of Object.entries(p.cards))
      if (isMap(c) && Number.isInteger(c.box) && typeof c.due === "string")
        out.cards[en] = { box: c.box, due: c.due, reviews: Number(c.reviews) || 0 };
  if (isMap(p.days))
    for (const [d, r] of Object.entries(p.days))
      if (DAY.test(d) && isMap(r))
        out.days[d] = {
          met: Array.isArray(r.met) ? r.met.filter((w) => typeof w === "string") : [],
          fresh: Array.isArray(r.fresh) ? r.fresh.filter((w) => typeof w === "string") : [],
          ms: Number.isFinite(r.ms) ? r.ms : 0,
          lessons: Number.isInteger(r.lessons) ? r.lessons : 0,
        };
  if (isMap(p.senses))
    for (const [t, picks] of Object.entries(p.senses))
      if (Array.isArray(picks)) out.senses[t] = picks.map((x) => (typeof x === "string" ? x : null));
  if (isMap(p.contexts))
    for (const [en, c] of Object.entries(p.contexts)) if (typeof c === "string") out.contexts[en] = c;
  if (Array.isArray(p.appsOff)) out.appsOff = p.appsOff.filter((x) => typeof x === "string");
  if (typeof p.notified === "string") out.notified = p.notified;
  return out;
}

// The page's state. `state.data` is the learner's progress, the same record
// that is stored under "progress".
export const state = {
  data: normalise(store.get("progress")),
  glossary: new Glossary([]),
  glossaryError: "",
  host: { present: hasHost, serviceOn: globalThis.TeskHost?.serviceOn === true, paused: false },
  shortcut: null,
  shortcutMessage: "",
  recording: false,
  apps: null,
  browsers: null,
  browserSaid: "",
  questions: [],
  lesson: null,
  notice: "",
  query: "",
  view: "today",
};

export function save() {
  const d = state.data;
  const days = Object.keys(d.days).sort();
  for (const old of days.slice(0, Math.max(0, days.length - KEEP_DAYS))) delete d.days[old];
  trim(d.contexts, KEEP_CONTEXTS);
  trim(d.senses, KEEP_SENSES);
  store.set("progress", d);
  sync();
}

function trim(map, keep) {
  const keys = Object.keys(map);
  for (const k of keys.slice(0, Math.max(0, keys.length - keep))) delete map[k];
}

export function ownEntry(en) {
  return state.data.own.find((e) => e.en === en) ?? null;
}

export function entry(en) {
  return state.glossary.get(en) ?? ownEntry(en);
}

export function isMine(en) {
  return Object.hasOwn(state.data.words, en);
}

export function myWords() {
  return Object.keys(state.data.words)
    .map((en) => entry(en))
    .filter(Boolean);
}

export function addWord(en, { isNew = true } = {}) {
  if (!entry(en) || isMine(en)) return false;
  state.data.words[en] = { added: today(), isNew };
  state.data.cards[en] ??= { box: 0, due: today(), reviews: 0 };
  return true;
}

export function removeWord(en) {
  delete state.data.words[en];
  delete state.data.cards[en];
  state.data.own = state.data.own.filter((e) => e.en !== en);
}

// Checks and adds one of the learner's own words. Gives a message for the
// learner, or "" when it was added.
export function addOwnWord(en, chars, roman) {
  en = en.trim().replace(/\s+/g, " ");
  chars = chars.trim();
  roman = roman.trim().replace(/\s+/g, " ");
  const lang = state.data.lang;
  if (!/^[A-Za-z][A-Za-z' -]{0,39}$/.test(en)) return "Write the English word in letters (spaces, hyphens and apostrophes are fine), at most 40.";
  if (state.glossary.get(en) || state.glossary.byWord.has(en.toLowerCase()))
    return `"${en}" is already in Tesk's word list: find it above and add it from there.`;
  if (ownEntry(en)) return `You already have your own word "${en}".`;
  if (!chars || !/^\p{Script=Han}+$/u.test(chars)) return "Write the Chinese word in Chinese characters only.";
  if (characters(chars).length > 12) return "A word of at most 12 characters, please.";
  if (!roman) return `Add the ${lang === "yue" ? "Jyutping" : "pinyin"} reading.`;
  const problem = checkRoman(chars, roman, lang);
  if (problem) return problem;
  const e = { en, zh: chars, py: lang === "yue" ? "" : roman, yue: chars, jy: lang === "yue" ? roman : "", aliases: [] };
  state.data.own.push(e);
  addWord(en);
  return "";
}

export function dayRecord(day = today()) {
  return (state.data.days[day] ??= { met: [], fresh: [], ms: 0, lessons: 0 });
}

export function addTo(list, words) {
  let grew = false;
  for (const w of words)
    if (!list.includes(w)) {
      list.push(w);
      grew = true;
    }
  return grew;
}

// Days in a row with words met or a lesson, up to today (today counts once it
// has something; until then the streak ending yesterday stands).
export function streak() {
  const active = (d) => {
    const r = state.data.days[d];
    return r && (r.met.length > 0 || r.lessons > 0);
  };
  let day = today();
  if (!active(day)) day = addDays(day, -1);
  let n = 0;
  while (active(day)) {
    n += 1;
    day = addDays(day, -1);
  }
  return n;
}

export function dueWords(day = today()) {
  return Object.keys(state.data.words)
    .filter((en) => entry(en) && (state.data.cards[en]?.due ?? day) <= day)
    .sort((a, b) => (state.data.cards[a]?.due ?? "").localeCompare(state.data.cards[b]?.due ?? ""));
}

// Days until the next review for each box; a word climbs a box when it is
// known and goes back to the first when it is not.
export const INTERVALS = [0, 1, 2, 4, 8, 16, 32, 64, 128];

export function review(en, known, day = today()) {
  const card = (state.data.cards[en] ??= { box: 0, due: day, reviews: 0 });
  card.box = known ? Math.min(card.box + 1, INTERVALS.length - 1) : 0;
  card.due = addDays(day, known ? INTERVALS[card.box] : 0);
  card.reviews += 1;
  return card;
}

// The word list as the host takes it.
export function wordsMessage() {
  const words = myWords().map((e) => ({
    en: e.en,
    zh: e.zh,
    yue: e.yue,
    py: e.py,
    jy: e.jy,
    aliases: e.aliases,
    isNew: state.data.words[e.en]?.isNew === true,
  }));
  return { type: "words", words, every: state.data.every, smartWords: state.data.smart, sentences: false, lang: state.data.lang };
}

export function statusMessage() {
  const info = langInfo(state.data.lang);
  const met = dayRecord().met.length;
  const s = streak();
  const due = dueWords();
  const practise = due.slice(0, 10);
  return {
    type: "status",
    account: "",
    title: `${info.flag} ${info.name}: ${met} word${met === 1 ? "" : "s"} met today`.trim(),
    line: s > 0 ? `${s}-day streak · ${due.length} to review` : `${due.length} to review`,
    more: `${Object.keys(state.data.words).length} words in your list`,
    practise,
    practiseLabel: practise.length ? `Practise ${practise.length} fading word${practise.length === 1 ? "" : "s"}` : "",
  };
}

const sent = { words: "", status: "", appsOff: "" };

// Posts what changed since the last time: the word list, the progress for the
// tray menu and the applications left alone. Called after every save.
export function sync({ force = false } = {}) {
  if (!state.ready) return;
  for (const [key, message] of [
    ["words", wordsMessage()],
    ["status", statusMessage()],
    ["appsOff", { type: "appsOff", ids: state.data.appsOff }],
  ]) {
    const text = JSON.stringify(message);
    if (force || text !== sent[key]) {
      sent[key] = text;
      post(message);
    }
  }
}
