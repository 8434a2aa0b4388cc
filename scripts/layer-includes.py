#!/usr/bin/env python3
"""Lists every quoted #include of the program's own sources (the top folder and every
layer's folder; not tests, tools, benchmarks or fuzzers) with the layer of the including
and of the included file, and marks the arrows the layer table does not allow.

Usage: scripts/layer-includes.py [--upward] [source-root]

The table is the one in docs/architecture.md ("Layers"); the include-direction test
(tests/layers/includedirection_test.cpp) enforces the same table.
"""
import os
import re
import sys

BELOW_CONTROL = ["package", "datamodel", "systemcomm", "shared", "platform", "common",
                 "applog", "filecipher", "hostmetrics"]
# layer: (places, may use). A place ending in "/" is a folder; otherwise the start of a
# file name in the top folder. The longest matching place decides.
LAYERS = {
    "app": (["main.cpp", "outputsetwidget"], ["widgets", "shell", "systemcontrol"] + BELOW_CONTROL),
    "widgets": (["widgets/"], ["app", "shell", "systemcontrol"] + BELOW_CONTROL),
    "cli": (["cli/"], ["shell", "systemcontrol"] + BELOW_CONTROL),
    "shell": (["shell/"], ["systemcontrol"] + BELOW_CONTROL),
    "systemcontrol": (["systemcontrol/"], BELOW_CONTROL),
    "package": (["package/"], BELOW_CONTROL[1:]),
    "datamodel": (["datamodel/"], BELOW_CONTROL[2:]),
    "systemcomm": (["systemcomm/"], BELOW_CONTROL[3:]),
    "shared": (["systemcontrol/shared/"], BELOW_CONTROL[4:]),
    "platform": (["platform/"], BELOW_CONTROL[5:]),
    "common": (["common/"], BELOW_CONTROL[6:]),
    "applog": (["applog/"], []),
    "filecipher": (["filecipher/"], []),
    "hostmetrics": (["hostmetrics/"], []),
}


def layer_of(path):
    best, length = None, -1
    for name, (places, _) in LAYERS.items():
        for place in places:
            if place.endswith("/"):
                match = path.startswith(place)
            else:
                match = "/" not in path and path.startswith(place)
            if match and len(place) > length:
                best, length = name, len(place)
    return best


def sources(root):
    files = [f for f in os.listdir(root) if f.endswith((".cpp", ".h"))]
    folders = {p for places, _ in LAYERS.values() for p in places if p.endswith("/")}
    for folder in sorted(folders):
        for dirpath, _, names in os.walk(os.path.join(root, folder)):
            for n in names:
                if n.endswith((".cpp", ".h")):
                    files.append(os.path.relpath(os.path.join(dirpath, n), root))
    return sorted(set(files))


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    upward_only = "--upward" in sys.argv
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), ".."))
    for src in sources(root):
        folder = os.path.dirname(src)
        with open(os.path.join(root, src), encoding="utf-8", errors="replace") as fh:
            for n, line in enumerate(fh, 1):
                m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
                if not m:
                    continue
                inc = m.group(1)
                # A name found beside the including file is that file (hostmetrics includes
                # its own headers so); anything else is relative to the source tree.
                beside = os.path.normpath(os.path.join(folder, inc))
                if folder and os.path.exists(os.path.join(root, beside)):
                    inc = beside
                elif not os.path.exists(os.path.join(root, inc)):
                    continue  # made by the build (moc output)
                a, b = layer_of(src), layer_of(inc)
                bad = a is None or b is None or (a != b and b not in LAYERS[a][1])
                if upward_only and not bad:
                    continue
                print(f"{src}:{n}\t{a}\t-> {inc}\t{b}\t{'NOT ALLOWED' if bad else ''}")


if __name__ == "__main__":
    main()
