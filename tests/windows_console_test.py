#!/usr/bin/env python3
"""The Windows program at a real console: Wine gives a program one when it
runs on a pseudo-terminal. Each case types its answers as a person would
and checks the screen, the exit status and the files.

    windows_console_test.py EMULATOR PROGRAM LISTING

EMULATOR runs PROGRAM (the .exe); LISTING is a sample input listing. Wine's
server must be up already (one for the whole run), WINEPREFIX set.

Started alone on the terminal, the program has Wine's console to itself, as
after a double-click in Explorer, and waits for Enter before it ends;
started through `cmd /c`, or with a standard stream that is not the
console, it does not.

Ctrl+C ends the program with STATUS_CONTROL_C_EXIT (0xC000013A). Wine
reports a Windows exit code to Linux as its low byte, so waitpid gives
exit status 0x3A (58).
"""
import fcntl
import os
import pty
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time

PATIENCE = 60  # seconds; a hung program fails its case, never the whole run
ESCAPES = re.compile(rb"\x1b\[[0-9;?]*[ -/]*[@-~]|\x1b\][^\x07\x1b]*(\x07|\x1b\\)|\x1b[()][0-9A-Za-z]|\x1b[=>78DEHM]")
CTRL_C = b"\x03"
CTRL_Z = b"\x1a"
ENTER = b"\r"  # what the Enter key sends; Wine's console wants it, not LF
CLOSE_PROMPT = "Press Enter to close this window."
CONTROL_C_EXIT = 0xC000013A & 0xFF  # the exit status Wine gives Linux for it
CANNOT_OPEN = "Error: The file cannot be opened please enter a valid file."


def visible(raw):
    """What the screen shows, without escapes or spaces: Wine's console wraps
    every character in cursor movements and may draw a space as a move."""
    text = ESCAPES.sub(b"", raw).decode("utf-8", errors="replace")
    return re.sub(r"\s", "", text)


