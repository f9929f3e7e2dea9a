// The page's entry: the globals the host calls, the routing between views and
// the start-up. The host's scripts may arrive before the glossary is read;
// those that need it wait for it.

import { store } from "./store.js";
import { loadGlossary } from "./glossary.js";
import { h, toast, sheet, sheetOpen } from "./ui.js";
import {
  state, save, post, hasHost, knownLang, langInfo, entry, isMine, addWord, addOwnWord, addTo, dayRecord, dueWords, today,
  normalise, sync, streak, DAY,
} from "./model.js";
import { VIEWS, chooseLang, recordKey, stopRecording, wordsIn } from "./views.js";

const isMap = (v) => v && typeof v === "object" && !Array.isArray(v);
const strings = (v) => (Array.isArray(v) ? v.filter((x) => typeof x === "string") : []);
let resolveReady;
const ready = new Promise((r) => (resolveReady = r));

// A message for the learner when the host sends something the page cannot
// use; the page carries on with what it has.
function refuse(what) {
  toast(`Tesk sent ${what} that the page could not read; it was left out.`);
  return false;
}

// Views by their name in the address (#today); the host's "open" targets use
// the same names.
const ALIASES = { preferences: "prefs", settings: "prefs", me: "prefs", learn: "lesson" };

function routeFromHash() {
  const name = location.hash.replace(/^#/, "");
  return VIEWS[name] ? name : ALIASES[name] ?? "today";
}

let entered = "";

function render() {
  state.data = normalise(state.data);
  let view = routeFromHash();
  if (!store.get("onboarded") && view !== "lesson") view = "welcome";
  state.view = view;
  const focused = document.activeElement?.id;
  const root = document.getElementById("view");
  root.replaceChildren(VIEWS[view]());
  for (const a of document.querySelectorAll("nav a")) {
    if (a.getAttribute("href") === "#" + view) a.setAttribute("aria-current", "page");
    else a.removeAttribute("aria-current");
  }
  // Entering the preferences asks the host for the browsers' state, and for
  // the apps when the page has none (after a reload the host does not resend).
  if (view === "prefs" && entered !== "prefs") {
    post({ type: "browsers" });
    if (state.apps === null) post({ type: "listApps" });
  }
  entered = view;
  document.querySelector("nav").hidden = view === "welcome";
  document.getElementById("outside").hidden = hasHost;
  if (focused) document.getElementById(focused)?.focus();
}

function go(view) {
  if (location.hash === "#" + view) render();
  else location.hash = view;
}

// Lessons: due words first, then the learner's newest words, ten at most.
function startLesson(words, { context = null, notice = "" } = {}) {
  state.lesson = { queue: words.slice(0, 10), index: 0, revealed: false, context, notice };
  go("lesson");
}

const TeskBrain = {
  async open(target, options) {
    await ready;
    if (typeof target !== "string") return refuse("a lesson request");
    const opts = isMap(options) ? options : {};
    if (target === "lesson") {
      const due = dueWords();
      // New words not yet reviewed come after the due ones.
      const fresh = Object.keys(state.data.words).filter(
        (en) => state.data.words[en].isNew && !due.includes(en) && !state.data.cards[en]?.reviews && entry(en),
      );
      return startLesson([...due, ...fresh]);
    }
    if (target.startsWith("learn:")) {
      const asked = target.slice(6).split(",").map((w) => w.trim()).filter(Boolean);
      const known = asked.filter((en) => entry(en));
      const context = isMap(opts.context) ? Object.fromEntries(Object.entries(opts.context).filter(([, v]) => typeof v === "string")) : null;
      if (context && opts.fromScreen === true) {
        Object.assign(state.data.contexts, context);
        save();
      }
      const missing = asked.filter((en) => !known.includes(en));
      return startLesson(known, { context, notice: missing.length ? `Not in Tesk's words: ${missing.join(", ")}.` : "" });
    }
    if (target.startsWith("sentence:")) {
      state.lesson = { sentence: target.slice(9) };
      return go("lesson");
    }
    if (target === "friends") {
      toast("Friends need an account, and this Tesk works offline.");
      return go("today");
    }
    const view = VIEWS[target] ? target : ALIASES[target];
    if (view) return go(view);
    toast(`Tesk asked for “${target}”, which this page does not have.`);
    return go("today");
  },

  // Sense questions: a text answered before is answered again at once; a new
  // one waits as a card until the learner chooses. Unanswered ones are never
  // guessed.
  async askSenses(list) {
    await ready;
    if (!Array.isArray(list)) return refuse("sense questions");
    const answers = [];
    for (const item of list) {
      const q = question(item);
      if (!q) {
        refuse("a sense question");
        continue;
      }
      const saved = state.data.senses[q.text];
      if (saved && saved.length === q.units.length) answers.push({ text: q.text, picks: saved });
      else if (!state.questions.some((o) => o.text === q.text)) state.questions.push(q);
    }
    // Keep a handful of cards; older ones go back unanswered so they may be
    // asked again later.
    const dropped = state.questions.splice(0, Math.max(0, state.questions.length - 5));
    for (const q of dropped) answers.push({ text: q.text });
    if (answers.length) post({ type: "senses", results: answers });
    render();
  },

  answer(q, chosen) {
    state.questions = state.questions.filter((o) => o !== q);
    if (chosen && q.picks.every((p) => p !== undefined)) {
      state.data.senses[q.text] = q.picks;
      post({ type: "senses", results: [{ text: q.text, picks: q.picks }] });
      save();
    } else {
      if (chosen) toast("Choose a meaning for every word first.");
      if (chosen) state.questions.unshift(q);
      else post({ type: "senses", results: [{ text: q.text }] });
    }
    render();
  },

  // Whole sentences get no translation offline: the offer is acknowledged
  // with no results, so nothing is drawn for it.
  askSentences(list) {
    if (!Array.isArray(list)) return refuse("sentences");
    post({ type: "sentences", results: [] });
  },

  async newOnScreen(words) {
    await ready;
    if (!Array.isArray(words)) return refuse("new words");
    if (addTo(dayRecord().fresh, strings(words))) {
      save();
      render();
    }
  },

  async screen(stats) {
    await ready;
    if (!isMap(stats) || !Array.isArray(stats.shownWords)) return refuse("screen statistics");
    const d = dayRecord();
    const before = streak();
    addTo(d.met, strings(stats.shownWords));
    if (Number.isFinite(stats.ms) && stats.ms > 0 && stats.ms < 3600000) d.ms += stats.ms;
    cheer(before);
    save();
    render();
  },

  async met(day, words) {
    await ready;
    if (typeof day !== "string" || !DAY.test(day) || !Array.isArray(words)) return refuse("words met in a browser");
    if (day > today()) return;
    const before = streak();
    addTo(dayRecord(day).met, strings(words));
    if (day === today()) cheer(before);
    save();
    render();
  },
};

// A notification when the streak reaches a milestone, once a day.
function cheer(before) {
  const now = streak();
  if (now === before || ![3, 7, 14, 30, 50, 100, 200, 365].includes(now) || state.data.notified === today()) return;
  state.data.notified = today();
  post({ type: "notify", title: "Tesk", body: `${now} days in a row with Chinese on your screen.`, open: "today" });
}

function question(item) {
  if (!isMap(item) || typeof item.text !== "string" || !Array.isArray(item.words) || !item.words.length) return null;
  const text = item.text;
  const units = [];
  for (const r of item.words) {
    if (!Array.isArray(r) || r.length !== 2 || !Number.isInteger(r[0]) || !Number.isInteger(r[1]) || r[0] < 0 || r[1] <= r[0] || r[1] > text.length) return null;
    const word = text.slice(r[0], r[1]);
    units.push({ word, options: state.glossary.senses(word) });
  }
  return { id: Math.random().toString(36).slice(2), text, units, picks: units.map(() => undefined) };
}

const TeskSheet = {
  async ask(text, yes, no, options) {
    const title = isMap(options) && typeof options.title === "string" ? options.title : "Tesk";
    return sheet({
      title,
      body: h("p", {}, String(text ?? "")),
      buttons: [
        { label: String(no || "Cancel"), value: false },
        { label: String(yes || "OK"), value: true, primary: true },
      ],
    });
  },
  toast(text) {
    toast(text);
  },
  isOpen() {
    return sheetOpen();
  },
};

const TeskVoice = {
  profile() {
    return store.get("voiceProfile");
  },
  setProfile(p) {
    if (!isMap(p) || !["low", "median", "high"].every((k) => Number.isFinite(p[k]))) return refuse("a voice profile");
    store.set("voiceProfile", { low: p.low, median: p.median, high: p.high });
    return true;
  },
};

const TeskApps = {
  setInstalled(list) {
    if (!Array.isArray(list)) return refuse("the list of apps");
    const apps = list.filter((a) => isMap(a) && typeof a.id === "string" && a.id && typeof a.name === "string");
    if (apps.length < list.length) refuse(`${list.length - apps.length} app entr${list.length - apps.length === 1 ? "y" : "ies"}`);
    state.apps = apps
      .map((a) => ({ id: a.id, name: a.name || a.id, icon: safeIcon(a.icon) }))
      .sort((a, b) => a.name.localeCompare(b.name));
    render();
  },
};

// Icons are shown only as PNG data, never as an address to load.
function safeIcon(icon) {
  return typeof icon === "string" && icon.startsWith("data:image/png;base64,") ? icon : "";
}

const BROWSER_STATES = ["on", "off", "added", "ready", "soon"];

const TeskBrowsers = {
  set(list) {
    if (!Array.isArray(list)) return refuse("the list of browsers");
    const ok = list.filter((b) => isMap(b) && ["id", "name", "state"].every((k) => typeof b[k] === "string") && BROWSER_STATES.includes(b.state));
    if (ok.length < list.length) refuse(`${list.length - ok.length} browser entr${list.length - ok.length === 1 ? "y" : "ies"}`);
    state.browsers = ok.map((b) => ({ id: b.id, name: b.name, state: b.state, icon: safeIcon(b.icon) }));
    render();
  },
  said(message) {
    if (typeof message !== "string") return refuse("a browser message");
    state.browserSaid = message;
    toast(message);
    render();
  },
};

const TeskShortcut = {
  said(answer) {
    if (!isMap(answer) || typeof answer.ok !== "boolean") return refuse("a shortcut answer");
    if (answer.ok) {
      state.shortcutMessage = "Shortcut saved.";
      stopRecording();
    } else {
      state.shortcutMessage = typeof answer.message === "string" ? answer.message : "That shortcut cannot be used.";
    }
    render();
  },
};

function teskHostShortcut(s) {
  const fields = { on: "boolean", label: "string", spoken: "string", standard: "boolean", standardLabel: "string", taken: "boolean" };
  if (!isMap(s) || !Object.entries(fields).every(([k, t]) => typeof s[k] === t)) return refuse("the lesson shortcut");
  state.shortcut = Object.fromEntries(Object.keys(fields).map((k) => [k, s[k]]));
  render();
}

function teskHostState(s) {
  if (!isMap(s) || typeof s.serviceOn !== "boolean" || typeof s.paused !== "boolean") return refuse("its state");
  state.host.serviceOn = s.serviceOn;
  state.host.paused = s.paused;
  render();
}

function teskServiceChanged(on) {
  state.host.serviceOn = on === true;
  if (on === true) toast("Tesk can read the screen now.");
  render();
}

async function teskSetLang(code) {
  await ready;
  if (!knownLang(code)) {
    toast(`Tesk does not know the language “${String(code)}”; it stays ${langInfo(state.data.lang).name}.`);
    return false;
  }
  chooseLang(code);
  render();
  return true;
}

// Saving text from the Services menu: the learner picks the words of it to
// learn; the text is kept as the place they met them.
const TeskSave = {
  async open(options) {
    await ready;
    if (!isMap(options) || typeof options.text !== "string" || !options.text.trim()) return refuse("text to save");
    const text = options.text.trim().slice(0, 200);
    const found = wordsIn(text);
    const picks = new Set(found.filter((e) => !isMine(e.en)).map((e) => e.en));
    const ok = await sheet({
      title: "Save to Tesk",
      body: [
        h("p", { class: "quote" }, text),
        found.length
          ? h("ul", { class: "pick-list" }, found.map((e, i) => h("li", {},
            h("input", { type: "checkbox", id: "save-" + i, checked: picks.has(e.en), disabled: isMine(e.en), onchange: (ev) => (ev.target.checked ? picks.add(e.en) : picks.delete(e.en)) }),
            h("label", { for: "save-" + i }, e.en, isMine(e.en) ? " (already yours)" : ""))))
          : h("p", { class: "muted" }, "Tesk knows none of these words yet."),
      ],
      buttons: [
        { label: "Cancel", value: false },
        { label: "Save", value: true, primary: true },
      ],
    });
    if (!ok) return;
    for (const en of picks) {
      addWord(en);
      state.data.contexts[en] = text;
    }
    save();
    if (typeof options.onDone === "function") options.onDone();
    else render();
  },
};

// A list of words handed over by the program (its --learn and --every
// options): glossary words are added as the learner adds them under Words,
// others as the learner's own words in the current language; then the list
// is saved and sent like any change the learner makes.
const TeskWords = {
  async install(list, options) {
    await ready;
    if (!Array.isArray(list)) return refuse("a word list");
    const skipped = [];
    for (const w of list) {
      if (!isMap(w) || typeof w.en !== "string") continue;
      const isNew = w.isNew === true;
      if (state.glossary.get(w.en)) {
        addWord(w.en, { isNew });
        continue;
      }
      const yue = state.data.lang === "yue";
      const chars = yue ? w.yue : w.zh;
      const roman = yue ? w.jy : w.py;
      const problem = typeof chars === "string" && typeof roman === "string" ? addOwnWord(w.en, chars, roman) : "no reading";
      if (problem) skipped.push(w.en);
      else if (!isNew) state.data.words[w.en].isNew = false;
    }
    if (isMap(options) && options.every === true) state.data.every = true;
    save();
    render();
    if (skipped.length) toast(`Left out: ${skipped.join(", ")}.`);
  },
};

const Tesk = {
  store,
  // Accounts and syncing are not part of this page.
  api() {
    return Promise.reject(new Error("Tesk works offline here: there is no account to sign in to."));
  },
  signedIn() {
    return false;
  },
  async adoptCode() {
    toast("Accounts are not available: this Tesk works offline.");
    return false;
  },
};

Object.assign(globalThis, {
  Tesk, TeskBrain, TeskSheet, TeskVoice, TeskApps, TeskBrowsers, TeskShortcut, TeskSave, TeskWords,
  teskHostState, teskServiceChanged, teskSetLang, switchLanguage: teskSetLang, teskHostShortcut,
  state, render,
});

// The host's own store writes (settings it owns) redraw the page.
store.onChange((key) => {
  if (key !== "progress") queueMicrotask(render);
});

window.addEventListener("hashchange", render);
window.addEventListener("unhandledrejection", (e) => {
  post({ type: "pageError", message: `unhandled: ${e.reason?.message ?? String(e.reason)}` });
});
document.addEventListener("keydown", (ev) => {
  if (recordKey(ev)) render();
});
// Web links open in the learner's browser, never in this window.
document.addEventListener("click", (ev) => {
  const a = ev.target.closest?.("a[href^='https:']");
  if (!a || !hasHost) return;
  ev.preventDefault();
  post({ type: "openURL", url: a.href });
});

async function start() {
  render();
  const { glossary, error } = await loadGlossary();
  state.glossary = glossary;
  state.glossaryError = error;
  if (error) toast(error);
  state.ready = true;
  if (store.get("opening")) store.remove("opening");
  resolveReady();
  sync({ force: true });
  render();
}

start();
