#!/usr/bin/env python3
"""Cases of tools/check_layers.py over small source trees: each case is a file, what it includes,
and whether the check must refuse it."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

MAP = """# map

## Layers

| Layer | Folders | May use | Owns |
|---|---|---|---|
| 0 | `src/os/` | nothing | seam |
| 1 | `src/platform/`, `src/service/` | 0 | base |
| 2 | `src/nls/convert/` | 0-1 | converters |
| 3 | `src/config/` | 0-2 | store |
| 4 | `src/service/settings/` | 0-3 | settings |
| 8 | `src/nls/` | 0-4 | nls |
| 9 | `src/database/` | 0-8 | database |
| 9 | `src/admin/` | 0-8 | admin |
| 10 | `src/entry/` | all | entry |

## Next
| 0 | `src/ignored/` | | |
"""

CASES = [
    # (file, included header, refused)
    ("config/a.cc", "admin/restrictions.h", True),              # upward
    ("platform/a.cc", "nls/convert/pi_string_convert.h", True),  # upward into a sub-folder's layer
    ("nls/convert/a.cc", "nls/nl_code_pages.h", True),          # a sub-folder below its parent
    ("service/a.cc", "service/settings/comm_trace_cfg.h", True),
    ("admin/a.cc", "database/numeric_text.h", True),            # side by side
    ("database/a.cc", "admin/admin_text.h", True),
    ("config/a.cc", "config/key_path.h", False),                # same folder
    ("platform/a.cc", "service/trace_stream.h", False),         # same layer, other folder
    ("service/settings/a.cc", "config/pi_config_key.h", False),  # downward
    ("nls/a.cc", "nls/convert/nl_ccsids.h", False),             # parent above its sub-folder
    ("admin/a.cc", "nls/nl_language.h", False),
    ("entry/providers.cc", "nls/nls_providers.h", False),       # a provider registration from the top
    ("os/a.cc", "sqlite3.h", False),                            # outside the map
]


def run(tree):
    with open(os.path.join(tree, "map.md"), "w") as f:
        f.write(MAP)
    return subprocess.run([sys.executable, os.path.join(HERE, "check_layers.py"), "--map",
                           os.path.join(tree, "map.md"), "--src", os.path.join(tree, "src")],
                          capture_output=True, text=True)


def write(tree, relative, text):
    path = os.path.join(tree, "src", relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def main():
    failures = 0
    for file, header, refused in CASES:
        with tempfile.TemporaryDirectory() as tree:
            write(tree, file, f'#include <cstdint>\n\n#include "{header}"\n')
            result = run(tree)
            if (result.returncode != 0) != refused or (refused and f"{file}:3:" not in result.stdout):
                print(f"FAIL {file} -> {header}: expected {'refused' if refused else 'accepted'}, got "
                      f"rc {result.returncode}: {result.stdout.strip()}")
                failures += 1
    with tempfile.TemporaryDirectory() as tree:
        write(tree, "unmapped/a.cc", "\n")
        if run(tree).returncode == 0:
            print("FAIL a folder in no layer was accepted")
            failures += 1
    print(f"{len(CASES) + 1 - failures} of {len(CASES) + 1} cases passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
