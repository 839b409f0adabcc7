#!/usr/bin/env python3
"""Fails when a file of the JUCE-free signal-processing library includes JUCE.

Usage: check-juce-free.py SOURCE_ROOT FILE...  (the library's sources, as CMake
lists them). Quoted includes are followed through the tree, so a header that
pulls JUCE in is found through whichever source includes it.
"""
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)
JUCE = re.compile(r'(^|/)(juce_[a-z_]+/|JuceHeader\.h$)')


def resolve(name, including, root):
    for folder in (including.parent, root):
        candidate = (folder / name).resolve()
        if candidate.is_file():
            return candidate
    return None


def main():
    root = Path(sys.argv[1]).resolve()
    pending = [Path(f).resolve() for f in sys.argv[2:]]
    seen, faults = set(), []
    while pending:
        path = pending.pop()
        if path in seen:
            continue
        seen.add(path)
        for kind, name in INCLUDE.findall(path.read_text(errors="replace")):
            if JUCE.search(name):
                faults.append(f"{path.relative_to(root)} includes {name}")
            elif kind == '"':
                found = resolve(name, path, root)
                if found is not None:
                    pending.append(found)
    for fault in faults:
        print(f"JUCE in the plain signal-processing library: {fault}", file=sys.stderr)
    if not faults:
        print(f"JUCE-free: {len(seen)} files of the signal-processing library")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
