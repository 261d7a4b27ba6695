#!/usr/bin/env python3
"""Writes the Mac build's stub system root from our lists of macOS symbols (common/macos/*.def):
one text stub (.tbd, version 4) per library, exporting exactly the list's functions, data and
Objective-C classes for arm64-macos and x86_64-macos, where lld looks for it; and Zig's libSystem
stub as usr/lib/libSystem.tbd. Linking against these stubs makes a symbol that no list declares
(or a misspelt one) a link error, while the bundle still binds to the real libraries by their
install names. Files are rewritten only when their text changes, so a rerun relinks nothing.

Usage: mac-stubs.py <lists folder> <Zig's lib/libc/darwin/libSystem.11.tbd> <system root>
"""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import maclists  # noqa: E402

TARGETS = "[ arm64-macos, x86_64-macos ]"


def flow_list(key, items):
    """A YAML flow list of `items` under `key`, wrapped like the linker's own stubs."""
    lines, line = [], f"    {key + ':':<17}[ "
    for i, item in enumerate(items):
        text = item + (", " if i + 1 < len(items) else " ]")
        if len(line) + len(text) > 100 and not line.endswith("[ "):
            lines.append(line.rstrip())
            line = " " * 22
        line += text
    lines.append(line)
    return "\n".join(lines)


def stub_text(lst):
    out = ["--- !tapi-tbd", "tbd-version:     4", f"targets:         {TARGETS}",
           f"install-name:    '{lst.install_name}'", "current-version: 1", "exports:",
           f"  - targets:         {TARGETS}"]
    symbols = sorted(lst.symbols())
    if symbols:
        out.append(flow_list("symbols", symbols))
    if lst.classes:
        out.append(flow_list("objc-classes", sorted(lst.classes)))
    if not symbols and not lst.classes:
        out.append(flow_list("symbols", ["_zavro_empty_list"]))  # a stub needs one export
    out.append("...")
    return "\n".join(out) + "\n"


def write_if_changed(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    if path.exists() and path.read_text() == text:
        return
    tmp = path.with_name(path.name + ".tmp")
    tmp.write_text(text)
    tmp.replace(path)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    lists_dir, libsystem, root = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
    try:
        lists = maclists.read_lists(lists_dir)
    except ValueError as e:
        sys.exit(f"mac-stubs: {e}")
    written = {"usr/lib/libSystem.tbd"}
    write_if_changed(root / "usr/lib/libSystem.tbd", libsystem.read_text())
    for lst in lists.values():
        rel = maclists.stub_path(lst.install_name)
        if rel is None:
            continue  # libSystem: Zig's stub above
        write_if_changed(root / rel, stub_text(lst))
        written.add(rel)
    # A stub whose list is gone must not go on satisfying the link.
    for old in root.rglob("*.tbd"):
        if old.relative_to(root).as_posix() not in written:
            old.unlink()


if __name__ == "__main__":
    main()
