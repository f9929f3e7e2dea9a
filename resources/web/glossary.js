// The bundled glossary, read once from "glossary.json" beside the page (the
// host serves the one copy that the program itself reads), with a search by
// English, Chinese or romanisation.

const FIELDS = ["en", "zh", "py", "yue", "jy"];

// An entry the page can use, or null. Keeps the fields the page shows.
export function cleanEntry(e) {
  if (!e || typeof e !== "object" || Array.isArray(e)) return null;
  for (const f of FIELDS) if (typeof e[f] !== "string") return null;
  if (!e.en.trim() || !e.zh) return null;
  const out = { en: e.en, zh: e.zh, py: e.py, yue: e.yue, jy: e.jy };
  out.aliases = Array.isArray(e.aliases) ? e.aliases.filter((a) => typeof a === "string") : [];
  if (e.ambiguous === true) out.ambiguous = true;
  if (e.mw && typeof e.mw === "object" && typeof e.mw.zh === "string" && typeof e.mw.yue === "string")
    out.mw = { zh: e.mw.zh, yue: e.mw.yue };
  return out;
}

// Romanisation and English made comparable: lower case, no tone marks or
// digits, no spaces or apostrophes, ü as v.
export function fold(text) {
  return String(text ?? "")
    .toLowerCase()
    .replace(/ü/g, "v")
    .normalize("NFD")
    .replace(/\p{M}/gu, "")
    .replace(/[\s'’\-0-9]/g, "");
}

export class Glossary {
  constructor(entries = []) {
    this.entries = [];
    this.byKey = new Map();
    this.byWord = new Map();
    for (const raw of entries) {
      const e = cleanEntry(raw);
      if (!e) continue;
      this.entries.push(e);
      this.byKey.set(e.en, e);
      for (const k of [e.en, ...e.aliases]) this.byWord.set(k.toLowerCase(), e);
      e.folded = { en: [e.en, ...e.aliases].map((a) => a.toLowerCase()), py: fold(e.py), jy: fold(e.jy) };
    }
  }

  get(en) {
    return this.byKey.get(en) ?? null;
  }

  // The entries an English word may mean: the one it names and those whose
  // headword is that word with a sense label, "light (weight)" for "light".
  senses(word) {
    const w = word.toLowerCase().replace(/’/g, "'");
    const out = [];
    for (const e of this.entries) {
      const en = e.en.toLowerCase();
      if (en === w || en.startsWith(w + " (") || e.folded.en.includes(w)) out.push(e);
    }
    return out;
  }

  search(query, limit = 60) {
    const q = query.trim();
    if (!q) return [];
    const lower = q.toLowerCase();
    const han = /\p{Script=Han}/u.test(q);
    const folded = fold(q);
    const scored = [];
    for (const e of this.entries) {
      let score = 0;
      if (han) {
        if (e.zh === q || e.yue === q) score = 100;
        else if (e.zh.includes(q) || e.yue.includes(q)) score = 50;
      } else {
        if (e.folded.en.includes(lower)) score = 100;
        else if (e.folded.en.some((a) => a.startsWith(lower))) score = 70;
        else if (folded && (e.folded.py === folded || e.folded.jy === folded)) score = 90;
        else if (folded && (e.folded.py.startsWith(folded) || e.folded.jy.startsWith(folded))) score = 40;
        else if (lower.length > 2 && e.folded.en.some((a) => a.includes(lower))) score = 30;
      }
      if (score) scored.push([score, e]);
    }
    scored.sort((a, b) => b[0] - a[0]);
    return scored.slice(0, limit).map((s) => s[1]);
  }
}

// Reads the glossary beside the page. Resolves to {glossary, error}: an
// empty glossary and a message for the learner when it cannot be read.
export async function loadGlossary(url = "glossary.json") {
  try {
    const res = await fetch(url);
    if (!res.ok) throw new Error(`status ${res.status}`);
    const data = await res.json();
    if (!Array.isArray(data)) throw new Error("it is not a list of words");
    const glossary = new Glossary(data);
    if (!glossary.entries.length) throw new Error("it holds no usable words");
    return { glossary, error: "" };
  } catch (e) {
    return { glossary: new Glossary([]), error: `The bundled word list could not be read (${e.message}). Your own words still work.` };
  }
}
