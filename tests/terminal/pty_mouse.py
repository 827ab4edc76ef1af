#!/usr/bin/env python3
"""Mouse reports in the terminal view, on a pseudo-terminal that plays a terminal:

    pty_mouse.py BINARY

With --pointer the editor must switch the SGR mouse reports on (1000, 1002, 1006), paint the
cells that a click and a drag report (read back from the picture a Save writes), fill with the
middle button, draw the line from the last cell painted at a press that reports Shift, keep the
pixel-perfect pencil's rule, and switch the reports off again at the end, after a break, and while
it is suspended; without --pointer it must never switch them on, and a report must paint nothing.

The terminal is 200 x 60 cells of 10 x 20 pixels and answers nothing, so the picture is drawn in
braille: terminal column 20 + c shows screen pixels 2c and 2c + 1, and terminal row r the picture
rows around (4r + 2) * 200 / 240.
"""
import os
import signal
import sys
import tempfile

from terminal_test_kit import ROWS, PtyProgram, cells_of

ON = b"\x1b[?1000h\x1b[?1002h\x1b[?1006h"
OFF = b"\x1b[?1016l\x1b[?1006l\x1b[?1002l\x1b[?1000l"


def report(x, y, code=0, release=False):
    """An SGR mouse report at the terminal cell (x, y), counted from 1."""
    return b"\x1b[<%d;%d;%d%s" % (code, x, y, b"m" if release else b"M")


def column_of(cell):
    """The terminal column (from 1) whose pixels lie inside canvas cell `cell`."""
    return 20 + (5 * cell + 3) // 2 + 1


def row_of(cell):
    """The terminal row (from 1) whose middle picture row lies inside canvas cell `cell`."""
    for r in range(ROWS):
        if (4 * r + 2) * 200 // 240 // 5 == cell and (4 * r + 2) * 200 // 240 % 5 != 0:
            return r + 1
    raise AssertionError("no row for cell %d" % cell)


class Terminal(PtyProgram):
    def __init__(self, binary, arguments, folder):
        super().__init__(binary, [binary] + arguments, folder, folder)

    def end(self):
        self.pump(3, lambda out: False)
        _, status = os.waitpid(self.pid, 0)
        assert os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0, status


def started(terminal):
    terminal.pump(5, lambda out: b"\xe2\xa0" in out or b"\xe2\xa1" in out)
    terminal.send(b"x", 0.8)  # the title key


def painting(binary, folder):
    t = Terminal(binary, ["--pointer"], folder)
    started(t)
    assert ON in t.output, "the mouse reports switched on"
    t.send(report(column_of(3), row_of(2)) + report(column_of(3), row_of(2), release=True))
    # A drag reported in one jump from cell (3, 5) to (9, 5): the cells between are painted too.
    t.send(report(column_of(3), row_of(5)) + report(column_of(9), row_of(5), 32) +
           report(column_of(9), row_of(5), release=True))
    # The wheel is no stroke; a press beside the picture paints nothing.
    t.send(report(column_of(12), row_of(8), 64) + report(190, 30) + report(190, 30, release=True))
    t.send(b"sPIC\r", 0.8)
    t.send(b"q")
    t.end()
    painted = cells_of(os.path.join(folder, "PIC"))
    wanted = {(3, 2): 15}
    wanted.update({(x, 5): 15 for x in range(3, 10)})
    assert painted == wanted, "painted %r" % sorted(painted)
    last_on = t.output.rindex(ON)
    assert OFF in t.output[last_on:], "the mouse reports off at the end"


def tools(binary, folder):
    t = Terminal(binary, ["--pointer"], folder)
    started(t)
    # A click on (2, 2), then Shift+click on (6, 2): the line between them.
    t.send(report(column_of(2), row_of(2)) + report(column_of(2), row_of(2), release=True))
    t.send(report(column_of(6), row_of(2), 4) + report(column_of(6), row_of(2), 4, release=True))
    # Colour 3 and the middle button on a black cell: the black around the line becomes 3.
    t.send(b"c3\r", 0.8)
    t.send(report(column_of(10), row_of(10), 1) + report(column_of(10), row_of(10), 1, release=True))
    # The pixel-perfect pencil (key 6) in colour 9 down a staircase: the corners get their 3 back.
    t.send(b"6c9\r", 0.8)
    stairs = [(3, 12), (4, 12), (4, 13), (5, 13), (5, 14)]
    drag = report(column_of(3), row_of(12))
    for x, y in stairs[1:]:
        drag += report(column_of(x), row_of(y), 32)
    t.send(drag + report(column_of(5), row_of(14), release=True))
    t.send(b"sPIC\r", 0.8)
    t.send(b"q")
    t.end()
    painted = cells_of(os.path.join(folder, "PIC"))
    wanted = {(x, y): 3 for x in range(25) for y in range(25)}
    wanted.update({(x, 2): 15 for x in range(2, 7)})
    wanted.update({(3, 12): 9, (4, 13): 9, (5, 14): 9})
    assert painted == wanted, "painted %r" % sorted(set(painted.items()) ^ set(wanted.items()))


def breaking(binary, folder):
    t = Terminal(binary, ["--pointer"], folder)
    started(t)
    t.send(b"c\x03", 0.8)  # Ctrl+C at the colour question: the break
    t.pump(3, lambda out: b"Hit any key" in out or b"H\x1b" in out)
    t.send(b"x")
    t.end()
    assert OFF in t.output[t.output.rindex(ON):], "the mouse reports off after a break"


def suspending(binary, folder):
    t = Terminal(binary, ["--pointer"], folder)
    started(t)
    mark = len(t.output)
    # The editor is the leader of its session here, so its group is orphaned and the kernel lets
    # it go on at once after the stop: it gives the terminal back and takes it over again.
    os.kill(t.pid, signal.SIGTSTP)
    t.pump(2, lambda out: ON in out[mark:])
    after = t.output[mark:]
    assert OFF in after, "the mouse reports off at the stop"
    assert ON in after[after.index(OFF):], "the mouse reports on again after it"
    t.send(b"q")
    t.end()
    assert OFF in t.output[t.output.rindex(ON):], "and off at the end"


def without_option(binary, folder):
    t = Terminal(binary, [], folder)
    started(t)
    t.send(report(column_of(3), row_of(2)) + report(column_of(3), row_of(2), release=True))
    t.send(b"\rsPIC\r", 0.8)  # draw mode on, so that a stray move would paint
    t.send(b"q")
    t.end()
    assert b"\x1b[?1000h" not in t.output and b"\x1b[?1006h" not in t.output, "mouse never on"
    assert OFF not in t.output, "nothing of the mouse is given back either"
    assert cells_of(os.path.join(folder, "PIC")) == {}, "the report painted nothing"


def main():
    binary = os.path.abspath(sys.argv[1])
    for check in (painting, tools, breaking, suspending, without_option):
        with tempfile.TemporaryDirectory() as folder:
            check(binary, folder)
        print("ok  ", check.__name__)


if __name__ == "__main__":
    main()
