#!/usr/bin/env python3
"""Builds resources/Tesk_Tesk.bundle/glossary.json from the topic files in
data/glossary/*.tsv.

Each topic file holds one entry a line, eight tab-separated columns:

    en  zh  py  yue  jy  mw  aliases  flags

  mw       empty: not a counted noun (no "mw" key)
           "-":   a noun counted without a measure word ({"zh": "", "yue": ""})
           "个/個": the Mandarin and the Cantonese measure word
  aliases  further English forms, separated by commas
  flags    "ambiguous" marks an entry whose sense the page may be asked about;
           "keepsNegation" lets an alias look like the headword's negation
           (inflammable for flammable); the program ignores this key

Lines that are empty or start with "#" are comments. Files are read in name
order, lines in file order; the JSON keeps that order.

    build.py            write the JSON
    build.py --check    exit 1 when the committed JSON differs from the data
"""
import argparse
import json
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
DATA = ROOT / "data" / "glossary"
OUTPUT = ROOT / "resources" / "Tesk_Tesk.bundle" / "glossary.json"
COLUMNS = ["en", "zh", "py", "yue", "jy", "mw", "aliases", "flags"]


class DataError(Exception):
    pass


def parse_line(path, number, line):
    cells = line.split("\t")
    if len(cells) > len(COLUMNS):
        raise DataError(f"{path.name}:{number}: {len(cells)} columns, at most {len(COLUMNS)}")
    cells += [""] * (len(COLUMNS) - len(cells))
    row = dict(zip(COLUMNS, (c.strip() for c in cells)))
    for key in ("en", "zh", "py", "yue", "jy"):
        if not row[key]:
            raise DataError(f"{path.name}:{number}: empty {key}")
    entry = {
        "en": row["en"],
        "zh": row["zh"],
        "py": row["py"],
        "yue": row["yue"],
        "jy": row["jy"],
        "aliases": [a.strip() for a in row["aliases"].split(",") if a.strip()],
    }
    flags = row["flags"].split()
    for flag in flags:
        if flag not in ("ambiguous", "keepsNegation"):
            raise DataError(f"{path.name}:{number}: unknown flag {flag!r}")
    for flag in ("ambiguous", "keepsNegation"):
        if flag in flags:
            entry[flag] = True
    mw = row["mw"]
    if mw == "-":
        entry["mw"] = {"zh": "", "yue": ""}
    elif mw:
        parts = mw.split("/")
        if len(parts) != 2 or not all(parts):
            raise DataError(f"{path.name}:{number}: measure word {mw!r} is not zh/yue")
        entry["mw"] = {"zh": parts[0], "yue": parts[1]}
    return entry


def load(data_dir=DATA):
    entries = []
    files = sorted(data_dir.glob("*.tsv"))
    if not files:
        raise DataError(f"no topic files in {data_dir}")
    for path in files:
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            entries.append(parse_line(path, number, line))
    return entries


def render(entries):
    # One entry a line keeps diffs of the JSON readable.
    lines = [json.dumps(e, ensure_ascii=False, separators=(", ", ": ")) for e in entries]
    return "[\n" + ",\n".join(lines) + "\n]\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true",
                        help="fail when the committed JSON is not what the data gives")
    parser.add_argument("--output", type=Path, default=OUTPUT)
    args = parser.parse_args()
    try:
        text = render(load())
    except DataError as error:
        print(f"glossary data: {error}", file=sys.stderr)
        return 1
    if args.check:
        current = args.output.read_text(encoding="utf-8") if args.output.exists() else ""
        if current != text:
            print(f"{args.output} is out of date: run tools/glossary/build.py", file=sys.stderr)
            return 1
        print(f"{args.output.name} is up to date ({text.count(chr(10)) - 2} entries)")
        return 0
    args.output.parent.mkdir(parents=True, exist_ok=True)
    args.output.write_text(text, encoding="utf-8")
    print(f"wrote {args.output} ({text.count(chr(10)) - 2} entries)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
