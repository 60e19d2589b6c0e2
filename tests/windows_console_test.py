#!/usr/bin/env python3
"""The Windows program at a real console: Wine gives a program one when it
runs on a pseudo-terminal. Each case types its answers as a person would
and checks the screen, the exit status and the files.

    windows_console_test.py EMULATOR PROGRAM LISTING STALLING_PIPE

EMULATOR runs PROGRAM (the .exe); LISTING is a sample input listing;
STALLING_PIPE is the test's own .exe that serves a named pipe and stalls
(tests/stalling_pipe.cpp). Wine's server must be up already (one for the
whole run), WINEPREFIX set.

Started alone on the terminal, the program has Wine's console to itself, as
after a double-click in Explorer, and waits for Enter before it ends;
started through `cmd /c`, or with a standard stream that is not the
console, it does not.

Tab completes the name before the cursor. Its cases follow the screen as
a terminal shows it (Screen): the row of the prompt must read exactly the
line expected after each key, with nothing left of the line before.

Ctrl+C ends the program with STATUS_CONTROL_C_EXIT (0xC000013A). Wine
reports a Windows exit code to Linux as its low byte, so waitpid gives
exit status 0x3A (58). A transfer that must still run when Ctrl+C comes
reads a FIFO the test feeds until the program has gone, so no speed of
the machine lets it end first. Where the program must be waiting in a read
or write when Ctrl+C comes, its listing is a Windows named pipe whose other
end stalls: Wine breaks off a call waiting on one of its own pipes
(CancelSynchronousIo), but not a read or write of a Unix FIFO, which waits
inside the Linux call.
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
import threading
import time

PATIENCE = 60  # seconds; a hung program fails its case, never the whole run
ESCAPES = re.compile(rb"\x1b\[[0-9;?]*[ -/]*[@-~]|\x1b\][^\x07\x1b]*(\x07|\x1b\\)|\x1b[()][0-9A-Za-z]|\x1b[=>78DEHM]")
CTRL_C = b"\x03"
CTRL_Z = b"\x1a"
ENTER = b"\r"  # what the Enter key sends; Wine's console wants it, not LF
# Other keys as a terminal sends them.
TAB = b"\t"
SHIFT_TAB = b"\x1b[Z"
UP = b"\x1b[A"
LEFT = b"\x1b[D"
HOME = b"\x1b[H"
END = b"\x1b[F"
BACKSPACE = b"\x7f"
INPUT_PROMPT = "Enter input filename: "
OUTPUT_PROMPT = "Enter output filename: "
CLOSE_PROMPT = "Press Enter to close this window."
CONTROL_C_EXIT = 0xC000013A & 0xFF  # the exit status Wine gives Linux for it
CANNOT_OPEN = "Error: The file cannot be opened please enter a valid file."


def visible(raw):
    """What the screen shows, without escapes or spaces: Wine's console wraps
    every character in cursor movements and may draw a space as a move."""
    text = ESCAPES.sub(b"", raw).decode("utf-8", errors="replace")
    return re.sub(r"\s", "", text)


class Screen:
    """What a terminal of `rows` by `columns` shows once it has been sent
    `raw`, as far as Wine's console draws on it: text, CR, LF, BS, and the
    escapes that move the cursor or erase; one column a character."""
    CSI = re.compile(r"\x1b\[([0-9;?]*)[ -/]*([@-~])|\x1b.")

    def __init__(self, raw, rows=24, columns=80):
        self.rows, self.columns = rows, columns
        self.cells = [[" "] * columns for _ in range(rows)]
        self.x = self.y = 0
        text = raw.decode("utf-8", errors="replace")
        at = 0
        for escape in self.CSI.finditer(text):
            for c in text[at:escape.start()]:
                self._put(c)
            if escape.group(2):
                self._move(escape.group(1), escape.group(2))
            at = escape.end()
        for c in text[at:]:
            self._put(c)

    def _down(self):
        self.y += 1
        if self.y == self.rows:
            self.cells = self.cells[1:] + [[" "] * self.columns]
            self.y -= 1

    def _put(self, c):
        if c == "\r":
            self.x = 0
        elif c == "\n":
            self._down()
        elif c == "\b":
            self.x = max(self.x - 1, 0)
        elif c >= " ":
            if self.x == self.columns:  # the wrap a terminal makes on the next character
                self.x = 0
                self._down()
            self.cells[self.y][self.x] = c
            self.x += 1

    def _move(self, params, final):
        numbers = [int(n) if n.isdigit() else 0 for n in params.split(";")]
        n = max(numbers[0], 1)
        if final == "H":
            self.y = max(numbers[0], 1) - 1
            self.x = (max(numbers[1], 1) if len(numbers) > 1 else 1) - 1
        elif final == "A":
            self.y = max(self.y - n, 0)
        elif final == "C":
            self.x = min(self.x + n, self.columns - 1)
        elif final == "D":
            self.x = max(min(self.x, self.columns - 1) - n, 0)
        elif final == "K":
            self.cells[self.y][self.x:] = [" "] * (self.columns - min(self.x, self.columns))
        elif final == "J" and numbers[0] == 2:
            self.cells = [[" "] * self.columns for _ in range(self.rows)]

    def lines(self):
        """Its rows down to the last that shows anything, without trailing spaces."""
        rows = ["".join(row).rstrip() for row in self.cells]
        while rows and not rows[-1]:
            rows.pop()
        return rows


class Console:
    """The program running on a pseudo-terminal of 80 columns and `rows` rows."""

    def __init__(self, argv, cwd, stdin_from=None, rows=24):
        """`stdin_from`: a file in the place of the terminal on standard input."""
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", rows, 80, 0, 0))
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

    def line(self):
        """The last row of the screen that shows anything: the line being typed."""
        lines = Screen(self.raw).lines()
        return lines[-1] if lines else ""

    def wait_for_line(self, text):
        """Waits until the line being typed reads `text`, trailing spaces
        aside; False if it never does."""
        want = text.rstrip()
        deadline = time.monotonic() + PATIENCE
        while self.line() != want:
            if time.monotonic() > deadline or not self._read(0.1):
                return self.line() == want
        return True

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
        self.end()
        return None

    def end(self):
        """Ends the program if it still runs (one that hangs)."""
        try:
            if os.waitpid(self.pid, os.WNOHANG)[0] == 0:
                os.kill(self.pid, 9)
                os.waitpid(self.pid, 0)
        except ChildProcessError:  # ended and waited for already
            pass


def rows_of(line, columns=80):
    """The rows a terminal of `columns` wraps `line` into."""
    return [line[at:at + columns] for at in range(0, len(line), columns)] or [""]


def run_piped(command, answers, cwd):
    """Runs with `answers` on standard input; the exit status. Its output
    goes to files, not pipes: a Wine process it starts (the desktop) may
    keep them open long after the program has ended."""
    with tempfile.TemporaryFile() as given, tempfile.TemporaryFile() as said:
        given.write(answers)
        given.seek(0)
        return subprocess.run(command, stdin=given, stdout=said, stderr=said, cwd=cwd,
                              timeout=PATIENCE).returncode


def unread(pipe):
    """How many bytes written to `pipe` (a FIFO open for writing) wait to be read."""
    return struct.unpack("i", fcntl.ioctl(pipe, termios.FIONREAD, b"\0" * 4))[0]


def wait_until(condition):
    """Waits until `condition()` holds; False if it never does."""
    deadline = time.monotonic() + PATIENCE
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True


def in_poll(pid):
    """Whether the main thread of the process `pid` waits in poll(2), as
    /proc shows it: where Wine waits for a Unix FIFO to give bytes."""
    return open(f"/proc/{pid}/syscall").read().split()[0] == "7"  # poll on x86-64


def feed_until_closed(fifo, heading, entries):
    """Opens the FIFO `fifo` for writing, on a thread of its own, and writes
    `heading`, then `entries` again and again until its reader has gone."""
    def feed():
        try:
            with open(fifo, "wb", buffering=0) as f:
                f.write(heading)
                while True:
                    f.write(entries)
        except BrokenPipeError:
            pass
    threading.Thread(target=feed, daemon=True).start()


def holds_whole_blocks(told, output):
    """Whether `output` is the heading, the rule and `told` whole blocks,
    with perhaps part of one more: what the interrupt line says it holds."""
    if output.count(b"\r\n") < 2:
        return False
    heading, rule = output.split(b"\r\n", 2)[:2]
    return heading == b"Head" and len(output.split(rule + b"\r\n")) - 2 == told


class Cases:
    def __init__(self, emulator, program, listing, stalling_pipe):
        # Each case runs in a scratch directory of its own.
        self.command = [emulator, os.path.abspath(program)]
        self.stalling_pipe = [emulator, os.path.abspath(stalling_pipe)]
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
        for name, data in files.items():  # a name may hold a folder: "my dir/in.txt"
            os.makedirs(os.path.dirname(os.path.join(self.last, name)), exist_ok=True)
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
    def closes_after(console, last_line, key=ENTER):
        """After `last_line`, the window must ask for Enter and wait for it;
        the exit status once `key` is typed (None if it did not wait)."""
        if not console.wait_for(last_line + CLOSE_PROMPT) or not console.running_after(0.5):
            return None
        console.type(key)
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
            ok = ok and self.closes_after(console, "Transfer complete.") == 0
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
        ok = ok and self.closes_after(console, "Transfer complete.") == 0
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
        ok = ok and self.closes_after(console, ended) == 1
        # The console has shown the Enter: the message follows on the next
        # row, with no blank one before it.
        rows = Screen(console.raw).lines()
        ok = ok and ended in rows and rows[rows.index(ended) - 1] != ""
        self.check(f"Ctrl+Z, Enter at the {listing} prompt ends the input, on the next line",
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

    def ctrl_c_at_close(self):
        """Ctrl+C at "Press Enter to close this window." ends the program as
        Ctrl+C ends it, after a run that went well: the interrupts the
        transfer caught are the console's again, and the read it breaks off
        is no Enter."""
        work = self.scratch({"in.txt": self.listing})
        console = Console(self.command, work)
        ok = console.wait_for(INPUT_PROMPT)
        console.type(b"in.txt" + ENTER)
        ok = ok and console.wait_for(OUTPUT_PROMPT)
        console.type(b"out.txt" + ENTER)
        ok = ok and self.closes_after(console, "Transfer complete.", CTRL_C) == CONTROL_C_EXIT
        ok = ok and Screen(console.raw).lines() == [INPUT_PROMPT + "in.txt", OUTPUT_PROMPT + "out.txt",
                                                    "Transfer complete.", CLOSE_PROMPT]
        self.check("Ctrl+C at the closing window's question ends with STATUS_CONTROL_C_EXIT",
                   ok and self.read(work, "out.txt") == self.expected, console)
        shutil.rmtree(work)

    def console_as_output(self, name):
        """The console named as the output (CON, CONOUT$) is a terminal: the
        listing shows there, and no progress line among its lines, though a
        read comes after the line's first second. The input is a FIFO that
        gives the first entry, then two more once that second has passed: a
        line drawn after the second would be left in the third's first row."""
        lines = self.listing.split(b"\n", 1)[1].split(b"\n")
        first, second = (b"\r\n".join(lines[start:end]) + b"\r\n" for start, end in ((0, 9), (9, 27)))
        work = self.scratch({"whole.txt": b"Head\r\n" + first + second})
        ok = run_piped(self.command, b"whole.txt\r\nout.txt\r\n", work) == 0
        os.mkfifo(os.path.join(work, "big.txt"))
        opened = []
        opener = threading.Thread(target=lambda: opened.append(
            open(os.path.join(work, "big.txt"), "wb", buffering=0)), daemon=True)
        opener.start()
        console = Console(self.command, work, rows=40)  # room for all the listing
        ok = ok and console.wait_for(INPUT_PROMPT)
        console.type(b"big.txt" + ENTER)
        ok = ok and console.wait_for(OUTPUT_PROMPT)
        console.type(name.encode() + ENTER)
        opener.join(PATIENCE)
        if ok and opened:
            with opened[0] as fifo:
                fifo.write(b"Head\r\n" + first)
                ok = wait_until(lambda: unread(fifo) == 0)
                time.sleep(1.5)  # the progress line's first second (Progress::firstAfter)
                fifo.write(second)
        shown = [INPUT_PROMPT + "big.txt", OUTPUT_PROMPT + name]
        shown += (self.read(work, "out.txt") or b"").decode().split("\r\n")[:-1]
        ok = ok and self.closes_after(console, "Transfer complete.") == 0
        self.check(f"{name} as the output shows the listing, and no progress line",
                   ok and Screen(console.raw, rows=40).lines() == shown + ["Transfer complete.", CLOSE_PROMPT],
                   console)
        shutil.rmtree(work)

    def ctrl_c_mid_transfer(self, then):
        """Ctrl+C once a long transfer shows its progress: the line is erased,
        the run says how many entries the output holds whole, and ends as
        Ctrl+C ends it. The window, its own, first waits: Enter or a second
        Ctrl+C (`then`) ends it. (Under Wine, cmd takes a Ctrl+C for itself,
        and a pseudo-terminal closed is no window closed: neither is tried.)"""
        work = self.scratch({})
        os.mkfifo(os.path.join(work, "big.txt"))
        feed_until_closed(os.path.join(work, "big.txt"), b"Head\r\n",
                          self.listing.split(b"\n", 1)[1] * 100)
        console = Console(self.command, work)
        ok = console.wait_for("Enter input filename:")
        console.type(b"big.txt" + ENTER)
        ok = ok and console.wait_for("Enter output filename:")
        console.type(b"out.txt" + ENTER)
        ok = ok and console.wait_for("listing-transfer: big.txt:")
        console.type(CTRL_C)
        ok = ok and self.closes_after(console, "whole", then) == CONTROL_C_EXIT
        # The console wraps the line at its width: read it with its spaces and
        # line breaks taken out.
        told = re.search(r"out\.txt:interrupted;theoutputholdsthefirst(\d+)entrieswhole",
                         visible(console.raw))
        if told:
            ok = ok and holds_whole_blocks(int(told.group(1)), self.read(work, "out.txt") or b"")
        # The progress line is gone: the message is written over it, and
        # stays until the window closes.
        said = (f"listing-transfer: out.txt: interrupted; the output holds the first "
                f"{told.group(1) if told else '?'} entries whole")
        shown = [INPUT_PROMPT + "big.txt", OUTPUT_PROMPT + "out.txt"] + rows_of(said)
        ok = ok and Screen(console.raw).lines() == shown + [CLOSE_PROMPT]
        self.check("Ctrl+C mid-transfer says what the output holds, STATUS_CONTROL_C_EXIT, the "
                   f"window kept until {'Enter' if then == ENTER else 'Ctrl+C'}",
                   ok and bool(told), console)
        shutil.rmtree(work)

    def ctrl_c_on_stalled_pipe(self, stalled):
        """Ctrl+C once the other end of a named pipe has stalled (the
        program's `stalled` listing, "input" or "output"), the program
        waiting on it or about to: the run ends with the line that says what
        the output holds. The input's writer stalls once the program has
        read all it wrote; the output's reader stops reading, the input
        endless, and says so once the pipe has stopped filling."""
        entries = self.listing.split(b"\n", 1)[1]
        work = self.scratch({"some.txt": b"Head\r\n" + entries * 100})
        pipe = f"listing-transfer-test-{os.getpid()}-{stalled}"
        if stalled == "input":
            first, second, took = (rf"\\.\pipe\{pipe}", "out.txt", "out.txt")
            end = [pipe, "write", "some.txt"]
        else:
            os.mkfifo(os.path.join(work, "big.txt"))
            feed_until_closed(os.path.join(work, "big.txt"), b"Head\r\n", entries * 100)
            first, second, took = ("big.txt", rf"\\.\pipe\{pipe}", "taken.txt")
            end = [pipe, "read", took]
        server = subprocess.Popen(self.stalling_pipe + end, cwd=work, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE)
        ok = server.stdout.readline().strip() == b"ready"
        console = Console(self.command, work)
        ok = ok and console.wait_for("Enter input filename:")
        console.type(first.encode() + ENTER)
        ok = ok and console.wait_for("Enter output filename:")
        console.type(second.encode() + ENTER)
        if stalled == "output":
            ok = ok and server.stdout.readline().strip() == b"reading"
            server.stdin.write(b"stall\n")
            server.stdin.flush()
        ok = ok and server.stdout.readline().strip() == b"stalled"
        console.type(CTRL_C)
        ok = ok and self.closes_after(console, "whole") == CONTROL_C_EXIT
        server.stdin.close()
        server.wait(timeout=PATIENCE)
        told = re.search(r":interrupted;theoutputholds(?:thefirst(\d+)entries|noentry)whole",
                         visible(console.raw))
        whole = int(told.group(1) or 0) if told else -1
        self.check(f"Ctrl+C as a named pipe's other end stalls ({stalled}) ends the run, "
                   "saying what the output holds",
                   ok and holds_whole_blocks(whole, self.read(work, took) or b""), console)
        shutil.rmtree(work)

    def ctrl_c_before_a_write_waits(self):
        """Ctrl+C while the program waits in a read that no cancel breaks off
        (a Unix FIFO's), then gets the entry it waited for and writes it to a
        named pipe that takes no more: the stop is seen all the same, the
        write broken off, and the run says what the output holds. The control
        handler has to break off a call the program is not yet in."""
        lines = self.listing.split(b"\n", 1)[1].split(b"\n")
        heading = b"Head\r\n" + b"*" * 60 + b"\r\n"  # what the pipe holds: the heading and the rule
        pipe = f"listing-transfer-test-{os.getpid()}-hold"
        work = self.scratch({})
        os.mkfifo(os.path.join(work, "big.txt"))
        server = subprocess.Popen(self.stalling_pipe + [pipe, "hold", str(len(heading)), "taken.txt"],
                                  cwd=work, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        ok = server.stdout.readline().strip() == b"ready"
        opened = []
        opener = threading.Thread(target=lambda: opened.append(
            open(os.path.join(work, "big.txt"), "wb", buffering=0)), daemon=True)
        opener.start()
        console = Console(self.command, work)
        ok = ok and console.wait_for(INPUT_PROMPT)
        console.type(b"big.txt" + ENTER)
        ok = ok and console.wait_for(OUTPUT_PROMPT)
        console.type(rf"\\.\pipe\{pipe}".encode() + ENTER)
        opener.join(PATIENCE)
        if ok and opened:
            with opened[0] as fifo:
                fifo.write(b"Head\r\n")
                ok = wait_until(lambda: unread(fifo) == 0 and in_poll(console.pid))
                console.type(CTRL_C)
                # The control handler runs on a thread of its own.
                ok = ok and wait_until(lambda: len(os.listdir(f"/proc/{console.pid}/task")) > 1)
                fifo.write(b"\r\n".join(lines[:9]) + b"\r\n")
                ok = ok and self.closes_after(console, "whole") == CONTROL_C_EXIT
        console.end()  # one that hangs holds the pipe open
        server.stdin.close()
        server.wait(timeout=PATIENCE)
        said = rows_of(f"listing-transfer: \\\\.\\pipe\\{pipe}: interrupted; the output holds no entry whole")
        ok = ok and Screen(console.raw).lines() == [INPUT_PROMPT + "big.txt", OUTPUT_PROMPT + rf"\\.\pipe\{pipe}",
                                                    *said, CLOSE_PROMPT]
        self.check("Ctrl+C, then a write that waits: broken off all the same",
                   ok and self.read(work, "taken.txt") == heading, console)
        shutil.rmtree(work)

    def piped(self, encoding):
        name = "Müller.txt"
        work = self.scratch({name: self.listing})
        answers = name.encode(encoding) + b"\r\nout.txt\r\n"
        status = run_piped(self.command, answers, work)
        self.check(f"piped {name} in {encoding}",
                   status == 0 and self.read(work, "out.txt") == self.expected)
        shutil.rmtree(work)

    def titled(self, heading):
        """The sample listing with another heading, and its transfer."""
        rest = self.listing.split(b"\n", 1)[1]
        return heading + b"\n" + rest, heading + b"\r\n" + self.expected.split(b"\r\n", 1)[1]

    def completing(self, case, files, steps, chosen, output="out.txt", shows=()):
        """Types each step's keys, then waits for the line being typed to
        read as the step says (None: no check). The run must transfer the
        listing `chosen` (its data) into `output`, and the screen must have
        shown every text in `shows`."""
        work = self.scratch(files)
        console = Console(self.command, work)
        ok = console.wait_for(INPUT_PROMPT)
        for keys, line in steps:
            console.type(keys)
            ok = ok and (line is None or console.wait_for_line(line))
        ok = ok and self.closes_after(console, "Transfer complete.") == 0
        ok = ok and all(text in Screen(console.raw).lines() for text in shows)
        self.check(f"Tab: {case}", ok and self.read(work, output) == chosen, console)
        shutil.rmtree(work)
        return console

    def tab_cycles(self):
        """Three matches, sorted with case aside, in turn with Tab and back
        with Shift+Tab; two matches, Shift+Tab first giving the last. (Wine
        lists a folder sorted already, as NTFS does; the program's own
        sorting is tested on a list out of order in the unit tests.)"""
        listings = {name: self.titled(name.encode()) for name in
                    ("Alpine.txt", "ALPS.txt", "alpha.txt", "b1.txt", "B2.txt")}
        files = {name: listing for name, (listing, _) in listings.items()}
        steps = [(b"al", INPUT_PROMPT + "al"), (TAB, INPUT_PROMPT + "alpha.txt"),
                 (TAB, INPUT_PROMPT + "Alpine.txt"), (TAB, INPUT_PROMPT + "ALPS.txt"),
                 (TAB, INPUT_PROMPT + "alpha.txt"), (SHIFT_TAB, INPUT_PROMPT + "ALPS.txt"),
                 (SHIFT_TAB, INPUT_PROMPT + "Alpine.txt"), (ENTER, OUTPUT_PROMPT),
                 (b"out.txt" + ENTER, None)]
        self.completing("three matches, Tab and Shift+Tab", files, steps,
                        listings["Alpine.txt"][1])
        steps = [(b"b", INPUT_PROMPT + "b"), (SHIFT_TAB, INPUT_PROMPT + "B2.txt"),
                 (SHIFT_TAB, INPUT_PROMPT + "b1.txt"), (SHIFT_TAB, INPUT_PROMPT + "B2.txt"),
                 (TAB, INPUT_PROMPT + "b1.txt"), (ENTER, OUTPUT_PROMPT),
                 (b"out.txt" + ENTER, None)]
        self.completing("two matches, Shift+Tab first", files, steps, listings["b1.txt"][1])

    def tab_completes(self):
        steps = [(b"i", INPUT_PROMPT + "i"), (TAB, INPUT_PROMPT + "in.txt"),
                 (ENTER, OUTPUT_PROMPT), (b"out.txt" + ENTER, None)]
        self.completing("one match", {"in.txt": self.listing}, steps, self.expected)
        # A folder gets no backslash; typed, Tab goes on inside it. The
        # answer is quoted for its spaces, and opens.
        steps = [(b"my", INPUT_PROMPT + "my"), (TAB, INPUT_PROMPT + '"my dir"'), (b"\\", INPUT_PROMPT + '"my dir"\\'),
                 (TAB, INPUT_PROMPT + '"my dir\\my in.txt"'), (ENTER, OUTPUT_PROMPT),
                 (b"out.txt" + ENTER, None)]
        self.completing("a folder, then a name with a space inside it",
                        {"my dir/my in.txt": self.listing}, steps, self.expected)
        steps = [("日".encode(), INPUT_PROMPT + "日"), (TAB, INPUT_PROMPT + "日本.txt"),
                 (ENTER, OUTPUT_PROMPT), ("Aus".encode(), OUTPUT_PROMPT + "Aus"),
                 (TAB, OUTPUT_PROMPT + "Ausgabe-é.txt"), (ENTER, None)]
        self.completing("names in any language, and at the output prompt",
                        {"日本.txt": self.listing, "Ausgabe-é.txt": b"old"}, steps,
                        self.expected, output="Ausgabe-é.txt")

    def tab_absolute(self):
        """An absolute path: Wine's drive Z: is the Linux root."""
        work = self.scratch({"in.txt": self.listing})
        typed = "Z:" + work.replace("/", "\\") + "\\i"
        console = Console(self.command, work)
        ok = console.wait_for(INPUT_PROMPT)
        console.type(typed.encode() + TAB)
        ok = ok and console.wait_for_line(INPUT_PROMPT + typed + "n.txt")
        console.type(ENTER)
        ok = ok and console.wait_for(OUTPUT_PROMPT)
        console.type(b"out.txt" + ENTER)
        ok = ok and self.closes_after(console, "Transfer complete.") == 0
        self.check("Tab: an absolute path", ok and self.read(work, "out.txt") == self.expected,
                   console)
        shutil.rmtree(work)

    def tab_after_scrolling(self):
        """A line that scrolls the screen as it wraps, on a terminal of four
        rows: the completed line is written where the line now begins, rows
        above where its read began."""
        name = "a" * 150
        work = self.scratch({name + ".txt": self.listing})
        console = Console(self.command, work, rows=4)
        ok = console.wait_for(INPUT_PROMPT)
        console.type(b"zz" + ENTER)  # a refusal: the prompt comes again on the last row
        ok = ok and console.wait_for(CANNOT_OPEN + INPUT_PROMPT)
        console.type(name.encode())
        ok = ok and console.wait_for_line("a" * 12)
        console.type(TAB)
        ok = ok and console.wait_for_line("a" * 12 + ".txt")
        ok = ok and Screen(console.raw, rows=4).lines() == [CANNOT_OPEN, INPUT_PROMPT + "a" * 58,
                                                            "a" * 80, "a" * 12 + ".txt"]
        console.type(ENTER)
        ok = ok and console.wait_for(OUTPUT_PROMPT)
        console.type(b"out.txt" + ENTER)
        ok = ok and self.closes_after(console, "Transfer complete.") == 0
        self.check("Tab: a line that scrolled the screen as it wrapped",
                   ok and self.read(work, "out.txt") == self.expected, console)
        shutil.rmtree(work)

    def tab_with_editing(self):
        """The console's own editing before and after a completion: the text
        after the cursor dropped; no match leaves the line as typed, with no
        tab in the answer; a refused answer recalled and completed; the
        history holds the answers, not the lines before each Tab."""
        files = {"in.txt": self.listing}
        steps = [(b"inXYZ" + LEFT * 3, INPUT_PROMPT + "inXYZ"), (TAB, INPUT_PROMPT + "in.txt"),
                 (BACKSPACE * 3, INPUT_PROMPT + "in."), (TAB, INPUT_PROMPT + "in.txt"),
                 (HOME + END + ENTER, OUTPUT_PROMPT), (b"out.txt" + ENTER, None)]
        self.completing("the arrows, Home, End and Backspace", files, steps, self.expected)
        steps = [(b"zz", INPUT_PROMPT + "zz"), (TAB, INPUT_PROMPT + "zz"), (ENTER, INPUT_PROMPT),
                 (UP, INPUT_PROMPT + "zz"), (BACKSPACE * 2 + b"i", INPUT_PROMPT + "i"),
                 (TAB, INPUT_PROMPT + "in.txt"), (ENTER, OUTPUT_PROMPT),
                 (UP, OUTPUT_PROMPT + "in.txt"), (UP, OUTPUT_PROMPT + "zz"),
                 (BACKSPACE * 2 + b"out.txt" + ENTER, None)]
        self.completing("no match, then a refused answer recalled", files, steps, self.expected,
                        shows=[f"{INPUT_PROMPT}zz", "listing-transfer: zz: File not found"])

    def tab_then_ending(self):
        """Ctrl+Z and Ctrl+C after a completion, as without one."""
        work, console, ok, _ = self.at_prompt(at_output=False)
        console.type(b"i" + TAB)
        ok = ok and console.wait_for_line(INPUT_PROMPT + "in.txt")
        console.type(BACKSPACE * 6)
        ok = ok and console.wait_for_line(INPUT_PROMPT)
        console.type(CTRL_Z + ENTER)
        ended = "listing-transfer: console input ended before the input file was opened"
        ok = ok and self.closes_after(console, ended) == 1
        self.check("Tab: Ctrl+Z, Enter after a completion ends the input",
                   ok and sorted(os.listdir(work)) == ["in.txt"], console)
        shutil.rmtree(work)
        work, console, ok, _ = self.at_prompt(at_output=True)
        console.type(b"i" + TAB)
        ok = ok and console.wait_for_line(OUTPUT_PROMPT + "in.txt")
        console.type(CTRL_C)
        ok = ok and console.finish() == CONTROL_C_EXIT
        self.check("Tab: Ctrl+C after a completion ends the run",
                   ok and sorted(os.listdir(work)) == ["in.txt"], console)
        shutil.rmtree(work)

    def tab_piped(self):
        """Answers from a file are never completed: a tab is part of the name."""
        work = self.scratch({"in.txt": self.listing, "answers": b"i\t\r\nin.txt\r\nout.txt\r\n"})
        console = Console(self.command, work, stdin_from=os.path.join(work, "answers"))
        ok = console.wait_for("Transfer complete.") and console.finish() == 0
        ok = ok and f"{INPUT_PROMPT}listing-transfer: i\\x09: Invalid name" in Screen(console.raw).lines()
        self.check("Tab: answers from a file are not completed",
                   ok and self.read(work, "out.txt") == self.expected, console)
        shutil.rmtree(work)


def main():
    if len(sys.argv) != 5:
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
    cases.ctrl_c_at_close()
    cases.ctrl_c_mid_transfer(then=ENTER)
    cases.ctrl_c_mid_transfer(then=CTRL_C)
    cases.console_as_output("CONOUT$")
    cases.console_as_output("CON")
    cases.ctrl_c_on_stalled_pipe("input")
    cases.ctrl_c_on_stalled_pipe("output")
    cases.ctrl_c_before_a_write_waits()
    cases.piped("utf-8")
    cases.piped("cp1252")
    cases.tab_completes()
    cases.tab_cycles()
    cases.tab_absolute()
    cases.tab_after_scrolling()
    cases.tab_with_editing()
    cases.tab_then_ending()
    cases.tab_piped()
    print(f"{cases.passed} passed, {len(cases.failures)} failed")
    return 1 if cases.failures else 0


if __name__ == "__main__":
    sys.exit(main())
