#!/usr/bin/env python3
"""Makes the demo's guitar recording: plucked strings (Karplus-Strong), a few of
them slightly out of tune, first one by one, then strummed.

    python3 tools/generators/make-demo-recording.py app/assets/demo/guitar-demo.wav

The output is committed; run this again only to change it. 16 kHz mono 16-bit
keeps it small (the tuner's analysis needs nothing above 400 Hz; jack-play
resamples to the server's rate).
"""
import random
import struct
import sys
import wave

RATE = 16000
# Standard tuning with offsets in hertz: sharp, flat, in tune ...
# Thinner strings a little louder, so their own tone beats the low strings' overtones.
GAINS = [0.3, 0.35, 0.5, 0.6, 1.1, 1.0]
STRINGS = [(82.41, -0.7), (110.00, -1.4), (146.83, 0.0), (196.00, +0.6), (246.94, +1.3), (329.63, +0.4)]


def pluck(frequency, seconds, brightness=0.8, seed=0):
    """One plucked string: a noise burst circulating in a damped delay line."""
    rng = random.Random(seed)
    # The loop delays by its line less half a sample (it averages a sample with
    # the one after it) plus the all-pass's fraction of a sample.
    period = RATE / frequency + 0.5
    length = int(period)
    fraction = period - length  # all-pass tuning for the fractional part of the delay
    coefficient = (1 - fraction) / (1 + fraction)
    line = [rng.uniform(-1, 1) for _ in range(length)]
    # A softer attack: average neighbours of the burst (less high-frequency noise).
    line = [(1 - brightness) * line[i] + brightness * line[i - 1] for i in range(length)]
    out = []
    previous_in = previous_out = 0.0
    index = 0
    # The same loss per second for every string (a high string makes more loop
    # trips a second), as on a real guitar within a string set.
    decay = 0.9965 ** (82.41 / frequency)
    for _ in range(int(seconds * RATE)):
        current = line[index]
        following = line[(index + 1) % length]
        averaged = decay * 0.5 * (current + following)
        # First-order all-pass for the fractional delay.
        tuned = coefficient * averaged + previous_in - coefficient * previous_out
        previous_in, previous_out = averaged, tuned
        line[index] = tuned
        out.append(current)
        index = (index + 1) % length
    return out


def main():
    path = sys.argv[1]
    total_seconds = 9.0
    mix = [0.0] * int(total_seconds * RATE)

    def add(samples, start_seconds, gain):
        start = int(start_seconds * RATE)
        for i, v in enumerate(samples):
            if start + i < len(mix):
                mix[start + i] += gain * v

    # One by one, low to high, then a downward strum.
    for n, (nominal, offset) in enumerate(STRINGS):
        add(pluck(nominal + offset, 2.2, seed=n), 0.1 + 0.55 * n, GAINS[n])
    strum_start = 4.0
    for n, (nominal, offset) in enumerate(STRINGS):
        add(pluck(nominal + offset, total_seconds - strum_start, seed=10 + n), strum_start + 0.025 * n, 0.7 * GAINS[n])

    peak = max(abs(v) for v in mix) or 1.0
    frames = b"".join(struct.pack("<h", int(32767 * 0.7 * v / peak)) for v in mix)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)


if __name__ == "__main__":
    main()
