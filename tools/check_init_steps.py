#!/usr/bin/env python3
"""Checks the rule of os/init_order.h: the objects of one load step live in one file.

Usage: check_init_steps.py --src src
Prints each step that objects in more than one file take, with those files, and exits 1 on any.
"""
import argparse
import collections
import os
import re
import sys

STEP = re.compile(r"init_priority\(\s*hlx::init::(k\w+)\s*\)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--src", required=True)
    args = parser.parse_args()
    files = collections.defaultdict(set)
    for root, _, names in os.walk(args.src):
        for name in names:
            if name.endswith((".cc", ".h")):
                path = os.path.join(root, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for step in STEP.findall(f.read()):
                        files[step].add(os.path.relpath(path, args.src))
    faults = {step: sorted(paths) for step, paths in files.items() if len(paths) > 1}
    for step, paths in sorted(faults.items()):
        print(f"{step}: objects in {len(paths)} files ({', '.join(paths)}); one step, one file")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
