#!/usr/bin/env python3
"""Runs the editor in a real terminal emulator on a private X server and checks what it shows.

    emulator_test.py BINARY GOLDEN_DIR xterm-vt340|xterm|mlterm|kitty

The terminal runs the editor under `script`, whose typescript counts the bytes sent; the keys
are typed with xdotool; the terminal's window is captured with xwd. In the pixel modes the
320 x 200 picture is recovered from the window (it is exact there) and compared with the golden
images of the in-process harness:
  xterm-vt340  xterm as a VT340 with 256 colour registers (sixel), then resized past its largest
               sixel (1000 x 1000): the picture stays, no larger than allowed;
  xterm        xterm as it comes (no graphics): the braille overview at 80 x 24, every text row
               of the screen showing;
  mlterm       sixel in mlterm;
  kitty        kitty graphics in kitty (with the software OpenGL renderer); nothing it logs as
               not understood.
  ended        a "terminal" that says why and exits at once: the wait for its window must end
               at once, with its status and what it said.
Each run checks the bytes a cursor move costs and that the terminal settings after the end are
the ones before. Every wait is on something seen (a file, the window's pixels), never a bare sleep,
and ends at once when the terminal or the X server is gone.
"""
import os
import re
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pty_terminal import read_indexed_png  # noqa: E402
from terminal_test_kit import cells_of  # noqa: E402

WAIT = 30  # seconds for anything to appear: a slow machine, two cores


def fail(message):
    raise AssertionError(message)


