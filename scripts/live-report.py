#!/usr/bin/env python3
"""Summarises what the reference app received during the demo and checks the live audio against
the signal the host played: every received frame must equal an input frame, in order, bit for bit.
usage: live-report.py APP_OUTPUT INPUT_WAV [EXPECTED_HOST]; with EXPECTED_HOST, the host name the
plug-in recognised (as its greeting told the app) must be that one."""
import json
import struct
import sys


def wav_float_frames(path):
    """(channels, raw little-endian float32 bytes of the data chunk) of a float WAV file."""
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(path + " is not a WAV file")
    pos, channels, payload = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            tag, channels = struct.unpack("<HH", body[:4])
            bits = struct.unpack("<H", body[14:16])[0]
            if bits != 32:
                raise ValueError(path + " is not 32-bit")
        elif cid == b"data":
            payload = body
        pos += 8 + size + (size & 1)
    return channels, payload


def main():
    lines = [json.loads(l) for l in open(sys.argv[1]) if l.strip().startswith("{")]
    ready = lines[0]
    summary = lines[-1]
    audio = summary["audio"]
    print("   connections: %d, authenticated: %d" % (summary["connections"], summary["authenticated"]))
    print("   messages from the plug-in: " + ", ".join("%s %d" % kv for kv in sorted(summary["messagesIn"].items())))
    print("   messages to the plug-in:   " + ", ".join("%s %d" % kv for kv in sorted(summary["messagesOut"].items())))
    print("   audio frames received: %d in %d blocks, %d stream start(s), stream positions contiguous: %s"
          % (audio["frames"], audio["blocks"], audio["streams"], "yes" if audio["contiguous"] else "NO"))
    print("   dropped frames reported: %d" % audio["droppedFrames"])
    first, last = audio.get("firstStamp"), audio.get("lastStamp")
    if first and last:
        print("   transport stamps: first block ppq %s bpm %s, last block ppq %s bpm %s %s/%s"
              % (first.get("ppq"), first.get("bpm"), last.get("ppq"), last.get("bpm"), last.get("tsNum"), last.get("tsDen")))
    ph = summary["playhead"]
    print("   playhead messages: %d (%d while playing)" % (ph["messages"], ph["playing"]))
    hosts = sorted({((s.get("hello") or {}).get("host") or {}).get("name", "?") for s in summary.get("sessions", [])})
    print("   host the plug-in recognised (from its greeting): " + (", ".join(hosts) or "none"))

    ok = audio["frames"] > 0 and audio["contiguous"]
    if len(sys.argv) > 3 and hosts != [sys.argv[3]]:
        print("   expected host %s: MISMATCH" % sys.argv[3])
        ok = False
    ch_in, inp = wav_float_frames(sys.argv[2])
    ch_rx, rx = wav_float_frames(ready["wav"])
    frame = 8
    if not rx or ch_in != 2 or ch_rx != 2:
        print("   live audio equals the input bit for bit: NO (nothing to compare)")
        return 1
    # The stream opens somewhere into the host's playback: find where its first frames are.
    offset = inp.find(rx[:frame * 16])
    while offset >= 0 and offset % frame != 0:
        offset = inp.find(rx[:frame * 16], offset + 1)
    # The host repeats a short input; compare against the input repeated to cover the stream.
    if offset >= 0:
        reps = (offset + len(rx)) // len(inp) + 1
        exact = (inp * reps)[offset:offset + len(rx)] == rx
    else:
        exact = False
    print("   live audio equals the input bit for bit: %s (%d frames, starting at input frame %s)"
          % ("yes" if exact else "NO", len(rx) // frame, offset // frame if offset >= 0 else "?"))
    return 0 if ok and exact else 1


if __name__ == "__main__":
    sys.exit(main())
