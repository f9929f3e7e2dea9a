#!/usr/bin/env python3
"""Builds the English corpora that the glossary is measured on, from Debian
packages installed on this machine. Nothing of them is kept in the
repository: every run reads them afresh.

    corpora.py OUTPUT_DIR

writes three files, one text a line with a blank line between texts (the
form coverage.py reads):

  tuning.txt     the English messages (msgids) of the command-line tools'
                 gettext catalogues; the only corpus whose missed words and
                 word senses were looked at while choosing entries
  interface.txt  the English messages of the desktop toolkit and desktop
                 services' catalogues (GTK, GLib, GStreamer, PackageKit, ...)
  manpages.txt   the paragraphs of the Linux man-pages project's pages

and prints, for each corpus, the packages it was read from. A catalogue is
read once whatever the number of languages it is installed in; a message
that several catalogues share counts once per corpus.
"""
import argparse
import gzip
import re
import struct
import subprocess
import sys
from pathlib import Path

LOCALE = Path("/usr/share/locale")

# Desktop catalogues: the untuned interface corpus.
INTERFACE = ["gtk30", "gtk20", "glib20", "gdk-pixbuf", "gsettings-desktop-schemas",
             "gstreamer-1.0", "at-spi2-core", "openbox", "PackageKit", "polkit-1", "avahi",
             "appstream", "software-properties", "python-apt", "shared-mime-info",
             "xdg-user-dirs"]
# Command-line programs' catalogues: the tuning corpus. A list, not "all the
# others", so that packages installed later do not change what it holds.
TUNING = re.compile(
    r"^(Linux-PAM|adduser|apt|bash|bfd|binutils|coreutils|dglobals-3\.2\.2|diffutils|dpkg|"
    r"dpkg-dev|elfutils|findutils|fpdoc-3\.2\.2|fpdocmk-3\.2\.2|gas|gettext-runtime|"
    r"gettext-tools|git|gnucobol|gnupg2|gnutls30|gold|gprof|grep|initdb-15|ld|libapt-pkg6\.0|"
    r"libc|libidn2|libpq5-15|make|makeskel-3\.2\.2|man-db|man-db-gnulib|mit-krb5|net-tools|"
    r"opcodes|pg_[a-z_]+-15|pgscripts-15|plpgsql-15|postgres-15|procps-ng|psmisc|psql-15|sed|"
    r"shadow|systemd|tar|wget|wget-gnulib|xz)$")
# Left out of both: catalogues that are lists of names (iso_*, keyboard
# layouts), and the toolkit's property descriptions (gtk30-properties),
# which describe its programming interface, not a screen.
# The documentation corpus: the pages of this package.
MANPAGES_PACKAGE = "manpages"


def mo_messages(path):
    """The msgids of a compiled gettext catalogue: the singular of each,
    without its context, the header left out."""
    data = path.read_bytes()
    if len(data) < 28:
        return []
    magic = struct.unpack("<I", data[:4])[0]
    order = "<" if magic == 0x950412DE else ">" if magic == 0xDE120495 else None
    if order is None:
        return []
    count, originals = struct.unpack(order + "II", data[8:16])
    out = []
    for k in range(count):
        length, offset = struct.unpack(order + "II", data[originals + 8 * k:originals + 8 * k + 8])
        raw = data[offset:offset + length]
        if not raw:
            continue
        text = raw.split(b"\0")[0].decode("utf-8", errors="replace")
        out.append(text.split("\x04")[-1])
    return out


FORMAT = re.compile(r"%(?:\d+\$)?[-+ #0']*(?:\d+|\*)?(?:\.(?:\d+|\*))?"
                    r"(?:hh|h|ll|l|L|q|j|z|t|I)?[diouxXeEfFgGaAcspnm%]"
                    r"|%\{[^}]*\}|\$\{[^}]*\}|\{[A-Za-z0-9_]*\}|<[^<>]*>")
MNEMONIC = re.compile(r"(?<![A-Za-z0-9_])_(?=[A-Za-z])")


def clean_message(text):
    """A message as a screen shows it: placeholders and markup out, the
    mnemonic underscore dropped, lines joined."""
    text = FORMAT.sub(" ", text)
    text = MNEMONIC.sub("", text)
    return " ".join(text.split())


def catalogues():
    """domain → its installed .mo files. A compiled catalogue holds only the
    messages translated into its language, so the English messages of a
    domain are the union over its languages."""
    found = {}
    for path in sorted(LOCALE.glob("*/LC_MESSAGES/*.mo")):
        found.setdefault(path.stem, []).append(path)
    return found


