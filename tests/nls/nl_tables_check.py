#!/usr/bin/env python3
"""Checks the generated conversion tables with Python alone: every file's form and size from the layout
(struct), every entry of a table whose CCSID glibc knows against glibc iconv, with the committed list
of differences matching exactly, Python's codecs as a third opinion, and the trace's EBCDIC column.

  nl_tables_check.py <build nltables directory> <source directory> <ebcdic column header>
"""
import os
import struct
import subprocess
import sys

GLIBC = {37: "IBM037", 273: "IBM273", 420: "IBM420", 424: "IBM424", 437: "IBM437", 500: "IBM500",
         850: "IBM850", 870: "IBM870", 875: "IBM875", 891: "IBM891", 904: "IBM904", 1025: "IBM1025",
         1026: "IBM1026", 1046: "IBM1046", 1112: "IBM1112", 1140: "IBM1140", 1252: "CP1252"}
# Where Python's codec alone disagrees with both ICU and glibc: (ccsid, byte) -> reason.
PYTHON_ONLY = {(273, 0xBC): "Python's cp273 has OVERLINE where ICU and glibc have MACRON"}
PYTHON = {37: "cp037", 273: "cp273", 500: "cp500", 1140: "cp1140", 437: "cp437", 850: "cp850"}


def glibc_characters(name):
    out = []
    for b in range(256):
        r = subprocess.run(["iconv", "-f", name, "-t", "UTF-16BE"], input=bytes([b]), capture_output=True)
        out.append(struct.unpack(">H", r.stdout)[0] if r.returncode == 0 and len(r.stdout) == 2 else 0)
    return out


def main():
    tables, source, column_header = sys.argv[1:4]
    failures = []
    differences = set()
    with open(os.path.join(source, "data/nltables/glibc_differences.txt")) as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                ccsid, byte, table, glibc = line.split()[:4]
                differences.add((int(ccsid), int(byte, 16), int(table, 16), int(glibc, 16)))
    found = set()
    shared = os.path.join(tables, "Shared")
    for name in sorted(os.listdir(shared)):
        data = open(os.path.join(shared, name), "rb").read()
        s, t = int(name[:4], 16), int(name[4:8], 16)
        (length,) = struct.unpack_from("<I", data)
        expected = 518 if t == 13488 else 262
        if length != len(data) or length != expected:
            failures.append("%s: length word %d, size %d, expected %d" % (name, length, len(data), expected))
            continue
        if t != 13488 or s not in GLIBC:
            continue
        entries = struct.unpack_from(">256H", data, 6)
        reference = glibc_characters(GLIBC[s])
        for b in range(256):
            if entries[b] != reference[b]:
                found.add((s, b, entries[b], reference[b]))
        if s in PYTHON:
            for b in range(256):
                try:
                    py = ord(bytes([b]).decode(PYTHON[s]))
                except UnicodeDecodeError:
                    py = 0
                if py != entries[b] and (s, b, entries[b], py) not in differences and (s, b) not in PYTHON_ONLY:
                    failures.append("%s byte %02x: table %04x, Python %04x" % (name, b, entries[b], py))
    for extra in sorted(found - differences):
        failures.append("difference not listed: %d %02x %04x %04x" % extra)
    for missing in sorted(differences - found):
        failures.append("listed difference not found: %d %02x %04x %04x" % missing)
    text = open(column_header).read()
    rows = [line.strip() for line in text.splitlines() if line.strip().startswith('"')]
    column = "".join(r[1:r.rindex('"')].replace('\\"', '"').replace("\\\\", "\\") for r in rows)
    cp037 = "".join(c if 0x20 <= ord(c) <= 0x7E else "." for c in bytes(range(256)).decode("cp037"))
    if column != cp037:
        failures.append("EBCDIC column differs from cp037:\n%s\n%s" % (column, cp037))
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
