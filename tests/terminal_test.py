#!/usr/bin/env python3
"""The program at a terminal: each case runs it on a pseudo-terminal in a
scratch directory, types keys as a person would, and checks the screen,
the exit status and the files.

    terminal_test.py PROGRAM EXAMPLES-DIR [--show] [--valgrind]

EXAMPLES-DIR holds contacts.txt and contacts-transferred.txt. The program
runs in the locale LANG names (LC_* are left out of its environment: Python
sets LC_CTYPE when it finds the C locale). In a UTF-8 locale the answers are
read with line editing; in any other (LANG=C) the plain reader takes them,
and the cases check that instead. --show prints every case's final screen.
--valgrind runs the resize cases only, the program under valgrind, whose
report must be empty (status 77, skipped, where valgrind is missing).
Where LISTING_REQUIRE_TOOLS is set, a missing tool (valgrind, unshare)
fails the run instead of skipping its cases.
"""
import fcntl
import locale
import os
import pty
import re
import resource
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
# The system calls a program waits in for its standard input, by their
# numbers on this machine as /proc/PID/syscall gives them: read(2) of
# descriptor 0 (the plain reader) and poll(2) or ppoll(2) (the line editor,
# which waits for a key or a signal).
READ, POLLS = {"x86_64": (0, {7, 271}), "aarch64": (63, {73})}.get(os.uname().machine, (None, set()))
WRITE = {"x86_64": 1, "aarch64": 64}.get(os.uname().machine)
ROWS, COLUMNS = 24, 80

LEFT, RIGHT, UP, DOWN = b"\x1b[D", b"\x1b[C", b"\x1b[A", b"\x1b[B"
HOME, END, DELETE = b"\x1b[H", b"\x1b[F", b"\x1b[3~"
BACKSPACE, TAB, ENTER = b"\x7f", b"\t", b"\r"
CTRL_A, CTRL_C, CTRL_D, CTRL_E, CTRL_U, CTRL_W = b"\x01", b"\x03", b"\x04", b"\x05", b"\x15", b"\x17"
CTRL_S, CTRL_Z = b"\x13", b"\x1a"
DECOY = b"Decoy\n"  # a listing beside the one typed, whose transfer differs

INPUT_PROMPT = "Enter input filename: "
OUTPUT_PROMPT = "Enter output filename: "
CANNOT_OPEN = "Error: The file cannot be opened please enter a valid file."
COMPLETE = "Transfer complete."


