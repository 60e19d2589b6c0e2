#!/usr/bin/env python3
"""Types answers at a pseudo-terminal to a command that runs the program,
each once its prompt is shown, and checks that they were read as plain
lines: a Tab typed after `in.t` is part of the name, not a completion (the
name is refused), and the terminal shows exactly the prompts, the answers
as its own echo put them, the refusal and the end of the transfer, with no
line editor's redrawing; the run ends with status 0. The package test runs
the static program so in an empty root, where there is no locale to edit
lines in.
    plain_lines_test.py COMMAND...     (in the environment it is given)
"""
import os
import pty
import select
import sys

PATIENCE = 60  # seconds: a program that hangs fails the test, not blocks it


def read_until(fd, seen, wanted):
    while wanted not in seen:
        ready, _, _ = select.select([fd], [], [], PATIENCE)
        if not ready:
            raise SystemExit(f"plain lines: waited in vain for {wanted!r}; the terminal showed {seen!r}")
        try:
            chunk = os.read(fd, 4096)
        except OSError:  # the terminal's other end closed
            chunk = b""
        if not chunk:
            raise SystemExit(f"plain lines: the run ended before {wanted!r}; the terminal showed {seen!r}")
        seen += chunk
    return seen


def main():
    command = sys.argv[1:]
    pid, fd = pty.fork()
    if pid == 0:
        # Python sets LC_CTYPE when it starts in the C locale: the command
        # gets the locale it was given, LANG's.
        env = {k: v for k, v in os.environ.items() if not k.startswith("LC_")}
        try:
            os.execvpe(command[0], command, env)
        finally:
            os._exit(127)
    refused = (b"listing-transfer: in.t\\x09: No such file or directory\r\n"
               b"Error: The file cannot be opened please enter a valid file.\r\n")
    seen = read_until(fd, b"", b"Enter input filename: ")
    os.write(fd, b"in.t\t\r")
    seen = read_until(fd, seen, refused + b"Enter input filename: ")
    os.write(fd, b"in.txt\r")
    seen = read_until(fd, seen, b"Enter output filename: ")
    os.write(fd, b"out.txt\r")
    seen = read_until(fd, seen, b"Transfer complete.\r\n")
    _, status = os.waitpid(pid, 0)
    expected = (b"Enter input filename: in.t\t\r\n" + refused +
                b"Enter input filename: in.txt\r\nEnter output filename: out.txt\r\n"
                b"Transfer complete.\r\n")
    if seen != expected or os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"plain lines: the terminal showed {seen!r}, status {status}; expected {expected!r}")
    print("plain lines: the answers were read as plain lines at a terminal")


if __name__ == "__main__":
    main()
