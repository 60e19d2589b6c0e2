#!/usr/bin/env python3
"""The program at a terminal: each case runs it on a pseudo-terminal in a
scratch directory, types keys as a person would, and checks the screen,
the exit status and the files.

    terminal_test.py PROGRAM EXAMPLES-DIR [--show]

EXAMPLES-DIR holds contacts.txt and contacts-transferred.txt. The program
runs in the locale LANG names (LC_* are left out of its environment: Python
sets LC_CTYPE when it finds the C locale). In a UTF-8 locale the answers are
read with line editing; in any other (LANG=C) the plain reader takes them,
and the cases check that instead. --show prints every case's final screen.
"""
import fcntl
import locale
import os
import pty
import re
import select
import shutil
import signal
import struct
import sys
import tempfile
import termios
import time
import unicodedata

PATIENCE = 20  # seconds; a hung program fails its case, never the whole run
# The number of read(2) on this machine, as /proc/PID/syscall gives it.
READ_SYSCALL = {"x86_64": 0, "aarch64": 63, "i686": 3}.get(os.uname().machine)
ROWS, COLUMNS = 24, 80

LEFT, RIGHT, UP, DOWN = b"\x1b[D", b"\x1b[C", b"\x1b[A", b"\x1b[B"
HOME, END, DELETE = b"\x1b[H", b"\x1b[F", b"\x1b[3~"
BACKSPACE, TAB, ENTER = b"\x7f", b"\t", b"\r"
CTRL_A, CTRL_C, CTRL_D, CTRL_E, CTRL_U, CTRL_W = b"\x01", b"\x03", b"\x04", b"\x05", b"\x15", b"\x17"

INPUT_PROMPT = "Enter input filename: "
OUTPUT_PROMPT = "Enter output filename: "
CANNOT_OPEN = "Error: The file cannot be opened please enter a valid file."
COMPLETE = "Transfer complete."


