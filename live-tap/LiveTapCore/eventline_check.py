#!/usr/bin/env python3
"""Reads event lines and describes each one as Python's json module sees it.

usage: eventline_check.py LINES_FILE OUT_FILE

LINES_FILE holds event lines, each ending in its line feed. For each one OUT_FILE gets one line:
"ok" followed by its fields in text order, each as KEYHEX=TYPE:VALUE (b:true|false, i:decimal,
f:the double's 64 bits in hex, s:the UTF-8 bytes in hex, l:comma-separated integers), or
"bad <reason>" when the line breaks the event-line format.
"""
import json
import struct
import sys


def describe(value):
    if isinstance(value, bool):
        return "b:" + ("true" if value else "false")
    if isinstance(value, int):
        return "i:%d" % value
    if isinstance(value, float):
        return "f:%016x" % struct.unpack("<Q", struct.pack("<d", value))[0]
    if isinstance(value, str):
        return "s:" + value.encode("utf-8").hex()
    if isinstance(value, list) and all(isinstance(v, int) and not isinstance(v, bool) for v in value):
        return "l:" + ",".join("%d" % v for v in value)
    raise ValueError("unexpected value %r" % (value,))


def lexical_problem(text):
    """Checks what a parser forgives: compactness, the solidus and raw non-ASCII."""
    in_string = False
    i = 0
    while i < len(text):
        c = text[i]
        if not in_string:
            if c in " \t\r\n":
                return "white space between tokens"
            if c == '"':
                in_string = True
        elif c == "\\":
            e = text[i + 1]
            if e == "u":
                code = int(text[i + 2:i + 6], 16)
                if code >= 0x80:
                    return "non-ASCII written as an escape"
                i += 6
                continue
            i += 2
            continue
        elif c == '"':
            in_string = False
        elif c == "/":
            return "raw solidus"
        i += 1
    return None


def check(raw):
    if not raw.endswith(b"\n"):
        return "bad no final line feed"
    body = raw[:-1]
    if b"\n" in body:
        return "bad raw line feed inside"
    text = body.decode("utf-8")
    problem = lexical_problem(text)
    if problem:
        return "bad " + problem
    pairs = json.loads(text, object_pairs_hook=lambda p: p)
    if not isinstance(pairs, list):
        return "bad not an object"
    keys = [k.encode("utf-8") for k, _ in pairs]
    if keys != sorted(keys) or len(set(keys)) != len(keys):
        return "bad keys not in ascending byte order"
    return "ok " + " ".join("%s=%s" % (k.encode("utf-8").hex(), describe(v)) for k, v in pairs)


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    out = []
    for raw in data.split(b"\n")[:-1]:
        try:
            out.append(check(raw + b"\n"))
        except Exception as e:  # any parse failure is a finding, not a crash of the checker
            out.append("bad %s" % type(e).__name__)
    with open(sys.argv[2], "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
