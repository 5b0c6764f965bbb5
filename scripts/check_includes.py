#!/usr/bin/env python3
"""Includes run only down the floors.

    scripts/check_includes.py [ROOT]

Reads every #include "folder/file" in the sources below ROOT (default: the
repository) and prints file:line for each one that runs up a floor or sideways
where the table below does not allow it. Exits 1 when it found any, 0 when
none.

The floors, lowest first:

    6  cli  app  sim    front ends: never each other
    5  gang             many loggers updated at once, no toolkit, no terminal
    4  trace  history   records and replays updates; the history database
    3  update           the update sequence and the Update command
    2  device           frames and the logger's commands
    1  link  image  resources  signing
                        the port, the firmware image, the resource library,
                        signed packages: none of the four needs another
    0  base             files, names, text, the update log

A folder may include itself and the folders listed for it in ALLOWED. sim is
the other end of the wire: it shares the framing (device), the port (link)
and the traces' reader (trace), never the updater's own floors (update,
resources, image), so that a fault there cannot hide from the emulated logger.
tests/, benchmarks/ and fuzz/ may include anything.
"""

import os
import re
import sys

FLOOR = {
    "base": 0,
    "link": 1, "image": 1, "resources": 1, "signing": 1,
    "device": 2,
    "update": 3,
    "trace": 4, "history": 4,
    "gang": 5,
    "cli": 6, "app": 6, "sim": 6,
}

ALLOWED = {
    "base": set(),
    "link": {"base"},
    "image": {"base"},
    "resources": {"base"},
    "signing": {"base"},
    "device": {"base", "link", "image", "resources", "signing"},
    "update": {"base", "link", "image", "resources", "signing", "device"},
    "trace": {"base", "link", "image", "resources", "signing", "device", "update"},
    "history": {"base", "link", "image", "resources", "signing", "device", "update"},
    "gang": {"base", "link", "image", "resources", "signing", "device", "update", "trace", "history"},
    "cli": {"base", "link", "image", "resources", "signing", "device", "update", "trace", "gang", "history"},
    "app": {"base", "link", "image", "resources", "signing", "device", "update", "trace", "history"},
    "sim": {"base", "link", "device", "trace"},
}

# Folders whose sources may include any floor; nothing may include them.
FREE = {"tests", "benchmarks", "fuzz"}

SOURCE_ENDINGS = (".h", ".hpp", ".c", ".cc", ".cpp", ".rc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/[^"]*"')


def floor_name(folder):
    return f"{folder} (floor {FLOOR[folder]})" if folder in FLOOR else folder


def sources(root):
    """(top folder, path relative to root) of every source below root."""
    for top in sorted(os.listdir(root)):
        if top.startswith(".") or top.startswith("build"):
            continue
        top_path = os.path.join(root, top)
        if not os.path.isdir(top_path):
            continue
        for folder, dirs, files in os.walk(top_path):
            dirs[:] = sorted(d for d in dirs if not d.startswith("."))
            for name in sorted(files):
                if name.endswith(SOURCE_ENDINGS):
                    yield top, os.path.relpath(os.path.join(folder, name), root)


def check(root):
    tops = {d for d in os.listdir(root) if os.path.isdir(os.path.join(root, d))}
    faults = []
    for top, path in sources(root):
        if top in FREE:
            continue
        if top not in ALLOWED:
            faults.append(f"{path}: {top}/ holds sources but is on no floor of scripts/check_includes.py")
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = match.group(1)
                # "nlohmann/json.hpp" and the like: not one of ours.
                if target == top or target not in tops:
                    continue
                if target in ALLOWED[top]:
                    continue
                if target not in FLOOR:
                    way = "no floor may include it"
                elif FLOOR[target] == FLOOR[top]:
                    way = "sideways"
                else:
                    way = "up" if FLOOR[target] > FLOOR[top] else "down, but not in the table"
                faults.append(f"{path}:{number}: {floor_name(top)} includes "
                              f"{floor_name(target)} ({way}): {line.strip()}")
    return faults


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    faults = check(os.path.abspath(root))
    for fault in faults:
        print(fault)
    if faults:
        print(f"check_includes: {len(faults)} include(s) against the floors", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