class Screen:
    """What a terminal of COLUMNS columns shows after the bytes it was sent:
    text, CR, LF, BS, tabs, and the cursor, erase and insert sequences of
    xterm (insert mode too, which libedit uses where terminfo has it).
    `resizes`: (offset in the bytes, columns) for each resize, in order; a
    narrower terminal cuts its rows and the cursor's column, as xterm does."""

    CONTROL = re.compile(rb"\x1b\[([0-9;?]*)([ -/]*[@-~])|\x1b[^\[]|[\x00-\x1f]")

    def __init__(self, raw, resizes=()):
        self.lines, self.row, self.col, self.columns = [[]], 0, 0, COLUMNS
        self.inserting = False
        done = 0
        for offset, columns in list(resizes) + [(len(raw), None)]:
            self.show(raw[done:offset])
            done = offset
            if columns is not None:
                self.columns = columns
                self.lines = [line[:columns] for line in self.lines]
                self.col = min(self.col, columns - 1)

    def show(self, text):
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
        while len(line) < self.columns:
            line.append(" ")
        return line

    def put(self, text):
        for c in text:
            wide = unicodedata.east_asian_width(c) in "WF"
            if self.col + (2 if wide else 1) > self.columns:
                self.row, self.col = self.row + 1, 0
            line = self.line()
            if self.inserting:
                line[self.col:self.col] = [" "] * (2 if wide else 1)
                del line[self.columns:]
            line[self.col] = c
            if wide:
                line[self.col + 1] = ""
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
            self.col = min(self.columns - 1, (self.col // 8 + 1) * 8)
        elif match.group(2) is not None:
            self.csi(match.group(1).decode(), match.group(2).decode())

    def csi(self, params, final):
        numbers = [int(p) if p.isdigit() else 0 for p in params.split(";")]
        n = max(1, numbers[0])
        line = self.line()
        if final == "C":
            self.col = min(self.columns - 1, self.col + n)
        elif final == "D":
            self.col = max(0, self.col - n)
        elif final == "A":
            self.row = max(0, self.row - n)
        elif final == "B":
            self.row += n
        elif final == "G":
            self.col = n - 1
        elif final == "K":
            start, end = {0: (self.col, self.columns), 1: (0, self.col + 1), 2: (0, self.columns)}[numbers[0]]
            line[start:end] = [" "] * (end - start)
        elif final == "J" and numbers[0] == 0:  # to the end of the screen
            line[self.col:] = [" "] * (COLUMNS - self.col)
            del self.lines[self.row + 1:]
        elif final == "P":
            del line[self.col:self.col + n]
        elif final == "@":
            line[self.col:self.col] = [" "] * n
            del line[self.columns:]
        elif final == "X":
            line[self.col:self.col + n] = [" "] * n
        elif final in "hl" and params == "4":  # insert mode, on and off
            self.inserting = final == "h"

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

    def __init__(self, program, cwd, env, editing, errors_to=None, shell=None, wrapper=()):
        """`editing`: keys wait for the line editor to take the terminal.
        `errors_to`: a file for the error stream, and the terminal's hang-up
        ignored (SIGHUP), so that the program sees it as a read failure.
        `shell`: a file for what a shell sees; see `as_shell`.
        `wrapper`: a command that runs the program, named as its last word."""
        self.editing = editing
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
                # No core file from a run a signal ends (SIGXCPU, SIGQUIT).
                resource.setrlimit(resource.RLIMIT_CORE, (0, resource.getrlimit(resource.RLIMIT_CORE)[1]))
                # As a shell starts the program: its interrupts at their
                # defaults, even where this test runs as a background job.
                for interrupt in (signal.SIGINT, signal.SIGQUIT, signal.SIGTERM, signal.SIGHUP):
                    signal.signal(interrupt, signal.SIG_DFL)
                if errors_to is not None:
                    signal.signal(signal.SIGHUP, signal.SIG_IGN)
                    os.dup2(os.open(errors_to, os.O_WRONLY | os.O_CREAT, 0o600), 2)
                os.chdir(cwd)
                if shell is not None:
                    self.as_shell(program, env, shell)
                command = [*wrapper, program]
                os.execve(command[0], command, env)
            finally:
                os._exit(127)
        self.as_job = shell is not None
        self.raw = b""
        self.resizes = []
        self.status = None
        self.settings_after = None

    @staticmethod
    def as_shell(program, env, report):
        """Runs the program as a job-control shell runs a job, on a terminal
        left non-blocking (as another program may leave it): its own process
        group in the foreground, each stop (Ctrl+Z) continued at once, as by
        fg. Writes to `report` the stops seen, whether the program left the
        terminal as it found it at each, and whether the terminal is still
        non-blocking after the program; exits with its status."""
        found = termios.tcgetattr(0)
        flags = fcntl.fcntl(0, fcntl.F_GETFL)
        fcntl.fcntl(0, fcntl.F_SETFL, flags | os.O_NONBLOCK)
        signal.signal(signal.SIGTTOU, signal.SIG_IGN)  # the shell takes the terminal back
        job = os.fork()
        if job == 0:
            os.setpgid(0, 0)
            os.tcsetpgrp(0, os.getpgrp())
            signal.signal(signal.SIGTTOU, signal.SIG_DFL)
            os.execve(program, [program], env)
        stops = 0
        as_found = True
        while True:
            _, status = os.waitpid(job, os.WUNTRACED)
            if not os.WIFSTOPPED(status):
                break
            stops += 1
            as_found = as_found and termios.tcgetattr(0) == found
            os.tcsetpgrp(0, os.getpgrp())
            os.write(1, b"\r\n[1]+  Stopped\r\n")
            os.write(1, b"listing-transfer\r\n")  # fg
            os.tcsetpgrp(0, job)
            os.kill(job, signal.SIGCONT)
        with open(report, "w") as f:
            non_blocking = bool(fcntl.fcntl(0, fcntl.F_GETFL) & os.O_NONBLOCK)
            f.write(f"stops {stops}, as found {as_found}, non-blocking {non_blocking}")
        os._exit(os.waitstatus_to_exitcode(status) & 0xFF)

    def resize(self, rows, columns):
        """Gives the terminal a new size: the program gets SIGWINCH."""
        self.resizes.append((len(self.raw), columns))
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))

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
        return Screen(self.raw, self.resizes).text()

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

    def program_pid(self):
        """The program's process: the one started, or, run as a shell's job,
        the shell's child (the shell's own while it has none)."""
        if not self.as_job:
            return self.pid
        for entry in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{entry}/stat") as f:
                    stat = f.read()
            except OSError:
                continue
            if int(stat[stat.rindex(")") + 2:].split()[1]) == self.pid:
                return int(entry)
        return self.pid

    def reading(self):
        """Whether the program is blocked in a read of its standard input,
        or in a wait for a descriptor (not a poll of none, a mere pause);
        True where the system cannot say."""
        try:
            with open(f"/proc/{self.program_pid()}/syscall") as f:
                call = f.read().split()
        except OSError:
            return True
        if READ is None:
            return True
        if not call or not call[0].isdigit():  # "running"
            return False
        return call[:2] == [str(READ), "0x0"] or (int(call[0]) in POLLS and int(call[2], 16) > 0)

    def writing(self):
        """Waits until the program is blocked in a write to the terminal;
        False if it never is (True where the system cannot say)."""
        deadline = time.monotonic() + PATIENCE
        while time.monotonic() < deadline:
            try:
                with open(f"/proc/{self.pid}/syscall") as f:
                    call = f.read().split()
            except OSError:
                return True
            if WRITE is None or call[:2] == [str(WRITE), "0x1"]:
                return True
            self._read(0.01)
        return False

    def await_reading(self):
        """Waits until the program is blocked in a read of its standard
        input, or in the wait for it; False if it never is."""
        deadline = time.monotonic() + PATIENCE
        while not self.reading():
            if time.monotonic() > deadline:
                return False
            self._read(0.01)
        return True

    def hang_up(self):
        """Closes the terminal's other end once the program waits in a read
        of it: a read under way fails, where one begun after the hang-up
        finds the end of input. The exit status, None if it hangs."""
        self.await_reading()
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


