// The page's views. Each builds its part of the page afresh from `state`;
// the learner's actions change the data, save it and render again.

import { h, toast } from "./ui.js";
import { store } from "./store.js";
import { wordElement, wordOf, romanOf } from "./roman.js";
import {
  state, save, post, hasHost, LANGS, langInfo, entry, isMine, myWords, addWord, removeWord,
  addOwnWord, dayRecord, streak, dueWords, review, today, normalise, sync,
} from "./model.js";

const look = () => ({ roman: store.get("showRoman") === true, toneColours: store.get("toneColours") === true });

function word(e, opts = {}) {
  return wordElement(e, state.data.lang, { ...look(), ...opts });
}

function toggle(id, label, checked, onchange, hint = "") {
  return h("div", { class: "toggle" },
    h("input", { type: "checkbox", id, checked, onchange: (ev) => onchange(ev.target.checked) }),
    h("label", { for: id }, label),
    hint ? h("p", { class: "hint", id: id + "-hint" }, hint) : null);
}

function chips(words, label) {
  if (!words.length) return h("p", { class: "muted" }, "None yet.");
  return h("ul", { class: "chips", "aria-label": label },
    words.map((en) => {
      const e = entry(en);
      return h("li", {}, h("button", { type: "button", class: "chip", onclick: () => globalThis.TeskBrain.open("learn:" + en) },
        e ? word(e, { roman: false }) : null, " ", h("span", { class: "en" }, en)));
    }));
}

function langPicker(name, onpick) {
  return h("fieldset", { class: "langs" }, h("legend", {}, "Language to learn"),
    LANGS.map((l) => h("label", { class: "lang-card" },
      h("input", { type: "radio", name, value: l.code, checked: state.data.lang === l.code, onchange: () => onpick(l.code) }),
      h("span", { class: "mark", lang: "zh", "aria-hidden": "true" }, l.mark || l.flag), " ", l.name)));
}

export function chooseLang(code) {
  if (state.data.lang === code) return;
  state.data.lang = code;
  post({ type: "lang", lang: code });
  save();
}

// Welcome: the language, what Tesk does, turning it on and a first set of words.
const STARTERS = 12;

function welcome() {
  const starters = state.glossary.entries.filter((e) => !e.en.includes("(")).slice(0, 24);
  if (starters.length) state.welcomePick ??= new Set(starters.slice(0, STARTERS).map((e) => e.en));
  else state.welcomePick = undefined;
  const pick = state.welcomePick ?? new Set();
  return h("section", { class: "view welcome", "aria-labelledby": "welcome-title" },
    h("h1", { id: "welcome-title" }, "Welcome to Tesk"),
    h("p", { class: "lead" }, "Tesk swaps English words on your screen for the Chinese words you are learning, right where you read them. Click a drawn word for a short lesson."),
    langPicker("welcome-lang", (code) => { chooseLang(code); globalThis.render(); }),
    h("section", { class: "card" }, h("h2", {}, "Let Tesk read the screen"),
      state.host.serviceOn
        ? h("p", { class: "ok" }, "✓ Tesk can read the screen.")
        : [h("p", {}, "Tesk needs the accessibility permission to see the words other apps show. Nothing is saved or sent."),
          h("button", { type: "button", onclick: () => post({ type: "turnOn" }), disabled: !hasHost }, "Turn on Tesk")]),
    h("section", { class: "card" }, h("h2", {}, "Your first words"),
      starters.length
        ? h("ul", { class: "pick-list" }, starters.map((e, i) => h("li", {},
          h("input", { type: "checkbox", id: "start-" + i, checked: pick.has(e.en), onchange: (ev) => (ev.target.checked ? pick.add(e.en) : pick.delete(e.en)) }),
          h("label", { for: "start-" + i }, word(e), " ", h("span", { class: "en" }, e.en)))))
        : h("p", { class: "muted" }, "You can add words of your own under Words.")),
    h("button", { type: "button", class: "primary big", onclick: () => {
      for (const en of pick) addWord(en);
      store.set("onboarded", true);
      post({ type: "signedIn", lang: state.data.lang });
      save();
      location.hash = "today";
    } }, "Start learning"));
}

