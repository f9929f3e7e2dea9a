#!/usr/bin/env python3
"""Measures how much of an English text the glossary covers: the share of
word tokens (runs of letters, with an apostrophe part, as the word finder
cuts them; tokens without a letter are not counted) that the glossary finds
before the sense rules choose (its phrases and the keys and aliases of its
entries, as the sense pass looks them up), and the share that
`tesk-words --every` shows, sense rules included.

    coverage.py --words build/bin/tesk-words [--glossary FILE] [--json] CORPUS...

A corpus file is cut into texts at blank lines and at lines holding only
"%" (the fortune file format); the lines of one text are joined by spaces.
Files ending in .gz are read compressed.
"""
import argparse
import collections
import gzip
import json
import re
import subprocess
import sys
from pathlib import Path

WORD = re.compile(r"[A-Za-z0-9]+(?:['’][A-Za-z]+)?")
CLAUSE_BREAK = re.compile(r"[.!?,;:()\[\]\"“”…|•\n]")
PHRASE_KEY = re.compile(r"^[A-Za-z]+(?:[ '’-][A-Za-z]+)+$")
DEFAULT_GLOSSARY = Path(__file__).resolve().parents[2] / "resources" / "Tesk_Tesk.bundle" / "glossary.json"
# Possessives are looked up only for these nouns (the sense rules' noun list).
NOUNS = set(
    "time day week year people friend family home work food water book money car city country "
    "world story life phone message chat photo video music news settings network internet "
    "battery storage sound display security privacy apps notifications location account "
    "password language page name address dollar month student teacher dog ticket tea coffee "
    "meal".split())


class Finder:
    """The glossary lookups of the sense pass, without the sense rules: which
    words of a text belong to a unit that has a glossary entry."""

    def __init__(self, entries):
        self.entry_of, phrases = {}, []
        for entry in entries:
            if not entry.get("zh"):
                continue
            for key in [entry["en"]] + entry["aliases"]:
                self.entry_of[key.lower()] = entry
                if PHRASE_KEY.match(key):
                    words = [w.lower().replace("’", "'") for w in WORD.findall(key)]
                    phrases.append(words)
        phrases.sort(key=len, reverse=True)  # stable: glossary order among equals
        self.phrases = phrases

    def found(self, text):
        """The indexes of the words of `text` (WORD matches) that are found."""
        words = list(WORD.finditer(text))
        tokens = [w.group(0).lower().replace("’", "'") for w in words]
        used = [False] * len(words)

        def joined(a, b):
            return not CLAUSE_BREAK.search(text, words[a].end(), words[b].start())

        present = set(tokens)
        for phrase in self.phrases:
            n = len(phrase)
            if n > len(words) or phrase[0] not in present:
                continue
            for i in range(len(words) - n + 1):
                if all(not used[i + j] and tokens[i + j] == phrase[j] and (j == 0 or joined(i + j - 1, i + j))
                       for j in range(n)):
                    for j in range(n):
                        used[i + j] = True
        found = {i for i, u in enumerate(used) if u}
        for i, word in enumerate(words):
            if used[i]:
                continue
            base = re.split("['’]", word.group(0))[0]
            if base == "i":
                continue
            entry = self.entry_of.get(base.lower())
            rest = tokens[i][len(base):]
            if entry is None or rest not in ("", "'s"):
                continue
            if rest == "'s" and entry["en"] not in NOUNS:
                continue
            found.add(i)
        return found


def texts(path):
    opener = gzip.open if path.suffix == ".gz" else open
    with opener(path, "rt", encoding="utf-8", errors="replace") as f:
        block = []
        for line in f:
            line = line.strip()
            if not line or line == "%":
                if block:
                    yield " ".join(block)
                block = []
            else:
                block.append(line)
        if block:
            yield " ".join(block)


def utf16_offsets(text):
    """UTF-16 offset of every code point index (and of the end)."""
    offsets, n = [], 0
    for c in text:
        offsets.append(n)
        n += 2 if ord(c) > 0xFFFF else 1
    offsets.append(n)
    return offsets


def main():
    parser = argparse.ArgumentParser(description="Glossary coverage of English texts.")
    parser.add_argument("--words", required=True, help="the tesk-words executable")
    parser.add_argument("--glossary", type=Path, default=DEFAULT_GLOSSARY,
                        help="glossary file (default: the bundled one)")
    parser.add_argument("--json", action="store_true", help="print the figures as one JSON object")
    parser.add_argument("--missed", type=int, default=0,
                        help="also list this many of the most frequent words not shown")
    parser.add_argument("corpus", nargs="+", type=Path)
    args = parser.parse_args()

    all_texts = [t for path in args.corpus for t in texts(path)]
    command = [args.words, "--every", "--glossary", str(args.glossary)]
    finder = Finder(json.loads(args.glossary.read_text(encoding="utf-8")))
    stdin = "".join(json.dumps(t, ensure_ascii=False) + "\n" for t in all_texts)
    run = subprocess.run(command, input=stdin, capture_output=True, text=True)
    if run.returncode != 0:
        print(run.stderr, file=sys.stderr)
        return 1
    results = run.stdout.splitlines()
    if len(results) != len(all_texts):
        print(f"tesk-words gave {len(results)} lines for {len(all_texts)} texts", file=sys.stderr)
        return 1

    tokens = found = shown = 0
    missed = collections.Counter()
    for text, line in zip(all_texts, results):
        ranges = [(w["start"], w["end"]) for w in json.loads(line)["words"]]
        offsets = utf16_offsets(text)
        found_words = finder.found(text)
        for k, m in enumerate(WORD.finditer(text)):
            if not re.search("[A-Za-z]", m.group(0)):
                continue
            tokens += 1
            found += k in found_words
            start = offsets[m.start()]
            if any(a <= start < b for a, b in ranges):
                shown += 1
            else:
                missed[m.group(0).lower()] += 1
    share = lambda n: round(100.0 * n / max(tokens, 1), 1)
    if args.json:
        print(json.dumps({"texts": len(all_texts), "tokens": tokens, "found": share(found),
                          "shown": share(shown)}))
    else:
        print(f"{len(all_texts)} texts, {tokens} word tokens, found before the sense rules: "
              f"{share(found)}%, shown: {share(shown)}%")
    if args.missed:
        print("most frequent words not shown:",
              " ".join(f"{w}({n})" for w, n in missed.most_common(args.missed)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
