#!/usr/bin/env python3
"""Measures captured zavro-live-tap audio: raw 32-bit float little-endian stereo, interleaved.

usage: livetap-meter.py AUDIO_FILE RATE
Prints the length, and per channel the peak, the RMS level in dBFS and the dominant frequency
(from the zero crossings of the signal, which is exact enough for a steady tone).
"""
import math
import struct
import sys


def measure(samples, rate):
    peak = max((abs(s) for s in samples), default=0.0)
    rms = math.sqrt(sum(s * s for s in samples) / len(samples)) if samples else 0.0
    crossings = [i for i in range(1, len(samples)) if samples[i - 1] < 0.0 <= samples[i]]
    freq = 0.0
    if len(crossings) > 1:
        freq = (len(crossings) - 1) * rate / (crossings[-1] - crossings[0])
    level = 20 * math.log10(rms) if rms > 0 else float("-inf")
    return peak, level, freq


def main():
    path, rate = sys.argv[1], float(sys.argv[2])
    data = open(path, "rb").read()
    count = len(data) // 4
    samples = struct.unpack("<%df" % count, data[: count * 4])
    frames = count // 2
    print("   %d frames (%.2f s at %.0f Hz), %d stray bytes" % (frames, frames / rate, rate, len(data) - count * 4))
    for name, channel in (("left", samples[0::2]), ("right", samples[1::2])):
        peak, level, freq = measure(list(channel), rate)
        print("   %-5s peak %.3f, RMS %.1f dBFS, dominant frequency %.1f Hz" % (name, peak, level, freq))


if __name__ == "__main__":
    main()