function hostBanner() {
  if (!state.host.present) return null;
  if (state.host.paused)
    return h("div", { class: "banner", role: "status" }, "Tesk is paused. ",
      h("button", { type: "button", onclick: () => post({ type: "resume" }) }, "Resume"));
  if (!state.host.serviceOn)
    return h("div", { class: "banner", role: "status" }, "Tesk cannot read the screen yet. ",
      h("button", { type: "button", onclick: () => post({ type: "turnOn" }) }, "Turn on Tesk"));
  return null;
}

// A question about which sense an English word has in a text on screen.
function questionCard(q) {
  const choice = q.picks;
  return h("section", { class: "card question", "aria-label": "Which meaning?" },
    h("p", { class: "quote" }, "“", q.text, "”"),
    q.units.map((u, k) => h("fieldset", {}, h("legend", {}, `Which “${u.word}” is this?`),
      u.options.map((e, i) => h("label", { class: "sense" },
        h("input", { type: "radio", name: `q${q.id}-${k}`, checked: choice[k] === e.en, onchange: () => { choice[k] = e.en; } }),
        word(e, { roman: false }), " ", e.en)),
      h("label", { class: "sense" },
        h("input", { type: "radio", name: `q${q.id}-${k}`, checked: choice[k] === null, onchange: () => { choice[k] = null; } }),
        "Leave it in English"))),
    h("div", { class: "actions" },
      h("button", { type: "button", class: "primary", onclick: () => globalThis.TeskBrain.answer(q, true) }, "Use these"),
      h("button", { type: "button", onclick: () => globalThis.TeskBrain.answer(q, false) }, "Not now")));
}

function today_() {
  const d = dayRecord();
  const s = streak();
  const due = dueWords();
  const fresh = d.fresh.filter((en) => entry(en));
  const minutes = Math.round(d.ms / 60000);
  return h("section", { class: "view", "aria-labelledby": "today-title" },
    h("h1", { id: "today-title" }, "Today"),
    hostBanner(),
    h("div", { class: "stats" },
      stat(d.met.length, d.met.length === 1 ? "word met" : "words met"),
      stat(s, s === 1 ? "day streak" : "days streak"),
      stat(due.length, "to review"),
      stat(minutes, minutes === 1 ? "minute on screen" : "minutes on screen")),
    h("div", { class: "actions" },
      h("button", { type: "button", class: "primary", onclick: () => globalThis.TeskBrain.open("lesson") }, "Start a lesson"),
      fresh.length ? h("button", { type: "button", onclick: () => globalThis.TeskBrain.open("learn:" + fresh.slice(0, 10).join(",")) }, "Learn the new words") : null),
    state.questions.map(questionCard),
    h("section", { class: "card" }, h("h2", {}, "New words on screen"), chips(fresh, "New words on screen")),
    h("section", { class: "card" }, h("h2", {}, "Met on screen today"), chips(d.met.filter((en) => entry(en)), "Words met today")));
}

function stat(n, label) {
  return h("div", { class: "stat" }, h("strong", {}, String(n)), h("span", {}, label));
}

// Words: search, the learner's list, own words, and import and export.
function results(list) {
  const q = state.query.trim();
  const found = state.glossary.search(q);
  list.replaceChildren(...(q && !found.length ? [h("li", { class: "muted" }, "No word matches “", q, "”.")] : found.map((e) => row(e))));
}

function row(e) {
  const mine = isMine(e.en);
  const fresh = state.data.words[e.en]?.isNew === true;
  return h("li", { class: "word-row" },
    word(e), h("span", { class: "en" }, e.en),
    h("span", { class: "roman" }, romanOf(e, state.data.lang)),
    mine
      ? [h("label", { class: "small" }, h("input", { type: "checkbox", checked: fresh, onchange: (ev) => { state.data.words[e.en].isNew = ev.target.checked; save(); } }), " new"),
        h("button", { type: "button", "aria-label": `Remove ${e.en}`, onclick: () => { removeWord(e.en); save(); globalThis.render(); } }, "Remove")]
      : h("button", { type: "button", "aria-label": `Add ${e.en}`, onclick: () => { addWord(e.en); save(); globalThis.render(); } }, "Add"));
}

