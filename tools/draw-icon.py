#!/usr/bin/env python3
"""Draws the program's icon in the editor itself and saves it as data/ICON.PIC.

The design below is typed into the real editor as keys on redirected standard input: the grid
size, then for every cell the colour and a painting move, then Save. The saved picture file is
the icon's source; the build exports it to PNG at each size with quildot-pic.

    tools/draw-icon.py path/to/quildot      (run again only when the design changes)
"""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

# Three of the editor's enlarged cells a side, as the canvas shows them: grey outlines, each
# interior a colour, and the bottom right cell under the light green cursor. One character a
# cell of the 16 x 16 picture.
DESIGN = """
GGGGGGGGGGGGGGGG
GrrrrGyyyyGccccG
GrrrrGyyyyGccccG
GrrrrGyyyyGccccG
GrrrrGyyyyGccccG
GGGGGGGGGGGGGGGG
GyyyyGccccGbbbbG
GyyyyGccccGbbbbG
GyyyyGccccGbbbbG
GyyyyGccccGbbbbG
GGGGGGGGGGLLLLLL
GccccGbbbbLmmmmL
GccccGbbbbLmmmmL
GccccGbbbbLmmmmL
GccccGbbbbLmmmmL
GGGGGGGGGGLLLLLL
"""

COLOURS = {
    "G": 7,  # light grey (42, 42, 42): the outlines, visible on light and dark panels alike
    "L": 10,  # light green (21, 63, 21): the cursor's outline
    "r": 12,  # light red
    "y": 14,  # yellow
    "c": 11,  # light cyan
    "b": 9,  # light blue
    "m": 13,  # light magenta
}

# The movement keys of the editor that redirected input can type: H K M P are Up, Left, Right,
# Down.
RIGHT, LEFT, DOWN = "M", "K", "P"


def keys(rows):
    height, width = len(rows), len(rows[0])
    out = ["x"]  # ends the title screen
    out.append(f"g{width}\r{height}\r")
    out.append("\r")  # draw mode on: every move paints the cell it lands on
    colour = None

    def paint(x, y, move):
        nonlocal colour
        wanted = COLOURS[rows[y][x]]
        if wanted != colour:
            out.append(f"c{wanted}\r")
            colour = wanted
        out.append(move)

    # Boustrophedon: a move against the edge paints the cell under the cursor, which is how the
    # first cell of the picture gets its colour.
    paint(0, 0, LEFT)
    x = 0
    for y in range(height):
        if y > 0:
            paint(x, y, DOWN)
        step = RIGHT if y % 2 == 0 else LEFT
        columns = range(1, width) if y % 2 == 0 else range(width - 2, -1, -1)
        for x in columns:
            paint(x, y, step)
    out.append("sicon.pic\r")
    out.append("q")
    return "".join(out)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    editor = os.path.abspath(sys.argv[1])
    rows = DESIGN.split()
    assert all(len(row) == len(rows[0]) for row in rows)
    top = pathlib.Path(__file__).resolve().parent.parent
    with tempfile.TemporaryDirectory() as work:
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        subprocess.run(
            [editor],
            input=keys(rows).encode(),
            stdout=subprocess.DEVNULL,
            cwd=work,
            env=env,
            start_new_session=True,
            check=True,
        )
        shutil.copyfile(pathlib.Path(work) / "ICON.PIC", top / "data" / "ICON.PIC")


if __name__ == "__main__":
    main()