ESCAPES = [(re.compile(r"\\f(?:\[[^\]]*\]|\(..|.)"), ""), (re.compile(r"\\s[-+]?\d"), ""),
           (re.compile(r"\\\*(?:\[[^\]]*\]|\(..|.)"), ""), (re.compile(r"\\\(aq"), "'"),
           (re.compile(r"\\\((?:em|en)"), " - "), (re.compile(r"\\\(..|\\\[[^\]]*\]"), " "),
           (re.compile(r"\\[-e]"), "-"), (re.compile(r"\\[&c%]"), ""), (re.compile(r"\\ "), " ")]
# Macros that start a new paragraph, and those whose arguments are text.
BREAKS = {"SH", "SS", "PP", "P", "LP", "TP", "IP", "HP", "RS", "RE", "sp", "br", "TQ", "in"}
TEXT_MACROS = {"SH", "SS", "B", "I", "BR", "IR", "RB", "RI", "BI", "IB", "SM", "SB"}
# Blocks of code, examples and tables are not prose.
SKIP_BLOCKS = {"nf": "fi", "EX": "EE", "TS": "TE", "EQ": "EN"}


def roff_text(line):
    for pattern, value in ESCAPES:
        line = pattern.sub(value, line)
    return line.replace("\\", "")


def man_paragraphs(path):
    opener = gzip.open if path.suffix == ".gz" else open
    with opener(path, "rt", encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    paragraphs, current, skip_until = [], [], None
    for line in lines:
        if line.startswith(('.\\"', "'\\\"", '\\"')):
            continue
        if line.startswith((".", "'")):
            parts = line[1:].split(None, 1)
            name = parts[0] if parts else ""
            if skip_until:
                if name == skip_until:
                    skip_until = None
                continue
            if name in SKIP_BLOCKS:
                skip_until = SKIP_BLOCKS[name]
                continue
            if name in BREAKS and current:
                paragraphs.append(" ".join(current))
                current = []
            if name in TEXT_MACROS and len(parts) > 1:
                args = roff_text(parts[1].replace('"', " ")).strip()
                if name in ("SH", "SS"):
                    paragraphs.append(args)
                elif args:
                    current.append(args)
            continue
        if skip_until:
            continue
        text = roff_text(line).strip()
        if text:
            current.append(text)
        elif current:
            paragraphs.append(" ".join(current))
            current = []
    if current:
        paragraphs.append(" ".join(current))
    return [" ".join(p.split()) for p in paragraphs if p.strip()]


def packages_of(paths):
    """The Debian packages that installed the given files."""
    run = subprocess.run(["dpkg", "-S", *map(str, paths)], capture_output=True, text=True)
    return sorted({line.split(":")[0].strip() for line in run.stdout.splitlines() if ":" in line})


def write(path, texts):
    seen, kept = set(), []
    for text in texts:
        if text and text not in seen and re.search("[A-Za-z]", text):
            seen.add(text)
            kept.append(text)
    path.write_text("".join(t + "\n\n" for t in kept), encoding="utf-8")
    return len(kept)


def build(out):
    """Writes the three corpora into `out`; returns {name: (texts, packages)}."""
    out.mkdir(parents=True, exist_ok=True)
    domains = catalogues()
    missing = [d for d in INTERFACE if d not in domains]
    if missing:
        raise SystemExit(f"corpora: catalogues not installed: {' '.join(missing)}")
    tuning = sorted(d for d in domains if TUNING.match(d))
    result = {}
    for name, chosen in (("tuning", tuning), ("interface", INTERFACE)):
        texts = [clean_message(m) for d in chosen for path in domains[d]
                 for m in mo_messages(path)]
        packages = packages_of(domains[d][0] for d in chosen)
        result[name] = (write(out / f"{name}.txt", texts), packages)
    listing = subprocess.run(["dpkg", "-L", MANPAGES_PACKAGE], capture_output=True, text=True)
    pages = sorted(Path(p) for p in listing.stdout.split()
                   if p.startswith("/usr/share/man/man") and Path(p).is_file())
    if not pages:
        raise SystemExit(f"corpora: package {MANPAGES_PACKAGE} is not installed")
    texts = [p for page in pages for p in man_paragraphs(page)]
    result["manpages"] = (write(out / "manpages.txt", texts), [MANPAGES_PACKAGE])
    return result


def main():
    parser = argparse.ArgumentParser(description="Build the glossary's measuring corpora.")
    parser.add_argument("output", type=Path)
    args = parser.parse_args()
    for name, (count, packages) in build(args.output).items():
        print(f"{name}: {count} texts from {' '.join(packages)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
