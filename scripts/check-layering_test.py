#!/usr/bin/env python3
"""Plants one include of each kind the layering forbids in a small tree and checks that
check-layering.py reports each one, and nothing in the same tree without them."""
import importlib.util
import pathlib
import sys
import tempfile
import unittest

HERE = pathlib.Path(__file__).resolve().parent
spec = importlib.util.spec_from_file_location("check_layering", HERE / "check-layering.py")
layering = importlib.util.module_from_spec(spec)
spec.loader.exec_module(layering)

# One header in each folder, so every include below names a file that exists.
FOLDERS = sorted(layering.ALLOWED)

# (what it shows, the including file, the included file)
VIOLATIONS = [
    ("an include runs up the plug-in", "plugin/audio/A.cpp", "plugin/core/H.h"),
    ("the link uses the framework beside it", "plugin/link/A.cpp", "plugin/framework/H.h"),
    ("the VST3 layer sees an editor implementation", "plugin/vst3/A.cpp", "plugin/framework/linux/H.h"),
    ("the framework sees its own implementation", "plugin/framework/A.cpp", "plugin/framework/linux/H.h"),
    ("the tool uses the plug-in", "live-tap/LiveTapCore/A.cpp", "plugin/audio/H.h"),
    ("the plug-in uses the tool", "plugin/core/A.cpp", "live-tap/LiveTapCore/H.h"),
    ("common uses its test support", "common/A.cpp", "common/testing/H.h"),
    ("product code uses the plug-in's test support", "plugin/core/A.cpp", "plugin/testing/H.h"),
    ("product code uses the tool's test support", "live-tap/zavro_live_tap/A.cpp", "live-tap/testing/H.h"),
    ("the test bundle's hooks reach the product", "plugin/vst3/A.cpp", "plugin/vst3/testing/H.h"),
    ("the shipped helper uses the page probe", "plugin/webview-helper/A.cpp",
     "plugin/webview-helper/testing/H.h"),
    ("the pure core uses the platform", "live-tap/LiveTapCore/A.cpp", "live-tap/platform/H.h"),
    ("the platform uses the program", "live-tap/platform/A.cpp", "live-tap/zavro_live_tap/H.h"),
    ("the interfaces use an implementation", "live-tap/platform/A.cpp", "live-tap/platform/linux/H.h"),
    ("one implementation uses another", "live-tap/platform/simulated/A.cpp", "live-tap/platform/linux/H.h"),
    ("the shipped program uses the simulated system", "live-tap/zavro_live_tap/A.cpp",
     "live-tap/platform/simulated/H.h"),
    ("the reference app uses the host", "tools/reference-app/A.cpp", "tools/headless-host/H.h"),
    ("the validator looks inside the plug-in", "tools/headless-host/validate/A.cpp",
     "plugin/framework/H.h"),
    ("the validator's test plug-in uses the host", "tools/headless-host/testing/A.cpp",
     "tools/headless-host/H.h"),
    ("a benchmark of the tool uses the plug-in", "bench/livetap/A.cpp", "plugin/audio/H.h"),
    ("a fuzz target uses a benchmark", "fuzz/link/A.cpp", "bench/link/H.h"),
    ("a plug-in test uses the tool's test support", "plugin/core/A_test.cpp", "live-tap/testing/H.h"),
    ("common uses one system's implementation", "common/A.cpp", "common/platform/linux/H.h"),
    ("one system's implementation uses another's", "common/platform/mac/A.cpp", "common/platform/linux/H.h"),
    ("common's system calls use common", "common/platform/A.cpp", "common/H.h"),
    ("the API tables use the platform", "common/macos/A.cpp", "common/platform/H.h"),
    ("the plug-in's system calls use the link above them", "plugin/platform/A.cpp", "plugin/link/H.h"),
    ("the link uses one system's implementation", "plugin/link/A.cpp", "plugin/platform/linux/H.h"),
    ("the Linux calls use the Mac's", "plugin/platform/linux/A.cpp", "plugin/platform/mac/H.h"),
    ("the plug-in's system calls use the audio types", "plugin/platform/A.cpp", "plugin/audio/H.h"),
    ("the tool's Mac threads use the Linux platform", "live-tap/platform/mac/A.cpp", "live-tap/platform/linux/H.h"),
]

