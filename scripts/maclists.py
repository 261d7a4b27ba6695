"""Reads the lists of the macOS symbols ZAVRO calls (common/macos/<Name>.def; the format is in
common/macos/MacApi.h), for the stub generator and the bundle check."""
import pathlib
import re

LIBSYSTEM = "/usr/lib/libSystem.B.dylib"
ENTRY = re.compile(r"\b(ZAVRO_MAC_(?:LIBRARY|FUNCTION|WEAK_FUNCTION|DATA|CLASS))\s*\(")


class MacList:
    def __init__(self, path, name, install_name):
        self.path = path
        self.name = name
        self.install_name = install_name
        self.functions = []  # symbol names without the leading underscore
        self.weak = []       # the functions newer than the deployment target
        self.data = []
        self.classes = []

    def symbols(self):
        """The linker's names of the functions and data."""
        return ["_" + s for s in self.functions + self.data]

    def class_symbols(self):
        return ["_OBJC_CLASS_$_" + c for c in self.classes] + ["_OBJC_METACLASS_$_" + c for c in self.classes]


def _arguments(text, start):
    """The top-level arguments of the call whose '(' is at text[start - 1], and the end."""
    depth, args, current, i = 1, [], "", start
    while i < len(text):
        c = text[i]
        if c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
            if depth == 0:
                args.append(current.strip())
                return args, i + 1
        if c == "," and depth == 1:
            args.append(current.strip())
            current = ""
        else:
            current += c
        i += 1
    raise ValueError("unclosed entry")


def read_list(path):
    path = pathlib.Path(path)
    text = re.sub(r"//[^\n]*", "", path.read_text())
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    lst = None
    pos = 0
    while True:
        m = ENTRY.search(text, pos)
        if not m:
            break
        args, pos = _arguments(text, m.end())
        kind = m.group(1)
        where = f"{path}: {kind}({', '.join(args)})"
        if kind == "ZAVRO_MAC_LIBRARY":
            if lst is not None or len(args) != 2 or not re.fullmatch(r'"[^"]+"', args[1]):
                raise ValueError(f"{where}: one library line, first, with a quoted install name")
            lst = MacList(path, args[0], args[1][1:-1])
            continue
        if lst is None:
            raise ValueError(f"{where}: before the list's ZAVRO_MAC_LIBRARY line")
        expected = {"ZAVRO_MAC_FUNCTION": 3, "ZAVRO_MAC_WEAK_FUNCTION": 3, "ZAVRO_MAC_DATA": 2, "ZAVRO_MAC_CLASS": 1}[kind]
        if len(args) != expected:
            raise ValueError(f"{where}: {expected} arguments expected")
        name = args[1] if expected > 1 else args[0]
        if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", name):
            raise ValueError(f"{where}: {name!r} is not a symbol name")
        if kind == "ZAVRO_MAC_FUNCTION":
            lst.functions.append(name)
        elif kind == "ZAVRO_MAC_WEAK_FUNCTION":
            lst.functions.append(name)
            lst.weak.append(name)
        elif kind == "ZAVRO_MAC_DATA":
            lst.data.append(name)
        else:
            lst.classes.append(name)
    if lst is None:
        raise ValueError(f"{path}: no ZAVRO_MAC_LIBRARY line")
    return lst


def read_lists(folder):
    """Every list in `folder`, by install name (two lists of one library are an error)."""
    lists = {}
    for path in sorted(pathlib.Path(folder).glob("*.def")):
        lst = read_list(path)
        if lst.install_name in lists:
            raise ValueError(f"{path}: {lst.install_name} is listed in {lists[lst.install_name].path} already")
        lists[lst.install_name] = lst
    return lists


def stub_path(install_name):
    """Where a library's stub goes in the system root, as lld looks for it (-framework Name in
    System/Library/Frameworks, -lname in usr/lib); None for libSystem, whose stub is Zig's."""
    if install_name == LIBSYSTEM:
        return None
    m = re.fullmatch(r"/System/Library/Frameworks/(\w+)\.framework/Versions/A/(\w+)", install_name)
    if m and m.group(1) == m.group(2):
        return f"System/Library/Frameworks/{m.group(1)}.framework/{m.group(1)}.tbd"
    m = re.fullmatch(r"/usr/lib/lib(\w+?)(?:\.A)?\.dylib", install_name)
    if m:
        return f"usr/lib/lib{m.group(1)}.tbd"
    raise ValueError(f"{install_name}: not a framework's or a /usr/lib library's install name")


def read_tbd_exports(path, arch):
    """The symbols a text stub (.tbd, version 4, one or more documents) exports for `arch`-macos,
    its documents' re-exports included: plain symbols as the linker names them, classes as their
    class and metaclass symbols. What its `undefineds` name is not exported."""
    exported = set()
    section, targets, key, value = None, [], None, ""

    def take(key, value):
        nonlocal targets
        items = re.findall(r"[^\s\[\],']+", value)
        if key == "targets":
            targets = items
        elif section in ("exports", "reexports") and f"{arch}-macos" in targets:
            if key in ("symbols", "weak-symbols", "thread-local-symbols"):
                exported.update(items)
            elif key == "objc-classes":
                exported.update(p + c for c in items for p in ("_OBJC_CLASS_$_", "_OBJC_METACLASS_$_"))
            elif key == "objc-eh-types":
                exported.update("_OBJC_EHTYPE_$_" + c for c in items)
            elif key == "objc-ivars":
                exported.update("_OBJC_IVAR_$_" + c for c in items)

    for line in pathlib.Path(path).read_text().splitlines():
        if key is not None:  # a bracketed list that goes on over lines
            value += " " + line
            if "]" in line:
                take(key, value)
                key = None
            continue
        if line.startswith("---") or line.startswith("..."):
            section = None
            continue
        m = re.match(r"(\s*)(?:- )?([a-z-]+):\s*(.*)", line)
        if not m:
            continue
        indent, name, rest = m.groups()
        if not indent and not line.startswith("- "):
            section = name
        if rest.startswith("[") and "]" not in rest:
            key, value = name, rest
        elif indent or line.startswith("- "):
            take(name, rest)
    return exported
