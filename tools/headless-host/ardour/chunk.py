#!/usr/bin/env python3
"""Reads or replaces ZAVRO's state inside an Ardour session file.

Ardour keeps a plug-in's state as base64 in <chunk>: a preset-style container (little-endian):
"VST3", int32 version, 32 hex chars of class id, int64 offset of the chunk list, the component
state from offset 48, then "List", int32 count, and per entry a 4-byte id, int64 offset, int64 size.
ZAVRO's component state is int32 length + JSON text, then the framework's int32 bypass flag.

  chunk.py show SESSION            prints the JSON text and the bypass flag
  chunk.py put SESSION JSON        replaces the JSON text (bypass 0), rebuilding the container
"""
import base64, re, struct, sys

def load(path):
    xml = open(path, encoding="utf-8").read()
    m = re.search(r"<chunk>([^<]*)</chunk>", xml)
    if not m:
        sys.exit("no plug-in chunk in " + path)
    return xml, m, base64.b64decode(m.group(1))

def component(raw):
    list_at = struct.unpack_from("<q", raw, 40)[0]
    assert raw[list_at:list_at + 4] == b"List"
    count = struct.unpack_from("<i", raw, list_at + 4)[0]
    for i in range(count):
        cid, off, size = struct.unpack_from("<4sqq", raw, list_at + 8 + 20 * i)
        if cid == b"Comp":
            return raw[off:off + size]
    sys.exit("no component state")

cmd, path = sys.argv[1], sys.argv[2]
xml, m, raw = load(path)
if cmd == "show":
    comp = component(raw)
    n = struct.unpack_from("<i", comp, 0)[0]
    print(comp[4:4 + n].decode("utf-8"), "bypass", struct.unpack_from("<i", comp, 4 + n)[0])
elif cmd == "put":
    text = sys.argv[3].encode("utf-8")
    comp = struct.pack("<i", len(text)) + text + struct.pack("<i", 0)
    body = raw[:40] + struct.pack("<q", 48 + len(comp)) + comp
    body += b"List" + struct.pack("<i", 1) + struct.pack("<4sqq", b"Comp", 48, len(comp))
    open(path, "w", encoding="utf-8").write(
        xml[:m.start(1)] + base64.b64encode(body).decode() + xml[m.end(1):])