class Console:
    """The program running on a pseudo-terminal of 80 columns."""

    def __init__(self, argv, cwd, stdin_from=None):
        """`stdin_from`: a file in the place of the terminal on standard input."""
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
                attrs = termios.tcgetattr(0)
                attrs[6][termios.VSUSP] = b"\0"  # Ctrl+Z is a key, not a stop
                termios.tcsetattr(0, termios.TCSANOW, attrs)
                os.chdir(cwd)
                if stdin_from is not None:
                    os.dup2(os.open(stdin_from, os.O_RDONLY), 0)
                os.execvp(argv[0], argv)
            finally:
                os._exit(127)
        self.raw = b""
        self.status = None

    def _read(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return True
        try:
            chunk = os.read(self.fd, 4096)
        except OSError:  # the program has gone and closed the terminal
            return False
        self.raw += chunk
        return bool(chunk)

    def wait_for(self, text):
        """Waits until the screen shows `text` (spaces aside); False if it never does."""
        want = re.sub(r"\s", "", text)
        deadline = time.monotonic() + PATIENCE
        while want not in visible(self.raw):
            if time.monotonic() > deadline or not self._read(0.1):
                return want in visible(self.raw)
        return True

    def type(self, keys):
        """Types `keys` once Wine's console has the terminal: bytes typed before
        it has switched off the kernel's line editing are lost to it."""
        deadline = time.monotonic() + PATIENCE
        while time.monotonic() < deadline:
            lflag = termios.tcgetattr(self.fd)[3]
            if not lflag & (termios.ICANON | termios.ECHO):
                break
            self._read(0.02)
        os.write(self.fd, keys)

    def running_after(self, seconds):
        """True when the program is still running `seconds` from now."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self._read(0.05)
        return os.waitpid(self.pid, os.WNOHANG)[0] == 0

    def finish(self):
        """Reads to the end; the exit status (None if the program hangs)."""
        deadline = time.monotonic() + PATIENCE
        while time.monotonic() < deadline:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                while self._read(0.05):
                    pass
                self.status = os.waitstatus_to_exitcode(status)
                return self.status
            self._read(0.05)
        os.kill(self.pid, 9)
        os.waitpid(self.pid, 0)
        return None


def run_piped(command, answers, cwd):
    """Runs with `answers` on standard input; the exit status. Its output
    goes to files, not pipes: a Wine process it starts (the desktop) may
    keep them open long after the program has ended."""
    with tempfile.TemporaryFile() as given, tempfile.TemporaryFile() as said:
        given.write(answers)
        given.seek(0)
        return subprocess.run(command, stdin=given, stdout=said, stderr=said, cwd=cwd,
                              timeout=PATIENCE).returncode


class Cases:
    def __init__(self, emulator, program, listing):
        # Each case runs in a scratch directory of its own.
        self.command = [emulator, os.path.abspath(program)]
        with open(listing, "rb") as f:
            self.listing = f.read()
        work = self.scratch({"in.txt": self.listing})
        status = run_piped(self.command, b"in.txt\nout.txt\n", work)
        self.expected = status == 0 and self.read(work, "out.txt")
        shutil.rmtree(work)
        if not self.expected:
            sys.exit("windows console test: the program does not transfer a piped listing")
        self.failures = []
        self.passed = 0

    def scratch(self, files):
        self.last = tempfile.mkdtemp(prefix="listing-console-")
        for name, data in files.items():
            with open(os.path.join(self.last, name), "wb") as f:
                f.write(data)
        return self.last

    @staticmethod
    def read(directory, name):
        path = os.path.join(directory, name)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def check(self, case, ok, console=None):
        print(f"{'PASS' if ok else 'FAIL'}  {case}")
        self.passed += ok
        if not ok:
            if console is not None:
                print(f"      screen: {visible(console.raw)!r}, status {console.status}")
            self.failures.append(case)

    @staticmethod
    def closes_on_enter(console, last_line):
        """After `last_line`, the window must ask for Enter and wait for it;
        the exit status once Enter is typed (None if it did not wait)."""
        if not console.wait_for(last_line + CLOSE_PROMPT) or not console.running_after(0.5):
            return None
        console.type(ENTER)
        return console.finish()

    def typed(self, name, answers, output, prefix=()):
        """Types each answer at its prompt, the program started by `prefix`
        and the program; the listing, named `name`, must transfer into
        `output` byte for byte. Started alone, the window then waits for
        Enter; through another program, it does not."""
        work = self.scratch({name: self.listing})
        console = Console([self.command[0], *prefix, *self.command[1:]], work)
        ok = True
        for prompt, answer in zip(("Enter input filename:", "Enter output filename:"), answers):
            ok = ok and console.wait_for(prompt)
            console.type(answer.encode() + ENTER)
        if prefix:
            ok = ok and console.wait_for("Transfer complete.") and console.finish() == 0
            ok = ok and CLOSE_PROMPT.replace(" ", "") not in visible(console.raw)
        else:
            ok = ok and self.closes_on_enter(console, "Transfer complete.") == 0
        self.check(f"typed {answers[0]} -> {output}{' through ' + ' '.join(prefix) if prefix else ''}",
                   ok and self.read(work, output) == self.expected, console)
        shutil.rmtree(work)

    def answers_from_file(self):
        """Standard input a file, output and error the console: no waiting."""
        work = self.scratch({"in.txt": self.listing, "answers": b"in.txt\r\nout.txt\r\n"})
        console = Console(self.command, work, stdin_from=os.path.join(work, "answers"))
        ok = console.wait_for("Transfer complete.") and console.finish() == 0
        ok = ok and CLOSE_PROMPT.replace(" ", "") not in visible(console.raw)
        self.check("answers from a file, at the console: no waiting for Enter",
                   ok and self.read(work, "out.txt") == self.expected, console)
        shutil.rmtree(work)

    def wrong_then_right(self):
        """Refused names, each with its reason in the system's words (Wine's
        FormatMessageW), then the same prompt again; a lone double quote is a
        name like any other, and no Windows name can hold one."""
        work = self.scratch({"in.txt": self.listing})
        console = Console(self.command, work)
        refusals = (("Enter input filename:", "nowhere.txt", "File not found"),
                    ("Enter input filename:", '"', "Invalid name"),
                    ("Enter input filename:", "in.txt", None),
                    ("Enter output filename:", '"', "Invalid name"),
                    ("Enter output filename:", "out.txt", None))
        ok = True
        for prompt, answer, reason in refusals:
            ok = ok and console.wait_for(prompt)
            console.type(answer.encode() + ENTER)
            if reason is not None:
                ok = ok and console.wait_for(f"{prompt}{answer}listing-transfer: {answer}: {reason}"
                                             f"{CANNOT_OPEN}{prompt}")
        ok = ok and self.closes_on_enter(console, "Transfer complete.") == 0
        self.check("wrong names, each with its reason, then right ones",
                   ok and sorted(os.listdir(work)) == ["in.txt", "out.txt"]
                   and self.read(work, "out.txt") == self.expected, console)
        shutil.rmtree(work)

    def at_prompt(self, at_output):
        """A run waiting at the input prompt, or at the output prompt once the
        input is open: its folder, console, whether all went as it should so
        far, and which listing it waits for."""
        work = self.scratch({"in.txt": self.listing})
        console = Console(self.command, work)
        ok = console.wait_for("Enter input filename:")
        listing = "input"
        if at_output:
            console.type(b"in.txt" + ENTER)
            ok = ok and console.wait_for("Enter output filename:")
            listing = "output"
        return work, console, ok, listing

    def ctrl_z(self, at_output):
        work, console, ok, listing = self.at_prompt(at_output)
        console.type(CTRL_Z + ENTER)
        ended = f"listing-transfer: console input ended before the {listing} file was opened"
        ok = ok and self.closes_on_enter(console, ended) == 1
        self.check(f"Ctrl+Z, Enter at the {listing} prompt ends the input",
                   ok and sorted(os.listdir(work)) == ["in.txt"], console)
        shutil.rmtree(work)

    def ctrl_c(self, at_output):
        """Ctrl+C ends the run at once, a failure, having created nothing."""
        work, console, ok, listing = self.at_prompt(at_output)
        console.type(CTRL_C)
        ok = ok and console.finish() == CONTROL_C_EXIT
        ok = ok and CLOSE_PROMPT.replace(" ", "") not in visible(console.raw)
        self.check(f"Ctrl+C at the {listing} prompt ends the run with STATUS_CONTROL_C_EXIT",
                   ok and sorted(os.listdir(work)) == ["in.txt"], console)
        shutil.rmtree(work)

    def piped(self, encoding):
        name = "Müller.txt"
        work = self.scratch({name: self.listing})
        answers = name.encode(encoding) + b"\r\nout.txt\r\n"
        status = run_piped(self.command, answers, work)
        self.check(f"piped {name} in {encoding}",
                   status == 0 and self.read(work, "out.txt") == self.expected)
        shutil.rmtree(work)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    cases = Cases(*sys.argv[1:])
    cases.typed("Müller.txt", ["Müller.txt", "out.txt"], "out.txt")
    cases.typed("日本.txt", ["日本.txt", "Ausgabe-é.txt"], "Ausgabe-é.txt")
    cases.typed("my in.txt", ['"my in.txt"', '"my out.txt"'], "my out.txt")
    cases.typed("in.txt", ["in.txt", "out.txt"], "out.txt", prefix=("cmd", "/c"))
    cases.answers_from_file()
    cases.wrong_then_right()
    cases.ctrl_z(at_output=False)
    cases.ctrl_z(at_output=True)
    cases.ctrl_c(at_output=False)
    cases.ctrl_c(at_output=True)
    cases.piped("utf-8")
    cases.piped("cp1252")
    print(f"{cases.passed} passed, {len(cases.failures)} failed")
    return 1 if cases.failures else 0


if __name__ == "__main__":
    sys.exit(main())