function words() {
  const list = h("ul", { class: "word-list", id: "search-results", "aria-live": "polite" });
  results(list);
  const mine = myWords();
  const lang = state.data.lang;
  const romanName = lang === "yue" ? "Jyutping" : lang === "zh" ? "Pinyin" : "Reading";
  const msg = h("p", { class: "error", id: "own-error", role: "alert" });
  const form = h("form", { class: "own", "aria-labelledby": "own-title", onsubmit: (ev) => {
    ev.preventDefault();
    const f = ev.target.elements;
    const problem = addOwnWord(f["own-en"].value, f["own-zh"].value, f["own-roman"].value);
    if (problem) {
      msg.textContent = problem;
      return;
    }
    save();
    toast("Added your word.");
    globalThis.render();
  } },
    h("h2", { id: "own-title" }, "Add your own word"),
    h("label", { for: "own-en" }, "English"), h("input", { id: "own-en", name: "own-en", autocomplete: "off", required: true }),
    h("label", { for: "own-zh" }, "Chinese"), h("input", { id: "own-zh", name: "own-zh", autocomplete: "off", lang: "zh", required: true }),
    h("label", { for: "own-roman" }, romanName), h("input", { id: "own-roman", name: "own-roman", autocomplete: "off", required: true, placeholder: lang === "yue" ? "nei5 hou2" : "nǐ hǎo" }),
    msg, h("button", { type: "submit" }, "Add word"));
  return h("section", { class: "view", "aria-labelledby": "words-title" },
    h("h1", { id: "words-title" }, "Words"),
    state.glossaryError ? h("p", { class: "error", role: "alert" }, state.glossaryError) : null,
    h("label", { for: "search" }, "Search by English, Chinese or romanisation"),
    h("input", { id: "search", type: "search", value: state.query, autocomplete: "off", oninput: (ev) => { state.query = ev.target.value; results(list); } }),
    list,
    h("section", { class: "card" }, h("h2", {}, `Your words (${mine.length})`),
      mine.length ? h("ul", { class: "word-list" }, mine.map(row)) : h("p", { class: "muted" }, "No words yet: search above and add some.")),
    toggle("every", "Show every word Tesk knows, not only mine", state.data.every, (on) => { state.data.every = on; save(); }),
    form,
    transfer());
}

function transfer() {
  const area = h("textarea", { id: "transfer", rows: 4, spellcheck: false, value: state.transferText ?? "", oninput: (ev) => { state.transferText = ev.target.value; } });
  const msg = h("p", { id: "transfer-msg", role: "status" }, state.transferMsg ?? "");
  const say = (text) => {
    state.transferMsg = text;
    globalThis.render();
  };
  return h("section", { class: "card", "aria-labelledby": "transfer-title" },
    h("h2", { id: "transfer-title" }, "Import and export"),
    h("label", { for: "transfer" }, "Word list as JSON"), area,
    h("div", { class: "actions" },
      h("button", { type: "button", onclick: () => { state.transferText = exportWords(); say("Your list is in the box: copy it or save it."); } }, "Export"),
      h("a", { class: "button", download: "tesk-words.json", href: "#", onclick: (ev) => { ev.currentTarget.href = "data:application/json;charset=utf-8," + encodeURIComponent(exportWords()); } }, "Save as file"),
      h("button", { type: "button", onclick: () => say(importWords(area.value)) }, "Import"),
      h("label", { class: "button" }, "Import a file", h("input", { type: "file", accept: "application/json,.json", class: "visually-hidden", onchange: async (ev) => {
        const file = ev.target.files?.[0];
        if (file) say(importWords(await file.text()));
      } }))),
    msg);
}

export function exportWords() {
  const words = myWords().map((e) => {
    const own = state.data.own.some((o) => o.en === e.en);
    return { en: e.en, isNew: state.data.words[e.en].isNew, ...(own ? { zh: e.zh, yue: e.yue, py: e.py, jy: e.jy } : {}) };
  });
  return JSON.stringify({ tesk: "words", version: 1, lang: state.data.lang, words }, null, 1);
}

// Merges a word list made by export. Words Tesk knows are added by name, own
// words with their Chinese checked; anything else is counted as skipped.
export function importWords(text) {
  let data;
  try {
    data = JSON.parse(text);
  } catch {
    return "That is not JSON: paste a list made with Export.";
  }
  const list = Array.isArray(data) ? data : data?.words;
  if (!Array.isArray(list)) return "That JSON holds no word list (expected a \"words\" list).";
  let added = 0, skipped = 0;
  for (const item of list) {
    const en = typeof item === "string" ? item : item?.en;
    if (typeof en !== "string" || !en) { skipped += 1; continue; }
    if (isMine(en)) continue;
    if (state.glossary.get(en)) {
      addWord(en, { isNew: item?.isNew !== false });
      added += 1;
    } else if (typeof item?.zh === "string" && typeof item?.yue === "string") {
      const lang = state.data.lang;
      const problem = addOwnWord(en, lang === "yue" ? item.yue : item.zh, (lang === "yue" ? item.jy : item.py) ?? "");
      problem ? (skipped += 1) : (added += 1);
    } else skipped += 1;
  }
  save();
  return `Added ${added} word${added === 1 ? "" : "s"}${skipped ? `, skipped ${skipped} that could not be read` : ""}.`;
}

