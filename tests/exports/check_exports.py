#!/usr/bin/env python3
"""Checks that libhlxcore.so exports exactly the names of hlxcore.def: nothing missing, nothing extra,
no ordinal or name listed twice; and that the by-ordinal table resolves every ordinal of the file, an
alias to the same symbol as the line it names."""
import argparse
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools"))
import gen_exports  # noqa: E402


def check_table(entries, table):
    rows, mangled = {}, {}
    for line in open(table, encoding="utf-8"):
        m = re.match(r'extern "C" char (hlxOrdinalSym\d+) __asm__\("(.*)"\);', line)
        if m:
            mangled[m.group(1)] = m.group(2)
        m = re.match(r'\s*\{(\d+), "(.*)", &(hlxOrdinalSym\d+)\},', line)
        if m:
            rows[int(m.group(1))] = (m.group(2), mangled.get(m.group(3)))
    symbol_of = {e[4]: rows.get(e[0], (None, None))[1] for e in entries if e[2] != "alias"}
    errors = []
    for e in entries:
        row = rows.get(e[0])
        if row is None:
            errors.append(f"ordinal {e[0]} ({e[4]}) is not in the by-ordinal table")
        elif row[0] != e[4] or row[1] != symbol_of.get(e[4]):
            errors.append(f"ordinal {e[0]} resolves to {row[0]}, not to {e[4]}")
    return errors


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--def", dest="deffile", required=True)
    ap.add_argument("--nm", default="nm")
    ap.add_argument("--library", required=True)
    ap.add_argument("--table", help="the generated ordinal table (hlxcore_ordinals.cc)")
    args = ap.parse_args()

    entries, errors = gen_exports.parse_def(args.deffile)
    out = subprocess.run([args.nm, "-D", "--defined-only", args.library], check=True,
                         capture_output=True, text=True).stdout
    mangled = []
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3:
            mangled.append(parts[2].split("@", 1)[0])
    # Demangled by c++filt, as gen_exports does (nm -C abbreviates some standard names differently).
    exported = set(subprocess.run(["c++filt"], input="\n".join(mangled), check=True, capture_output=True,
                                  text=True).stdout.splitlines())
    # The version node itself is listed as an absolute symbol.
    exported.discard("HLXCORE_1")
    listed = {e[4] for e in entries}
    for name in sorted(listed - exported):
        errors.append(f"missing from the library: {name} (is its declaration marked HLX_EXPORT?)")
    for name in sorted(exported - listed):
        errors.append(f"exported but not in hlxcore.def: {name}")
    if args.table:
        errors += check_table(entries, args.table)
    if errors:
        print("\n".join(errors))
        return 1
    print(f"{len(listed)} exports match hlxcore.def")
    return 0


if __name__ == "__main__":
    sys.exit(main())
