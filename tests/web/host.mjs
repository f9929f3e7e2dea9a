// A stand-in for the Tesk host: it injects window.TeskHost with the host's
// own user script, records what the page posts, and builds the host's page
// scripts exactly as the program does.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

export const CHROMIUM = process.env.TESK_CHROMIUM || "/usr/bin/chromium";

export function userScript(serviceOn) {
  return `window.TeskHost = { kind: "mac", serviceOn: ${serviceOn}, post: (m) => webkit.messageHandlers.tesk.postMessage(m) };
window.addEventListener("error", (e) => webkit.messageHandlers.tesk.postMessage({ type: "pageError", message: \`\${e.message} \${e.filename?.split("/").pop()}:\${e.lineno}\` }));`;
}

export async function launch() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "tesk-web-"));
  const context = await chromium.launchPersistentContext(dir, {
    executablePath: CHROMIUM,
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync"],
    viewport: { width: 1100, height: 780 },
  });
  return {
    context,
    async close() {
      await context.close();
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

// Opens the page in a fresh page of the context. With `host` the page gets
// the user script; `posts` collects every message the page posts.
export async function openPage(browser, url, { host = true, serviceOn = true, storage = {}, colorScheme = "light", size } = {}) {
  const page = await browser.context.newPage();
  if (size) await page.setViewportSize(size);
  await page.emulateMedia({ colorScheme });
  const posts = [];
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  if (host) {
    await page.exposeFunction("__teskPost", (m) => posts.push(m));
    await page.addInitScript(`window.webkit = { messageHandlers: { tesk: { postMessage: (m) => window.__teskPost(JSON.parse(JSON.stringify(m))) } } };\n` + userScript(serviceOn));
  }
  if (storage) await page.addInitScript(`if (!sessionStorage.seeded) { localStorage.clear(); for (const [k, v] of Object.entries(${JSON.stringify(storage)})) localStorage.setItem("tesk:" + k, JSON.stringify(v)); sessionStorage.seeded = 1; }`);
  await page.goto(url);
  await page.waitForFunction(() => globalThis.state?.ready === true);
  return {
    page,
    posts,
    errors,
    // Fire-and-forget scripts, as the host's run(): a promise the script
    // gives back is not waited for.
    run: (script) => page.evaluate(`${script}\n;void 0`),
    // Scripts whose answer the host needs: the body of an async function.
    evaluate: (body) => page.evaluate(`(async () => { ${body}\n})()`),
    of: (type) => posts.filter((m) => m.type === type),
    last: (type) => posts.filter((m) => m.type === type).at(-1),
    async until(type, pred = () => true) {
      for (let i = 0; i < 250; i++) {
        const m = posts.filter((p) => p.type === type && pred(p)).at(-1);
        if (m) return m;
        await page.waitForTimeout(20);
      }
      throw new Error(`no "${type}" message; got ${JSON.stringify(posts.map((p) => p.type))}`);
    },
  };
}

// The host's scripts, piece for piece as the program builds them.
const b = (v) => (v ? "true" : "false");
export const scripts = {
  hostState: (serviceOn, paused, roman, tones, match, read) =>
    `teskHostState({ serviceOn: ${b(serviceOn)}, paused: ${b(paused)} }); Tesk.store.set('showRoman', ${b(roman)}); Tesk.store.set('toneColours', ${b(tones)}); Tesk.store.set('matchColours', ${b(match)}); Tesk.store.set('readScreens', ${b(read)})`,
  serviceChanged: () => "teskServiceChanged(true)",
  storeSet: (key, v) => `Tesk.store.set('${key}', ${b(v)})`,
  open: (target) => `TeskBrain.open("${target.replace(/["\\\n\r]/g, "")}")`,
  learn: (word, options) => `TeskBrain.open(${JSON.stringify(["learn:" + word])}.at(0), ${JSON.stringify(options)})`,
  lesson: (source) => `TeskBrain.open('lesson', { source: '${source}' })`,
  ask: (text, yes, no, title) => `const [t, y, n, title] = ${JSON.stringify([text, yes, no, title])}; return await TeskSheet.ask(t, y, n, { title });`,
  handoff: () => "try { const r = await Tesk.api('POST', '/v1/handoff', {}); return { code: r.code }; } catch (e) { return { message: e.message }; }",
  voiceProfile: () => "const p = TeskVoice.profile(); return p ? { low: p.low, median: p.median, high: p.high } : null;",
  setVoiceProfile: (p) => `TeskVoice.setProfile(${JSON.stringify(p)})`,
  met: (day, words) => `globalThis.TeskBrain?.met?.(${JSON.stringify([day])}.at(0), ${JSON.stringify(words)})`,
  installedApps: (apps) => `TeskApps.setInstalled(${JSON.stringify(apps)})`,
  askSenses: (json) => `TeskBrain.askSenses(${JSON.stringify(json)})`,
  askSentences: (json) => `TeskBrain.askSentences(${JSON.stringify(json)})`,
  newOnScreen: (words) => `TeskBrain.newOnScreen(${JSON.stringify(words)})`,
  screen: (ms, seen, found, shown, shownNew, words) =>
    `TeskBrain.screen({ms: ${ms}, seen: ${JSON.stringify(seen)}, found: ${found}, shown: ${shown}, shownNew: ${shownNew}, shownWords: ${JSON.stringify(words)}})`,
  switchLanguage: (code) => `typeof switchLanguage === 'function' ? switchLanguage('${code}') : teskSetLang('${code}')`,
  adoptCode: (code, st) => `Tesk.adoptCode(...${JSON.stringify([code, st])}).then((ok) => { if (ok) { Tesk.store.set('onboarded', true); Tesk.store.set('opening', true); location.hash = 'today'; location.reload(); } })`,
  installWords: (list, every) => `TeskWords.install(${JSON.stringify(list)}, { every: ${b(every)} })`,
  saveText: (text) => `TeskSave.open({ text: ${JSON.stringify([text])}.at(0), onDone: () => { state.data = Tesk.store.get('progress'); render(); } })`,
  hostShortcut: (s) => `teskHostShortcut(${JSON.stringify(s)})`,
  shortcutSaid: (a) => `TeskShortcut.said(${JSON.stringify(a)})`,
  tip: (text) => `setTimeout(() => TeskSheet.toast(${JSON.stringify([text])}.at(0)), 12000)`,
  hint: () => "return Tesk.signedIn() && !TeskSheet.isOpen();",
  browsersSet: (list) => `TeskBrowsers.set(${JSON.stringify(list)})`,
  browsersSaid: (m) => `TeskBrowsers.said(${JSON.stringify([m])}[0])`,
};