// The lesson: the word, its reading and measure word, where it was met, then
// review cards that show the Chinese (recognise) or the English (recall).
function lesson() {
  const l = state.lesson;
  const view = h("section", { class: "view lesson", "aria-labelledby": "lesson-title" });
  if (l?.sentence !== undefined) {
    const found = wordsIn(l.sentence);
    add(view, h("h1", { id: "lesson-title" }, "A sentence from your screen"),
      h("p", { class: "quote" }, l.sentence),
      h("p", { class: "muted" }, "Tesk works offline, so it has no translation for whole sentences. These words of it are in Tesk:"),
      found.length ? h("ul", { class: "word-list" }, found.map(row)) : h("p", { class: "muted" }, "None."));
    return view;
  }
  if (!l || !l.queue.length || l.index >= l.queue.length) {
    add(view, h("h1", { id: "lesson-title" }, "Lesson"),
      l?.notice ? h("p", { role: "status" }, l.notice) : null,
      l && l.index > 0
        ? h("p", { class: "ok" }, `Done: ${l.index} card${l.index === 1 ? "" : "s"} reviewed.`)
        : h("p", { class: "muted" }, "Nothing to review right now. Add words under Words, or come back when Tesk has shown you some."),
      h("button", { type: "button", onclick: () => globalThis.TeskBrain.open("lesson") }, "Look for words to review"));
    return view;
  }
  const en = l.queue[l.index];
  const e = entry(en);
  const recall = l.index % 2 === 1;
  const lang = state.data.lang;
  const mw = e.mw ? (lang === "yue" ? e.mw.yue : e.mw.zh) : null;
  const context = l.context?.[en] ?? state.data.contexts[en];
  add(view, h("h1", { id: "lesson-title", class: "visually-hidden", tabindex: "-1" }, "Lesson"),
    h("p", { class: "muted", role: "status" }, `Card ${l.index + 1} of ${l.queue.length} · ${recall ? "say it in Chinese" : "what does it mean?"}`),
    l.notice ? h("p", { role: "status" }, l.notice) : null);
  const card = h("div", { class: "review card" });
  if (recall || l.revealed) card.append(h("p", { class: "prompt-en" }, e.en));
  if (!recall || l.revealed) card.append(h("p", { class: "prompt-zh" }, word(e, { roman: l.revealed ? true : look().roman })));
  if (l.revealed) {
    card.append(h("p", { class: "roman-line" }, romanOf(e, lang)));
    if (mw !== null && mw !== undefined)
      card.append(h("p", {}, mw ? ["Measure word: ", h("span", { lang: "zh" }, mw), " · 一", mw, wordOf(e, lang)] : "Counted without a measure word."));
    if (context) card.append(h("p", { class: "quote" }, "Met in: “", context, "”"));
    if (!isMine(en)) card.append(h("button", { type: "button", onclick: () => { addWord(en); save(); globalThis.render(); } }, "Add to my words"));
    const speak = speaker(e);
    if (speak) card.append(speak);
    card.append(h("div", { class: "actions grade" },
      h("button", { type: "button", onclick: () => grade(en, false) }, "Again"),
      h("button", { type: "button", class: "primary", onclick: () => grade(en, true) }, "Got it")));
  } else {
    card.append(h("button", { type: "button", class: "primary", id: "reveal", onclick: () => { l.revealed = true; globalThis.render(); document.getElementById("lesson-title")?.focus(); } }, "Show the answer"));
  }
  add(view, card);
  return view;
}

// Appends the parts that are there; DOM append would write "null" for the rest.
function add(parent, ...parts) {
  parent.append(...parts.filter((x) => x !== null && x !== undefined && x !== false));
}

function grade(en, known) {
  const l = state.lesson;
  if (isMine(en)) review(en, known);
  if (!known) l.queue.push(en);
  l.index += 1;
  l.revealed = false;
  if (l.index >= l.queue.length) dayRecord().lessons += 1;
  save();
  globalThis.render();
}