def wait_for(what, check, seconds=WAIT, step=0.1, gone=None):
    """Waits until check() gives something; `gone` tells why it never will (a process that
    ended), and then the wait ends at once."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = check()
        if value:
            return value
        reason = gone() if gone else None
        if reason:
            value = check()  # what the process left behind as it ended
            if value:
                return value
            fail("%s: %s" % (what, reason))
        time.sleep(step)
    fail("waited %d s for %s" % (seconds, what))


class Display:
    """A private Xvfb; its number comes from -displayfd, so parallel runs never collide.

    It listens on the abstract socket only: nothing of it is in /tmp/.X11-unix, where a server
    of the same number ending elsewhere (its number is taken again as soon as its abstract socket
    closes) would remove our socket file as it cleans up after itself. And it never resets: by
    default an X server starts afresh when its last client leaves, and a client connecting just
    then (the terminal, while a probe of ours disconnects) is dropped: "Can't open display"."""

    def __init__(self):
        read, write = os.pipe()
        self.log = tempfile.TemporaryFile()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1200x24", "-nolisten", "tcp",
             "-nolisten", "unix", "-noreset"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=self.log)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                fail("Xvfb did not start: " + self.said())
            number += chunk
        os.close(read)
        self.env = dict(os.environ, DISPLAY=":" + number.decode().strip())
        for name in ("WAYLAND_DISPLAY", "TMUX", "STY"):
            self.env.pop(name, None)
        self.env["LANG"] = "C.UTF-8"
        # The number comes once the server is ready; a client of ours must get through.
        probe = subprocess.run(["xdotool", "getdisplaygeometry"], env=self.env,
                               capture_output=True, timeout=WAIT)
        if probe.returncode != 0:
            fail("Xvfb on %s takes no client: %r; %s" % (self.env["DISPLAY"], probe.stderr,
                                                         self.said()))

    def said(self):
        self.log.seek(0)
        return "Xvfb said %r" % self.log.read()[-2000:].decode("utf-8", "replace")

    def gone(self):
        if self.server.poll() is not None:
            return "the X server ended (status %d); %s" % (self.server.returncode, self.said())
        return None

    def run(self, *args):
        return subprocess.run(args, env=self.env, capture_output=True, timeout=WAIT).stdout

    def close(self):
        self.server.terminate()
        self.server.wait(timeout=10)
        self.log.close()


class Capture:
    """The window's pixels from an xwd dump (ZPixmap, 32 bits a pixel, 8 bits a channel), as
    planes of red, green and blue, and a plane of 1 where a pixel is not black."""

    def __init__(self, data):
        header = struct.unpack(">25I", data[:100])
        header_size, self.width, self.height = header[0], header[4], header[5]
        byte_order, bits_per_pixel, bytes_per_line = header[7], header[11], header[12]
        masks, colours = header[14:17], header[19]
        step = bits_per_pixel // 8
        if step not in (3, 4):
            fail("a window of %d bits a pixel" % bits_per_pixel)
        pixels = data[header_size + colours * 12:]
        rows = b"".join(pixels[y * bytes_per_line:y * bytes_per_line + self.width * step]
                        for y in range(self.height))

        def plane(mask):
            byte = (mask & -mask).bit_length() // 8
            return rows[byte if byte_order == 0 else step - 1 - byte::step]

        self.red, self.green, self.blue = (plane(m) for m in masks)
        dark = bytes(0 if i <= 8 else 1 for i in range(256))
        size = self.width * self.height
        lit = (int.from_bytes(self.red.translate(dark), "big") |
               int.from_bytes(self.green.translate(dark), "big") |
               int.from_bytes(self.blue.translate(dark), "big"))
        self.lit = lit.to_bytes(size, "big")

    def save(self, path):
        """As a PPM file, for a person to look at."""
        with open(path, "wb") as f:
            f.write(b"P6 %d %d 255\n" % (self.width, self.height))
            pixels = bytearray(self.width * self.height * 3)
            pixels[0::3], pixels[1::3], pixels[2::3] = self.red, self.green, self.blue
            f.write(pixels)

    def at(self, x, y):
        i = y * self.width + x
        return self.red[i], self.green[i], self.blue[i]

    def lit_rows(self):
        return [self.lit.find(1, y * self.width, (y + 1) * self.width) >= 0
                for y in range(self.height)]

    def lit_extent(self):
        """The smallest rectangle holding every pixel that is not black: x0, x1, y0, y1."""
        first, last = self.lit.find(1), self.lit.rfind(1)
        if first < 0:
            return None
        y0, y1 = first // self.width, last // self.width
        x0, x1 = self.width, 0
        for y in range(y0, y1 + 1):
            start = self.lit.find(1, y * self.width, (y + 1) * self.width)
            if start >= 0:
                x0 = min(x0, start - y * self.width)
                x1 = max(x1, self.lit.rfind(1, y * self.width, (y + 1) * self.width) -
                         y * self.width)
        return x0, x1, y0, y1


def first_row(y, height):
    return (y * height + 199) // 200


def recover_picture(capture, golden):
    """Finds the picture in the window from the extent of what is not black, and reads back the
    320 x 200 pixels. Returns (pixels, scale, left, top, image height), or None when the lit
    extent does not fit a whole scale."""
    extent = capture.lit_extent()
    want = [(i % 320, i // 320) for i, c in enumerate(golden) if max(c) > 8]
    if extent is None:
        return None
    cx0, cx1, cy0, cy1 = extent
    gx0, gx1 = min(x for x, _ in want), max(x for x, _ in want)
    gy0 = min(y for _, y in want)
    scale, rest = divmod(cx1 + 1 - cx0, gx1 + 1 - gx0)
    if scale < 1 or rest:
        return None
    for height in (240 * scale, 200 * scale):
        left, top = cx0 - gx0 * scale, cy0 - first_row(gy0, height)
        if top < 0 or top + height > capture.height or left + 320 * scale > capture.width:
            continue
        if cy1 >= top + height:
            continue
        pixels = [capture.at(left + x * scale, top + first_row(y, height))
                  for y in range(200) for x in range(320)]
        return pixels, scale, left, top, height
    return None


def differences(a, b, tolerance=4):
    return sum(1 for p, q in zip(a, b) if max(abs(u - v) for u, v in zip(p, q)) > tolerance)


class Session:
    def __init__(self, display, binary, command_for, arguments=()):
        self.display = display
        self.dir = tempfile.mkdtemp(prefix="quildot-emulator-")
        inner = os.path.join(self.dir, "inner.sh")
        with open(inner, "w") as f:
            # Without DISPLAY: the editor must not open a window of its own. The shell's process
            # group, which the editor shares, is ended at the close whatever happened.
            f.write("cd %s\necho $$ > group\nstty -g > stty.before\nenv -u DISPLAY %s\n"
                    "status=$?\nstty -g > stty.after\necho $status > rc\n" %
                    (shlex.quote(self.dir),
                     " ".join(shlex.quote(a) for a in [binary] + list(arguments))))
        run = "exec script -q -f -c %s %s" % (shlex.quote("sh " + inner),
                                              shlex.quote(os.path.join(self.dir, "typescript")))
        self.log = open(os.path.join(self.dir, "terminal.log"), "wb")  # what the terminal says
        self.terminal = subprocess.Popen(command_for(["sh", "-c", run]), env=display.env,
                                         stdout=self.log, stderr=self.log, cwd=self.dir)
        try:
            out = wait_for("the terminal's window", lambda: display.run(
                "xdotool", "search", "--onlyvisible", "--pid", str(self.terminal.pid)).split(),
                gone=self.gone)
        except AssertionError:
            self.close()
            raise
        self.window = out[0].decode()
        display.run("xdotool", "windowfocus", "--sync", self.window)

    def gone(self):
        """Why nothing more will come: the terminal ended (with what it said), or the X server."""
        if self.terminal.poll() is not None:
            self.log.flush()
            said = self.file("terminal.log").decode("utf-8", "replace")
            return "the terminal ended with status %d; it said: %s" % (
                self.terminal.returncode, said[-3000:] or "nothing")
        return self.display.gone()

    def file(self, name):
        try:
            with open(os.path.join(self.dir, name), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def keys(self, *names):
        self.display.run("xdotool", "windowfocus", "--sync", self.window)
        self.display.run("xdotool", "key", "--delay", "60", *names)

    def capture(self):
        return Capture(self.display.run("xwd", "-silent", "-id", self.window))

    def settled_typescript(self):
        """The typescript's size once it has stopped growing for half a second."""
        last, since = -1, time.monotonic()
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            size = len(self.file("typescript"))
            if size != last:
                last, since = size, time.monotonic()
            elif time.monotonic() - since > 0.5:
                return size
            reason = self.gone()
            if reason:
                fail("the output: " + reason)
            time.sleep(0.05)
        fail("the output never settled")

    def close(self):
        self.log.close()
        group = self.file("group").strip()
        if group:
            try:
                os.killpg(int(group), signal.SIGKILL)
            except ProcessLookupError:
                pass  # ended already
        self.terminal.terminate()
        try:
            self.terminal.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.terminal.kill()
        shutil.rmtree(self.dir, ignore_errors=True)


