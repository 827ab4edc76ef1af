#!/usr/bin/env python3
"""Plays a terminal for the editor on a pseudo-terminal and checks the way it draws.

    pty_terminal.py BINARY kitty|sixel|none|multiplexer|screen GOLDEN.png
                    [late|resize-quit|no-libraries]

kitty: answers the kitty graphics and keyboard queries; the picture must come as kitty images
(pre-scaled by a whole number) that decode to the golden image, and the keyboard flags must be
pushed and popped. sixel: answers DA1 with attribute 4; the picture must come as a sixel image
that decodes to the golden image. none: answers nothing at all; the start must not wait long and
the picture must come as characters. multiplexer: as inside tmux (TMUX set), a terminal that
answers only DA1, as a VT220 or later: no APC string may be sent, not even the kitty query.
screen: as inside GNU screen with its own TERM (8 colours in terminfo, no COLORTERM), which drops
24-bit colours: the picture must come in the sixteen basic colours, and the end must clear what
was drawn (screen has no alternate screen unless told to). The golden image is the screen after
the title key.

late: every answer takes 400 ms, as over a slow link: the start cannot wait that long, so the
picture comes as characters first, and then, once the answers are in, in the graphics protocol.
resize-quit: at the end the terminal is resized and q typed at once, and from then on answers take
400 ms: the answers to what the view asks after the resize must not be left over for the shell.
no-libraries: terminfo and zlib, which the view opens when it starts, cannot be opened (empty
libraries stand in for them): the picture must come all the same, its pixels not packed.
"""
import base64
import subprocess
import os
import pty
import re
import select
import struct
import sys
import tempfile
import termios
import time
import zlib

from terminal_test_kit import COLUMNS, HEIGHT_PX, ROWS, WIDTH_PX, editor_environment, set_size


