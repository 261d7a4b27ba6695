#!/usr/bin/env python3
"""Fails when a source file includes a folder it may not use.

The folders are the architecture: each may use only the folders listed for it (and its own), so
every dependency runs one way, the two deliverables share only `common`, and nothing of the tests
reaches what ships. An include names its target by its path from the root; the target belongs to
the deepest folder below that has a rule. A source file in a folder without a rule is a fault too:
a new folder gets its place here before it gets code.

Tests (`*_test.cpp`) may also use the test support of their deliverable (`*/testing`, and the
simulated system of zavro-live-tap); product code never may.
Usage: check-layering.py <repository root>
"""
import pathlib
import re
import sys

# ---- shared by both deliverables: common, with its system calls in common/platform (one folder
# per system below it) and the Mac's API tables in common/macos ----
MACOS_API = {"common/macos"}
COMMON_PLATFORM = {"common/platform"}
COMMON = {"common"} | COMMON_PLATFORM

# ---- what ships: ZAVRO (the plug-in) ----
MACOS = COMMON | MACOS_API  # our declarations of the macOS interfaces, for Mac code
AUDIO = COMMON | {"plugin/audio"}
# The plug-in's system calls, below the link and prints: interfaces (and what all systems do
# alike) in plugin/platform, one implementation per system below it.
PLUGIN_PLATFORM = COMMON | {"plugin/platform"}
FRAMEWORK = AUDIO | {"plugin/framework"}
EDITOR_LINUX = FRAMEWORK | {"plugin/framework/linux"}  # the editor seam, as Linux implements it
EDITOR_MAC = FRAMEWORK | MACOS | {"plugin/framework/mac"}  # ... as macOS implements it (its glue in objc/)
LINK = AUDIO | PLUGIN_PLATFORM | {"plugin/link"}
PRINT = AUDIO | PLUGIN_PLATFORM | {"plugin/print"}
CORE = FRAMEWORK | LINK | PRINT | {"plugin/core", "plugin/editor"}
VST3 = CORE | MACOS | {"plugin/vst3"}  # the seam only: never an editor implementation
# Shares the helper protocol, and the page's scripts with every platform (plugin/framework/PageScript.h).
HELPER = COMMON | {"plugin/webview-helper", "plugin/framework/linux", "plugin/framework"}

# ---- what ships: zavro-live-tap (LiveTapCore < platform < {simulated, linux} < the program) ----
LIVETAP_CORE = COMMON | {"live-tap/LiveTapCore"}
PLATFORM = LIVETAP_CORE | {"live-tap/platform"}
SIMULATED = PLATFORM | {"live-tap/platform/simulated"}
LINUX = PLATFORM | {"live-tap/platform/linux"}
MAC = PLATFORM | {"live-tap/platform/mac"}  # so far the system's thread primitives only
PROGRAM = LINUX | {"live-tap/zavro_live_tap"}  # the simulated system is for tests only

# ---- test support, tools, benchmarks and fuzz targets (never shipped) ----
COMMON_TESTING = COMMON | {"common/testing"}
PLUGIN_TESTING = {"plugin/testing", "plugin/framework/testing", "plugin/vst3/testing",
                  "plugin/webview-helper/testing", "plugin/framework/mac/testing"}
PLUGIN_ALL = VST3 | EDITOR_LINUX | EDITOR_MAC | {"plugin/webview-helper"}
LIVETAP_TESTING = {"live-tap/testing", "live-tap/platform/simulated"}
LIVETAP_ALL = PROGRAM | SIMULATED
REFERENCE_APP = COMMON_TESTING | LINK | {"tools/reference-app"}
# The validator judges any bundle through the VST3 interfaces alone; its test plug-in is a bundle of
# its own on our VST3 declarations.
VALIDATE = COMMON_TESTING | {"plugin/vst3", "tools/headless-host", "tools/headless-host/validate"}
VALIDATE_TEST_PLUGIN = {"plugin/vst3", "tools/headless-host/testing"}
HEADLESS_HOST = REFERENCE_APP | FRAMEWORK | {"plugin/vst3", "plugin/vst3/testing", "plugin/webview-helper/testing",
                                             "tools/headless-host", "tools/headless-host/validate"}
E2E = HEADLESS_HOST | PLUGIN_ALL | PLUGIN_TESTING | {"tools/e2e"}
PLUGIN_BENCH = E2E | COMMON_TESTING
LIVETAP_BENCH = LIVETAP_ALL | COMMON_TESTING | LIVETAP_TESTING

