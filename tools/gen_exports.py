#!/usr/bin/env python3
"""Generates the linker version script and the ordinal table of libhlxcore.so from hlxcore.def.

hlxcore.def lists one export a line:

    <ordinal> <kind> <export> <origin> <name>

kind is function, data or vtable; export is "named" (callers link to the name), "ordinal" (sibling
modules reach it by its ordinal; on Linux it is exported by its C++ name as well) or "alias" (one
more ordinal of a name that another line lists: the by-ordinal table resolves it to that symbol, and
it exports nothing of its own); origin is "given" when the ordinal is the interface's own and
"assigned" when this project chose it. The name is the C name or the C++ signature exactly as the
demangler prints it. '#' starts a comment.

The symbols of the subsystem archives are read with nm, so that every entry resolves to its mangled
name; an entry that names no defined symbol, an ordinal or a name given twice, fail the build.
"""
import argparse
import subprocess
import sys

KINDS = {"function", "data", "vtable"}
EXPORTS = {"named", "ordinal", "alias"}
ORIGINS = {"given", "assigned"}


def parse_def(path):
    entries = []
    errors = []
    for number, raw in enumerate(open(path, encoding="utf-8"), 1):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        parts = line.split(None, 4)
        if len(parts) != 5:
            errors.append(f"{path}:{number}: expected '<ordinal> <kind> <export> <origin> <name>'")
            continue
        ordinal, kind, export, origin, name = parts
        if not ordinal.isdigit() or not 1 <= int(ordinal) <= 65535:
            errors.append(f"{path}:{number}: ordinal '{ordinal}' is not a number from 1 to 65535")
        if kind not in KINDS or export not in EXPORTS or origin not in ORIGINS:
            errors.append(f"{path}:{number}: unknown kind, export or origin in '{line}'")
        entries.append((int(ordinal) if ordinal.isdigit() else 0, kind, export, origin, name, number))
    seen_ord, seen_name = {}, {}
    for e in entries:
        if e[0] in seen_ord:
            errors.append(f"{path}:{e[5]}: ordinal {e[0]} already used on line {seen_ord[e[0]]}")
        seen_ord.setdefault(e[0], e[5])
        if e[2] == "alias":
            continue
        if e[4] in seen_name:
            errors.append(f"{path}:{e[5]}: '{e[4]}' already listed on line {seen_name[e[4]]}")
        seen_name.setdefault(e[4], e[5])
    for e in entries:
        if e[2] == "alias" and e[4] not in seen_name:
            errors.append(f"{path}:{e[5]}: alias of '{e[4]}', which no other line lists")
    return entries, errors


def defined_symbols(nm, archives):
    """Maps demangled name -> (mangled name, nm type, every mangled name) for every global symbol
    defined in the archives. Constructors and destructors have several mangled names for one demangled
    name (complete and base object, deleting): all of them are exported, so that other programs can
    create, destroy and derive from an exported class."""
    mangled = []
    for archive in archives:
        out = subprocess.run([nm, "--defined-only", "-P", archive], check=True, capture_output=True,
                             text=True).stdout
        for line in out.splitlines():
            fields = line.split()
            if len(fields) >= 2 and fields[1] in "TDBRVWGSu" and not line.endswith(":"):
                mangled.append((fields[0], fields[1]))
    names = [m for m, _ in mangled]
    demangled = subprocess.run(["c++filt"], input="\n".join(names), check=True, capture_output=True,
                               text=True).stdout.splitlines() if names else []
    table = {}
    for (m, t), d in zip(mangled, demangled):
        table.setdefault(d, (m, t, []))[2].append(m)
    return table


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--def", dest="deffile", required=True)
    ap.add_argument("--nm", default="nm")
    ap.add_argument("--map", required=True)
    ap.add_argument("--table", required=True)
    ap.add_argument("archives", nargs="*")
    args = ap.parse_args()

    entries, errors = parse_def(args.deffile)
    symbols = defined_symbols(args.nm, args.archives)
    resolved = []
    for ordinal, kind, export, origin, name, number in entries:
        found = symbols.get(name)
        if found is None:
            errors.append(f"{args.deffile}:{number}: no definition of '{name}' in the subsystem libraries")
            continue
        resolved.append((ordinal, kind, export, origin, name, found[0], found[2]))
    if errors:
        print("\n".join(errors), file=sys.stderr)
        return 1

    with open(args.map, "w", encoding="utf-8") as f:
        f.write("/* Generated from hlxcore.def: the library exports exactly these symbols. */\n")
        f.write("HLXCORE_1 {\n")
        if resolved:
            f.write("  global:\n")
        for e in sorted(resolved, key=lambda e: e[0]):
            if e[2] == "alias":
                continue  # exported under its own line
            for mangled in e[6]:
                f.write(f"    {mangled};  /* {e[0]} {e[4]} */\n")
        f.write("  local:\n    *;\n};\n")

    with open(args.table, "w", encoding="utf-8") as f:
        f.write("// Generated from hlxcore.def: the by-ordinal lookup table of hlxcore.dll.\n")
        f.write('#include "os/module_ordinals.h"\n\n')
        for i, e in enumerate(resolved):
            f.write(f'extern "C" char hlxOrdinalSym{i} __asm__("{e[5]}");\n')
        f.write("\nnamespace {\n\nconst hlx::os::OrdinalEntry kEntries[] = {\n")
        for i, e in enumerate(sorted(enumerate(resolved), key=lambda x: x[1][0])):
            idx, ent = e
            f.write(f'    {{{ent[0]}, "{ent[4]}", &hlxOrdinalSym{idx}}},\n')
        if not resolved:
            f.write("    {0, nullptr, nullptr},\n")
        f.write("};\n\n")
        count = len(resolved)
        f.write(f'const hlx::os::OrdinalTableRegistration kRegistration("hlxcore.dll", kEntries, {count});\n')
        f.write("\n}  // namespace\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