def tool_required(tool, package):
    """True, having said so, where a missing TOOL fails the run
    (LISTING_REQUIRE_TOOLS); False where its cases are to be skipped."""
    if not os.environ.get("LISTING_REQUIRE_TOOLS"):
        return False
    print(f"FAIL  {tool} is missing: install the Debian package {package}"
          " (LISTING_REQUIRE_TOOLS is set)")
    return True


def dialogue(*lines):
    return "\n".join(lines)


def wrapped(line, columns=COLUMNS):
    """`line` as the terminal shows it, `columns` characters a row."""
    return "\n".join(line[at:at + columns].rstrip() for at in range(0, len(line), columns))


class Cases:
    def __init__(self, program, examples, lang, editing, show, valgrind=None):
        # Nor what tells the editor which terminal rewraps its rows: this
        # screen is the terminal here, whatever runs the test.
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith("LC_") and k not in ("TMUX", "XTERM_VERSION")}
        self.env.update(LANG=lang, TERM="xterm")
        self.editing = editing
        self.program = os.path.abspath(program)
        with open(os.path.join(examples, "contacts.txt"), "rb") as f:
            self.listing = f.read()
        with open(os.path.join(examples, "contacts-transferred.txt"), "rb") as f:
            self.expected = f.read()
        self.show = show
        self.valgrind = valgrind  # valgrind's path, to run every case under it
        self.failures = []

    def start(self, files, errors_to=None, term="xterm", shell=None, with_home=True, wrapper=(),
              preload=None, more_env=None):
        """A run in a fresh scratch directory holding `files` (name: str or
        bytes, to bytes; a name ending in / is a folder), with a HOME of its
        own (none if not `with_home`, an empty one if it is ""), on a
        terminal of type `term`, the program run by `wrapper` (by valgrind
        when the cases are run under it), with the library `preload` loaded
        into it, and `more_env` in its environment."""
        # Under /tmp where there is one, not a TMPDIR of any length: the
        # cases' screens show the full names Tab puts in, within 80 columns.
        work = tempfile.mkdtemp(prefix="listing-terminal-",
                                dir="/tmp" if os.path.isdir("/tmp") else None)
        for name, data in files.items():
            path = os.path.join(work.encode(), name if isinstance(name, bytes) else name.encode())
            os.makedirs(os.path.dirname(path), exist_ok=True)
            if not path.endswith(b"/"):
                with open(path, "wb") as f:
                    f.write(data)
        home = os.path.join(work, ".home")
        os.makedirs(home, exist_ok=True)
        self.work = work
        errors = errors_to and os.path.join(work, errors_to)
        editing = self.editing and term != "dumb"
        env = dict(self.env, HOME=home, TERM=term, **(more_env or {}))
        if with_home == "":
            env["HOME"] = ""
        elif not with_home:
            del env["HOME"]
        if preload:
            env["LD_PRELOAD"] = preload
        if self.valgrind:
            wrapper = [self.valgrind, "-q", "--error-exitcode=99",
                       "--log-file=" + os.path.join(work, ".valgrind"), *wrapper]
        return Run(self.program, work, env, editing, errors, shell and os.path.join(work, shell),
                   wrapper)

    def files(self):
        """Every file and folder in the scratch directory, HOME's included."""
        found = []
        for top, dirs, names in os.walk(self.work.encode()):
            for name in dirs + names:
                found.append(os.fsdecode(os.path.relpath(os.path.join(top, name), self.work.encode())))
        return sorted(found)

    def read(self, name):
        path = os.path.join(self.work.encode(), os.fsencode(name))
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

    def edited(self, case, keys, name="in.txt", term="xterm"):
        """`keys` at the input prompt, on a terminal of type `term`, must
        leave the line reading `name`."""
        run = self.start({name: self.listing}, term=term)
        ok = run.answer(INPUT_PROMPT, keys + ENTER)
        ok = run.answer(OUTPUT_PROMPT, b"out.txt" + ENTER) and ok
        ok = ok and self.transfers(run)
        self.check(f"editing: {case}", ok, run,
                   dialogue(INPUT_PROMPT + name, OUTPUT_PROMPT + "out.txt", COMPLETE))

    def completed(self, case, files, keys, name, screen=None, opened=None, with_home=True):
        """`keys` at the input prompt, Tab among them, must open `name` (the
        file `opened`, when the name shows otherwise)."""
        opened = opened or name.replace("{work}/", "")
        run = self.start({**files, opened: self.listing}, with_home=with_home)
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

    def exact(self, case, files, keys, output=b"out.txt", shown=None):
        """`keys` and Enter at the input prompt, then `output`: the name typed,
        byte for byte, must open (`files` holds it with the listing, and a
        decoy beside it), and the output be created under exactly `output`.
        With line editing the screen shows `shown` as the name."""
        run = self.start(files)
        ok = run.answer(INPUT_PROMPT, keys + ENTER)
        ok = run.answer(OUTPUT_PROMPT, output + ENTER) and ok
        ok = ok and self.transfers(run, output)
        expected = self.editing and shown is not None and dialogue(
            INPUT_PROMPT + shown, OUTPUT_PROMPT + output.decode("utf-8", "replace"), COMPLETE)
        self.check(f"exact: {case}", ok, run, expected or None)

    def stopped_and_resized(self):
        """On a terminal left non-blocking, the program run as a shell's job:
        with line editing, Ctrl+Z and fg twice within one answer, then a
        resize; the answer still edits and opens, and the terminal is left
        non-blocking. (Without, the terminal itself discards a line cut by
        Ctrl+Z: the answer is typed whole.)"""
        run = self.start({"in.txt": self.listing}, shell="shell.txt")
        if not self.editing:
            ok = run.answer(INPUT_PROMPT, b"in.txt" + ENTER)
            ok = run.answer(OUTPUT_PROMPT, b"out.txt" + ENTER) and ok
            ok = ok and self.transfers(run) and self.read("shell.txt") == b"stops 0, as found True, non-blocking True"
            self.check("a non-blocking terminal", ok, run)
            return
        ok = run.answer(INPUT_PROMPT, b"in.")
        for more in (b"tx", b"t"):
            ok = ok and run.wait_for(INPUT_PROMPT + "in." + ("tx" if more == b"t" else ""))
            drawn = run.raw.count(INPUT_PROMPT.encode())
            run.type(CTRL_Z)
            deadline = time.monotonic() + PATIENCE  # stopped, continued, the line drawn again
            while run.raw.count(INPUT_PROMPT.encode()) < drawn + 1:
                if time.monotonic() > deadline or not run._read(0.05):
                    break
            run.type(more)
        ok = ok and run.wait_for(INPUT_PROMPT + "in.txt")
        run.resize(ROWS, COLUMNS + 20)
        run.type(LEFT + RIGHT + ENTER)
        ok = run.answer(OUTPUT_PROMPT, b"out.txt" + ENTER) and ok
        ok = ok and self.transfers(run)
        report = self.read("shell.txt")
        ok = ok and report == b"stops 2, as found True, non-blocking True"
        stopped = ("[1]+  Stopped", "listing-transfer")
        self.check("a non-blocking terminal, Ctrl+Z and fg twice, a resize", ok, run,
                   dialogue(INPUT_PROMPT + "in.", *stopped, INPUT_PROMPT + "in.tx", *stopped,
                            INPUT_PROMPT + "in.txt", OUTPUT_PROMPT + "out.txt", COMPLETE))
        if not ok:
            print(f"      the shell saw: {report!r}")

    def not_edited(self, term="xterm"):
        """Without line editing, Tab is a byte of the name: i<Tab> opens no file."""
        run = self.start({"in.txt": self.listing}, term=term)
        ok = run.answer(INPUT_PROMPT, b"i" + TAB + ENTER)
        ok = run.wait_for(CANNOT_OPEN) and ok
        run.type(CTRL_D)
        ok = ok and run.finish() == 1
        self.check(f"no line editing (TERM={term}): Tab is typed as it is", ok, run)

    def progressed(self):
        """A transfer into a FIFO read slowly, so that it lasts past a second:
        its progress line shows on the terminal (the error stream), and once
        the FIFO is read to the end the screen is as it would be without it.
        The FIFO is read slowly only until the line shows."""
        entries = self.listing.split(b"\n", 1)[1]
        run = self.start({"big.txt": b"Head\n" + entries * 3000})
        fifo = os.path.join(self.work, "out.fifo")
        os.mkfifo(fifo)
        reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        ok = run.answer(INPUT_PROMPT, b"big.txt" + ENTER)
        ok = run.answer(OUTPUT_PROMPT, b"out.fifo" + ENTER) and ok
        shown, got = False, b""
        deadline = time.monotonic() + PATIENCE
        while time.monotonic() < deadline:
            shown = shown or b"listing-transfer: big.txt: " in run.raw
            ready, _, _ = select.select([reader], [], [], 0.01)
            try:
                chunk = os.read(reader, 65536 if shown else 512) if ready else None
            except BlockingIOError:
                chunk = None
            if chunk == b"":  # the program has closed it
                break
            got += chunk or b""
            run._read(0 if shown else 0.01)  # slowly, a little at a time, till it shows
        os.close(reader)
        ok = ok and shown and run.finish() == 0
        ok = ok and got.count(b"*" * 60 + b"\n") == 1 + 3000 * entries.count(b"\n") // 9
        self.check("a long transfer: its progress shows, and is gone at the end", ok, run,
                   dialogue(INPUT_PROMPT + "big.txt", OUTPUT_PROMPT + "out.fifo", COMPLETE))

    def resized(self, rows, columns):
        """A resize at the output prompt, then the name typed, at xterm
        itself (XTERM_VERSION set), which does not rewrap its rows, as this
        screen does not: the line is drawn again at the new width from its
        own row, the rows above it left as they are (cut at a narrower
        width), and the run ends as it would without the resize. At some
        widths libedit was left writing past the end of its rows, and the
        run crashed after "Transfer complete."."""
        run = self.start({"in.txt": self.listing}, more_env={"XTERM_VERSION": "XTerm(379)"})
        ok = run.answer(INPUT_PROMPT, b"in.txt" + ENTER)
        ok = run.answer(OUTPUT_PROMPT, b"") and ok
        run.resize(rows, columns)
        run.type(b"out.txt" + ENTER)
        ok = ok and self.transfers(run)
        ok = ok and (not self.valgrind or self.read(".valgrind") == b"")
        self.check(f"a resize to {rows}x{columns} at the output prompt", ok, run, dialogue(
            (INPUT_PROMPT + "in.txt")[:columns], wrapped(OUTPUT_PROMPT + "out.txt", columns),
            wrapped(COMPLETE, columns)))
        if not ok and self.valgrind:
            print(f"      valgrind: {self.read('.valgrind')!r}")

    def signalled_at_prompt(self, signals):
        """A signal that ends the run by its default action, at the editor's
        prompt: the run ends by it, the terminal left as it was found."""
        for number in signals:
            run = self.start({"in.txt": self.listing})
            ok = run.answer(INPUT_PROMPT, b"") and run.await_reading()
            os.kill(run.pid, number)
            ok = ok and run.finish() == -number and run.settings_after == terminal_settings()
            self.check(f"{signal.Signals(number).name if number in signal.Signals._value2member_map_ else f'signal {number}'}"
                       " at the prompt ends the run, the terminal restored", ok, run)

    def killed_while_suspended(self):
        """With the terminal's output suspended (Ctrl+S) while the editor
        echoes a key, a kill ends the run by that signal."""
        run = self.start({"in.txt": self.listing})
        ok = run.answer(INPUT_PROMPT, CTRL_S + b"i")
        ok = ok and run.writing()
        os.kill(run.pid, signal.SIGTERM)
        ok = ok and run.finish() == -signal.SIGTERM and self.files() == [".home", "in.txt"]
        self.check("a kill while the output is suspended ends the run by SIGTERM", ok, run)

    def stop_discarded(self):
        """Where no shell does job control (the program's process group is
        an orphan, as under tmux new or ssh -t), the kernel discards Ctrl+Z:
        the editor goes on, the line drawn again, and a key acts at once.
        The key goes in once the editor waits for the next one: a Ctrl+Z
        while it still draws the last is discarded there and then, with
        nothing to draw again."""
        run = self.start({"in.txt": self.listing})
        ok = run.answer(INPUT_PROMPT, b"i") and run.wait_for(INPUT_PROMPT + "i")
        ok = ok and run.await_reading()
        drawn = run.raw.count(INPUT_PROMPT.encode())
        run.type(CTRL_Z)
        deadline = time.monotonic() + PATIENCE  # the stop taken, the line drawn again
        while run.raw.count(INPUT_PROMPT.encode()) < drawn + 1:
            if time.monotonic() > deadline or not run._read(0.05):
                ok = False
                break
        run.type(TAB)
        ok = ok and run.wait_for(INPUT_PROMPT + "in.txt")
        run.type(ENTER)
        ok = run.answer(OUTPUT_PROMPT, b"out.txt" + ENTER) and ok
        ok = ok and self.transfers(run)
        self.check("Ctrl+Z discarded where no shell does job control: the editor goes on", ok,
                   run, dialogue(INPUT_PROMPT + "in.txt", OUTPUT_PROMPT + "out.txt", COMPLETE))

    def signalled_while_drawing(self):
        """A signal while the editor is still drawing a key, not waiting for
        the next: one that ends the run leaves the terminal as it was; a
        stop leaves it as it was for the shell, and continued the line is
        drawn again; a stop the kernel discards leaves the editor going, in
        its own modes."""
        preload = os.environ.get("LISTING_PAUSED_DRAWING")
        if not preload:
            print("SKIP  signals while the editor draws: no library to hold a drawing")
            return
        answered = (INPUT_PROMPT + "in.txt", OUTPUT_PROMPT + "out.txt", COMPLETE)
        stopped = ("[1]+  Stopped", "listing-transfer")
        # `first`: a Ctrl+Z at the key wait before the key (and fg), `key`: a
        # key typed, or a signal sent, while the key is drawn.
        for case, first, key, shell, screen in [
            ("Ctrl+C ends the run, the terminal restored", False, CTRL_C, None,
             dialogue(INPUT_PROMPT + "i")),
            ("SIGUSR1 ends the run, the terminal restored", False, signal.SIGUSR1, None,
             dialogue(INPUT_PROMPT + "i")),
            ("Ctrl+Z stops it, the terminal as found", False, CTRL_Z, "shell.txt",
             dialogue(INPUT_PROMPT + "i", *stopped, *answered)),
            ("after a Ctrl+Z at the key wait and fg, a second stops it, the terminal as found",
             True, CTRL_Z, "shell.txt",
             dialogue(INPUT_PROMPT.rstrip(), *stopped, INPUT_PROMPT + "i", *stopped, *answered)),
            ("a Ctrl+Z discarded, the editor goes on", False, CTRL_Z, None, dialogue(*answered)),
        ]:
            run = self.start({"in.txt": self.listing}, shell=shell, preload=preload)
            ok = run.answer(INPUT_PROMPT, b"")
            if first:
                ok = ok and run.await_reading()
                run.type(CTRL_Z)
                ok = ok and run.wait_for(INPUT_PROMPT, 2) and run.await_reading()
            run.type(b"i")
            ok = ok and run.wait_for(INPUT_PROMPT + "i")
            if isinstance(key, bytes):
                run.type(key)
            else:
                os.kill(run.pid, key)
            seen = None
            if key in (CTRL_C, signal.SIGUSR1):
                ok = ok and run.finish() == -(signal.SIGINT if key == CTRL_C else key)
                ok = ok and run.settings_after == terminal_settings()
                ok = ok and self.files() == [".home", "in.txt"]
            else:
                # stopped and continued, the line drawn again; or the stop
                # discarded, and the editor waits for the next key
                ok = ok and (run.wait_for(INPUT_PROMPT + "i", 2) if shell else run.await_reading())
                run.type(TAB)
                ok = ok and run.wait_for(INPUT_PROMPT + "in.txt")
                run.type(ENTER)
                ok = run.answer(OUTPUT_PROMPT, b"out.txt" + ENTER) and ok
                ok = ok and self.transfers(run)
                seen = shell and self.read(shell)
                stops = 2 if first else 1
                ok = ok and (not shell or seen == f"stops {stops}, as found True, non-blocking True".encode())
            self.check(f"while the editor draws: {case}", ok, run, screen)
            if seen is not None and not ok:
                print(f"      the shell saw: {seen!r}")

    def without_null_device(self):
        """In a root whose /dev has no null device (a tmpfs over /dev, in a
        mount namespace of its own), libedit's complaint about a terminal
        type it does not know goes nowhere: nothing is made in /dev,
        nothing shows, and Tab still completes."""
        unshare = shutil.which("unshare")
        script = 'mount -t tmpfs none /dev && "$0"; s=$?; ls -A /dev > dev.txt; exit $s'
        enter = None
        for way in (["--mount"], ["--map-root-user", "--mount"]):
            if unshare and os.system(f"{unshare} {' '.join(way)} true 2>/dev/null") == 0:
                enter = [unshare, *way, "sh", "-c", script]
                break
        if enter is None:
            if unshare is None and tool_required("unshare", "util-linux"):
                self.failures.append("no null device: unshare")
                return
            print("SKIP  no null device: no unshare --mount here")
            return
        run = self.start({"in.txt": self.listing}, term="listing-unknown", wrapper=enter)
        ok = run.answer(INPUT_PROMPT, b"i" + TAB + ENTER)
        ok = run.answer(OUTPUT_PROMPT, b"out.txt" + ENTER) and ok
        ok = ok and self.transfers(run) and self.read("dev.txt") == b""
        self.check("no null device: nothing made in /dev, libedit's complaint not shown", ok, run,
                   dialogue(INPUT_PROMPT + "in.txt", OUTPUT_PROMPT + "out.txt", COMPLETE))
        if not ok:
            print(f"      /dev held: {self.read('dev.txt')!r}")

    def refused(self, case, answers, reason):
        """A refused name: why, on the error stream, then the cannot-open
        message and the question again."""
        run = self.start({"in.txt": self.listing, "a/": b""})
        prompts = [INPUT_PROMPT, OUTPUT_PROMPT][:len(answers)]
        ok = True
        for prompt, answer in zip(prompts, answers):
            ok = run.answer(prompt, answer.encode() + ENTER) and ok
        ok = run.answer(prompts[-1], CTRL_D, 2) and ok
        ok = ok and run.finish() == 1
        listing = "input" if len(answers) == 1 else "output"
        self.check(f"refused: {case}", ok, run, dialogue(
            *(prompt + answer for prompt, answer in zip(prompts, answers)),
            wrapped(f"listing-transfer: {reason}"), CANNOT_OPEN, prompts[-1].rstrip(),
            f"listing-transfer: console input ended before the {listing} file was opened"))