class Screen:
    """What a terminal of COLUMNS columns shows after the bytes it was sent:
    text, CR, LF, BS, tabs and the cursor and erase sequences of xterm."""

    CONTROL = re.compile(rb"\x1b\[([0-9;?]*)([ -/]*[@-~])|\x1b[^\[]|[\x00-\x1f]")

    def __init__(self, raw):
        self.lines, self.row, self.col = [[]], 0, 0
        text = raw
        at = 0
        for match in self.CONTROL.finditer(text):
            self.put(text[at:match.start()].decode("utf-8", errors="replace"))
            self.control(match)
            at = match.end()
        self.put(text[at:].decode("utf-8", errors="replace"))

    def line(self):
        while len(self.lines) <= self.row:
            self.lines.append([])
        line = self.lines[self.row]
        while len(line) < COLUMNS:
            line.append(" ")
        return line

    def put(self, text):
        for c in text:
            wide = unicodedata.east_asian_width(c) in "WF"
            if self.col + (2 if wide else 1) > COLUMNS:
                self.row, self.col = self.row + 1, 0
            self.line()[self.col] = c
            if wide:
                self.line()[self.col + 1] = ""
            self.col += 2 if wide else 1

    def control(self, match):
        sequence = match.group(0)
        if sequence == b"\r":
            self.col = 0
        elif sequence == b"\n":
            self.row += 1
        elif sequence == b"\b":
            self.col = max(0, self.col - 1)
        elif sequence == b"\t":
            self.col = min(COLUMNS - 1, (self.col // 8 + 1) * 8)
        elif match.group(2) is not None:
            self.csi(match.group(1).decode(), match.group(2).decode())

    def csi(self, params, final):
        numbers = [int(p) if p.isdigit() else 0 for p in params.split(";")]
        n = max(1, numbers[0])
        line = self.line()
        if final == "C":
            self.col = min(COLUMNS - 1, self.col + n)
        elif final == "D":
            self.col = max(0, self.col - n)
        elif final == "A":
            self.row = max(0, self.row - n)
        elif final == "B":
            self.row += n
        elif final == "G":
            self.col = n - 1
        elif final == "K":
            start, end = {0: (self.col, COLUMNS), 1: (0, self.col + 1), 2: (0, COLUMNS)}[numbers[0]]
            line[start:end] = [" "] * (end - start)
        elif final == "P":
            del line[self.col:self.col + n]
        elif final == "@":
            line[self.col:self.col] = [" "] * n
            del line[COLUMNS:]
        elif final == "X":
            line[self.col:self.col + n] = [" "] * n

    def text(self):
        shown = ["".join(line).rstrip() for line in self.lines]
        while shown and not shown[-1]:
            shown.pop()
        return "\n".join(shown)


def terminal_settings():
    """The settings of a new terminal, which a finished program leaves."""
    master, slave = os.openpty()
    settings = termios.tcgetattr(slave)
    os.close(master)
    os.close(slave)
    return settings


class Run:
    """The program on a pseudo-terminal, in `cwd`."""

    def __init__(self, program, cwd, env, editing, errors_to=None):
        """`editing`: keys wait for the line editor to take the terminal.
        `errors_to`: a file for the error stream, and the terminal's hang-up
        ignored (SIGHUP), so that the program sees it as a read failure."""
        self.editing = editing
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
                if errors_to is not None:
                    signal.signal(signal.SIGHUP, signal.SIG_IGN)
                    os.dup2(os.open(errors_to, os.O_WRONLY | os.O_CREAT, 0o600), 2)
                os.chdir(cwd)
                os.execve(program, [program], env)
            finally:
                os._exit(127)
        self.raw = b""
        self.status = None
        self.settings_after = None

    def _read(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return True
        try:
            chunk = os.read(self.fd, 4096)
        except OSError:  # the program has gone and the terminal with it
            return False
        self.raw += chunk
        return bool(chunk)

    def screen(self):
        return Screen(self.raw).text()

    def wait_for(self, text, count=1):
        """Waits until the screen shows `text` `count` times; False if it never does.
        Spaces at the end of a line do not show, so none are looked for."""
        text = text.rstrip()
        deadline = time.monotonic() + PATIENCE
        while self.screen().count(text) < count:
            if time.monotonic() > deadline or not self._read(0.05):
                return self.screen().count(text) >= count
        return True

    def in_raw_mode(self):
        """Whether the terminal is in the editor's raw mode: no line
        discipline and no echo of its own."""
        try:
            lflag = termios.tcgetattr(self.fd)[3]
        except termios.error:  # the program has gone
            return False
        return not lflag & (termios.ICANON | termios.ECHO)

    def type(self, keys):
        """Types `keys`; with line editing, once the editor has the terminal
        in raw mode: it shows its prompt before it sets that, and keys typed
        sooner are echoed by the terminal and read by its line discipline."""
        deadline = time.monotonic() + PATIENCE
        while self.editing and not self.in_raw_mode() and time.monotonic() < deadline:
            if not self._read(0.01):
                break
        os.write(self.fd, keys)

    def answer(self, prompt, keys, count=1):
        """Types `keys` once `prompt` shows for the `count`th time."""
        ok = self.wait_for(prompt, count)
        self.type(keys)
        return ok

    def reading(self):
        """Whether the program is blocked in a read of its standard input
        (True where the system cannot say)."""
        try:
            with open(f"/proc/{self.pid}/syscall") as f:
                call = f.read().split()
        except OSError:
            return True
        return READ_SYSCALL is None or call[:2] == [str(READ_SYSCALL), "0x0"]

    def hang_up(self):
        """Closes the terminal's other end once the program waits in a read
        of it: a read under way fails, where one begun after the hang-up
        finds the end of input. The exit status, None if it hangs."""
        deadline = time.monotonic() + PATIENCE
        while not self.reading() and time.monotonic() < deadline:
            self._read(0.01)
        os.close(self.fd)
        deadline = time.monotonic() + PATIENCE
        while time.monotonic() < deadline:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = os.waitstatus_to_exitcode(status)
                return self.status
            time.sleep(0.02)
        os.kill(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)
        return None

    def finish(self):
        """Reads to the end; the exit status (negative: the signal), None if it hangs."""
        deadline = time.monotonic() + PATIENCE
        while time.monotonic() < deadline:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.settings_after = termios.tcgetattr(self.fd)
                while self._read(0.05):
                    pass
                os.close(self.fd)
                self.status = os.waitstatus_to_exitcode(status)
                return self.status
            self._read(0.05)
        os.kill(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)
        os.close(self.fd)
        return None


def dialogue(*lines):
    return "\n".join(lines)


class Cases:
    def __init__(self, program, examples, lang, editing, show):
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("LC_")}
        self.env.update(LANG=lang, TERM="xterm")
        self.editing = editing
        self.program = os.path.abspath(program)
        with open(os.path.join(examples, "contacts.txt"), "rb") as f:
            self.listing = f.read()
        with open(os.path.join(examples, "contacts-transferred.txt"), "rb") as f:
            self.expected = f.read()
        self.show = show
        self.failures = []

    def start(self, files, errors_to=None, term="xterm"):
        """A run in a fresh scratch directory holding `files` (name: bytes;
        a name ending in / is a folder), with a HOME of its own, on a
        terminal of type `term`."""
        work = tempfile.mkdtemp(prefix="listing-terminal-")
        for name, data in files.items():
            path = os.path.join(work, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            if not name.endswith("/"):
                with open(path, "wb") as f:
                    f.write(data)
        home = os.path.join(work, ".home")
        os.mkdir(home)
        self.work = work
        errors = errors_to and os.path.join(work, errors_to)
        editing = self.editing and term != "dumb"
        return Run(self.program, work, dict(self.env, HOME=home, TERM=term), editing, errors)

    def files(self):
        """Every file and folder in the scratch directory, HOME's included."""
        found = []
        for top, dirs, names in os.walk(self.work):
            for name in dirs + names:
                found.append(os.path.relpath(os.path.join(top, name), self.work))
        return sorted(found)

    def read(self, name):
        path = os.path.join(self.work, name)
        if not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def check(self, case, ok, run, screen=None):
        shown = run.screen()
        ok = ok and (screen is None or shown == screen)
        print(f"{'PASS' if ok else 'FAIL'}  {case}")
        if self.show or not ok:
            print("      screen:\n        " + shown.replace("\n", "\n        "))
            print(f"      status {run.status}")
            if not ok and screen is not None and shown != screen:
                print("      wanted:\n        " + screen.replace("\n", "\n        "))
        if not ok:
            self.failures.append(case)
        shutil.rmtree(self.work, ignore_errors=True)

    def transfers(self, run, output="out.txt"):
        return run.finish() == 0 and self.read(output) == self.expected

    # -- cases ----------------------------------------------------------------

    def edited(self, case, keys):
        """`keys` at the input prompt must leave the line reading in.txt."""
        run = self.start({"in.txt": self.listing})
        ok = run.answer(INPUT_PROMPT, keys + ENTER)
        ok = run.answer(OUTPUT_PROMPT, b"out.txt" + ENTER) and ok
        ok = ok and self.transfers(run)
        self.check(f"editing: {case}", ok, run,
                   dialogue(INPUT_PROMPT + "in.txt", OUTPUT_PROMPT + "out.txt", COMPLETE))

    def completed(self, case, files, keys, name, screen=None):
        """`keys` at the input prompt, Tab among them, must open `name`."""
        run = self.start(dict(files, **{name.replace("{work}/", ""): self.listing}))
        keys = keys.replace(b"{work}", self.work.encode())
        name = name.replace("{work}", self.work)
        ok = run.answer(INPUT_PROMPT, keys + ENTER)
        ok = run.answer(OUTPUT_PROMPT, b"out.txt" + ENTER) and ok
        ok = ok and self.transfers(run)
        self.check(f"Tab: {case}", ok, run,
                   screen or dialogue(INPUT_PROMPT + name, OUTPUT_PROMPT + "out.txt", COMPLETE))

    def recalled(self):
        """A refused name, recalled with Up, corrected and accepted; Up at
        the output prompt recalls the input's answer, Down leaves it. Nothing
        is left behind but the output: no history file."""
        run = self.start({"in.txt": self.listing})
        ok = run.answer(INPUT_PROMPT, b"in.tx" + ENTER)
        ok = run.answer(INPUT_PROMPT, UP + b"t" + ENTER, 2) and ok
        ok = run.answer(OUTPUT_PROMPT, UP + UP + DOWN + DOWN + b"out.txt" + ENTER) and ok
        ok = ok and self.transfers(run) and self.files() == [".home", "in.txt", "out.txt"]
        self.check("Up recalls a refused name, corrected and accepted", ok, run,
                   dialogue(INPUT_PROMPT + "in.tx", "listing-transfer: in.tx: No such file or directory",
                            CANNOT_OPEN, INPUT_PROMPT + "in.txt",
                            OUTPUT_PROMPT + "out.txt", COMPLETE))

    def ended(self, at_output):
        """Ctrl+D at a prompt ends the console input, as the terminal's own
        end of input does: a line break, the line on the error stream,
        status 1, nothing created."""
        run = self.start({"in.txt": self.listing})
        screen = [INPUT_PROMPT]
        listing = "input"
        ok = True
        if at_output:
            ok = run.answer(INPUT_PROMPT, b"in.txt" + ENTER)
            screen = [INPUT_PROMPT + "in.txt", OUTPUT_PROMPT]
            listing = "output"
        ok = run.answer(screen[-1], CTRL_D) and ok
        ok = ok and run.finish() == 1 and self.files() == [".home", "in.txt"]
        screen.append(f"listing-transfer: console input ended before the {listing} file was opened")
        self.check(f"Ctrl+D at the {listing} prompt ends the input", ok, run,
                   dialogue(*(line.rstrip() for line in screen)))

    def interrupted(self):
        """Ctrl+C ends the run by SIGINT and leaves the terminal as it was."""
        run = self.start({"in.txt": self.listing})
        ok = run.answer(INPUT_PROMPT, b"in.t")
        ok = ok and run.wait_for(INPUT_PROMPT + "in.t")
        run.type(CTRL_C)
        ok = ok and run.finish() == -signal.SIGINT
        ok = ok and run.settings_after == terminal_settings() and self.files() == [".home", "in.txt"]
        self.check("Ctrl+C ends the run by SIGINT, the terminal restored", ok, run)

    def hung_up(self):
        """A terminal that hangs up while an answer is awaited cannot be read:
        a read error, status 1, nothing created. The line break after the
        unanswered prompt fails too where the system has finished the
        hang-up by then, and is dropped where it has not."""
        run = self.start({"in.txt": self.listing}, errors_to="errors.txt")
        ok = run.wait_for(INPUT_PROMPT) and run.hang_up() == 1
        ok = ok and self.files() == [".home", "errors.txt", "in.txt"]
        errors = self.read("errors.txt")
        read_error = b"listing-transfer: console input: read error: Input/output error\n"
        write_error = b"listing-transfer: standard output: write error: Input/output error\n"
        ok = ok and errors in (read_error, read_error + write_error)
        self.check("the terminal hangs up: a read error", ok, run)
        if not ok:
            print(f"      error stream: {errors!r}")

    def typed(self, name, output):
        """A name typed in UTF-8 opens byte for byte; the output is created
        under exactly the name typed."""
        run = self.start({name: self.listing})
        ok = run.answer(INPUT_PROMPT, name.encode() + ENTER)
        ok = run.answer(OUTPUT_PROMPT, output.encode() + ENTER) and ok
        ok = ok and self.transfers(run, output) and self.files() == sorted([".home", name, output])
        self.check(f"typed {name} -> {output}", ok, run,
                   dialogue(INPUT_PROMPT + name, OUTPUT_PROMPT + output, COMPLETE))

    def not_edited(self, term="xterm"):
        """Without line editing, Tab is a byte of the name: i<Tab> opens no file."""
        run = self.start({"in.txt": self.listing}, term=term)
        ok = run.answer(INPUT_PROMPT, b"i" + TAB + ENTER)
        ok = run.wait_for(CANNOT_OPEN) and ok
        run.type(CTRL_D)
        ok = ok and run.finish() == 1
        self.check(f"no line editing (TERM={term}): Tab is typed as it is", ok, run)

    def refused(self, case, answers, reason):
        """A refused name: why, on the error stream, then the cannot-open
        message and the question again."""
        run = self.start({"in.txt": self.listing})
        prompts = [INPUT_PROMPT, OUTPUT_PROMPT][:len(answers)]
        ok = True
        for prompt, answer in zip(prompts, answers):
            ok = run.answer(prompt, answer.encode() + ENTER) and ok
        ok = run.answer(prompts[-1], CTRL_D, 2) and ok
        ok = ok and run.finish() == 1
        listing = "input" if len(answers) == 1 else "output"
        self.check(f"refused: {case}", ok, run, dialogue(
            *(prompt + answer for prompt, answer in zip(prompts, answers)),
            f"listing-transfer: {reason}", CANNOT_OPEN, prompts[-1].rstrip(),
            f"listing-transfer: console input ended before the {listing} file was opened"))


def main():
    args = [a for a in sys.argv[1:] if a != "--show"]
    if len(args) != 2:
        sys.exit(__doc__)
    lang = os.environ.get("LANG", "C")
    locale.setlocale(locale.LC_CTYPE, lang)
    editing = locale.nl_langinfo(locale.CODESET) == "UTF-8"
    cases = Cases(*args, lang, editing, show="--show" in sys.argv)
    print(f"LANG={lang}: {'line editing' if editing else 'the plain reader'} expected")

    if editing:
        for case, keys in [
            ("Left, then a letter put in", b"in.tt" + LEFT + b"x"),
            ("Home and End", b"n.tx" + HOME + b"i" + END + b"t"),
            ("Right", b"in.tt" + HOME + RIGHT * 4 + b"x"),
            ("Ctrl+A and Ctrl+E", b"n.tx" + CTRL_A + b"i" + CTRL_E + b"t"),
            ("Backspace", b"in.txtx" + BACKSPACE),
            ("Delete", b"in.t9xt" + LEFT * 3 + DELETE),
            ("Ctrl+D on a line deletes, it does not end", b"in.tx9t" + LEFT * 2 + CTRL_D),
            ("Ctrl+D at the end of a name does not end", b"in.txt" + CTRL_D),
            ("Ctrl+U deletes up to the cursor", b"old/in.txt" + LEFT * 6 + CTRL_U),
            ("Ctrl+W deletes the word before the cursor", b"in.txt wrong" + CTRL_W + BACKSPACE),
        ]:
            cases.edited(case, keys)
        cases.recalled()
        for case, files, keys, name in [
            ("a unique start", {"other.txt": b""}, b"i" + TAB, "in.txt"),
            ("a whole name gets nothing after it", {}, b"in.txt" + TAB, "in.txt"),
            ("a name with a space, not escaped", {"other.txt": b""}, b"my" + TAB, "my list.txt"),
            ("a folder, then a file in it", {"other/": b""}, b"li" + TAB + TAB, "lists/in.txt"),
            ("a UTF-8 name", {}, b"M" + TAB, "Müller.txt"),
            ("an absolute name", {"other.txt": b""}, b"{work}/i" + TAB, "{work}/in.txt"),
        ]:
            cases.completed(case, files, keys, name)
        for case, others, listed in [
            ("two matches: listed, their common start put in", ["part-two.txt"],
             "part-one.txt  part-two.txt"),
            ("a folder listed with its /, a control byte as \\xHH", ["part-two/", "part-\x1b[7m"],
             "part-\\x1B[7m  part-one.txt  part-two/"),
        ]:
            cases.completed(case, {name: b"" for name in others}, b"p" + TAB + b"one.txt",
                            "part-one.txt",
                            dialogue(INPUT_PROMPT + "p", listed, INPUT_PROMPT + "part-one.txt",
                                     OUTPUT_PROMPT + "out.txt", COMPLETE))
        # Names that part within a character share no more than the M.
        cases.completed("two matches that part within a character: both listed",
                        {"Mö2.txt": b""}, b"M" + TAB + "ü1.txt".encode(), "Mü1.txt",
                        dialogue(INPUT_PROMPT + "M", "Mö2.txt  Mü1.txt", INPUT_PROMPT + "Mü1.txt",
                                 OUTPUT_PROMPT + "out.txt", COMPLETE))
        cases.not_edited(term="dumb")  # a terminal the editor cannot draw on
    else:
        cases.not_edited()

    cases.ended(at_output=False)
    cases.ended(at_output=True)
    cases.interrupted()
    cases.hung_up()
    cases.typed("Müller.txt", "out.txt")
    cases.typed("日本.txt", "Ausgabe-é.txt")
    cases.refused("a missing file", ["nowhere.txt"], "nowhere.txt: No such file or directory")
    cases.refused("the input named as the output", ["in.txt", "in.txt"], "in.txt: is the input file")

    print(f"{len(cases.failures)} failed")
    return 1 if cases.failures else 0


if __name__ == "__main__":
    sys.exit(main())
