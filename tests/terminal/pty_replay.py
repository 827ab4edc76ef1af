#!/usr/bin/env python3
"""A paced replay in the terminal view, on a pseudo-terminal that plays a terminal:

    pty_replay.py BINARY

A short session typed into the terminal view is recorded with --record: draw mode on, a few
moves that paint, a Save whose question waits half a second, Q, about 2 s in all. Each replay
runs in an empty folder of its own under a shell that keeps the terminal settings from before
and after it:

- at the recorded pace (--speed 1), with Ctrl+C, a letter and an arrow typed into the terminal
  meanwhile (a replay drops them) and a resize: the saved file is the session's, byte for byte,
  and the replay takes the recorded time, not less, sleeping while it waits;
- --speed 4 takes about a quarter of it, --speed 0 next to nothing, and both save the same file;
- the break key (Ctrl+Alt+C in a terminal) typed while the replay waits for its next key ends
  it at once: in the command loop, and at the Save's question, where the painted picture goes
  to a kept copy as after Q;
- and every time the terminal is given back as it was: the same settings, the alternate screen
  left, the cursor shown again.

The terminal is 200 x 60 cells and answers only DA1, as a VT220 does, so the editor draws in
braille.
"""
import os
import sys
import tempfile
import time

from terminal_test_kit import COLUMNS, HEIGHT_PX, ROWS, WIDTH_PX, PtyProgram, cells_of, set_size

RIGHT, DOWN = b"\x1b[C", b"\x1b[B"
BREAK = b"\x1b\x03"  # Ctrl+Alt+C


class Run(PtyProgram):
    """The editor started from a shell on a fresh pseudo-terminal, in `folder`."""

    def __init__(self, binary, arguments, folder, state):
        self.folder, self.answered = folder, 0
        self.started = time.monotonic()
        script = ('stty -g > ../stty.before; "$0" "$@"; echo $? > ../rc; '
                  'stty -g > ../stty.after')
        super().__init__("/bin/sh", ["sh", "-c", script, binary] + arguments, folder, state)

    def answer(self):
        while self.output.count(b"\x1b[c") > self.answered:  # as a VT220 answers
            self.answered += 1
            os.write(self.fd, b"\x1b[?62;22c")

    def finish(self, seconds):
        """Waits at most `seconds` for the editor to end; the time since the start, in s."""
        deadline = time.monotonic() + seconds
        while True:
            # The terminal closes as the shell ends, a moment before the shell can be waited for.
            if not self.pump(0.02):
                time.sleep(0.005)
            ended, _, usage = os.wait4(self.pid, os.WNOHANG)  # the shell's and the editor's
            elapsed = time.monotonic() - self.started
            if ended or time.monotonic() >= deadline:
                break
        self.cpu = usage.ru_utime + usage.ru_stime
        if not ended:
            os.killpg(self.pid, 9)  # the shell and the editor it started
            os.waitpid(self.pid, 0)
            raise AssertionError("still running after %.1f s" % elapsed)
        while self.pump(0.02):  # what is still on its way, up to the terminal's close
            pass
        os.close(self.fd)
        parent = os.path.dirname(self.folder)
        read = lambda name: open(os.path.join(parent, name)).read()
        assert read("rc").strip() == "0", "exit status %s" % read("rc").strip()
        assert read("stty.after") == read("stty.before"), "terminal settings %r, before %r" % (
            read("stty.after"), read("stty.before"))
        out = self.output
        assert b"\x1b[?1049h" in out, "the alternate screen was entered"
        left = out.rfind(b"\x1b[?1049l")
        assert left > out.rindex(b"\x1b[?1049h"), "the alternate screen left at the end"
        assert b"\x1b[?25h" in out[left:], "the cursor shown again"
        assert b"\x1b[?1000h" not in out, "no mouse reports without --pointer"
        return elapsed


def resize(fd):
    set_size(fd, COLUMNS - 20, ROWS - 10, WIDTH_PX - 200, HEIGHT_PX - 200)


def braille(out):
    return b"\xe2\xa0" in out or b"\xe2\xa1" in out or b"\xe2\xa2" in out or b"\xe2\xa3" in out


