#!/usr/bin/env python3
"""Regenerates the glossary's figures in docs/glossary.md: the number of
entries, the coverage of the measuring corpora (words found before the sense
rules and words shown after them) and the reading check's result.

    figures.py --words build/dev/bin/tesk-words [--sources build/dev/glossary-sources]

The corpora are built afresh from the installed packages (corpora.py says
which); the text between the figures markers of the page is replaced.
"""
import argparse
import json
import subprocess
import sys
import tempfile
from pathlib import Path

import corpora

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[1]
GLOSSARY = ROOT / "resources" / "Tesk_Tesk.bundle" / "glossary.json"
PAGE = ROOT / "docs" / "glossary.md"
BEGIN, END = "<!-- figures: written by tools/glossary/figures.py -->", "<!-- end of figures -->"
TITLES = {
    "interface": "desktop programs' messages (not looked at while choosing)",
    "manpages": "Linux man-pages (not looked at while choosing)",
    "tuning": "command-line programs' messages (chosen from)",
}


def coverage(words, corpus):
    run = subprocess.run([sys.executable, str(HERE / "coverage.py"), "--words", str(words),
                          "--glossary", str(GLOSSARY), "--json", str(corpus)],
                         capture_output=True, text=True)
    if run.returncode != 0:
        raise SystemExit(f"figures: coverage of {corpus.name} failed:\n{run.stderr}")
    return json.loads(run.stdout)


def check(sources):
    run = subprocess.run([str(HERE / "run-check.sh"), str(sources), "--glossary", str(GLOSSARY),
                          "--quiet"], capture_output=True, text=True)
    lines = run.stdout.strip().splitlines() or run.stderr.strip().splitlines() or ["no output"]
    return ("passes" if run.returncode == 0 else "FAILS") + ": " + lines[-1]


def render(entries, rows, checked):
    out = [BEGIN, "", f"Entries: {entries:,}. Reading check: {checked}.", "",
           "| corpus | packages | texts | word tokens | found before the sense rules | shown |",
           "|---|---|---|---|---|---|"]
    for name, packages, figures in rows:
        out.append(f"| {TITLES[name]} | {len(packages)} package{'s' if len(packages) != 1 else ''} | {figures['texts']:,} | "
                   f"{figures['tokens']:,} | {figures['found']}% | {figures['shown']}% |")
    out += ["", "Packages read:", ""]
    for name, packages, _ in rows:
        out.append(f"- {TITLES[name].split(' (')[0]}: {', '.join(packages)}")
    out += ["", END]
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description="Regenerate the glossary figures.")
    parser.add_argument("--words", required=True, type=Path, help="the tesk-words executable")
    parser.add_argument("--sources", type=Path, default=ROOT / "build" / "glossary-sources",
                        help="where run-check.sh keeps the reading sources")
    args = parser.parse_args()
    entries = len(json.loads(GLOSSARY.read_text(encoding="utf-8")))
    with tempfile.TemporaryDirectory() as tmp:
        built = corpora.build(Path(tmp))
        rows = [(name, built[name][1], coverage(args.words, Path(tmp, f"{name}.txt")))
                for name in ("interface", "manpages", "tuning")]
    block = render(entries, rows, check(args.sources))
    page = PAGE.read_text(encoding="utf-8")
    start, end = page.find(BEGIN), page.find(END)
    if start < 0 or end < start:
        raise SystemExit(f"figures: {PAGE} has no figures markers")
    PAGE.write_text(page[:start] + block + page[end + len(END):], encoding="utf-8")
    print(block)
    return 0


if __name__ == "__main__":
    sys.exit(main())
