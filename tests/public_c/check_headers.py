#!/usr/bin/env python3
"""Checks the public C headers (include/hlx/) against hlxcore.def.

Each header must compile alone as C99 and as C++ with every warning an error. The functions it declares
(read from the C compiler's -aux-info listing) must be exported C functions of hlxcore.def, and every
exported function of a public family (hlxCO_, hlxSY_, hlxNL_, hlxSV_, hlxAD_, hlxXA_, HLX_, bidi_ and the
NlTrn text translation, and the XA switch's GetXaSwitch) must have a C name there and be declared in exactly one header. A function that
hlxcore.def lists by its C name outside those families must be one of the few known helpers below.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools"))
import gen_exports  # noqa: E402

FAMILY = re.compile(r"^(hlxCO_|hlxSY_|hlxNL_|hlxSV_|hlxAD_|hlxXA_|HLX_|bidi_|NlTrn|GetXaSwitch$)")
# C-named exports that sibling modules reach by ordinal: helpers, not part of a public family.
C_HELPERS = {"setAllUsersWindowsLogonEntry", "tcpIsIPAddressW"}
UMBRELLA = "hlxcore.h"


def compile_header(cc, cxx, include_dir, header, aux):
    errors = []
    c = subprocess.run([cc, "-x", "c", "-std=c99", "-pedantic-errors", "-Wall", "-Wextra", "-Werror",
                        "-I", include_dir, "-aux-info", aux, "-c", header, "-o", os.devnull],
                       capture_output=True, text=True)
    if c.returncode != 0:
        errors.append(f"{header} does not compile as C99:\n{c.stderr}")
    cpp = subprocess.run([cxx, "-x", "c++", "-std=c++11", "-pedantic-errors", "-Wall", "-Wextra", "-Werror",
                          "-I", include_dir, "-fsyntax-only", header], capture_output=True, text=True)
    if cpp.returncode != 0:
        errors.append(f"{header} does not compile as C++:\n{cpp.stderr}")
    return errors


def declared_functions(aux, header):
    """The functions that the -aux-info listing shows declared in the header itself."""
    names = []
    marker = re.compile(r"^/\* (.*):\d+:\w+ \*/ .*?(\w+) \(")
    for line in open(aux, encoding="utf-8"):
        m = marker.match(line)
        if m and os.path.realpath(m.group(1)) == os.path.realpath(header):
            names.append(m.group(2))
    return names


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--def", dest="deffile", required=True)
    ap.add_argument("--include", required=True, help="the directory holding hlx/")
    ap.add_argument("--cc", default="cc")
    ap.add_argument("--cxx", default="c++")
    args = ap.parse_args()

    entries, errors = gen_exports.parse_def(args.deffile)
    c_functions = {e[4] for e in entries if e[1] == "function" and "(" not in e[4]}
    for e in entries:
        if e[1] == "function" and FAMILY.match(e[4]) and "(" in e[4]:
            errors.append(f"hlxcore.def:{e[5]}: {e[4]} belongs to a public family but has C++ linkage")
    for name in sorted(c_functions):
        if not FAMILY.match(name) and name not in C_HELPERS:
            errors.append(f"hlxcore.def: {name} is a C export outside the public families: declare it in a "
                          f"family header or list it as a helper here")
    public = {n for n in c_functions if FAMILY.match(n)}

    header_dir = os.path.join(args.include, "hlx")
    headers = sorted(f for f in os.listdir(header_dir) if f.endswith(".h"))
    declared_in = {}
    umbrella_names = set()
    with tempfile.TemporaryDirectory() as tmp:
        for name in headers:
            path = os.path.join(header_dir, name)
            aux = os.path.join(tmp, name + ".aux")
            errors += compile_header(args.cc, args.cxx, args.include, path, aux)
            if not os.path.exists(aux):
                continue
            if name == UMBRELLA:
                umbrella_names = {m.group(1) for m in re.finditer(r"(\w+) \(", open(aux).read())}
                continue
            for function in declared_functions(aux, path):
                declared_in.setdefault(function, []).append(name)

    for function, where in sorted(declared_in.items()):
        if len(where) > 1:
            errors.append(f"{function} is declared in more than one header: {', '.join(where)}")
        if function not in public:
            errors.append(f"{where[0]} declares {function}, which hlxcore.def does not export as a C function "
                          f"of a public family")
    for function in sorted(public - set(declared_in)):
        errors.append(f"{function} is exported but declared in no header of include/hlx/")
    for function in sorted(set(declared_in) - umbrella_names):
        errors.append(f"{UMBRELLA} does not bring in the declaration of {function}")

    if errors:
        print("\n".join(errors))
        return 1
    print(f"{len(headers)} headers compile as C99 and C++ and declare the {len(public)} public C functions")
    return 0


if __name__ == "__main__":
    sys.exit(main())
