#!/usr/bin/env python3
"""Measures how much of an English text the glossary covers: the share of
word tokens (runs of letters, with an apostrophe part, as the word finder
cuts them; tokens without a letter are not counted) that `tesk-words --every`
shows, sense rules included.

    coverage.py --words build/bin/tesk-words [--glossary FILE] CORPUS...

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
    parser.add_argument("--glossary", help="glossary file (default: the bundled one)")
    parser.add_argument("--missed", type=int, default=0,
                        help="also list this many of the most frequent words not shown")
    parser.add_argument("corpus", nargs="+", type=Path)
    args = parser.parse_args()

    all_texts = [t for path in args.corpus for t in texts(path)]
    command = [args.words, "--every"]
    if args.glossary:
        command += ["--glossary", args.glossary]
    stdin = "".join(json.dumps(t, ensure_ascii=False) + "\n" for t in all_texts)
    run = subprocess.run(command, input=stdin, capture_output=True, text=True)
    if run.returncode != 0:
        print(run.stderr, file=sys.stderr)
        return 1
    results = run.stdout.splitlines()
    if len(results) != len(all_texts):
        print(f"tesk-words gave {len(results)} lines for {len(all_texts)} texts", file=sys.stderr)
        return 1

    tokens = shown = 0
    missed = collections.Counter()
    for text, line in zip(all_texts, results):
        ranges = [(w["start"], w["end"]) for w in json.loads(line)["words"]]
        offsets = utf16_offsets(text)
        for m in WORD.finditer(text):
            if not re.search("[A-Za-z]", m.group(0)):
                continue
            tokens += 1
            start = offsets[m.start()]
            if any(a <= start < b for a, b in ranges):
                shown += 1
            else:
                missed[m.group(0).lower()] += 1
    print(f"{len(all_texts)} texts, {tokens} word tokens, {shown} shown: "
          f"{100.0 * shown / max(tokens, 1):.1f}%")
    if args.missed:
        print("most frequent words not shown:",
              " ".join(f"{w}({n})" for w, n in missed.most_common(args.missed)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
