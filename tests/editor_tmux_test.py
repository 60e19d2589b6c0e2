#!/usr/bin/env python3
"""The line editor at a real terminal, tmux, which rewraps its rows on a
resize as most terminals do: after each resize the rows the line takes hold
the prompt and the answer once, and nothing else; the answer is taken as
typed.

    editor_tmux_test.py PROGRAM EXAMPLES-DIR

Exits 77 (skipped) where tmux is missing.
"""
import os
import shutil
import signal
import sys
import tempfile

import tmux_harness
from tmux_harness import Pane, signal_pending, wait_until, waiting_for_input

INPUT_PROMPT = "Enter input filename: "
OUTPUT_PROMPT = "Enter output filename: "
COMPLETE = "Transfer complete."
# Lines the program starts below, as below a shell's: the rows above the line
# that a narrowing pushes off the screen's top are theirs, not the line's.
ABOVE = ["one", "two", "three", "four", "five", "six"]
LEFT, CTRL_E, BACKSPACE = b"\x1b[D", b"\x05", b"\x7f"


def wrapped(line, columns):
    """`line` (one column a character) as rows of `columns`."""
    return [line[at:at + columns] for at in range(0, len(line), columns)]


class Dialogue:
    """The program in a pane of `columns`, below ABOVE, in a scratch folder
    holding examples/contacts.txt."""

    def __init__(self, program, examples, columns):
        self.work = tempfile.mkdtemp(prefix="listing-editor-tmux-")
        os.mkdir(os.path.join(self.work, "examples"))
        shutil.copy(os.path.join(examples, "contacts.txt"), os.path.join(self.work, "examples"))
        with open(os.path.join(examples, "contacts-transferred.txt"), "rb") as f:
            self.expected = f.read()
        env = {"LANG": "C.UTF-8", "HOME": self.work, "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        self.pane = Pane(["sh", "-c", f"printf '%s\\n' {' '.join(ABOVE)}; exec \"$0\"", program],
                         columns=columns, rows=14, env=env, cwd=self.work)
        self.pid = None

    def close(self):
        self.pane.close()
        shutil.rmtree(self.work, ignore_errors=True)

    def settled(self):
        """Waits until the program has taken every resize and waits for a key."""
        self.pid = self.pid or self.pane.program_pid("listing-transfer")
        return self.pid is not None and wait_until(
            lambda: not signal_pending(self.pid, signal.SIGWINCH) and waiting_for_input(self.pid))

    def shows(self, *lines, cursor=None):
        """Waits until the screen shows `lines` (each wrapped at the pane's
        width), below what is left of ABOVE, and nothing else, with the
        cursor `cursor` characters into the last line, when given; False,
        the screen printed, if it never does."""
        columns = self.pane.size()[0]
        rows = [row.rstrip() for line in lines for row in wrapped(line, columns)]
        before_last = len(rows) - len(wrapped(lines[-1], columns))
        while rows and not rows[-1]:  # as the screen's text leaves them out
            rows.pop()

        def shown():
            screen = self.pane.text().split("\n")
            if screen[-1].startswith("Pane is dead"):  # tmux's, once the program has ended
                screen = "\n".join(screen[:-1]).rstrip("\n").split("\n")
            above = len(screen) - len(rows)
            if above < 0 or screen != ABOVE[len(ABOVE) - above:] + rows:
                return False
            last = above + before_last
            return cursor is None or self.pane.cursor() == (cursor % columns, last + cursor // columns)

        if self.pane.wait_for(shown):
            return True
        print(f"      at {columns} columns the screen shows, the cursor at {self.pane.cursor()}:\n"
              "        " + self.pane.text().replace("\n", "\n        "))
        print("      wanted, below what is left of the lines above"
              f"{f', the cursor {cursor} into the last' if cursor is not None else ''}:\n"
              "        " + "\n        ".join(rows))
        return False

    def typed(self, keys, line, cursor):
        self.pane.send(keys)
        return self.shows(line, cursor=cursor) and self.settled()


def resized(program, examples, start, widths, left=0, erased=0):
    """`examples/contacts` typed at `start` columns (and `erased` characters
    more, taken back by Backspace) and the cursor moved `left`; then each of
    `widths` in turn, the line checked after each; then `.txt` at the end
    and the output's name: the transfer of that file."""
    def case():
        run = Dialogue(program, examples, start)
        try:
            typed = "examples/contacts"
            line = INPUT_PROMPT + typed
            assert run.shows(INPUT_PROMPT) and run.settled(), "no prompt"
            keys = typed.encode() + b"x" * erased
            if erased:
                assert run.typed(keys, line + "x" * erased, len(line) + erased), "not typed"
                keys = BACKSPACE * erased
            assert run.typed(keys + LEFT * left, line, len(line) - left), "not typed"
            for columns in widths:
                assert run.pane.resize(columns), f"the terminal never got {columns} columns"
                assert run.settled(), f"the resize to {columns} columns never taken"
                assert run.shows(line, cursor=len(line) - left), f"the line at {columns} columns"
            line += ".txt"
            assert run.typed(CTRL_E + b".txt", line, len(line)), "the line after the resizes"
            run.pane.send(b"\r")
            assert run.shows(line, OUTPUT_PROMPT) and run.settled(), "no output prompt"
            run.pane.send(b"out.txt\r")
            assert run.shows(line, OUTPUT_PROMPT + "out.txt", COMPLETE), "the end"
            assert run.pane.status() == 0, "the exit status"
            with open(os.path.join(run.work, "out.txt"), "rb") as f:
                assert f.read() == run.expected, "the output"
        finally:
            run.close()
    case.__name__ = f"from {start} columns to {', '.join(map(str, widths))}" + (
        f", the cursor {left} to the left" if left else "") + (
        f", {erased} typed past the end and erased" if erased else "")
    return case


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    program, examples = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    return tmux_harness.main([
        # The line wrapped by a narrowing, unwrapped by a widening, and both
        # in a row (100, 20, 100 left the rows drawn at 20 columns beside the
        # line), also at widths where the line up to the cursor fills its
        # rows exactly (the prompt and the name take 39 columns, 30 up to
        # the cursor moved 9 to the left: 13, and 10, 15, 30).
        resized(program, examples, 100, [20]),
        resized(program, examples, 20, [100]),
        resized(program, examples, 100, [20, 100]),
        resized(program, examples, 100, [13, 60, 10, 15, 30, 100], left=9),
        resized(program, examples, 100, [30, 13, 60, 18, 40, 100]),
        # A line drawn at a width its rows fill exactly (the blank written
        # after a full row is the terminal's), and one that held more
        # characters than it does now (the terminal holds the cells they
        # were written in, erased): the cursor at the end of what it holds.
        resized(program, examples, 13, [39, 13, 26]),
        resized(program, examples, 40, [13, 39, 20], erased=5),
    ])


if __name__ == "__main__":
    sys.exit(main())
