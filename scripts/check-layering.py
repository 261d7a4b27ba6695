#!/usr/bin/env python3
"""Fails when a source file includes a folder above its own.

The folders are the architecture: each may use only the folders listed for it (and its own), so
every dependency runs one way. Tests may also use the test support folders of what they may use.
Usage: check-layering.py <repository root>
"""
import pathlib
import re
import sys

COMMON = ["common"]
AUDIO = COMMON + ["plugin/audio"]
FRAMEWORK = AUDIO + ["plugin/framework"]
LINK = AUDIO + ["plugin/link"]
PRINT = AUDIO + ["plugin/print"]
CORE = FRAMEWORK + LINK + PRINT + ["plugin/core", "plugin/editor"]

# Folder -> the folders its files may include. The longest matching folder rules.
ALLOWED = {
    "common": COMMON,
    "common/testing": COMMON + ["common/testing"],
    "plugin/audio": AUDIO,
    "plugin/framework": FRAMEWORK,
    "plugin/link": LINK,
    "plugin/print": PRINT,
    "plugin/core": CORE,
    "plugin/editor": CORE,
    "plugin/testing": CORE + ["plugin/testing"],
    "plugin/vst3": CORE + ["plugin/vst3"],
    "plugin/webview-helper": [],
    "live-tap": COMMON + ["live-tap"],
}
TEST_SUPPORT = {"common/testing", "plugin/testing"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def rule_for(rel):
    best = None
    for folder in ALLOWED:
        if rel.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    return best


def allowed(folder, target, is_test):
    prefixes = list(ALLOWED[folder]) + [folder]
    if is_test:
        prefixes += TEST_SUPPORT
    return any(target.startswith(p + "/") for p in prefixes)


def main():
    root = pathlib.Path(sys.argv[1]).resolve()
    faults = []
    paths = [p for top in ("common", "plugin", "live-tap") for p in (root / top).rglob("*")]
    for path in sorted(paths):
        if path.suffix not in (".h", ".cpp"):
            continue
        rel = path.relative_to(root).as_posix()
        folder = rule_for(rel)
        if folder is None:
            continue
        is_test = path.stem.endswith("_test") or folder in TEST_SUPPORT
        for target in INCLUDE.findall(path.read_text(errors="replace")):
            if "/" not in target:
                continue  # a file beside this one
            if not allowed(folder, target, is_test):
                faults.append(f"{rel}: includes {target}, above {folder}")
    for f in faults:
        print(f)
    print(f"{len(faults)} include(s) against the layering")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
