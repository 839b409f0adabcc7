#!/usr/bin/env python3
"""Writes a test tone: a sine as a 16-bit mono WAV at 48 kHz.

Usage: tone-wav.py FILE HZ SECONDS [AMPLITUDE]  (AMPLITUDE of 32767, default 12000)
"""
import math
import struct
import sys
import wave

RATE = 48000


def main():
    path, hz, seconds = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
    amplitude = int(sys.argv[4]) if len(sys.argv) > 4 else 12000
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(amplitude * math.sin(2 * math.pi * hz * i / RATE)))
                               for i in range(int(RATE * seconds))))


if __name__ == "__main__":
    main()
