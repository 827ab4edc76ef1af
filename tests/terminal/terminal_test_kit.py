"""What the terminal tests share: the pseudo-terminal they play a terminal on, the environment the
editor runs in there, and the cells of the picture files it saves."""
import fcntl
import os
import pty
import select
import struct
import termios
import time

COLUMNS, ROWS, WIDTH_PX, HEIGHT_PX = 200, 60, 2000, 1200  # cells of 10 x 20 pixels


def set_size(fd, columns=COLUMNS, rows=ROWS, width=WIDTH_PX, height=HEIGHT_PX):
    """Gives the terminal of `fd` its size in cells and in pixels, as a resize does."""
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, width, height))


def editor_environment():
    """This process's environment without a window system, a multiplexer or a promise of 24-bit
    colour: the editor then takes the terminal it is given for what it says it is."""
    return {k: v for k, v in os.environ.items()
            if k not in ("DISPLAY", "WAYLAND_DISPLAY", "TMUX", "STY", "COLORTERM")}


class PtyProgram:
    """`argv` run as `path` on a fresh pseudo-terminal of the size above (or `size`: columns, rows
    and pixels), in `folder`, its kept copies under `state`; what it writes to the terminal
    collects in `output`."""

    def __init__(self, path, argv, folder, state, size=(COLUMNS, ROWS, WIDTH_PX, HEIGHT_PX)):
        self.output = b""
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(folder)
            set_size(0, *size)
            env = editor_environment()
            env["XDG_STATE_HOME"] = state
            os.execve(path, argv, env)

    def answer(self):
        """Called after each read of the output: a terminal that answers questions does here."""

    def pump(self, seconds, until=None):
        """Reads what the program writes for `seconds`, or until `until(output)`; False once the
        terminal is closed."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.fd], [], [], 0.02)
            if ready:
                try:
                    chunk = os.read(self.fd, 1 << 20)
                except OSError:
                    return False
                if not chunk:
                    return False
                self.output += chunk
                self.answer()
            if until is not None and until(self.output):
                return True
        return True

    def send(self, data, settle=0.4):
        """Types `data` into the terminal and reads the output for `settle` seconds."""
        os.write(self.fd, data)
        self.pump(settle)


def cells_of(path):
    """The cells of a picture file that are not colour 0, as {(x, y): colour}."""
    data = open(path, "rb").read()
    height, width = struct.unpack("<h", data[0:2])[0], struct.unpack("<h", data[128:130])[0]
    cells = {}
    for y in range(height):
        for x in range(width):
            offset = (width * y + x + 2) * 128
            value = struct.unpack("<h", data[offset:offset + 2])[0] if offset + 2 <= len(data) else 0
            if value:
                cells[(x, y)] = value
    return cells