# Folder -> the folders its files may include. The deepest folder with a rule owns a file.
ALLOWED = {
    "common": COMMON,
    "common/macos": MACOS_API,
    "common/platform": COMMON_PLATFORM,
    "common/platform/linux": COMMON_PLATFORM | {"common/platform/linux"},
    "common/platform/mac": COMMON_PLATFORM | MACOS_API | {"common/platform/mac"},
    "common/testing": COMMON_TESTING,
    "plugin/audio": AUDIO,
    "plugin/platform": PLUGIN_PLATFORM,
    "plugin/platform/linux": PLUGIN_PLATFORM | {"plugin/platform/linux"},
    "plugin/platform/mac": PLUGIN_PLATFORM | MACOS | {"plugin/platform/mac"},
    "plugin/framework": FRAMEWORK,
    "plugin/framework/linux": EDITOR_LINUX,
    "plugin/framework/mac": EDITOR_MAC,
    "plugin/framework/mac/testing": EDITOR_MAC | {"plugin/framework/mac/testing"},
    "plugin/framework/testing": FRAMEWORK | COMMON_TESTING | {"plugin/framework/testing"},
    "plugin/link": LINK,
    "plugin/print": PRINT,
    "plugin/core": CORE,
    "plugin/editor": CORE,
    "plugin/vst3": VST3,
    "plugin/vst3/testing": VST3 | {"plugin/vst3/testing"},
    "plugin/webview-helper": HELPER,
    "plugin/webview-helper/testing": HELPER | {"plugin/webview-helper/testing"},
    "plugin/testing": CORE | COMMON_TESTING | PLUGIN_TESTING,
    "live-tap/LiveTapCore": LIVETAP_CORE,
    "live-tap/platform": PLATFORM,
    "live-tap/platform/simulated": SIMULATED,
    "live-tap/platform/linux": LINUX,
    "live-tap/platform/mac": MAC,
    "live-tap/zavro_live_tap": PROGRAM,
    "live-tap/testing": LIVETAP_ALL | COMMON_TESTING | LIVETAP_TESTING,
    "tools/reference-app": REFERENCE_APP,
    "tools/headless-host": HEADLESS_HOST,
    "tools/headless-host/validate": VALIDATE,
    "tools/headless-host/testing": VALIDATE_TEST_PLUGIN,
    "tools/e2e": E2E,
    "bench/editor": PLUGIN_BENCH | {"bench/editor"},
    "bench/link": PLUGIN_BENCH | {"bench/link"},
    "bench/print": PLUGIN_BENCH | {"bench/print"},
    "bench/vst3": PLUGIN_BENCH | {"bench/vst3"},
    "bench/livetap": LIVETAP_BENCH | {"bench/livetap"},
    "fuzz/link": PLUGIN_BENCH | {"fuzz/link"},
    "fuzz/plugin": PLUGIN_BENCH | {"fuzz/plugin"},
    "fuzz/livetap": LIVETAP_BENCH | {"fuzz/livetap"},
}

# What a deliverable's tests may use beyond their folder's rule.
TEST_SUPPORT = {
    "common": COMMON_TESTING,
    "plugin": COMMON_TESTING | PLUGIN_TESTING,
    "live-tap": COMMON_TESTING | LIVETAP_TESTING,
}

SCANNED = ("common", "plugin", "live-tap", "tools", "bench", "fuzz")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def owner(rel):
    """The deepest folder with a rule that holds `rel`, or None."""
    best = None
    for folder in ALLOWED:
        if rel.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    return best


def is_test(path, folder):
    return path.stem.endswith("_test") or folder.endswith("/testing")


def check(root):
    faults = []
    paths = [p for top in SCANNED for p in (root / top).rglob("*") if p.suffix in SOURCE_SUFFIXES]
    for path in sorted(paths):
        rel = path.relative_to(root).as_posix()
        folder = owner(rel)
        if folder is None:
            faults.append(f"{rel}: its folder has no rule in the layering")
            continue
        allowed = ALLOWED[folder] | {folder}
        if is_test(path, folder):
            allowed = allowed | TEST_SUPPORT.get(folder.split("/")[0], set())
        for target in INCLUDE.findall(path.read_text(errors="replace")):
            if "/" not in target:
                continue  # a file beside this one
            target_folder = owner(target)
            if target_folder is None:
                if (root / target).exists():
                    faults.append(f"{rel}: includes {target}, whose folder has no rule")
                continue  # a system or library header
            if target_folder not in allowed:
                faults.append(f"{rel}: includes {target} ({target_folder}), not a folder {folder} may use")
    return faults


def main():
    faults = check(pathlib.Path(sys.argv[1]).resolve())
    for f in faults:
        print(f)
    print(f"{len(faults)} include(s) against the layering")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