def golden(directory, name):
    _, _, rgb = read_indexed_png(os.path.join(directory, name + ".png"))
    return rgb


def expect_picture(session, expected, what, scale=None):
    """Waits until the window shows `expected` exactly (at `scale`, if given); returns how it is
    placed."""
    found = {}

    def shows():
        capture = session.capture()
        result = recover_picture(capture, expected)
        found["last"] = (capture.width, capture.height, result)
        found["capture"] = capture
        return (result is not None and differences(result[0], expected) == 0 and
                scale in (None, result[1]) and result)

    try:
        return wait_for(what, shows, gone=session.gone)[1:] + found["last"][:2]
    except AssertionError:
        width, height, result = found.get("last", (0, 0, None))
        if "capture" in found:
            found["capture"].save(re.sub(r"\W+", "-", what) + ".ppm")
        detail = "nothing like the picture" if result is None else "%d pixels differ" % \
            differences(result[0], expected)
        fail("%s: %s in a %d x %d window" % (what, detail, width, height))


def expect_given_back(session):
    wait_for("the editor's end", lambda: session.file("rc").endswith(b"\n"), gone=session.gone)
    if session.file("rc") != b"0\n":
        fail("exit status %r" % session.file("rc"))
    if session.file("stty.after") != session.file("stty.before"):
        fail("terminal settings %r, before %r" % (session.file("stty.after"),
                                                   session.file("stty.before")))


def move_cost(session):
    """Bytes the terminal got for one Right arrow in draw mode."""
    before = session.settled_typescript()
    session.keys("Right")
    wait_for("the move's output", lambda: len(session.file("typescript")) > before,
             gone=session.gone)
    return session.settled_typescript() - before


