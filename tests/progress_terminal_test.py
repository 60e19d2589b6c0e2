"""The progress line and the signals at a real terminal (tmux): a stop signal
mid-transfer under a job-control shell and where none does job control, a
source that stalls, a listing typed at the terminal, and Ctrl+C at the
prompts of a program started with its interrupts blocked.

    python3 progress_terminal_test.py PROGRAM

Each transfer reads a FIFO the test feeds and then holds open, so that it is
mid-transfer for as long as the test needs; every wait is for a state (a
screen, a process stopped or blocked reading). Exits 77 where tmux is missing.
"""
import os
import re
import shutil
import sys
import tempfile
import time

from tmux_harness import (Pane, main, process_state, processes_under, wait_until,
                          waiting_for_input)

PROGRAM = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else None
NAME = "listing-transfer"
ENTRY = b"a\nb\nc\nd\ne\nf\ng\nh\ni\n"
INPUT_PROMPT, OUTPUT_PROMPT = "Enter input filename: ", "Enter output filename: "
COMPLETE = "Transfer complete."


def line(entries):
    """The progress line of a transfer from in.fifo, `entries` entries in."""
    return f"{NAME}: in.fifo: {entries} entries, {5 + entries * len(ENTRY)} bytes"


class Scene:
    """A folder with the FIFO in.fifo, its writer held open, and the
    environment a user's shell would give the program."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="listing-progress-")
        self.fifo = os.path.join(self.dir, "in.fifo")
        os.mkfifo(self.fifo)
        self.writer = os.open(self.fifo, os.O_RDWR)
        self.env = {"PATH": f"{os.path.dirname(PROGRAM)}:/usr/bin:/bin", "LANG": "C.UTF-8",
                    "HOME": self.dir}

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close_fifo()
        shutil.rmtree(self.dir, ignore_errors=True)

    def feed(self, data):
        os.write(self.writer, data)

    def close_fifo(self):
        if self.writer is not None:
            os.close(self.writer)
            self.writer = None

    def shell(self, *setup):
        """An interactive bash in the folder, the lines `setup` typed into it
        first (`set +m`: no job control)."""
        pane = Pane([], shell=True, env=self.env, cwd=self.dir)
        for line in setup:
            assert pane.wait_for(lambda: pane.text().endswith("$")), pane.text()
            pane.type_line(line)
        assert pane.wait_for(lambda: pane.text().endswith("$")), pane.text()
        return pane

    def answer(self, pane):
        """Names in.fifo and out.txt at the prompts."""
        assert pane.wait_for(INPUT_PROMPT), pane.text()
        pane.type_line("in.fifo")
        assert pane.wait_for(OUTPUT_PROMPT), pane.text()
        pane.type_line("out.txt")

    def transferred(self, entries):
        with open(os.path.join(self.dir, "out.txt"), "rb") as f:
            return f.read().count(b"*" * 60 + b"\n") == entries + 1


def program_of(pane):
    assert wait_until(lambda: processes_under(pane.pid(), NAME)), pane.text()
    return processes_under(pane.pid(), NAME)[0]


def stop_under_job_control():
    """Ctrl+Z mid-transfer, then fg: the line is erased before the stop, drawn
    again once continued, and the screen ends as a run without it, with the
    shell's own lines (the ^Z the terminal echoes aside)."""
    with Scene() as scene, scene.shell() as pane:
        pane.type_line(NAME)
        scene.answer(pane)
        scene.feed(b"Head\n" + ENTRY * 2000)
        assert pane.wait_for(line(2000)), pane.text()
        pid = program_of(pane)
        pane.keys("C-z")
        assert wait_until(lambda: process_state(pid) == "T")
        assert pane.wait_for("Stopped"), pane.text()
        stopped = pane.rows()
        assert not any(NAME + ": " in row for row in stopped), pane.text()
        pane.type_line("fg")
        assert pane.wait_for(lambda: pane.rows()[6:8] == [NAME, line(2000)]), pane.text()
        scene.feed(ENTRY)
        scene.close_fifo()
        assert pane.wait_for(COMPLETE) and pane.wait_for(lambda: pane.text().endswith("$"))
        rows = pane.text().split("\n")
        assert rows[3] in ("", "^Z"), pane.text()  # where the terminal echoed ^Z
        assert re.fullmatch(r"\[1\]\+ +Stopped +" + NAME, rows[4]), pane.text()
        assert rows[:3] + rows[5:] == [
            "$ " + NAME, INPUT_PROMPT + "in.fifo", OUTPUT_PROMPT + "out.txt",
            "$ fg", NAME, COMPLETE, "$"], pane.text()
        assert scene.transferred(2001)


RUN = f"{NAME}; echo status $?"


