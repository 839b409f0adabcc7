#!/usr/bin/env python3
"""Plucked notes of sampled guitars (Debian's General MIDI soundfonts played by
fluidsynth) read by the analyser as the tuner reads them, reading by reading:
how soon after the pluck the single note is within 5 cents of the sample's own
first partial, and how closely it follows that partial afterwards.

A sampled string's pitch moves by itself (several cents over its first seconds:
the recorded string settling, the sample's loop), so the first partial is
measured around each moment, on the same note rendered at 8 kHz, by a peak
search over 0.4 s centred there: independent of the tuner's code. The tuner
reads only what came before, so it follows a moving pitch a little late.

usage: sampled-guitars.py CORVANE-ANALYZE [WORK-FOLDER]
"""
import json
import math
import os
import statistics
import struct
import subprocess
import sys
import tempfile
import wave

SOUNDFONTS = ["/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2"]
PROGRAMS = {24: "nylon", 25: "steel"}
NOTES = [35, 40, 45, 50, 55, 59, 64, 67]  # B1 .. G4
RATES = (44100, 48000)  # 96 kHz: the synthetic strings' tests
# What the samples are held to (medians over the notes of each timbre and rate).
# Synthetic plucks are read within 5 c after 0.06 to 0.08 s; these samples'
# attacks take the single-note rule's clarity over its threshold later.
FIRST_WITHIN_5_CENTS = 0.20  # seconds
FOLLOWING_CENTS = 1.5
MOMENTS = [0.3 * k for k in range(1, 9)]  # seconds after the pluck where the reading is compared
NOTE_ON, NOTE_OFF = 0.5, 3.5  # seconds


def midi_file(path, program, note):
    """A one-note Standard MIDI File: 480 ticks a beat at 120 bpm (a tick is 1/960 s)."""
    def var_len(n):
        out = [n & 0x7F]
        n >>= 7
        while n:
            out.insert(0, (n & 0x7F) | 0x80)
            n >>= 7
        return bytes(out)
    on, off = int(NOTE_ON * 960), int(NOTE_OFF * 960)
    events = (var_len(0) + bytes([0xC0, program]) + var_len(on) + bytes([0x90, note, 100]) +
              var_len(off - on) + bytes([0x80, note, 0]) + var_len(0) + bytes([0xFF, 0x2F, 0x00]))
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480))
        f.write(b"MTrk" + struct.pack(">I", len(events)) + events)


def render(soundfont, midi, wav, rate):
    # No reverb, no chorus: the instrument's own sound.
    subprocess.run(["fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-g", "0.6", "-r", str(rate), "-T", "wav",
                    "-F", wav, soundfont, midi], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def samples(wav):
    with wave.open(wav) as w:
        channels, width, frames = w.getnchannels(), w.getsampwidth(), w.readframes(w.getnframes())
        assert width == 2, "16-bit files expected"
        values = struct.unpack("<%dh" % (len(frames) // 2), frames)
        return [v / 32768.0 for v in values[::channels]], w.getframerate()


def power_at(x, rate, hz):
    """Hann-windowed power at hz (Goertzel)."""
    n = len(x)
    c = 2 * math.cos(2 * math.pi * hz / rate)
    s1 = s2 = 0.0
    for j, v in enumerate(x):
        w = 0.5 - 0.5 * math.cos(2 * math.pi * j / (n - 1))
        s1, s2 = v * w + c * s1 - s2, s1
    return s1 * s1 + s2 * s2 - c * s1 * s2


def first_partial(x, rate, nominal):
    """The strongest peak within 60 cents of the note, refined by parabolas."""
    grid = [nominal * 2 ** (c / 1200) for c in range(-60, 61, 4)]
    best = max(grid, key=lambda f: power_at(x, rate, f))
    step = best * (2 ** (2 / 1200) - 1)
    for _ in range(6):
        p = [math.log(power_at(x, rate, best + k * step)) for k in (-1, 0, 1)]
        curvature = p[0] - 2 * p[1] + p[2]
        if curvature < 0:
            best += max(-1.0, min(1.0, 0.5 * (p[0] - p[2]) / curvature)) * step
        step /= 2
    return best


def onset(x, rate):
    peak = max(abs(v) for v in x)
    return next(i for i, v in enumerate(x) if abs(v) > 0.05 * peak) / rate


def cents(reference, hz):
    return 1200 * math.log2(hz / reference)


def truth_track(x, rate, pluck, nominal):
    """The first partial at each of MOMENTS (0.4 s around it), and near the pluck."""
    half = int(0.2 * rate)
    track = {}
    for moment in MOMENTS:
        centre = int((pluck + moment) * rate)
        track[moment] = first_partial(x[centre - half:centre + half], rate, nominal)
    return track


def truth_at(track, t):
    """The nearest measured moment's first partial."""
    return track[min(track, key=lambda m: abs(m - t))]


def main():
    analyser = sys.argv[1]
    work = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="corvane-sampled-")
    fonts = [f for f in SOUNDFONTS if os.path.exists(f)]
    if not fonts:
        print("no soundfont found (tools/install-deps.sh installs them)")
        return 1
    failures = []
    for font in fonts:
        for program, timbre in PROGRAMS.items():
            rows = {rate: [] for rate in RATES}
            for note in NOTES:
                midi = os.path.join(work, "n.mid")
                midi_file(midi, program, note)
                low = os.path.join(work, "low.wav")
                render(font, midi, low, 8000)
                x, low_rate = samples(low)
                pluck = onset(x, low_rate)
                track = truth_track(x, low_rate, pluck, 440 * 2 ** ((note - 69) / 12))
                for rate in rows:
                    wav = os.path.join(work, "n.wav")
                    render(font, midi, wav, rate)
                    out = subprocess.run([analyser, "--readings", wav], check=True, capture_output=True, text=True).stdout
                    t5 = math.inf
                    errors = []
                    for line in out.splitlines():
                        r = json.loads(line)
                        t = r["time"] - pluck
                        if t < 0 or t > MOMENTS[-1]:
                            continue
                        off = cents(truth_at(track, t), r["note"]["hz"]) if r["note"] else math.inf
                        if abs(off) <= 5:
                            t5 = min(t5, t)
                        if any(abs(t - m) < 0.021 for m in MOMENTS):
                            errors.append(abs(off))
                    following = statistics.median(errors) if errors else math.inf
                    rows[rate].append((t5, following))
                    print("%-14s %-5s %5d Hz  note %d (%.2f Hz at 0.3 s): within 5 c after %.3f s, off its partial by %.2f c (median)"
                          % (os.path.basename(font), timbre, rate, note, track[MOMENTS[0]], t5, following))
            for rate, row in rows.items():
                m5 = statistics.median(t for t, _ in row)
                mf = statistics.median(f for _, f in row)
                print("%-14s %-5s %5d Hz  medians: within 5 c after %.3f s, off its partial by %.2f c"
                      % (os.path.basename(font), timbre, rate, m5, mf))
                if m5 > FIRST_WITHIN_5_CENTS or mf > FOLLOWING_CENTS:
                    failures.append("%s %s %d Hz" % (os.path.basename(font), timbre, rate))
    if failures:
        print("too slow or too far off: " + ", ".join(failures))
        return 1
    print("sampled guitars read in time")
    return 0


if __name__ == "__main__":
    sys.exit(main())
