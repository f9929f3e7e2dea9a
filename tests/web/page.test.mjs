// The bundled page in headless Chromium with a stand-in host: every host
// script form, every view's main path, bad host input, and screenshots.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { serve } from "./server.mjs";
import { launch, openPage, scripts } from "./host.mjs";

let server, browser;
const ONBOARDED = { onboarded: true };
const today = () => {
  const d = new Date();
  const p = (n) => String(n).padStart(2, "0");
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}`;
};
const progress = (p) => p.page.evaluate(() => JSON.parse(localStorage.getItem("tesk:progress")));
const toastText = (p) => p.page.locator("#toast").textContent();

before(async () => {
  server = await serve();
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

test("start-up sends the word list, progress and apps left alone", { timeout: 60000 }, async () => {
  const p = await openPage(browser, server.url, {
    storage: { onboarded: true, progress: { lang: "zh", words: { window: { isNew: true }, I: {} }, every: true, smart: true, appsOff: ["org.example.mail"] } },
  });
  const words = await p.until("words");
  assert.deepEqual(Object.keys(words).sort(), ["every", "lang", "sentences", "smartWords", "type", "words"]);
  assert.equal(words.lang, "zh");
  assert.equal(words.every, true);
  assert.equal(words.smartWords, true);
  assert.equal(words.sentences, false);
  const w = words.words.find((x) => x.en === "window");
  assert.deepEqual(Object.keys(w).sort(), ["aliases", "en", "isNew", "jy", "py", "yue", "zh"]);
  assert.equal(w.isNew, true);
  assert.equal(words.words.find((x) => x.en === "I").isNew, false);
  const status = await p.until("status");
  for (const k of ["account", "title", "line", "more", "practiseLabel"]) assert.equal(typeof status[k], "string", k);
  assert.ok(Array.isArray(status.practise));
  assert.equal(status.account, "", "offline: no account, so the host counts the learner as not signed in");
  assert.deepEqual((await p.until("appsOff")).ids, ["org.example.mail"]);
  assert.deepEqual(p.errors, []);
});

test("host state, settings and the service switch", { timeout: 60000 }, async () => {
  const p = await openPage(browser, server.url, { storage: ONBOARDED, serviceOn: false });
  await p.page.getByRole("button", { name: "Turn on Tesk" }).click();
  await p.until("turnOn");
  await p.run(scripts.serviceChanged());
  assert.equal(await p.page.getByRole("button", { name: "Turn on Tesk" }).count(), 0);

  await p.run(scripts.hostState(true, true, true, true, false, false));
  await p.page.getByRole("button", { name: "Resume" }).click();
  await p.until("resume");
  await p.page.goto(server.url + "#prefs");
  await p.page.waitForFunction(() => globalThis.state?.ready);
  assert.equal(await p.page.locator("#pref-roman").isChecked(), true);
  assert.equal(await p.page.locator("#pref-tones").isChecked(), true);
  assert.equal(await p.page.locator("#pref-read").isChecked(), false);
  await p.run(scripts.storeSet("showRoman", false));
  await p.page.waitForFunction(() => !document.querySelector("#pref-roman").checked);

  // The look is the page's to change; colour matching and reading pictures
  // wait for the host's answer, which may need a permission first.
  await p.page.locator("#pref-tones").uncheck();
  assert.deepEqual(await p.until("look"), { type: "look", toneColours: false });
  await p.page.locator("#pref-match").click();
  assert.deepEqual(await p.until("matchColours"), { type: "matchColours", on: true });
  assert.equal(await p.page.locator("#pref-match").isChecked(), false, "unchanged until the host says");
  await p.run(scripts.storeSet("matchColours", true));
  await p.page.waitForFunction(() => document.querySelector("#pref-match").checked);
  await p.page.locator("#pref-read").click();
  assert.deepEqual(await p.until("readScreens"), { type: "readScreens", on: true });
});

test("language: the host's switch script, and unknown codes refused with a message", { timeout: 60000 }, async () => {
  const p = await openPage(browser, server.url, { storage: ONBOARDED });
  await p.run(scripts.switchLanguage("zh"));
  assert.equal((await p.until("lang")).lang, "zh");
  assert.equal((await progress(p)).lang, "zh");
  const langs = p.of("lang").length;
  await p.run(scripts.switchLanguage("xx"));
  await p.page.waitForFunction(() => document.querySelector("#toast").textContent.includes("“xx”"));
  assert.equal(p.of("lang").length, langs);
  assert.equal((await progress(p)).lang, "zh");
  await p.run("teskSetLang(42)");
  assert.match(await toastText(p), /does not know the language/);
});

test("welcome: language, turning on, first words", { timeout: 60000 }, async () => {
  const p = await openPage(browser, server.url, { serviceOn: false });
  assert.equal(await p.page.getByRole("heading", { name: "Welcome to Tesk" }).count(), 1);
  await p.page.getByLabel("Mandarin").check();
  assert.equal((await p.until("lang")).lang, "zh");
  await p.page.getByRole("button", { name: "Turn on Tesk" }).click();
  await p.until("turnOn");
  await p.page.getByRole("button", { name: "Start learning" }).click();
  assert.deepEqual(await p.until("signedIn"), { type: "signedIn", lang: "zh" });
  const words = await p.until("words", (m) => m.words.length > 0);
  assert.equal(words.words.length, 12);
  assert.ok(words.words.every((w) => w.isNew));
  await p.page.getByRole("heading", { name: "Today", exact: true }).waitFor();
});

test("words: search three ways, add, mark new, remove, every word", { timeout: 60000 }, async () => {
  const p = await openPage(browser, server.url + "#words", { storage: { ...ONBOARDED, progress: { lang: "yue" } } });
  const search = p.page.getByLabel("Search by English, Chinese or romanisation");
  for (const [query, en] of [["window", "window"], ["窗", "window"], ["si6 coeng1", "window"], ["chuangkou", "window"]]) {
    await search.fill(query);
    assert.ok(await p.page.locator("#search-results").getByText(en, { exact: true }).count() > 0, query);
  }
  await search.fill("zzzqqq");
  await p.page.getByText("No word matches").waitFor();
  await search.fill("window");
  await p.page.getByRole("button", { name: "Add window" }).first().click();
  let words = await p.until("words", (m) => m.words.some((w) => w.en === "window"));
  assert.equal(words.words[0].isNew, true);
  await p.page.locator(".card .word-row").filter({ hasText: "window" }).getByLabel("new").uncheck();
  words = await p.until("words", (m) => m.words.some((w) => w.en === "window" && !w.isNew));
  await p.page.getByLabel("Show every word Tesk knows").check();
  await p.until("words", (m) => m.every === true);
  await p.page.locator(".card").getByRole("button", { name: "Remove window" }).click();
  await p.until("words", (m) => m.words.length === 0);
});

test("own words are checked before they are added", { timeout: 60000 }, async () => {
  const p = await openPage(browser, server.url + "#words", { storage: { ...ONBOARDED, progress: { lang: "zh" } } });
  const add = async (en, zh, roman) => {
    await p.page.locator("#own-en").fill(en);
    await p.page.locator("#own-zh").fill(zh);
    await p.page.locator("#own-roman").fill(roman);
    await p.page.getByRole("button", { name: "Add word" }).click();
    return p.page.locator("#own-error").textContent();
  };
  for (const [en, zh, roman, problem] of [
    ["window", "窗", "chuāng", /already in Tesk/],
    ["cat2", "猫", "māo", /letters/],
    ["tabby", "cat", "māo", /Chinese characters/],
    ["tabby", "小猫", "māo", /2 characters need 2/],
    ["tabby", "小猫", "xiao3mao1", /tone marks/],
  ])
    assert.match(await add(en, zh, roman), problem, `${en} ${zh} ${roman}`);
  assert.equal(await add("tabby", "小猫", "xiǎomāo"), "");
  const words = await p.until("words", (m) => m.words.some((w) => w.en === "tabby"));
  assert.deepEqual(words.words.find((w) => w.en === "tabby"), { en: "tabby", zh: "小猫", yue: "小猫", py: "xiǎomāo", jy: "", aliases: [], isNew: true });
});

test("a word list from the program: glossary words, own words checked as the learner's, every word", { timeout: 60000 }, async () => {
  const p = await openPage(browser, server.url, { storage: { ...ONBOARDED, progress: { lang: "zh" } } });
  await p.run(scripts.installWords([
    { en: "window", zh: "x", yue: "x", isNew: true },
    { en: "tabby", zh: "小猫", yue: "小貓", py: "xiǎomāo", jy: "siu2 maau1" },
    { en: "cat2", zh: "猫", yue: "貓", py: "māo" },
  ], false));
  const words = await p.until("words", (m) => m.words.some((w) => w.en === "tabby"));
  // A glossary word keeps the glossary's own characters.
  assert.equal(words.words.find((w) => w.en === "window").zh, "窗口");
  assert.equal(words.words.find((w) => w.en === "window").isNew, true);
  assert.deepEqual(words.words.find((w) => w.en === "tabby"), { en: "tabby", zh: "小猫", yue: "小猫", py: "xiǎomāo", jy: "", aliases: [], isNew: false });
  assert.ok(!words.words.some((w) => w.en === "cat2"));
  assert.match(await toastText(p), /Left out: cat2/);
  await p.run(scripts.installWords([], true));
  assert.equal((await p.until("words", (m) => m.every)).every, true);
  assert.deepEqual(p.errors, []);
});

test("import and export of the word list", { timeout: 60000 }, async () => {
  const p = await openPage(browser, server.url + "#words", { storage: { ...ONBOARDED, progress: { lang: "yue" } } });
  const box = p.page.locator("#transfer");
  const msg = p.page.locator("#transfer-msg");
  for (const [text, said] of [["not json", /not JSON/], ['{"list": []}', /no word list/]]) {
    await box.fill(text);
    await p.page.getByRole("button", { name: "Import", exact: true }).click();
    assert.match(await msg.textContent(), said);
  }
  await box.fill(JSON.stringify({ words: [{ en: "window", isNew: false }, "door", { en: "tabby", zh: "貓仔", yue: "貓仔", py: "", jy: "maau1 zai2" }, { en: "nonsenseword" }, 7] }));
  await p.page.getByRole("button", { name: "Import", exact: true }).click();
  assert.equal(await msg.textContent(), "Added 3 words, skipped 2 that could not be read.");
  await p.page.getByRole("button", { name: "Export" }).click();
  const out = JSON.parse(await box.inputValue());
  assert.deepEqual(out.words.map((w) => w.en).sort(), ["door", "tabby", "window"]);
  assert.equal(out.words.find((w) => w.en === "window").isNew, false);
  assert.equal(out.words.find((w) => w.en === "tabby").jy, "maau1 zai2");
});

test("lessons: from a drawn word, from the shortcut, and review scheduling", { timeout: 60000 }, async () => {
  const p = await openPage(browser, server.url, {
    storage: { ...ONBOARDED, showRoman: true, toneColours: true, progress: { lang: "yue", words: { number: { isNew: true }, window: {} } } },
  });
  // A drawn word: the word, its reading in tone colours, its measure word and
  // the sentence it was met in.
  await p.run(scripts.learn("number", { context: { number: "Call this number today" }, fromScreen: true }));
  await p.page.getByRole("button", { name: "Show the answer" }).click();
  const card = p.page.locator(".review");
  await card.getByText("hou6 maa5").waitFor();
  assert.equal(await card.locator("rt.tone-6").first().textContent(), "hou6");
  assert.match(await card.textContent(), /Measure word: 個/);
  assert.match(await card.textContent(), /Met in: “Call this number today”/);
  await p.page.getByRole("button", { name: "Got it" }).click();
  const cards = (await progress(p)).cards;
  assert.equal(cards.number.box, 1);
  assert.ok(cards.number.due > today(), "a known word comes back on a later day");
  assert.equal((await progress(p)).contexts.number, "Call this number today");

  // The shortcut's lesson takes the words that are due.
  await p.run(scripts.lesson("shortcut"));
  await p.page.getByText("Card 1 of 1").waitFor();
  await p.page.getByRole("button", { name: "Show the answer" }).click();
  await p.page.getByRole("button", { name: "Again" }).click();
  await p.page.getByText("Card 2 of 2").waitFor();
  assert.equal((await progress(p)).cards.window.due, today(), "a missed word stays due");

  // The open targets: quotes and backslashes are gone before the page sees them.
  await p.run(scripts.open('learn:nosuchword,"window"'));
  await p.page.getByText("Not in Tesk's words: nosuchword.").waitFor();
  await p.run(scripts.open("sentence:Open the window please"));
  await p.page.getByText("no translation for whole sentences").waitFor();
  assert.ok(await p.page.locator(".word-list").getByText("window", { exact: true }).count());
  await p.run(scripts.open("friends"));
  await p.page.getByRole("heading", { name: "Today", exact: true }).waitFor();
  assert.match(await toastText(p), /offline/);
  await p.run(scripts.open("prefs"));
  await p.page.getByRole("heading", { name: "Preferences", exact: true }).waitFor();
  await p.run(scripts.open("nowhere"));
  await p.page.getByRole("heading", { name: "Today", exact: true }).waitFor();
  assert.match(await toastText(p), /“nowhere”/);
});

test("today: words met on screen and in browsers, new words, streak, notification", { timeout: 60000 }, async () => {
  const yesterday = (() => { const d = new Date(); d.setDate(d.getDate() - 1); d.setHours(12); return d.toISOString().slice(0, 10); })();
  const p = await openPage(browser, server.url, {
    storage: { ...ONBOARDED, progress: { lang: "yue", words: { window: {}, door: {} }, days: { [yesterday]: { met: ["door"] } } } },
  });
  await p.run(scripts.screen(12000, ["window", "door"], 3, 2, 1, ["window"]));
  await p.run(scripts.newOnScreen(["door"]));
  await p.run(scripts.met(today(), ["door", "house"]));
  await p.run(scripts.met("2001-01-01", ["cat"]));
  const d = (await progress(p)).days[today()];
  assert.deepEqual(d.met, ["window", "door", "house"]);
  assert.deepEqual(d.fresh, ["door"]);
  assert.equal(d.ms, 12000);
  await p.page.getByText("New words on screen").waitFor();
  const stats = await p.page.locator(".stats").textContent();
  assert.match(stats, /3words met/);
  assert.match(stats, /2days streak/);
  const status = await p.until("status", (m) => m.title.includes("3 words"));
  assert.match(status.line, /2-day streak/);
  assert.equal(p.of("notify").length, 0, "no milestone at two days");
});

test("sense questions: answered from the learner's choices, never guessed", { timeout: 60000 }, async () => {
  const p = await openPage(browser, server.url, { storage: { ...ONBOARDED, progress: { lang: "yue", smart: true } } });
  const text = "Turn on the light now";
  await p.run(scripts.askSenses([{ text, words: [[12, 17]] }]));
  const card = p.page.locator(".question");
  await card.getByText("Which “light” is this?").waitFor();
  assert.equal(p.of("senses").length, 0, "no answer before the learner chooses");
  await card.getByLabel(/light \(weight\)/).check();
  await card.getByRole("button", { name: "Use these" }).click();
  assert.deepEqual(await p.until("senses"), { type: "senses", results: [{ text, picks: ["light (weight)"] }] });
  // Asked again (the host forgot its answers): answered at once, same pick.
  await p.run(scripts.askSenses([{ text, words: [[12, 17]] }]));
  await p.until("senses", (m) => p.of("senses").length === 2);
  assert.deepEqual(p.last("senses").results, [{ text, picks: ["light (weight)"] }]);
  // "Not now" answers without picks, so the host may ask again later.
  await p.run(scripts.askSenses([{ text: "Keep left", words: [[5, 9]] }]));
  await card.getByRole("button", { name: "Not now" }).click();
  assert.deepEqual(p.last("senses").results, [{ text: "Keep left" }]);
  // Offline, sentence offers are acknowledged without translations.
  await p.run(scripts.askSentences([{ text: "Hello there" }, { text: "Bye", before: "Hello there" }]));
  assert.deepEqual(await p.until("sentences"), { type: "sentences", results: [] });
});

test("evaluated scripts: the sheet, the handoff, the voice profile and the tip check", { timeout: 60000 }, async () => {
  const p = await openPage(browser, server.url, { storage: ONBOARDED });
  const asked = p.evaluate(scripts.ask("Allow it?", "Continue", "Cancel", "Match app colours?"));
  await p.page.getByRole("dialog", { name: "Match app colours?" }).waitFor();
  assert.equal(await p.evaluate(scripts.hint()), false);
  await p.page.getByRole("button", { name: "Continue" }).click();
  assert.equal(await asked, true);
  const refused = p.evaluate(scripts.ask("Again?", "Yes", "No", "Again"));
  await p.page.getByRole("dialog", { name: "Again" }).waitFor();
  await p.page.keyboard.press("Escape");
  assert.equal(await refused, false);

  const handoff = await p.evaluate(scripts.handoff());
  assert.deepEqual(Object.keys(handoff), ["message"]);
  assert.match(handoff.message, /offline/);
  assert.equal(await p.evaluate(scripts.voiceProfile()), null);
  await p.run(scripts.setVoiceProfile({ low: 90, median: 120, high: 180, extra: 1 }));
  assert.deepEqual(await p.evaluate(scripts.voiceProfile()), { low: 90, median: 120, high: 180 });
  await p.run(scripts.setVoiceProfile({ low: "x" }));
  assert.deepEqual(await p.evaluate(scripts.voiceProfile()), { low: 90, median: 120, high: 180 });

  await p.run(scripts.adoptCode("a".repeat(40), "00ff"));
  await p.page.waitForFunction(() => document.querySelector("#toast").textContent.includes("offline"));
  assert.equal(await p.page.evaluate(() => localStorage.getItem("tesk:opening")), null, "no sign-in offline");
});

test("saving text from the services menu", { timeout: 60000 }, async () => {
  const p = await openPage(browser, server.url, { storage: { ...ONBOARDED, progress: { lang: "yue", words: { door: {} } } } });
  await p.run(scripts.saveText("Close the door and open the window"));
  const dialog = p.page.getByRole("dialog", { name: "Save to Tesk" });
  await dialog.getByLabel("door (already yours)").waitFor();
  await dialog.getByRole("button", { name: "Save" }).click();
  const words = await p.until("words", (m) => m.words.some((w) => w.en === "window"));
  assert.ok(words.words.some((w) => w.en === "close"));
  assert.equal((await progress(p)).contexts.window, "Close the door and open the window");
  assert.deepEqual(p.errors, []);
});

test("preferences: shortcut recording, apps and browsers", { timeout: 60000 }, async () => {
  const p = await openPage(browser, server.url + "#prefs", { storage: ONBOARDED });
  await p.until("browsers");
  await p.until("listApps");
  const std = { on: true, label: "⌃⌥⌘L", spoken: "Control Option Command L", standard: true, standardLabel: "⌃⌥⌘L", taken: false };
  await p.run(scripts.hostShortcut(std));
  assert.equal(await p.page.locator("#shortcut-label").textContent(), "⌃⌥⌘L");
  await p.page.getByRole("button", { name: "Record" }).click();
  assert.deepEqual(p.last("lessonShortcut"), { type: "lessonShortcut", recording: true });
  await p.page.keyboard.press("Control+Alt+KeyK");
  assert.deepEqual(p.last("lessonShortcut"), { type: "lessonShortcut", set: { code: "KeyK", ctrl: true, alt: true, shift: false, meta: false } });
  await p.run(scripts.shortcutSaid({ ok: false, message: "Another app already uses ⌃⌥K. Try another." }));
  await p.page.getByText("Another app already uses ⌃⌥K. Try another.").waitFor();
  assert.equal(p.of("lessonShortcut").length, 2, "still recording after a refusal");
  await p.page.keyboard.press("Control+Alt+KeyJ");
  await p.run(scripts.shortcutSaid({ ok: true }));
  assert.deepEqual(p.last("lessonShortcut"), { type: "lessonShortcut", recording: false });
  await p.run(scripts.hostShortcut({ ...std, label: "⌃⌥J", standard: false, taken: true }));
  await p.page.getByText("Another app uses ⌃⌥J").waitFor();
  await p.page.getByRole("button", { name: "Reset to ⌃⌥⌘L" }).click();
  assert.deepEqual(p.last("lessonShortcut"), { type: "lessonShortcut", reset: true });
  await p.page.getByRole("button", { name: "Turn off" }).click();
  assert.deepEqual(p.last("lessonShortcut"), { type: "lessonShortcut", off: true });
  // The tip's twelve seconds, shortened in this page only.
  await p.page.evaluate(() => {
    const wait = window.setTimeout;
    window.setTimeout = (f, ms, ...rest) => wait(f, ms === 12000 ? 10 : ms, ...rest);
  });
  await p.run(scripts.tip("Tip: press ⌃⌥⌘L in any app to start a lesson"));
  await p.page.getByText("Tip: press ⌃⌥⌘L").waitFor();

  const icon = "data:image/png;base64,iVBORw0KGgo=";
  await p.run(scripts.installedApps([{ id: "org.example.mail", name: "Mail", icon }, { id: "org.example.games", name: "Games", icon: "https://example.com/x.png" }]));
  await p.page.getByLabel("Mail").check();
  assert.deepEqual((await p.until("appsOff", (m) => m.ids.length)).ids, ["org.example.mail"]);
  assert.equal(await p.page.locator(".apps img[src^='https']").count(), 0, "icons only as inline PNG data");

  await p.run(scripts.browsersSet([{ id: "chrome", name: "Google Chrome", icon, state: "ready" }, { id: "safari", name: "Safari", icon: "", state: "on" }]));
  await p.page.getByRole("button", { name: "Add the extension to Google Chrome" }).click();
  assert.deepEqual(p.last("addExtension"), { type: "addExtension", browser: "chrome" });
  await p.run(scripts.browsersSaid("Google Chrome asks you to add Tesk. Click Enable extension."));
  await p.page.locator("#browser-said").getByText("Click Enable extension.").waitFor();

  await p.page.getByRole("link", { name: /About/ }).click();
  assert.deepEqual(p.last("openURL"), { type: "openURL", url: "https://en.wikipedia.org/wiki/Jyutping" });
  assert.equal(new URL(p.page.url()).hostname, "127.0.0.1", "the page stays");
});

test("bad host input gives a clear message and leaves the page working", { timeout: 60000 }, async () => {
  const p = await openPage(browser, server.url, { storage: ONBOARDED });
  for (const [script, said] of [
    ["TeskApps.setInstalled('not a list')", /list of apps/],
    ["TeskApps.setInstalled([{ id: 5 }, { id: 'a.b', name: 'B' }])", /1 app entry/],
    ["TeskBrowsers.set({})", /list of browsers/],
    ["TeskBrowsers.set([{ id: 'x', name: 'X', state: 'exploded' }])", /1 browser entry/],
    ["TeskBrain.askSenses([{ text: 'Turn left', words: [[5, 99]] }])", /sense question/],
    ["TeskBrain.askSenses('x')", /sense questions/],
    ["TeskBrain.screen(null)", /screen statistics/],
    ["TeskBrain.met('yesterday', ['cat'])", /browser/],
    ["TeskBrain.newOnScreen('cat')", /new words/],
    ["TeskBrain.open(42)", /lesson request/],
    ["teskHostState(null)", /its state/],
    ["teskHostShortcut({ on: 'yes' })", /lesson shortcut/],
    ["TeskShortcut.said('ok')", /shortcut answer/],
    ["TeskSave.open({ text: 3 })", /text to save/],
  ]) {
    await p.run(script);
    await p.page.waitForFunction((s) => new RegExp(s).test(document.querySelector("#toast").textContent), said.source).catch(() => {
      throw new Error(`no message for ${script}`);
    });
    await p.page.evaluate(() => { document.querySelector("#toast").textContent = ""; });
  }
  assert.equal(p.of("senses").length, 0);
  assert.deepEqual(p.errors, []);
  await p.page.getByRole("link", { name: "Words" }).click();
  await p.page.getByRole("heading", { name: "Words", exact: true }).waitFor();
});

test("page errors reach the host", { timeout: 60000 }, async () => {
  const p = await openPage(browser, server.url, { storage: ONBOARDED });
  await p.page.addScriptTag({ content: "setTimeout(() => { throw new Error('boom'); })" });
  assert.match((await p.until("pageError", (m) => m.message.includes("boom"))).message, /Error: boom :\d+$/);
  await p.page.addScriptTag({ content: "Promise.reject(new Error('lost'))" });
  assert.match((await p.until("pageError", (m) => m.message.includes("lost"))).message, /lost/);
});

test("without a host, or without the glossary, the page says so and still works", { timeout: 60000 }, async () => {
  const p = await openPage(browser, server.url, { host: false, storage: ONBOARDED });
  await p.page.getByText("running outside Tesk").waitFor();
  await p.page.getByRole("link", { name: "Words" }).click();
  await p.page.getByLabel(/Search/).fill("window");
  await p.page.getByRole("button", { name: "Add window" }).first().click();
  assert.ok((await progress(p)).words.window);

  const broken = await serve({ glossary: "{ not json" });
  const q = await openPage(browser, broken.url + "#words", { storage: ONBOARDED });
  await q.page.getByText("The bundled word list could not be read").first().waitFor();
  await q.page.locator("#own-en").fill("tabby");
  await q.page.locator("#own-zh").fill("貓仔");
  await q.page.locator("#own-roman").fill("maau1 zai2");
  await q.page.getByRole("button", { name: "Add word" }).click();
  await q.until("words", (m) => m.words.some((w) => w.en === "tabby"));
  await broken.close();
});

test("romanisation: pinyin cut into syllables with tones", { timeout: 60000 }, async () => {
  const p = await openPage(browser, server.url, { storage: ONBOARDED });
  const cases = [
    ["Běijīng", [["běi", 3], ["jīng", 1]]],
    ["nǐ hǎo", [["nǐ", 3], ["hǎo", 3]]],
    ["Xī'ān", [["xī", 1], ["ān", 1]]],
    ["xiān", [["xiān", 1]]],
    ["fāngàn", [["fān", 1], ["gàn", 4]]],
    ["lǜ", [["lǜ", 4]]],
    ["ma", [["ma", 0]]],
    ["ma5", null],
  ];
  const got = await p.page.evaluate(async (cs) => {
    const { pinyin } = await import("./roman.js");
    return cs.map(([t]) => pinyin(t));
  }, cases);
  cases.forEach(([text, want], i) => assert.deepEqual(got[i], want, text));
});

// Each view in light and dark, at the window's minimum size and at its
// opening size, for a person to look at.
test("screenshots", { timeout: 60000 }, async () => {
  const dir = process.env.TESK_SHOTS || path.resolve(import.meta.dirname, "../../build/web-shots");
  fs.mkdirSync(dir, { recursive: true });
  const storage = {
    onboarded: true, showRoman: true, toneColours: true,
    progress: { lang: "yue", words: { window: { isNew: true }, door: {}, number: {}, light: {}, house: {} }, days: { [today()]: { met: ["window", "door", "house"], fresh: ["window"], ms: 840000 } } },
  };
  for (const colorScheme of ["light", "dark"])
    for (const size of [{ width: 380, height: 560 }, { width: 1100, height: 780 }]) {
      const tag = `${colorScheme}-${size.width}`;
      const w = await openPage(browser, server.url, { colorScheme, size, serviceOn: false });
      await w.page.screenshot({ path: path.join(dir, `welcome-${tag}.png`) });
      await w.page.close();
      const p = await openPage(browser, server.url, { colorScheme, size, storage });
      await p.run(scripts.hostState(true, false, true, true, false, true));
      await p.run(scripts.askSenses([{ text: "Turn on the light", words: [[12, 17]] }]));
      await p.page.screenshot({ path: path.join(dir, `today-${tag}.png`) });
      await p.run(scripts.open("words"));
      await p.page.locator("#search").fill("light");
      await p.page.screenshot({ path: path.join(dir, `words-${tag}.png`) });
      await p.run(scripts.learn("number", { context: { number: "Enter your phone number" }, fromScreen: true }));
      await p.page.getByRole("button", { name: "Show the answer" }).click();
      await p.page.screenshot({ path: path.join(dir, `lesson-${tag}.png`) });
      await p.run(scripts.open("prefs"));
      await p.run(scripts.hostShortcut({ on: true, label: "⌃⌥⌘L", spoken: "Control Option Command L", standard: true, standardLabel: "⌃⌥⌘L", taken: false }));
      await p.run(scripts.installedApps([{ id: "org.example.mail", name: "Mail", icon: "" }, { id: "org.example.games", name: "Games", icon: "" }]));
      await p.run(scripts.browsersSet([{ id: "chrome", name: "Google Chrome", icon: "", state: "ready" }, { id: "firefox", name: "Firefox", icon: "", state: "on" }]));
      await p.page.screenshot({ path: path.join(dir, `prefs-${tag}.png`), fullPage: true });
      const asked = p.evaluate(scripts.ask("Tesk looks at the colours on your screen.", "Continue", "Cancel", "Match app colours?"));
      await p.page.getByRole("dialog").waitFor();
      await p.page.screenshot({ path: path.join(dir, `sheet-${tag}.png`) });
      await p.page.keyboard.press("Escape");
      await asked;
      // Nothing may stick out sideways at any size.
      assert.ok(await p.page.evaluate(() => document.documentElement.scrollWidth <= innerWidth), `no sideways scroll at ${tag}`);
      assert.deepEqual(p.errors, []);
      await p.page.close();
    }
});