def record(binary, top):
    """Types the session into the terminal view with --record. Gives the recording's path, its
    end time and the time of the Save's s, in seconds."""
    folder = os.path.join(top, "session")
    os.mkdir(folder)
    run = Run(binary, ["--record", "session.rec"], folder, os.path.join(top, "state"))
    assert run.pump(5, braille), "the title screen in braille"
    run.send(b"x", 0.3)  # the title key
    run.send(b"\r", 0.25)  # draw mode on
    for key in (RIGHT, RIGHT, DOWN, RIGHT):
        run.send(key, 0.2)
    run.send(b"s", 0.5)  # the Save's question waits a while for its answer
    run.send(b"PIC\r", 0.3)
    run.send(b"q", 0)
    run.finish(5)
    text = open(os.path.join(folder, "session.rec")).read()
    lines = text.splitlines()
    assert lines[:4] == ["quildot-recording 1", "input terminal", "output terminal",
                         "display shown"], lines[:4]
    assert lines[-1].startswith("end "), lines[-1]
    painted = cells_of(os.path.join(folder, "PIC"))
    assert painted == {(x, y): 15 for x, y in [(1, 0), (2, 0), (2, 1), (3, 1)]}, \
        "the session painted %r" % sorted(painted)
    asked = [int(line.split()[1]) for line in lines if line.startswith("k ") and
             line.endswith(" 115 31")]
    assert len(asked) == 1, "one s in %r" % lines
    return os.path.join(folder, "session.rec"), int(lines[-1].split()[1]) / 1000, asked[0] / 1000


def replay(binary, top, name, recording, speed, typed=(), seconds=8):
    """Replays `recording` at `speed` in a folder of its own, typing each (after, bytes) of
    `typed` into the terminal on the way (or doing it to the terminal, for a callable). Gives
    the seconds taken, the seconds of CPU, the folder's files and the kept copies made."""
    os.mkdir(os.path.join(top, name))
    folder = os.path.join(top, name, "here")
    os.mkdir(folder)
    run = Run(binary, ["--replay", recording, "--speed", speed], folder,
              os.path.join(top, name, "state"))
    for after, data in typed:
        run.pump(after - (time.monotonic() - run.started))
        if callable(data):
            data(run.fd)
        else:
            os.write(run.fd, data)
    elapsed = run.finish(seconds)
    files = {f: open(os.path.join(folder, f), "rb").read() for f in os.listdir(folder)}
    kept = os.path.join(top, name, "state", "quildot", "kept")
    copies = [os.path.join(kept, f) for f in os.listdir(kept)] if os.path.isdir(kept) else []
    return elapsed, run.cpu, files, copies


def main():
    binary = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as top:
        recording, span, asked = record(binary, top)
        saved = open(os.path.join(top, "session", "PIC"), "rb").read()
        assert span >= 1.2, "the session took %.2f s" % span

        # Typed keys go nowhere: Ctrl+C is no break key in a terminal, and an arrow would paint.
        # Nor does a resize on the way, which the view answers while the replay waits.
        paced, cpu, files, _ = replay(binary, top, "paced", recording, "1",
                                      [(span / 4, resize), (span / 3, b"\x03"),
                                       (span / 2, b"x" + DOWN + DOWN)])
        assert files == {"PIC": saved}, "at speed 1 the replay saved %r" % sorted(files)
        assert span * 0.9 <= paced <= span + 5, "%.2f s for a %.2f s session" % (paced, span)
        assert cpu < paced / 2, "the replay kept the CPU busy: %.2f s of %.2f s" % (cpu, paced)
        print("ok   speed 1: %.2f s for a %.2f s session, %.2f s of CPU" % (paced, span, cpu))

        fast, _, files, _ = replay(binary, top, "fast", recording, "4")
        assert files == {"PIC": saved}, "at speed 4 the replay saved %r" % sorted(files)
        assert span / 4 * 0.9 <= fast <= span / 4 + 2 and fast < paced * 0.6, \
            "%.2f s at speed 4, %.2f s at speed 1" % (fast, paced)
        print("ok   speed 4: %.2f s" % fast)

        at_once, _, files, _ = replay(binary, top, "at-once", recording, "0")
        assert files == {"PIC": saved}, "at speed 0 the replay saved %r" % sorted(files)
        assert at_once < span * 0.5, "%.2f s at speed 0" % at_once
        print("ok   speed 0: %.2f s" % at_once)

        # Slowed to a quarter the replay would take 5 s or more; at 0.8 s it waits for a key in
        # the command loop, with nothing painted yet.
        stopped, _, files, copies = replay(binary, top, "break", recording, "0.25",
                                           [(0.8, BREAK)], 4)
        assert stopped < 2.5, "the break key ended the replay after %.2f s" % stopped
        assert files == {} and copies == [], "a stopped replay saved %r, kept %r" % (
            sorted(files), copies)
        # At the recorded pace, the break while the Save's question waits for its answer: the
        # replay ends there, as after Q. The painted picture is the recorded session's, not
        # anybody's work: no copy of it is kept.
        stopped, _, files, copies = replay(binary, top, "break-at-question", recording, "1",
                                           [(asked + 0.2, BREAK)], 4)
        assert stopped < asked + 1.0, "the break key ended the replay after %.2f s" % stopped
        assert files == {}, "a replay stopped at the question saved %r" % sorted(files)
        assert copies == [], "a replay kept %r" % copies
        print("ok   break key: in the command loop and at a question")


if __name__ == "__main__":
    main()
