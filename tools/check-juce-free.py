#!/usr/bin/env python3
"""Fails when a file of a library includes what its layer must not.

Usage: check-juce-free.py [--engine | --panels] SOURCE_ROOT FILE...  (the library's
sources, as CMake lists them). Quoted includes are followed through the tree,
so a header that pulls something in is found through whichever source includes it.

Without --engine: the plain signal-processing library, which includes no JUCE
at all. With --engine: the engine (corvane_engine), which may use the JUCE
modules that open no window but includes no GUI module (juce_gui_basics,
juce_gui_extra, juce_audio_processors, juce_audio_utils, which the target does
not link either) and nothing of the shell (app/, panels/, ui/). With --panels:
the tabs and their widgets (panels/, ui/), which include nothing of app/ (the
application uses them, never the other way round).
"""
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)
JUCE = re.compile(r'(^|/)(juce_[a-z_]+/|JuceHeader\.h$)')
GUI_MODULES = re.compile(r'(^|/)((juce_gui_basics|juce_gui_extra|juce_audio_processors|juce_audio_utils)/|JuceHeader\.h$)')
SHELL_FOLDERS = ("app", "panels", "ui")
NO_MODULES = re.compile(r"(?!)")  # matches nothing


def resolve(name, including, root):
    for folder in (including.parent, root):
        candidate = (folder / name).resolve()
        if candidate.is_file():
            return candidate
    return None


def in_folders(path, root, folders):
    return path.relative_to(root).parts[0] in folders


def main():
    args = sys.argv[1:]
    mode = args[0] if args and args[0].startswith("--") else "--plain"
    if mode != "--plain":
        args = args[1:]
    forbidden, folders, what, banned = {
        "--plain": (JUCE, (), "the plain signal-processing library", "JUCE"),
        "--engine": (GUI_MODULES, SHELL_FOLDERS, "the engine", "a GUI module or the shell"),
        "--panels": (NO_MODULES, ("app",), "the panels and their widgets", "the application (app/)"),
    }[mode]

    root = Path(args[0]).resolve()
    pending = [Path(f).resolve() for f in args[1:]]
    seen, faults = set(), []
    while pending:
        path = pending.pop()
        if path in seen:
            continue
        seen.add(path)
        for kind, name in INCLUDE.findall(path.read_text(errors="replace")):
            if forbidden.search(name):
                faults.append(f"{path.relative_to(root)} includes {name}")
            elif kind == '"':
                found = resolve(name, path, root)
                if found is None:
                    continue
                if in_folders(found, root, folders):
                    faults.append(f"{path.relative_to(root)} includes {found.relative_to(root)}")
                else:
                    pending.append(found)
    for fault in faults:
        print(f"{banned} in {what}: {fault}", file=sys.stderr)
    if not faults:
        print(f"free of {banned}: {len(seen)} files of {what}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
