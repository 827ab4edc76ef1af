#!/usr/bin/env python3
"""A terminal that says it is far larger than any screen: 10000 x 5000 cells, in kitty graphics
mode with cells of 10 x 20 pixels and a window of 100000 pixels, and in sixel mode with cells of
a million pixels and images of up to a billion. The editor must draw an image no larger than a
screen holds, answer a key, and end normally."""
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from terminal_test_kit import PtyProgram  # noqa: E402

LARGEST = 8192  # the largest side of an image the view makes

ANSWERS = {
    "kitty": [(b"\x1b_Gi=31,", b"\x1b_Gi=31;OK\x1b\\"), (b"\x1b[?u", b"\x1b[?0u"),
              (b"\x1b[>q", b"\x1bP>|kitty(0.26.5)\x1b\\"), (b"\x1b[16t", b"\x1b[6;20;10t"),
              (b"\x1b[14t", b"\x1b[4;100000;100000t"), (b"\x1b[c", b"\x1b[?62;22c")],
    "sixel": [(b"\x1b[>q", b"\x1bP>|foot(1.13.1)\x1b\\"),
              (b"\x1b[16t", b"\x1b[6;1000000;1000000t"),
              (b"\x1b[?1;1;0S", b"\x1b[?1;0;256S"),
              (b"\x1b[?2;1;0S", b"\x1b[?2;0;1000000000;750000000S"),
              (b"\x1b[c", b"\x1b[?62;4;22c")],
}


class HugeTerminal(PtyProgram):
    def __init__(self, binary, protocol, folder):
        self.answers, self.protocol, self.asked = ANSWERS[protocol], protocol, 0
        super().__init__(binary, [binary], folder, folder, (10000, 5000, 0, 0))

    def answer(self):
        # Each question once, however the output was cut into reads.
        for query, reply in self.answers:
            for _ in range(self.output.count(query, max(0, self.asked - len(query) + 1))):
                os.write(self.fd, reply)
        self.asked = len(self.output)

    def sizes(self):
        if self.protocol == "kitty":
            found = re.findall(rb"\x1b_Ga=t[^;\x1b]*?s=(\d+),v=(\d+)", self.output)
        else:
            found = re.findall(rb"\x1bP[0-9;]*q\"1;1;(\d+);(\d+)", self.output)
        return [(int(w), int(h)) for w, h in found]


def main():
    binary, protocol = os.path.abspath(sys.argv[1]), sys.argv[2]
    with tempfile.TemporaryDirectory() as folder:
        terminal = HugeTerminal(binary, protocol, folder)
        terminal.pump(20, lambda out: terminal.sizes())
        assert terminal.sizes(), "no image: %r" % terminal.output[-300:]
        mark = len(terminal.output)
        os.write(terminal.fd, b"x")  # the title key: the canvas
        terminal.pump(10, lambda out: len(out) > mark + 100)
        assert len(terminal.output) > mark + 100, "the key was not answered"
        os.write(terminal.fd, b"q")
        terminal.pump(5)
        _, status = os.waitpid(terminal.pid, 0)
        assert os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0, status
        for width, height in terminal.sizes():
            assert 0 < width <= LARGEST and 0 < height <= LARGEST, \
                "an image of %d x %d pixels" % (width, height)


if __name__ == "__main__":
    main()
