"""A real terminal for the tests: a pane of a tmux server of the test's own,
whose screen is read back as tmux draws it (wrapped rows, reflow on a resize,
the terminal's own echo), with keys sent as a terminal sends them.

    with Pane(["./listing-transfer"], columns=80, rows=24, env=env, cwd=d) as pane:
        pane.wait_for(lambda: "Enter input filename: " in pane.text())
        pane.send(b"abc\x1b[1~X")     # bytes, as the terminal sends them
        pane.keys("C-z")             # or tmux's names of keys
        pane.resize(20)
        assert pane.rows()[0] == "..."

The command runs in `cwd` with exactly `env` (and TERM, the terminal type the
pane is, which tmux also answers to), under `sh`, which writes its exit
status where the pane's `status()` finds it (128 + N for death by signal N).
With `shell=True` the command is an interactive bash, a job-control shell
(its prompt "$ "), and the test types command lines into it.

Nothing waits for a fixed time: `wait_for` polls the screen, and the process
helpers (`process_state`, `syscall_of`, `processes_under`) tell what a process
is doing, so a test waits for the state it needs.

Run as a script, a test module calls `main(cases)`: each case a function of
no arguments that raises AssertionError on failure; it exits 77 (skipped)
when tmux is missing (1 where LISTING_REQUIRE_TOOLS is set, as in CI), 1
when a case fails.
"""
import fcntl
import itertools
import os
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time
import traceback

PATIENCE = 20  # seconds; a hung program fails its case, never the whole run
_names = itertools.count()


def available():
    """Whether tmux is there to run a pane in."""
    return shutil.which("tmux") is not None