def read_indexed_png(path):
    data = open(path, "rb").read()
    pos, idat, palette = 8, b"", []
    width = height = 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour == 3, "an 8-bit indexed PNG"
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, rows, previous = zlib.decompress(idat), [], bytearray(width)
    for y in range(height):
        line = raw[y * (width + 1):(y + 1) * (width + 1)]
        kind, row = line[0], bytearray(line[1:])
        for x in range(width):
            a = row[x - 1] if x else 0
            b = previous[x]
            c = previous[x - 1] if x else 0
            if kind == 1:
                row[x] = (row[x] + a) & 255
            elif kind == 2:
                row[x] = (row[x] + b) & 255
            elif kind == 3:
                row[x] = (row[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[x] = (row[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(row))
        previous = row
    return width, height, [palette[i] for r in rows for i in r]


def kitty_images(output):
    """Applies every kitty graphics command; returns the placed image (width, height, rgb)."""
    images, placed, keys, chunks, missing = {}, None, None, b"", False
    for body in re.findall(rb"\x1b_G(.*?)\x1b\\", output, re.S):
        head, _, payload = body.partition(b";")
        fields = dict(kv.split(b"=", 1) for kv in head.split(b",") if b"=" in kv)
        if keys is None:
            keys = fields
        chunks += payload
        if fields.get(b"m") == b"1":
            continue
        action, data = keys.get(b"a"), base64.b64decode(chunks) if chunks else b""
        if keys.get(b"o") == b"z":
            data = zlib.decompress(data)
        number = lambda k: int(keys.get(k, b"0"))
        if action == b"t":
            images[number(b"i")] = [number(b"s"), number(b"v"), bytearray(data)]
        elif action == b"p":
            placed = number(b"i")
        elif action == b"d" and keys.get(b"d") == b"I":
            images.pop(number(b"i"), None)
            missing = missing or placed == number(b"i")
        elif action == b"f":
            w, image = number(b"s"), images[number(b"i")]
            for y in range(number(b"v")):
                start = ((number(b"y") + y) * image[0] + number(b"x")) * 3
                image[2][start:start + w * 3] = data[y * w * 3:(y + 1) * w * 3]
        keys, chunks = None, b""
    assert not missing, "an image was deleted while on display"
    assert placed is not None, "no kitty image placed"
    return images[placed]


def sixel_screen(output, cell_width, cell_height):
    """Draws every sixel image at the cell where the cursor was (CUP just before it) onto the
    terminal's pixels; returns {(x, y): (r, g, b) in percent}. Registers carry over from one
    image to the next, as in a terminal that shares them."""
    pixels, registers = {}, {}
    for match in re.finditer(rb"\x1b\[(\d+);(\d+)H\x1bP[0-9;]*q(.*?)\x1b\\", output, re.S):
        row, column = int(match.group(1)) - 1, int(match.group(2)) - 1
        body = match.group(3).decode()
        _, _, width, height = (int(v) for v in re.match(r'"(\d+);(\d+);(\d+);(\d+)', body).groups())
        left, top = column * cell_width, row * cell_height
        x = band = current = 0
        for token in re.findall(r'"[\d;]+|#\d+;2;\d+;\d+;\d+|#\d+|\$|-|!\d+[?-~]|[?-~]', body):
            if token[0] == '"':
                continue
            if token[0] == "#":
                parts = [int(v) for v in token[1:].split(";")]
                current = parts[0]
                if len(parts) == 5:
                    registers[current] = tuple(parts[2:])
            elif token == "$":
                x = 0
            elif token == "-":
                x, band = 0, band + 1
            else:
                count, char = (int(token[1:-1]), token[-1]) if token[0] == "!" else (1, token)
                bits = ord(char) - 63
                for _ in range(count):
                    for b in range(6):
                        y = band * 6 + b
                        if bits & (1 << b) and x < width and y < height:
                            pixels[(left + x, top + y)] = registers.get(current)
                    x += 1
    return pixels


def percent(rgb):
    return tuple((c * 100 + 127) // 255 for c in rgb)


def scale_of(width, height):
    assert width % 320 == 0 and height * 4 == width * 3, "4:3, not %d x %d" % (width, height)
    return width // 320


def first_row(y, height):
    """The first image row that shows picture row y."""
    return (y * height + 199) // 200


# The sixteen basic colours as the view takes them (SGR 30-37, 90-97): the PC's text colours.
BASIC = [(0, 0, 0), (170, 0, 0), (0, 170, 0), (170, 85, 0), (0, 0, 170), (170, 0, 170),
         (0, 170, 170), (170, 170, 170), (85, 85, 85), (255, 85, 85), (85, 255, 85),
         (255, 255, 85), (85, 85, 255), (255, 85, 255), (85, 255, 255), (255, 255, 255)]


def nearest_basic(rgb):
    return min(range(16), key=lambda n: sum((a - b) ** 2 for a, b in zip(rgb, BASIC[n])))


def basic_colours_used(output):
    """The basic colour numbers the SGR sequences set, as foreground or background, and any
    colour parameter that is not a basic colour."""
    used, other = set(), []
    for body in re.findall(rb"\x1b\[([\d;]*)m", output):
        values = [int(v) if v else 0 for v in body.split(b";")]
        for v in values:
            if 30 <= v <= 37 or 40 <= v <= 47:
                used.add(v % 10)
            elif 90 <= v <= 97 or 100 <= v <= 107:
                used.add(v % 10 + 8)
            elif v not in (0, 39, 49):
                other.append(body)
    return used, other


def empty_libraries(*names):
    """A folder of shared libraries with these names and no functions at all."""
    folder = tempfile.mkdtemp()
    for name in names:
        subprocess.check_call(["cc", "-shared", "-o", os.path.join(folder, name), "-x", "c",
                               "/dev/null"])
    return folder


def run_and_keep_leftovers(binary, env):
    """In the child: runs the editor on this terminal, then waits as a shell would and reports
    what reached the terminal's input after the end (answers arriving then would be run)."""
    status = subprocess.call([binary], env=env)
    time.sleep(1.5)
    mode = termios.tcgetattr(0)
    mode[3] &= ~(termios.ICANON | termios.ECHO)
    mode[6][termios.VMIN], mode[6][termios.VTIME] = 0, 0
    termios.tcsetattr(0, termios.TCSANOW, mode)
    left = os.read(0, 4096)
    os.write(1, b"\r\nleft over: [%s]\r\n" % left.hex().encode())
    os._exit(status)


def main():
    binary, protocol, golden = sys.argv[1:4]
    variant = sys.argv[4] if len(sys.argv) > 4 else ""
    delay = 0.4 if variant == "late" else 0
    _, _, expected = read_indexed_png(golden)
    pid, fd = pty.fork()
    if pid == 0:
        set_size(0)
        env = editor_environment()
        if protocol == "multiplexer":  # as inside tmux, which takes an APC string for a title
            env.update(TMUX="/tmp/tmux-0/default,1,0", TERM="tmux-256color")
        if protocol == "screen":
            env.update(STY="4242.pts-0.host", TERM="screen")
        if variant == "resize-quit":
            run_and_keep_leftovers(binary, env)
        if variant == "no-libraries":
            env["LD_LIBRARY_PATH"] = empty_libraries("libtinfo.so.6", "libz.so.1")
        os.execve(binary, [binary], env)
    answers = {
        "kitty": [(b"\x1b_Gi=31,", b"\x1b_Gi=31;OK\x1b\\"), (b"\x1b[?u", b"\x1b[?0u"),
                  (b"\x1b[>q", b"\x1bP>|kitty(0.26.5)\x1b\\"), (b"\x1b[16t", b"\x1b[6;20;10t"),
                  (b"\x1b[?2026$p", b"\x1b[?2026;2$y"), (b"\x1b[?1036$p", b"\x1b[?1036;0$y"),
                  (b"\x1b[c", b"\x1b[?62;22c")],
        "sixel": [(b"\x1b[>q", b"\x1bP>|foot(1.13.1)\x1b\\"), (b"\x1b[16t", b"\x1b[6;20;10t"),
                  (b"\x1b[?1070$p", b"\x1b[?1070;1$y"),
                  (b"\x1b[?1;1;0S", b"\x1b[?1;0;256S"), (b"\x1b[?2;1;0S", b"\x1b[?2;0;1000;1000S"),
                  (b"\x1b[c", b"\x1b[?62;4;22c")],
        "none": [],
        "multiplexer": [(b"\x1b[c", b"\x1b[?62;22c")],
        "screen": [(b"\x1b[c", b"\x1b[?1;2c")],
    }[protocol]
    output, started, first_frame = b"", time.monotonic(), None
    due = []  # answers held back: (when, bytes)

    def pump(seconds, until=None):
        nonlocal output, first_frame
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline or due:
            while due and due[0][0] <= time.monotonic():
                os.write(fd, due.pop(0)[1])
            ready, _, _ = select.select([fd], [], [], 0.02 if due else 0.05)
            if ready:
                try:
                    chunk = os.read(fd, 1 << 20)
                except OSError:
                    return False
                if not chunk:
                    return False
                # Only what came now is searched (with the end of what came before, for a
                # question cut in two): an unpacked picture is megabytes.
                before = len(output)
                output += chunk
                for query, answer in answers:  # each time it is asked
                    for _ in range(output.count(query, max(0, before - len(query) + 1))):
                        if delay:
                            due.append((time.monotonic() + delay, answer))
                        else:
                            os.write(fd, answer)
                fresh = output[max(0, before - 8):]
                if first_frame is None and (b"\x1b[?2026h" in fresh or b"\x1bP" in fresh or
                                            re.search(rb"\xe2[\xa0-\xa3]", fresh) or b"\x1b_Ga=t" in fresh):
                    first_frame = time.monotonic() - started
                deadline = max(deadline, time.monotonic() + 0.3)  # until output settles
            if until is not None and until(output):
                return True
        return True

    pump(3, lambda out: first_frame is not None)
    assert first_frame is not None, "no frame"
    if delay:
        assert b"\x1bP" not in output and b"\x1b_Ga=" not in output, \
            "graphics before the answers came"
    if protocol == "none":
        assert first_frame < 0.6, "a silent terminal held up the start for %.2f s" % first_frame
    os.write(fd, b"x")  # the title key
    mark = len(output)
    pump(1.5)
    after = output[mark:]

    if protocol == "kitty":
        width, height, rgb = kitty_images(output)
        k = scale_of(width, height)
        assert k == 4, "the largest 4:3 picture in 2000 x 1180 pixels is 1280 x 960, not %d" % k
        wrong = sum(1 for y in range(200) for x in range(320)
                    if tuple(rgb[(first_row(y, height) * width + x * k) * 3:
                                 (first_row(y, height) * width + x * k) * 3 + 3])
                    != expected[y * 320 + x])
        assert wrong == 0, "%d pixels differ" % wrong
        assert b"\x1b[>1u" in output, "kitty keyboard flag 1 pushed"
        assert b"\x1b[?1036h" not in output, "no mode the terminal says it does not know"
        assert b"\x1b[?2026h" in output, "synchronised updates, which it knows"
        assert b"S" not in b"".join(re.findall(rb"\x1b\[\?[\d;]*S", output)), "no sixel questions"
        packed = b"o=z" in b"".join(re.findall(rb"\x1b_G[^;\x1b]*", output))
        assert packed != (variant == "no-libraries"), "pixels packed only with zlib"
    elif protocol == "sixel":
        first = re.search(rb'\x1b\[(\d+);(\d+)H\x1bP[0-9;]*q"1;1;(\d+);(\d+)', output)
        assert first, "no sixel image"
        row, column, width, height = (int(v) for v in first.groups())
        k = scale_of(width, height)
        assert k == 3, "the largest 4:3 picture within 1000 x 1000 pixels is 960 x 720, not %d" % k
        assert (column - 1) * 10 == (2000 - 960) // 2 // 10 * 10, column
        pixels = sixel_screen(output, 10, 20)
        wrong = sum(1 for y in range(200) for x in range(320)
                    if pixels.get(((column - 1) * 10 + x * k, (row - 1) * 20 + first_row(y, height)))
                    != percent(expected[y * 320 + x]))
        assert wrong == 0, "%d pixels differ" % wrong
        assert b"\x1b_G" not in output, "no kitty question for a sixel terminal"
        assert b"\x1b[?1070l" in output, "the colour registers shared"
        mark = len(output)
        os.write(fd, b"\x1b[C")  # Right: only the cells under the cursor's two places
        pump(1.0)
        assert 0 < len(output) - mark < 2000, "a move sent %d bytes" % (len(output) - mark)
    else:
        text = after.decode("utf-8", "replace")
        assert any(0x2800 <= ord(c) <= 0x28FF for c in text), "braille at 200 x 60"
        assert b"\x1bP" not in output and b"\x1b_G" not in output, "no graphics, no APC strings"
    if protocol == "screen":
        used, other = basic_colours_used(output)
        assert not other, "colours in a form other than the sixteen: %r" % other[:3]
        wanted = {nearest_basic(c) for c in expected}
        assert used == wanted, "basic colours %s, the picture's nearest %s" % (sorted(used),
                                                                              sorted(wanted))

    if variant == "resize-quit":
        # A resize makes the view ask again; q at once, before the answers are back.
        delay = 0.4
        set_size(fd, COLUMNS - 10, ROWS - 4, WIDTH_PX - 100, HEIGHT_PX - 80)
    os.write(fd, b"q")
    if variant == "resize-quit":
        pump(4, lambda out: re.search(rb"left over: \[[0-9a-f]*\]", out))
        left = re.search(rb"left over: \[([0-9a-f]*)\]", output)
        assert left, "the report of what was left over"
        assert not left.group(1), "answers left over for the shell: %r" % bytes.fromhex(
            left.group(1).decode())
    pump(2)
    _, status = os.waitpid(pid, 0)
    assert os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0, status
    tail = output[output.rindex(b"\x1b[?1049l") - 200:]
    if protocol == "kitty":
        assert output.rindex(b"\x1b[<u") < output.rindex(b"\x1b[?1049l"), "popped before leaving"
        assert b"\x1b_Ga=d,d=A,q=2\x1b\\" in tail, "images deleted"
    if protocol == "sixel":
        assert b"\x1b[?1070h" in output[output.rindex(b"\x1b[?1049l"):], "registers as found"
    assert b"\x1b[?25h" in output[output.rindex(b"\x1b[?1049l"):], "cursor shown again"
    # Where leaving the alternate screen does nothing (screen by default), the picture is gone
    # all the same, and the prompt comes at the top.
    assert b"\x1b[0m\x1b[H\x1b[2J\x1b[?1049l" in tail, "the screen cleared as it is left"
    restore = output[output.rindex(b"\x1b[?2026l") + 8:] if b"\x1b[?2026l" in output else tail
    assert not restore.startswith(b"\x1b\\"), "no stray string terminator at the end"
    print("%s: first frame after %.0f ms, %d bytes for the title key" %
          (protocol, first_frame * 1000, len(after)))


if __name__ == "__main__":
    main()
