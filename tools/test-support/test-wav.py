#!/usr/bin/env python3
"""Test WAV files for the scripts: writes a test tone, and tells what a WAV holds.

Usage:
  test-wav.py tone FILE HZ SECONDS [AMPLITUDE]
      a sine as a 16-bit mono WAV at 48 kHz (AMPLITUDE of 32767, default 12000)
  test-wav.py chord FILE SECONDS AMPLITUDE HZ...
      the sum of sines of that AMPLITUDE each (at most 32767 together), as a tone
  test-wav.py facts FILE
      prints "RATE CHANNELS BITS PEAK HZ" for a 16-bit PCM or 32-bit float WAV:
      PEAK and HZ of the first channel after its first 0.1 s, HZ from the
      median period between upward zero crossings (so a gap in the sound, a
      late audio block, does not pull it)
"""
import math
import struct
import sys
import wave

TONE_RATE = 48000
PCM, FLOAT = 1, 3


def write_chord(path, hzs, seconds, amplitude):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(TONE_RATE)
        w.writeframes(b"".join(struct.pack("<h", int(sum(amplitude * math.sin(2 * math.pi * hz * i / TONE_RATE) for hz in hzs)))
                               for i in range(int(TONE_RATE * seconds))))


def write_tone(path, hz, seconds, amplitude=12000):
    write_chord(path, [hz], seconds, amplitude)


def chunks(data):
    """The RIFF file's chunks as (tag, body)."""
    pos = 12
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        yield tag, data[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)


def facts(path):
    data = open(path, "rb").read()
    found = dict(chunks(data))
    tag, channels, rate = struct.unpack("<HHI", found[b"fmt "][:8])
    bits = struct.unpack("<H", found[b"fmt "][14:16])[0]
    body = found.get(b"data", b"")
    if tag == FLOAT:
        samples = struct.unpack("<%df" % (len(body) // 4), body[:len(body) // 4 * 4])
    else:
        samples = [v / 32768.0 for v in struct.unpack("<%dh" % (len(body) // 2), body[:len(body) // 2 * 2])]
    first = samples[::channels][int(rate * 0.1):]
    ups = [i - 1 + first[i - 1] / (first[i - 1] - first[i]) for i in range(1, len(first)) if first[i - 1] < 0 <= first[i]]
    periods = sorted(b - a for a, b in zip(ups, ups[1:]))
    hz = rate / periods[len(periods) // 2] if periods else 0
    peak = max(abs(v) for v in first) if first else 0
    return rate, channels, bits, round(peak, 3), round(hz, 1)


def main():
    command, args = sys.argv[1] if len(sys.argv) > 1 else "", sys.argv[2:]
    if command == "tone" and len(args) in (3, 4):
        write_tone(args[0], float(args[1]), float(args[2]), *(int(a) for a in args[3:]))
    elif command == "chord" and len(args) >= 4:
        write_chord(args[0], [float(a) for a in args[3:]], float(args[1]), int(args[2]))
    elif command == "facts" and len(args) == 1:
        print(*facts(args[0]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