RESIZES = [(50, 8), (29, 8), (50, 20)]  # rows x columns that crashed the run


def main():
    args = [a for a in sys.argv[1:] if a not in ("--show", "--valgrind")]
    if len(args) != 2:
        sys.exit(__doc__)
    lang = os.environ.get("LANG", "C")
    locale.setlocale(locale.LC_CTYPE, lang)
    editing = locale.nl_langinfo(locale.CODESET) == "UTF-8"
    valgrind = None
    if "--valgrind" in sys.argv:
        valgrind = shutil.which("valgrind")
        if valgrind is None and editing and tool_required("valgrind", "valgrind"):
            return 1
        if valgrind is None or not editing:
            print("SKIP  no valgrind here" if editing else "SKIP  resizes: no line editing")
            return 77
    cases = Cases(*args, lang, editing, show="--show" in sys.argv, valgrind=valgrind)
    print(f"LANG={lang}: {'line editing' if editing else 'the plain reader'} expected")
    if valgrind:
        for rows, columns in RESIZES:
            cases.resized(rows, columns)
        print(f"{len(cases.failures)} failed")
        return 1 if cases.failures else 0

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
        # Home, End, Ctrl+Left and Ctrl+Right as terminals send them, whatever
        # the terminal type's terminfo names: each moves, none puts a byte in.
        for key, sequences, keys, name in [
            ("Home", [b"\x1b[1~", b"\x1b[7~", b"\x1b[H", b"\x1bOH"], b"n.txt{key}i", "in.txt"),
            ("End", [b"\x1b[4~", b"\x1b[8~", b"\x1b[F", b"\x1bOF"], b"in.tx" + LEFT * 2 + b"{key}t",
             "in.txt"),
            ("Ctrl+Left", [b"\x1b[1;5D", b"\x1bOd"], b"my ist.txt{key}l", "my list.txt"),
            ("Ctrl+Right, twice", [b"\x1b[1;5C", b"\x1bOc"], b"my list.tx" + CTRL_A + b"{key}{key}t",
             "my list.txt"),
        ]:
            for term in ("xterm-256color", "screen", "tmux-256color", "rxvt-unicode", "linux"):
                for sequence in sequences:
                    cases.edited(f"{key} as {sequence[1:].decode()} at TERM={term}",
                                 keys.replace(b"{key}", sequence), name, term)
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
            ("a C1 control (U+009B, CSI) as \\xHH, each of its bytes", ["part-\u009b2J"],
             "part-one.txt     part-\\xC2\\x9B2J"),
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
        for case, files, keys, name in [
            ("~/ puts HOME's path in place of the ~", {"~/": b""},
             b"~/i" + TAB, "{work}/.home/in.txt"),
        ]:
            cases.completed(case, files, keys, name)
        cases.completed("a name that is not UTF-8", {"x.txt": DECOY}, b"\xff" + TAB,
                        "\\U+DCFF\\U+DCFEx.txt", opened=b"\xff\xfex.txt")
        cases.completed("names that are not UTF-8 listed with \\xHH",
                        {b"\xffb.txt": DECOY}, b"\xff" + TAB + b"a.txt", "",
                        dialogue(INPUT_PROMPT + "\\U+DCFF", "\\xFFa.txt  \\xFFb.txt",
                                 INPUT_PROMPT + "\\U+DCFFa.txt", OUTPUT_PROMPT + "out.txt",
                                 COMPLETE), opened=b"\xffa.txt")
        cases.completed("~/ with HOME unset: a folder named ~", {}, b"~/i" + TAB, "~/in.txt",
                        with_home=False)
        cases.completed("~/ with HOME empty: a folder named ~, not /", {}, b"~/e" + TAB,
                        "~/etc-in.txt", with_home="")
        for case, files, keys, name, opened in [
            ("~name is a name, not HOME's", {".home/in.txt": DECOY}, b"~i" + TAB, "~in.txt", None),
            ("~/ and a UTF-8 name: the ~ replaced by characters", {}, "~/Mü".encode() + TAB,
             "{work}/.home/Müller.txt", ".home/Müller.txt"),
            ("hidden names not offered when nothing of the name is typed",
             {"d/.hidden.txt": DECOY}, b"d/" + TAB, "d/in.txt", None),
        ]:
            cases.completed(case, files, keys, name, opened=opened)
        for rows, columns in RESIZES:
            cases.resized(rows, columns)
        cases.signalled_at_prompt([
            signal.SIGALRM, signal.SIGUSR1, signal.SIGUSR2, signal.SIGVTALRM, signal.SIGPROF,
            signal.SIGXCPU, signal.SIGPWR, signal.SIGIO, signal.SIGSTKFLT, signal.SIGRTMIN,
            signal.SIGRTMIN + 1, signal.SIGRTMAX])
        cases.killed_while_suspended()
        cases.stop_discarded()
        cases.signalled_while_drawing()
        cases.without_null_device()
    else:
        cases.not_edited()

    cases.ended(at_output=False)
    cases.ended(at_output=True)
    cases.interrupted()
    cases.hung_up()
    cases.typed("Müller.txt", "out.txt")
    cases.typed("日本.txt", "Ausgabe-é.txt")
    for case, typed, decoy, shown in [
        ("bytes that are not UTF-8, beside the decoy x.txt", b"\xff\xfex.txt", "x.txt",
         "\\U+DCFF\\U+DCFEx.txt"),
        ("a character unfinished at Enter, beside the decoy in", b"in\xc3", "in", "in\\U+DCC3"),
        ("a byte 80 within a name, beside the decoy ab.txt", b"a\x80b.txt", "ab.txt",
         "a\\U+DC80b.txt"),
        ("UTF-8 beside its Latin-1 twin", "Mü.txt".encode(), b"M\xfc.txt", "Mü.txt"),
        ("Latin-1 beside its UTF-8 twin", b"M\xfc.txt", "Mü.txt", "M\\U+DCFC.txt"),
    ]:
        cases.exact(case, {typed: cases.listing, decoy: DECOY}, typed, shown=shown)
    cases.exact("an output named in bytes that are not UTF-8", {"in.txt": cases.listing},
                b"in.txt", output=b"out\xe9.txt")
    cases.stopped_and_resized()
    cases.progressed()
    cases.refused("a missing file", ["nowhere.txt"], "nowhere.txt: No such file or directory")
    cases.refused("the input named as the output", ["in.txt", "in.txt"], "in.txt: is the input file")
    hint = " (a leading ~ is not your home folder here; Tab puts it in place)" if editing else ""
    for case, answers, reason in [
        ("a missing folder", ["a/b/c/x.txt"], "a/b/c/x.txt: the folder a/b does not exist"),
        ("a missing folder at the output", ["in.txt", "nodir/out.txt"],
         "nodir/out.txt: the folder nodir does not exist"),
        ("a file as a folder", ["in.txt/x"], "in.txt/x: in.txt is not a folder"),
        ("a missing folder ending in /", ["newdir/"], "newdir/: the folder newdir does not exist"),
        ("a missing folder ending in / at the output", ["in.txt", "newdir/"],
         "newdir/: the folder newdir does not exist"),
        ("a name with a leading ~", ["~/in.txt"], "~/in.txt: the folder ~ does not exist" + hint),
    ]:
        cases.refused(case, answers, reason)

    print(f"{len(cases.failures)} failed")
    return 1 if cases.failures else 0


if __name__ == "__main__":
    sys.exit(main())