# Includes the layering allows: tests with their test support, each floor with the one below.
ALLOWED = [
    ("plugin/core/A_test.cpp", "plugin/testing/H.h"),
    ("plugin/core/A_test.cpp", "common/testing/H.h"),
    ("live-tap/zavro_live_tap/A_test.cpp", "live-tap/platform/simulated/H.h"),
    ("live-tap/zavro_live_tap/A.cpp", "live-tap/platform/linux/H.h"),
    ("live-tap/platform/linux/A.cpp", "live-tap/platform/H.h"),
    ("live-tap/testing/A.cpp", "live-tap/platform/simulated/H.h"),
    ("plugin/vst3/A.cpp", "plugin/core/H.h"),
    ("plugin/vst3/testing/A.cpp", "plugin/vst3/H.h"),
    ("tools/e2e/A.cpp", "tools/headless-host/H.h"),
    ("bench/livetap/A.cpp", "live-tap/testing/H.h"),
    ("plugin/framework/linux/A.cpp", "plugin/framework/H.h"),
    ("common/A.cpp", "common/platform/H.h"),
    ("common/platform/linux/A.cpp", "common/platform/H.h"),
    ("common/platform/mac/A.cpp", "common/macos/H.h"),
    ("plugin/link/A.cpp", "plugin/platform/H.h"),
    ("plugin/print/A.cpp", "plugin/platform/H.h"),
    ("plugin/platform/mac/A.cpp", "plugin/platform/H.h"),
    ("plugin/platform/mac/A.cpp", "common/macos/H.h"),
    ("plugin/platform/linux/A.cpp", "common/H.h"),
    ("live-tap/platform/mac/A.cpp", "live-tap/platform/H.h"),
    ("live-tap/LiveTapCore/A_test.cpp", "live-tap/testing/H.h"),
]


def tree(root, files):
    for folder in FOLDERS:
        (root / folder).mkdir(parents=True, exist_ok=True)
        (root / folder / "H.h").write_text("#pragma once\n")
    for path, target in files:
        (root / path).write_text(f'#include "{target}"\n')


class PlantedViolations(unittest.TestCase):
    def test_each_kind_is_reported(self):
        for what, path, target in VIOLATIONS:
            with self.subTest(what), tempfile.TemporaryDirectory() as d:
                root = pathlib.Path(d)
                tree(root, [(path, target)])
                faults = layering.check(root)
                self.assertEqual(len(faults), 1, f"{what}: {faults}")
                self.assertIn(path, faults[0])

    def test_allowed_includes_pass(self):
        with tempfile.TemporaryDirectory() as d:
            root = pathlib.Path(d)
            files = []
            for i, (path, target) in enumerate(ALLOWED):
                p = pathlib.Path(path)
                files.append((str(p.with_name(f"{p.stem}{i}{p.suffix}")), target))
            # "A_test0.cpp" would no longer be a test; keep the suffix last.
            files = [(p.replace("_test", "").replace(".cpp", "_test.cpp") if "_test" in p else p, t)
                     for p, t in files]
            tree(root, files)
            self.assertEqual(layering.check(root), [])

    def test_a_folder_without_a_rule_is_reported(self):
        with tempfile.TemporaryDirectory() as d:
            root = pathlib.Path(d)
            tree(root, [])
            (root / "plugin/newroom").mkdir()
            (root / "plugin/newroom/A.cpp").write_text('#include "common/H.h"\n')
            (root / "plugin/core/B.cpp").write_text('#include "plugin/newroom/A.cpp"\n')
            faults = layering.check(root)
            self.assertEqual(len(faults), 2, faults)


if __name__ == "__main__":
    unittest.main()