// Speech output only where the engine has a voice for the language.
function speaker(e) {
  const synth = globalThis.speechSynthesis;
  if (!synth || typeof SpeechSynthesisUtterance !== "function") return null;
  const tag = state.data.lang === "yue" ? "zh-HK" : "zh-CN";
  const voice = synth.getVoices().find((v) => v.lang.replace("_", "-").startsWith(tag));
  if (!voice) return null;
  return h("button", { type: "button", onclick: () => {
    const u = new SpeechSynthesisUtterance(wordOf(e, state.data.lang));
    u.voice = voice;
    u.lang = voice.lang;
    synth.speak(u);
  } }, "🔊 Say it");
}

export function wordsIn(text) {
  const seen = new Set();
  const out = [];
  const tokens = String(text).toLowerCase().replace(/’/g, "'").match(/[a-z0-9]+(?:'[a-z]+)?/g) ?? [];
  for (let i = 0; i < tokens.length; i++)
    for (const n of [2, 1]) {
      const e = state.glossary.byWord.get(tokens.slice(i, i + n).join(" ")) ?? state.data.own.find((o) => o.en.toLowerCase() === tokens[i]);
      if (e && !seen.has(e.en) && i + n <= tokens.length) {
        seen.add(e.en);
        out.push(e);
        break;
      }
    }
  return out;
}

// Preferences: what is shown, the lesson shortcut, apps and browsers.
function prefs() {
  const info = langInfo(state.data.lang);
  const setLook = (key, on) => {
    store.set(key, on);
    post({ type: "look", [key]: on });
  };
  // Colour matching and reading pictures may need a permission: the host
  // decides and tells the page the outcome through the store, so without a
  // host the page just keeps the choice.
  const hostToggle = (key, on) => {
    if (hasHost) post({ type: key, on });
    else store.set(key, on);
    globalThis.render();
  };
  return h("section", { class: "view", "aria-labelledby": "prefs-title" },
    h("h1", { id: "prefs-title" }, "Preferences"),
    langPicker("prefs-lang", (code) => { chooseLang(code); globalThis.render(); }),
    h("section", { class: "card", "aria-labelledby": "look-title" }, h("h2", { id: "look-title" }, "How words look"),
      toggle("pref-roman", info.romanLabel || "Show readings above", store.get("showRoman") === true, (on) => setLook("showRoman", on)),
      toggle("pref-tones", "Colour by tone", store.get("toneColours") === true, (on) => setLook("toneColours", on)),
      h("p", { class: "sample", "aria-label": "Sample" }, h("span", { class: "tone-1" }, "1"), " ", h("span", { class: "tone-2" }, "2"), " ",
        h("span", { class: "tone-3" }, "3"), " ", h("span", { class: "tone-4" }, "4"), " ", h("span", { class: "tone-5" }, "5"), " ", h("span", { class: "tone-6" }, "6"), " tones"),
      toggle("pref-match", "Match app colours", store.get("matchColours") === true, (on) => hostToggle("matchColours", on), "Puts each word on the app's own background colour (needs screen recording). Nothing is saved or sent."),
      toggle("pref-read", "Read apps that hide their text", store.get("readScreens") !== false, (on) => hostToggle("readScreens", on), "Reads words from a picture of the window (needs screen recording)."),
      toggle("pref-smart", "Ask me which meaning a word has", state.data.smart, (on) => { state.data.smart = on; save(); }),
      h("p", {}, h("a", { href: state.data.lang === "zh" ? "https://en.wikipedia.org/wiki/Pinyin" : "https://en.wikipedia.org/wiki/Jyutping", "data-external": "" }, `About ${state.data.lang === "zh" ? "pinyin" : "Jyutping"}`))),
    shortcutSection(),
    appsSection(),
    browsersSection());
}

function shortcutSection() {
  const s = state.shortcut;
  const label = !s ? "Not known yet" : s.on ? s.label : "Off";
  return h("section", { class: "card", "aria-labelledby": "shortcut-title" }, h("h2", { id: "shortcut-title" }, "Lesson shortcut"),
    h("p", {}, "Start a lesson from any app with ", h("kbd", { id: "shortcut-label" }, label), s?.on && s.spoken ? h("span", { class: "visually-hidden" }, ` (${s.spoken})`) : null),
    s?.taken ? h("p", { class: "error", role: "alert" }, `Another app uses ${s.label}. Choose another.`) : null,
    state.recording ? h("p", { class: "recording", role: "status" }, "Press the new shortcut now (Escape to stop).") : null,
    state.shortcutMessage ? h("p", { role: "status", id: "shortcut-said" }, state.shortcutMessage) : null,
    h("div", { class: "actions" },
      h("button", { type: "button", id: "shortcut-record", disabled: !hasHost, onclick: () => startRecording() }, state.recording ? "Recording…" : "Record"),
      h("button", { type: "button", disabled: !hasHost || (s?.on && s.standard), onclick: () => post({ type: "lessonShortcut", reset: true }) }, s ? `Reset to ${s.standardLabel}` : "Reset"),
      h("button", { type: "button", disabled: !hasHost || s?.on === false, onclick: () => post({ type: "lessonShortcut", off: true }) }, "Turn off")));
}

function startRecording() {
  state.recording = true;
  state.shortcutMessage = "";
  post({ type: "lessonShortcut", recording: true });
  globalThis.render();
  document.getElementById("shortcut-record")?.focus();
}

export function stopRecording() {
  if (!state.recording) return;
  state.recording = false;
  post({ type: "lessonShortcut", recording: false });
}

// While recording, a key with its modifiers is offered as the shortcut.
export function recordKey(ev) {
  if (!state.recording) return false;
  if (["Shift", "Control", "Alt", "Meta", "OS"].includes(ev.key)) return true;
  ev.preventDefault();
  if (ev.key === "Escape") {
    stopRecording();
    globalThis.render();
    return true;
  }
  post({ type: "lessonShortcut", set: { code: ev.code, ctrl: ev.ctrlKey, alt: ev.altKey, shift: ev.shiftKey, meta: ev.metaKey } });
  return true;
}

function appsSection() {
  const off = new Set(state.data.appsOff);
  const apps = state.apps;
  return h("section", { class: "card", "aria-labelledby": "apps-title" }, h("h2", { id: "apps-title" }, "Apps to leave alone"),
    h("p", { class: "hint" }, "Tesk draws no words over these apps."),
    apps === null
      ? h("p", { class: "muted" }, hasHost ? "Looking for your apps…" : "The list of apps comes from Tesk.")
      : apps.length === 0
        ? h("p", { class: "muted" }, "No apps found.")
        : h("ul", { class: "apps" }, apps.map((a, i) => h("li", {},
          h("input", { type: "checkbox", id: "app-" + i, checked: off.has(a.id), onchange: (ev) => {
            const ids = new Set(state.data.appsOff);
            ev.target.checked ? ids.add(a.id) : ids.delete(a.id);
            state.data.appsOff = [...ids];
            save();
          } }),
          h("label", { for: "app-" + i }, a.icon ? h("img", { src: a.icon, alt: "", width: 24, height: 24 }) : null, a.name)))),
    h("button", { type: "button", disabled: !hasHost, onclick: () => post({ type: "listApps" }) }, "Refresh the list"));
}

const BROWSER_STATES = {
  on: "Working",
  off: "Turned off in the browser",
  added: "Added: finish in the browser",
  ready: "Ready to add",
  soon: "Coming soon",
};

function browsersSection() {
  const list = state.browsers;
  return h("section", { class: "card", "aria-labelledby": "browsers-title" }, h("h2", { id: "browsers-title" }, "Browsers"),
    h("p", { class: "hint" }, "In browsers, Tesk's extension shows the words in the page itself."),
    state.browserSaid ? h("p", { role: "status", id: "browser-said" }, state.browserSaid) : null,
    list === null
      ? h("p", { class: "muted" }, hasHost ? "Looking for browsers…" : "The list of browsers comes from Tesk.")
      : list.length === 0
        ? h("p", { class: "muted" }, "No supported browser found.")
        : h("ul", { class: "apps" }, list.map((b) => h("li", {},
          b.icon ? h("img", { src: b.icon, alt: "", width: 24, height: 24 }) : null,
          h("span", {}, b.name), h("span", { class: "muted" }, BROWSER_STATES[b.state]),
          ["ready", "added", "off"].includes(b.state)
            ? h("button", { type: "button", "aria-label": `Add the extension to ${b.name}`, onclick: () => post({ type: "addExtension", browser: b.id }) }, b.state === "ready" ? "Add" : "Set up again")
            : null))));
}

export const VIEWS = { welcome, today: today_, words, lesson, prefs };

export { sync, normalise };
