// Romanisation for the page: pinyin cut into syllables with their tone marks
// read, Jyutping cut at its spaces with its tone digits, and a word drawn as
// characters with their readings above, coloured by tone on request. The
// rules are the same ones the overlay draws with, so a word looks alike in
// the page and on screen.

const MARKS = "āáǎàēéěèīíǐìōóǒòūúǔùǖǘǚǜ";
const BASES = "aaaaeeeeiiiioooouuuuvvvv";
const FINALS = ["iang", "iong", "uang", "ueng", "uai", "uan", "van", "iao", "ian", "ang", "eng",
  "ing", "ong", "ai", "ei", "ao", "ou", "an", "en", "in", "un", "vn", "ia", "ie", "iu", "ua",
  "ui", "uo", "ue", "ve", "er", "a", "o", "e", "i", "u", "v"];
const SYLLABLE = new RegExp("^(?:zh|ch|sh|[bpmfdtnlgkhjqxrzcsyw])?(?:" + FINALS.join("|") + ")");
const VOWELS = "aeiouv";

// The same tone palettes as the overlay, indexed by tone number 0 to 6.
export const TONE_LIGHT = ["#5C5850", "#C8402B", "#B5700F", "#1F8A5B", "#3048C4", "#7A4CC2", "#4A4C6E"];
export const TONE_DARK = ["#C9CBE6", "#F07A63", "#F2B04C", "#5CC795", "#8EA2FF", "#C29BF5", "#B9BCD9"];

const segmenter = new Intl.Segmenter(undefined, { granularity: "grapheme" });

export function characters(text) {
  return Array.from(segmenter.segment(String(text ?? "")), (s) => s.segment);
}

// Pinyin as [syllable as written, tone] pairs, or null when it does not cut
// into syllables (a digit, or a letter no syllable starts with).
export function pinyin(text) {
  const written = [], plain = [], tones = [], breaks = [];
  for (const c of Array.from(String(text ?? "").toLowerCase())) {
    if (c === " " || c === "-") continue;
    if (c === "'" || c === "\u2019") {
      breaks.push(plain.length);
      continue;
    }
    written.push(c);
    const i = MARKS.indexOf(c);
    if (i >= 0) {
      plain.push(BASES[i]);
      tones.push((i % 4) + 1);
    } else {
      plain.push(c === "ü" ? "v" : c);
      tones.push(0);
    }
  }
  const out = [];
  let s = 0;
  while (s < plain.length) {
    const f = breaks.find((b) => b > s) ?? plain.length;
    const m = SYLLABLE.exec(plain.slice(s, f).join(""));
    if (!m) return null;
    let u = s + m[0].length;
    // A final "n", or the "g" of a final "ng", followed by a vowel starts the
    // next syllable instead: "fangan" is fan + gan.
    if (u < f && plain[u - 1] === "g" && u > 1 && plain[u - 2] === "n" && VOWELS.includes(plain[u])) u -= 1;
    if (u < f && plain[u - 1] === "n" && VOWELS.includes(plain[u])) u -= 1;
    out.push([written.slice(s, u).join(""), tones.slice(s, u).find((t) => t !== 0) ?? 0]);
    s = u;
  }
  return out;
}

export function jyutping(text) {
  return String(text ?? "").split(" ").filter(Boolean).map((p) => {
    const last = p[p.length - 1];
    return [p, last >= "0" && last <= "9" ? Number(last) : 0];
  });
}

// The word of an entry in a language as {char, roman, tone} syllables, or
// null when the characters and the romanisation do not pair up.
export function syllables(entry, lang) {
  let chars, romans;
  if (lang === "zh") {
    chars = characters(entry.zh);
    romans = pinyin(entry.py);
    if (!romans) return null;
  } else if (lang === "yue") {
    chars = characters(entry.yue);
    romans = jyutping(entry.jy);
  } else {
    if (!entry.zh) return null;
    return [{ char: entry.zh, roman: entry.py ?? "", tone: 0 }];
  }
  if (chars.length !== romans.length) return null;
  return chars.map((char, k) => ({ char, roman: romans[k][0], tone: romans[k][1] }));
}

export function wordOf(entry, lang) {
  return lang === "yue" ? entry.yue : entry.zh;
}

export function romanOf(entry, lang) {
  return lang === "yue" ? entry.jy : entry.py;
}

// Checks an own word's romanisation against its characters; gives a message
// for the learner, or "" when they pair up.
export function checkRoman(chars, roman, lang) {
  const n = characters(chars).length;
  if (lang === "yue") {
    const parts = jyutping(roman);
    const bad = parts.find(([p]) => !/^[a-z]+[1-6]$/.test(p));
    if (bad) return `"${bad[0]}" is not a Jyutping syllable: letters followed by a tone from 1 to 6.`;
    if (parts.length !== n) return `${n} character${n === 1 ? "" : "s"} need ${n} Jyutping syllable${n === 1 ? "" : "s"}; there are ${parts.length}.`;
    return "";
  }
  if (lang === "zh") {
    const parts = pinyin(roman);
    if (!parts || parts.length === 0) return "That pinyin does not read as syllables. Write tone marks (nǐ hǎo), not numbers.";
    if (parts.length !== n) return `${n} character${n === 1 ? "" : "s"} need ${n} pinyin syllable${n === 1 ? "" : "s"}; there are ${parts.length}.`;
    return "";
  }
  return "";
}

// The word as ruby: each character with its reading above it. Tone colours
// come from CSS classes so that light and dark each use their palette.
export function wordElement(entry, lang, { roman = true, toneColours = false } = {}) {
  const word = wordOf(entry, lang) || entry.zh || "";
  const el = document.createElement("span");
  el.className = "zh-word";
  el.lang = lang === "yue" ? "zh-HK" : "zh-CN";
  const parts = syllables(entry, lang);
  if (!parts) {
    el.textContent = word;
    return el;
  }
  // One ruby per character keeps each reading over its own character;
  // without readings the characters sit together as plain text.
  for (const s of parts) {
    const tone = "tone-" + Math.min(Math.max(s.tone, 0), 6);
    if (!roman) {
      const plain = document.createElement("span");
      plain.textContent = s.char;
      if (toneColours) plain.className = tone;
      el.append(plain);
      continue;
    }
    const ruby = document.createElement("ruby");
    const base = document.createElement("span");
    base.textContent = s.char;
    if (toneColours) base.className = tone;
    const rt = document.createElement("rt");
    rt.textContent = s.roman;
    if (toneColours) rt.className = tone;
    ruby.append(base, rt);
    el.append(ruby);
  }
  return el;
}
