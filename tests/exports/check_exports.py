#!/usr/bin/env python3
"""Checks that libhlxcore.so exports exactly the names of hlxcore.def: nothing missing, nothing extra,
no ordinal or name listed twice."""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools"))
import gen_exports  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--def", dest="deffile", required=True)
    ap.add_argument("--nm", default="nm")
    ap.add_argument("--library", required=True)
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
    if errors:
        print("\n".join(errors))
        return 1
    print(f"{len(listed)} exports match hlxcore.def")
    return 0


if __name__ == "__main__":
    sys.exit(main())