def ended(pane, *rows):
    """Whether the screen ends, once the shell is back, as `rows` and then the
    run's status 0 and the shell's prompt."""
    return pane.wait_for(lambda: pane.text().endswith("\nstatus 0\n$")) and \
        pane.text() == "\n".join([*rows, "status 0", "$"])


def stop_discarded():
    """Ctrl+Z where no shell does job control (the kernel discards the stop):
    the erased line is drawn again at once, and the transfer goes on."""
    with Scene() as scene, scene.shell("set +m") as pane:
        pane.type_line(RUN)
        scene.answer(pane)
        scene.feed(b"Head\n" + ENTRY * 2000)
        assert pane.wait_for(line(2000)), pane.text()
        pid = program_of(pane)
        pane.keys("C-z")
        # The echoed ^Z, over the line's start, is erased with the line, which
        # is then drawn again.
        assert pane.wait_for(lambda: pane.rows()[4] == line(2000) and waiting_for_input(pid)), \
            pane.text()
        assert process_state(pid) != "T"
        scene.feed(ENTRY)
        scene.close_fifo()
        assert ended(pane, "$ set +m", "$ " + RUN, INPUT_PROMPT + "in.fifo",
                     OUTPUT_PROMPT + "out.txt", COMPLETE), pane.text()
        assert scene.transferred(2001)


def stalled_source():
    """A FIFO fed at once and then silent: the line shows all the transfer
    has done, though no read came after the first second."""
    with Scene() as scene, scene.shell() as pane:
        pane.type_line(RUN)
        scene.answer(pane)
        scene.feed(b"Head\n" + ENTRY * 3000)
        assert pane.wait_for(line(3000)), pane.text()
        assert pane.rows()[3] == line(3000), pane.text()
        scene.close_fifo()
        assert ended(pane, "$ " + RUN, INPUT_PROMPT + "in.fifo", OUTPUT_PROMPT + "out.txt",
                     COMPLETE), pane.text()


def typed_listing():
    """The listing typed at the terminal (/dev/tty), slowly: no progress line
    over what is typed. The program waits for the next line past its first
    second, when it would draw."""
    with Scene() as scene, scene.shell() as pane:
        pane.type_line(RUN)
        assert pane.wait_for(INPUT_PROMPT)
        pane.type_line("/dev/tty")
        assert pane.wait_for(OUTPUT_PROMPT)
        pane.type_line("out.txt")
        answered = time.monotonic()
        pane.type_line("Head")
        pid = program_of(pane)
        # The line is drawn a second into the transfer, and at the look after
        # an entry: the listing's entry is typed after that second.
        assert wait_until(lambda: time.monotonic() - answered > 1.5 and waiting_for_input(pid))
        typed = list("abcdefghi")
        pane.send("\r".join(typed).encode() + b"\r")
        assert pane.wait_for("\n".join(typed)) and wait_until(lambda: waiting_for_input(pid))
        pane.send(b"a\r\x04")  # a second entry begun, then the end of the input
        assert ended(pane, "$ " + RUN, INPUT_PROMPT + "/dev/tty", OUTPUT_PROMPT + "out.txt",
                     "Head", *typed, "a", f"{NAME}: /dev/tty: warning: the last entry has 1 of "
                     "its 9 lines; its ot", "her fields are empty", COMPLETE), pane.text()


def interrupts_blocked_by_the_parent():
    """Started with SIGINT, SIGQUIT, SIGTERM, SIGHUP and SIGTSTP blocked (as a
    supervisor may): Ctrl+C at the prompt ends the run, with the line editor
    (a UTF-8 locale) and with the plain reader (the C locale)."""
    blocked = ("import os, signal, sys; signal.pthread_sigmask(signal.SIG_BLOCK, "
               "{signal.SIGINT, signal.SIGQUIT, signal.SIGTERM, signal.SIGHUP, signal.SIGTSTP}); "
               "os.execv(sys.argv[1], sys.argv[1:])")
    for lang in ("C.UTF-8", "C"):
        with Scene() as scene:
            scene.env["LANG"] = lang
            scene.env["PYTHONCOERCECLOCALE"] = "0"  # the C locale stays C for the program
            with Pane([sys.executable, "-c", blocked, PROGRAM], env=scene.env,
                      cwd=scene.dir) as pane:
                assert pane.wait_for(INPUT_PROMPT)
                assert wait_until(lambda: waiting_for_input(program_of(pane)))
                pane.keys("C-c")
                assert pane.status() == 130, (lang, pane.text())


if __name__ == "__main__":
    if PROGRAM is None:
        sys.exit(__doc__)
    sys.exit(main([stop_under_job_control, stop_discarded, stalled_source, typed_listing,
                   interrupts_blocked_by_the_parent]))