def picture_session(display, binary, goldens, command_for, name, resize, kitty=False):
    session = Session(display, binary, command_for)
    try:
        expect_picture(session, golden(goldens, "terminal-title"), name + ": the title")
        session.keys("x")
        scale, left, top, height, width, window_height = expect_picture(
            session, golden(goldens, "start-up"), name + ": the canvas")
        if height != 240 * scale:
            fail("%s: the picture is %d x %d, not 4:3" % (name, 320 * scale, height))
        if abs(left - (width - 320 * scale) // 2) > 16:
            fail("%s: the picture is not centred across (left %d of %d)" % (name, left, width))
        session.keys("Right", "Right", "Return", "Down", "Down")
        cost = move_cost(session)
        expect_picture(session, golden(goldens, "terminal-painted"), name + ": painting")
        if cost >= 1500:
            fail("%s: a move cost %d bytes" % (name, cost))
        print("%s: picture %d x %d at scale %d in a %d x %d window; a move %d bytes" %
              (name, 320 * scale, height, scale, width, window_height, cost))
        if resize:
            # Past xterm's largest sixel (1000 x 1000 pixels): the picture must stay, within it.
            display.run("xdotool", "windowsize", "--sync", session.window, "1500", "1100")
            # 1500 x 1100 pixels hold 1280 x 960; the largest within 1000 x 1000 is 960 x 720.
            scale, left, top, height, width, window_height = expect_picture(
                session, golden(goldens, "terminal-painted"), name + ": after the resize", 3)
            if width < 1400:
                fail("%s: %d x %d in a %d x %d window" % (name, 320 * scale, height, width,
                                                         window_height))
            print("%s: resized to %d x %d pixels: picture %d x %d" %
                  (name, width, window_height, 320 * scale, height))
        session.keys("q")
        expect_given_back(session)
        typescript = session.file("typescript")
        if not kitty and b"\x1b_G" in typescript:
            fail("%s: a kitty question to a sixel terminal" % name)
        if kitty and (b"\x1bP" in typescript or re.search(rb"\x1b\[\?[\d;]*S", typescript)):
            fail("%s: sixel, or questions about it, to kitty" % name)
        complaints = [line for line in session.file("terminal.log").splitlines()
                      if re.search(rb"(?i)parse error|unsupported|unknown|unrecognized", line)]
        if complaints:
            fail("%s complained: %r" % (name, complaints[:5]))
    finally:
        session.close()


def braille_session(display, binary, goldens, command_for):
    session = Session(display, binary, command_for)
    try:
        wait_for("the title in braille",
                 lambda: re.search(rb"\xe2[\xa0-\xa3]", session.file("typescript")),
                 gone=session.gone)
        # Refused input: "Redo from start" on row 23, the question again on row 24.
        session.keys("x", "G", "a", "b", "c", "Return")
        expected = golden(goldens, "prompt-refused")

        def rows_shown():
            capture = session.capture()
            lit = capture.lit_rows()
            bottom = max((y for y, on in enumerate(lit) if on), default=-1)
            return bottom > 0 and (capture.width, capture.height, lit, bottom)

        # Every text row with something on it lights some pixels in its band of the window.
        def every_row():
            shown = rows_shown()
            if not shown:
                return False
            width, height, lit, bottom = shown
            for text_row in range(25):
                if not any(max(expected[y * 320 + x]) > 8 for y in range(text_row * 8,
                                                                       text_row * 8 + 8)
                           for x in range(320)):
                    continue
                band = range(text_row * 8 * height // 200, (text_row * 8 + 8) * height // 200)
                if not any(lit[y] for y in band):
                    return False
            return shown

        try:
            width, height, _, bottom = wait_for("every text row", every_row, gone=session.gone)
        except AssertionError as error:
            fail("xterm: a text row of the screen does not show in 80 x 24 (%s)" % error)
        # A grid of 10 x 8, then draw mode and a move.
        session.keys("1", "0", "Return", "8", "Return")
        session.settled_typescript()
        session.keys("Return")
        cost = move_cost(session)
        typescript = session.file("typescript")
        if b"\x1bP" in typescript or re.search(rb"\x1b_G[^;]*a=[tTpf]", typescript):
            fail("xterm: graphics sent to a terminal without them")
        print("xterm: the overview down to pixel row %d of %d; a move %d bytes" %
              (bottom, height, cost))
        session.keys("q")
        expect_given_back(session)
    finally:
        session.close()


def mouse_session(display, binary, command_for, columns, rows):
    """xterm's own mouse reports (SGR, 1006), from xdotool's clicks on its window, with
    --pointer: a click paints one cell, a drag along a row a run of cells without a gap, and the
    reports are switched off again at the end."""
    session = Session(display, binary, command_for, ["--pointer"])
    try:
        wait_for("the title in braille",
                 lambda: re.search(rb"\xe2[\xa0-\xa3]", session.file("typescript")),
                 gone=session.gone)
        session.keys("x")
        session.settled_typescript()
        if b"\x1b[?1006h" not in session.file("typescript"):
            fail("xterm: the SGR mouse reports were not switched on")
        geometry = display.run("xdotool", "getwindowgeometry", session.window).decode()
        width, height = (int(v) for v in re.search(r"Geometry: (\d+)x(\d+)", geometry).groups())
        cell_width, cell_height = width / columns, height / rows

        def at(column, row):
            return [str(int((column + 0.5) * cell_width)), str(int((row + 0.5) * cell_height))]

        # The picture's grid starts at column (columns - 160) / 2 in braille: terminal column
        # left + k shows screen pixels 2k and 2k + 1, so canvas cell c is near column left + 2.5c.
        left = (columns - 160) // 2
        cell = lambda c: left + int(2.5 * c + 1.2)
        w = session.window
        display.run("xdotool", "mousemove", "--window", w, *at(cell(3), 3), "click", "1")
        session.settled_typescript()
        display.run("xdotool", "mousemove", "--window", w, *at(cell(2), 14), "mousedown", "1",
                    "mousemove", "--window", w, *at(cell(12), 14), "mouseup", "1")
        session.settled_typescript()
        session.keys("s", "P", "I", "C", "Return")
        session.settled_typescript()
        session.keys("q")
        expect_given_back(session)
        typescript = session.file("typescript")
        if b"\x1b[?1006l" not in typescript[typescript.rindex(b"\x1b[?1006h"):]:
            fail("xterm: the mouse reports were not switched off at the end")
        painted = cells_of(os.path.join(session.dir, "PIC"))
        rows_painted = sorted({y for _, y in painted})
        if len(rows_painted) != 2:
            fail("xterm: cells painted in rows %s, not one row for the click and one for the drag"
                 % rows_painted)
        click_row, drag_row = rows_painted
        clicked = [x for x, y in painted if y == click_row]
        dragged = sorted(x for x, y in painted if y == drag_row)
        if len(clicked) != 1:
            fail("xterm: the click painted %d cells" % len(clicked))
        if len(dragged) < 9 or dragged != list(range(dragged[0], dragged[-1] + 1)):
            fail("xterm: the drag painted %s, not a run of ten cells or so" % dragged)
        print("xterm: a click painted cell %s, a drag the cells %d to %d of row %d" %
              ((clicked[0], click_row), dragged[0], dragged[-1], drag_row))
    finally:
        session.close()


def ended_session(display, binary):
    """A terminal that cannot start: the wait for its window ends at once, and says why."""
    started = time.monotonic()
    try:
        Session(display, binary, lambda c: ["sh", "-c", "echo 'no display for me' >&2; exit 3"])
    except AssertionError as error:
        message = str(error)
    else:
        fail("a window for a terminal that ended")
    took = time.monotonic() - started
    if took > 5 or "status 3" not in message or "no display for me" not in message:
        fail("after %.1f s: %s" % (took, message))
    print("a terminal that ended: reported after %.1f s: %s" % (took, message))


def main():
    binary, goldens, kind = sys.argv[1:4]
    terminal = "sh" if kind == "ended" else kind.split("-")[0]
    for tool in ("Xvfb", "xdotool", "xwd", "script", terminal):
        if shutil.which(tool) is None:
            print("%s is not installed: skipped" % tool)
            sys.exit(77)
    display = Display()
    try:
        if kind == "xterm-vt340":
            picture_session(display, binary, goldens, lambda c: [
                "xterm", "-ti", "vt340", "-xrm", "XTerm*numColorRegisters: 256",
                "-fa", "DejaVu Sans Mono", "-fs", "8", "-b", "0", "-bg", "black", "-fg", "white", "-geometry", "100x40", "-e"] + c,
                "xterm -ti vt340", True)
        elif kind == "xterm":
            braille_session(display, binary, goldens, lambda c: [
                "xterm", "-fa", "DejaVu Sans Mono", "-fs", "8", "-b", "0", "-bg", "black",
                "-fg", "white", "-geometry", "80x24",
                "-e"] + c)
        elif kind == "xterm-mouse":
            mouse_session(display, binary, lambda c: [
                "xterm", "-fa", "DejaVu Sans Mono", "-fs", "6", "-b", "0", "-bg", "black",
                "-fg", "white", "-geometry", "200x60", "-e"] + c, 200, 60)
        elif kind == "mlterm":
            picture_session(display, binary, goldens, lambda c: [
                "mlterm", "--geometry", "100x40", "--bg", "black", "--fg", "white",
                "--sbmod", "none", "-e"] + c,
                "mlterm", False)
        elif kind == "kitty":
            # kitty draws with OpenGL: the software renderer on the X server without a GPU.
            display.env["LIBGL_ALWAYS_SOFTWARE"] = "1"
            picture_session(display, binary, goldens, lambda c: [
                "kitty", "-o", "background=black", "-o", "initial_window_width=100c",
                "-o", "initial_window_height=40c", "-e"] + c, "kitty", False, True)
        elif kind == "ended":
            ended_session(display, binary)
        else:
            fail("unknown terminal " + kind)
    finally:
        display.close()


if __name__ == "__main__":
    main()
