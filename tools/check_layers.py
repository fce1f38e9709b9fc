#!/usr/bin/env python3
"""Checks that no file under src/ includes a header of a higher layer.

The layers are the rows of the table under "## Layers" in docs/ARCHITECTURE.md: each row gives the
layer's number (lowest first) and its folders. A file belongs to the row of the longest folder that
contains it. A file may include its own row's headers and those of any row with a lower number; rows
with the same number stand side by side and may not include each other. Every folder under src/ that
holds sources must belong to a row.

Usage: check_layers.py --map docs/ARCHITECTURE.md --src src
Prints one line per fault (file, line, the include and the rule it breaks) and exits 1 on any.
"""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
FOLDER = re.compile(r'`src/([^`]*?)/?`')


def read_layers(map_path):
    """[(number, name, [folder, ...])] from the table under "## Layers"."""
    rows = []
    in_section = False
    with open(map_path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("## "):
                in_section = line.strip() == "## Layers"
                continue
            if not in_section or not line.startswith("|"):
                continue
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if len(cells) < 2 or not cells[0].isdigit():
                continue
            folders = FOLDER.findall(cells[1])
            if folders:
                rows.append((int(cells[0]), cells[1], folders))
    if not rows:
        raise SystemExit(f"{map_path}: no layer table under '## Layers'")
    return rows


def row_of(path, rows):
    """The row index of a path relative to src/ (longest folder that contains it), or None."""
    best = None
    best_length = -1
    for index, (_, _, folders) in enumerate(rows):
        for folder in folders:
            if (path == folder or path.startswith(folder + "/")) and len(folder) > best_length:
                best, best_length = index, len(folder)
    return best


def check(src, rows):
    faults = []
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cc", ".c")):
                continue
            path = os.path.join(root, name)
            relative = os.path.relpath(path, src).replace(os.sep, "/")
            own = row_of(relative, rows)
            if own is None:
                faults.append(f"{path}:1: the folder of the file is in no layer of the map")
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = row_of(match.group(1), rows)
                    if target is None or target == own:
                        continue
                    if rows[target][0] < rows[own][0]:
                        continue
                    relation = "beside" if rows[target][0] == rows[own][0] else "above"
                    faults.append(
                        f"{path}:{number}: includes \"{match.group(1)}\": layer {rows[own][0]} "
                        f"({rows[own][1]}) may not use layer {rows[target][0]} ({rows[target][1]}), "
                        f"which stands {relation} it")
    return faults


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--map", required=True)
    parser.add_argument("--src", required=True)
    args = parser.parse_args()
    faults = check(args.src, read_layers(args.map))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