class Pane:
    def __init__(self, command, *, columns=80, rows=24, env=None, cwd=None,
                 term="xterm-256color", shell=False):
        self.scratch = tempfile.mkdtemp(prefix="listing-tmux-")
        self.status_file = os.path.join(self.scratch, "status")
        self.socket = f"listing-test-{os.getpid()}-{next(_names)}"
        config = os.path.join(self.scratch, "tmux.conf")
        with open(config, "w") as f:
            f.write(f'set -g default-terminal "{term}"\n'
                    "set -g status off\n"
                    "set -g remain-on-exit on\n"
                    "set -g history-limit 0\n"
                    # Esc alone is a key: tmux must not hold it back.
                    "set -s escape-time 0\n")
        self.tmux = ["tmux", "-L", self.socket, "-f", config]
        environment = dict(env if env is not None else os.environ)
        environment["TERM"] = term
        if shell:
            environment.setdefault("PS1", "$ ")
        assignments = [f"{k}={v}" for k, v in environment.items()]
        if shell:
            argv = ["env", "-i", *assignments, "bash", "--norc", "--noprofile", "-i"]
        else:
            # A handler, not an ignore, so that the program starts with its
            # signals at their defaults, as a shell starts it.
            script = f'trap : INT QUIT TERM HUP; "$@"; echo $? > {shlex.quote(self.status_file)}'
            argv = ["env", "-i", *assignments, "sh", "-c", script, "sh", *command]
        subprocess.run([*self.tmux, "new-session", "-d", "-x", str(columns), "-y", str(rows),
                        "-c", cwd or os.getcwd(), shlex.join(argv)], check=True,
                       stdin=subprocess.DEVNULL)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        subprocess.run([*self.tmux, "kill-server"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        shutil.rmtree(self.scratch, ignore_errors=True)

    def _tmux(self, *args):
        return subprocess.run([*self.tmux, *args], check=True, capture_output=True,
                              stdin=subprocess.DEVNULL).stdout.decode("utf-8", "replace")

    def send(self, data):
        """Sends `data` (bytes) to the terminal as its keyboard would."""
        if data:
            self._tmux("send-keys", "-H", *[f"{b:02x}" for b in data])

    def keys(self, *names):
        """Sends keys by tmux's names ("Home", "C-z", "Enter"), as tmux
        encodes them for the pane's terminal type."""
        self._tmux("send-keys", *names)

    def type_line(self, line):
        """Types `line` and Enter (into the shell, say)."""
        self.send(line.encode() + b"\r")

    def resize(self, columns, rows=None):
        """Gives the pane a new size: the program in it gets SIGWINCH. Returns
        once the terminal has the size (tmux may pass it on a little later
        than it takes it), so the signal has been sent; False if it never
        has it."""
        args = ["resize-window", "-x", str(columns)]
        if rows is not None:
            args += ["-y", str(rows)]
        self._tmux(*args)
        return wait_until(lambda: self.terminal_size()[0] == columns
                          and (rows is None or self.terminal_size()[1] == rows))

    def terminal_size(self):
        """The columns and rows the pane's terminal has, as a program in it
        reads them (TIOCGWINSZ)."""
        fd = os.open(self._tmux("display", "-p", "#{pane_tty}").strip(),
                     os.O_RDONLY | os.O_NOCTTY)
        try:
            rows, columns = struct.unpack("HHHH", fcntl.ioctl(fd, termios.TIOCGWINSZ, bytes(8)))[:2]
        finally:
            os.close(fd)
        return columns, rows

    def rows(self):
        """The screen's rows as tmux shows them, spaces at their ends cut."""
        return [row.rstrip() for row in self._tmux("capture-pane", "-p").split("\n")][:-1]

    def text(self):
        """The screen as one text, the empty rows at its end left out."""
        shown = self.rows()
        while shown and not shown[-1]:
            shown.pop()
        return "\n".join(shown)

    def cursor(self):
        """The cursor's column and row, from 0."""
        x, y = self._tmux("display", "-p", "#{cursor_x} #{cursor_y}").split()
        return int(x), int(y)

    def size(self):
        columns, rows = self._tmux("display", "-p", "#{pane_width} #{pane_height}").split()
        return int(columns), int(rows)

    def pid(self):
        """The pane's first process: sh (which runs the command) or the shell."""
        return int(self._tmux("display", "-p", "#{pane_pid}"))

    def program_pid(self, name=None):
        """The command's own process, below the pane's sh or shell; None
        while there is none."""
        found = processes_under(self.pid(), name)
        return found[0] if found else None

    def dead(self):
        return self._tmux("display", "-p", "#{pane_dead}").strip() == "1"

    def status(self):
        """The command's exit status once it has ended (128 + N after death
        by signal N); None if it has not ended within PATIENCE."""
        if not wait_until(lambda: os.path.exists(self.status_file) and self.dead()):
            return None
        with open(self.status_file) as f:
            return int(f.read())

    def wait_for(self, condition, timeout=PATIENCE):
        """Waits until `condition` (a text the screen must show, spaces at its
        end aside, as a screen does not show them; or a function of no
        arguments) holds; False if it never does."""
        if isinstance(condition, str):
            text = condition.rstrip()
            condition = lambda: text in self.text()  # noqa: E731
        return wait_until(condition, timeout)


def wait_until(condition, timeout=PATIENCE):
    """Polls `condition` until it holds; False if it does not within `timeout`."""
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.01)
    return True


def _stat(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            data = f.read()
    except OSError:
        return None
    # The name may hold spaces and parentheses: the fields follow its last ")".
    name = data[data.index("(") + 1:data.rindex(")")]
    return name, data[data.rindex(")") + 2:].split()


def process_state(pid):
    """The state letter /proc gives (R, S, T for stopped, Z...); None when gone."""
    stat = _stat(pid)
    return stat[1][0] if stat else None


def signal_pending(pid, number):
    """Whether signal `number` is pending for `pid` (blocked, not yet taken),
    as /proc/PID/status shows it."""
    try:
        with open(f"/proc/{pid}/status") as f:
            fields = dict(line.split(":", 1) for line in f if ":" in line)
    except OSError:
        return False
    bit = 1 << (number - 1)
    return any(int(fields.get(name, "0"), 16) & bit for name in ("SigPnd", "ShdPnd"))


def syscall_of(pid):
    """The system call `pid` is blocked in, as /proc/PID/syscall gives it (its
    number, then its arguments in hex), or "running"; None when it cannot say."""
    try:
        with open(f"/proc/{pid}/syscall") as f:
            return f.read().split()
    except OSError:
        return None


# The calls a program waits in for input, by their numbers on this machine
# as /proc/PID/syscall gives them: read(2), and poll(2) or ppoll(2).
_READ, _POLLS = {"x86_64": (0, {7, 271}), "aarch64": (63, {73})}.get(os.uname().machine,
                                                                   (None, set()))


def waiting_for_input(pid, fd=None):
    """Whether `pid` is blocked in a read (of descriptor `fd`, if given) or
    in a wait for a descriptor (not a poll of none, a mere pause); True
    where the system cannot say."""
    call = syscall_of(pid)
    if call is None or _READ is None:
        return True
    if not call or not call[0].isdigit():  # "running"
        return False
    if int(call[0]) == _READ:
        return fd is None or int(call[1], 16) == fd
    return int(call[0]) in _POLLS and int(call[2], 16) > 0


def processes_under(pid, name=None):
    """The descendants of `pid` (named `name`, if given), oldest first."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            stat = _stat(entry)
            if stat:
                children.setdefault(int(stat[1][1]), []).append((int(entry), stat[0]))
    found, todo = [], [pid]
    while todo:
        for child, child_name in sorted(children.get(todo.pop(0), [])):
            todo.append(child)
            if name is None or child_name == name[:15]:
                found.append(child)
    return found


def main(cases):
    """Runs `cases` (functions), each on its own; 77 without tmux (1 where
    LISTING_REQUIRE_TOOLS is set)."""
    if not available():
        if os.environ.get("LISTING_REQUIRE_TOOLS"):
            print("FAIL tmux is missing: install the Debian package tmux (LISTING_REQUIRE_TOOLS is set)")
            return 1
        print("tmux not found (Debian package tmux): skipped")
        return 77
    failed = 0
    for case in cases:
        try:
            case()
            print(f"PASS {case.__name__}")
        except Exception:  # noqa: BLE001  a case that fails, however, fails alone
            failed += 1
            print(f"FAIL {case.__name__}")
            traceback.print_exc()
    return 1 if failed else 0
