#!/usr/bin/env python3
"""Listings saved as UTF-16, through the real program and real files: each
case writes an input listing into a scratch directory, answers the two
questions through a pipe, and compares the console's bytes, the exit
status and the output listing exactly.

    utf16_test.py [--crlf] LISTING [EMULATOR...] PROGRAM

LISTING is the sample listing (examples/contacts.txt), ASCII with LF line
breaks. PROGRAM is the program to run, by EMULATOR when given (wine for a
.exe, qemu-user for another machine's); --crlf says it writes CR LF line
breaks, as the Windows build does. The expected output comes from the model below, which works on
Python strings: UTF-16 is decoded and encoded by Python's codecs, with
surrogatepass so that unpaired surrogates survive both ways.
"""
import argparse
import os
import subprocess
import sys
import tempfile

PATIENCE = 60  # seconds; a hung program fails its case, never the whole run
RULE = "*" * 60
PROMPTS = "Enter input filename: Enter output filename: "
COMPLETE = "Transfer complete.\n"
MARKS = {b"\xff\xfe": "utf-16-le", b"\xfe\xff": "utf-16-be"}
ODD_ENDING = "UTF-16 text ends in the middle of a character"


def split_lines(text):
    """LF ends a line and a CR just before it goes with it; a last line
    without LF ends at the end of the text, CR and all."""
    lines, start = [], 0
    while start < len(text):
        lf = text.find("\n", start)
        if lf < 0:
            lines.append(text[start:])
            break
        line = text[start:lf]
        lines.append(line[:-1] if line.endswith("\r") else line)
        start = lf + 1
    return lines


def transfer_text(text, line_break):
    lines = split_lines(text)
    out = [lines[0] if lines else "", RULE]
    for first in range(1, len(lines), 9):
        f = (lines[first:first + 9] + [""] * 9)[:9]
        out += [f"{f[0]} {f[6]} {f[3]}", f[1], f"{f[5]}, {f[8]}",
                "(H)" + f[4], "(C)" + f[2], "(W)" + f[7], RULE]
    return "".join(line + line_break for line in out)


def text_of(listing):
    """The text of the input bytes `listing` and its codec: UTF-16 behind its
    mark; anything else bytes (latin-1 maps each byte to one character and
    back)."""
    codec = MARKS.get(listing[:2])
    if codec is None:
        return listing.decode("latin-1"), "latin-1"
    return listing[2:].decode(codec, "surrogatepass"), codec


def model(listing, line_break):
    """The output listing for the input bytes `listing`, in its encoding."""
    text, codec = text_of(listing)
    mark = listing[:2] if codec != "latin-1" else b""
    return mark + transfer_text(text, line_break).encode(codec, "surrogatepass")


def warning(listing):
    """The warning a transfer of `listing` ends with when it holds no entry
    or its last entry is short, or nothing."""
    lines = len(split_lines(text_of(listing)[0]))
    if lines <= 1:
        return "in.txt: warning: the listing holds no entries"
    short = (lines - 1) % 9
    if short == 0:
        return ""
    return f"in.txt: warning: the last entry has {short} of its 9 lines; its other fields are empty"


def utf16(text, codec):
    mark = {"utf-16-le": b"\xff\xfe", "utf-16-be": b"\xfe\xff"}[codec]
    return mark + text.encode(codec, "surrogatepass")


class Case:
    """An input listing and what the program must make of it: the model's
    output for `modelled` (the listing itself unless given), or nothing
    when not `written`; `err` the error line without the program's name."""

    def __init__(self, name, listing, modelled=None, written=True, err=None, status=0):
        self.name = name
        self.listing = listing
        self.modelled = listing if modelled is None else modelled
        self.written = written
        self.err = warning(listing) if err is None else err
        self.status = status


def cases(sample):
    crlf_sample = sample.replace("\n", "\r\n")
    heading_and_entry = "Heading\n" + "".join(f"f{k}\n" for k in range(1, 10))
    fields = ("Kontakte \U0001F600\n"  # a character beyond the BMP: a pair
              "\ud800lone high\n"
              "lone low\udc00\n"
              "nul\0inside\n"
              "\udbff\udbff\n"  # two highs, neither paired
              "carriage\rreturn\n"
              "\ufeffsecond mark\n"
              "Z\u00fcrich\n"
              "\u65e5\u672c\n"
              "\udfff\n")
    found = []
    for codec in ("utf-16-le", "utf-16-be"):
        found += [
            Case(f"sample, LF, {codec}", utf16(sample, codec)),
            Case(f"sample, CR LF, {codec}", utf16(crlf_sample, codec)),
            Case(f"partial last entry without a last break, {codec}",
                 utf16(heading_and_entry + "g1\r\ng2\ng3", codec)),
            Case(f"surrogates, NUL and other units, {codec}", utf16(fields, codec)),
            Case(f"the mark alone, {codec}", utf16("", codec)),
        ]
    even = utf16(heading_and_entry, "utf-16-le")
    found += [
        Case("odd length after a whole entry: the lines before it written", even + b"x",
             modelled=even, err=f"in.txt: read error: {ODD_ENDING}", status=1),
        Case("odd length inside the heading", utf16("Head", "utf-16-be") + b"\x00",
             written=False, err=f"in.txt: read error: {ODD_ENDING}", status=1),
        Case("UTF-8 mark: bytes", b"\xef\xbb\xbf" + sample.encode("utf-8")),
        Case("half a UTF-16 mark: bytes", b"\xfe"),
        Case("no mark: UTF-16 without one is bytes",
             heading_and_entry.encode("utf-16-le")),
    ]
    return found


def platform(text_or_bytes, crlf):
    if not crlf:
        return text_or_bytes
    if isinstance(text_or_bytes, bytes):
        raise ValueError("bytes are given their line breaks by the model")
    return text_or_bytes.replace("\n", "\r\n")


def difference(got, expected):
    """Where two byte strings part, with a few bytes either side."""
    at = next((k for k, (a, b) in enumerate(zip(got, expected)) if a != b),
              min(len(got), len(expected)))
    start = max(0, at - 8)
    return (f"differs at byte {at} of {len(got)} (expected {len(expected)}): "
            f"{got[start:at + 16]!r}, expected {expected[start:at + 16]!r}")


def run_case(case, command, crlf):
    line_break = "\r\n" if crlf else "\n"
    expected = model(case.modelled, line_break) if case.written else b""
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "in.txt"), "wb") as f:
            f.write(case.listing)
        try:
            run = subprocess.run(command, input=b"in.txt\nout.txt\n", cwd=work,
                                 capture_output=True, timeout=PATIENCE, check=False)
        except subprocess.TimeoutExpired:
            return ["no end within %d s" % PATIENCE]
        with open(os.path.join(work, "out.txt"), "rb") as f:
            written = f.read()
        with open(os.path.join(work, "in.txt"), "rb") as f:
            unchanged = f.read() == case.listing
    out = PROMPTS + (COMPLETE if case.status == 0 else "")
    err = f"listing-transfer: {case.err}\n" if case.err else ""
    problems = []
    if run.stdout != platform(out, crlf).encode():
        problems.append(f"standard output {run.stdout!r}, expected {platform(out, crlf)!r}")
    if run.stderr != platform(err, crlf).encode():
        problems.append(f"error stream {run.stderr!r}, expected {platform(err, crlf)!r}")
    if run.returncode != case.status:
        problems.append(f"status {run.returncode}, expected {case.status}")
    if written != expected:
        problems.append("output listing " + difference(written, expected))
    if not unchanged:
        problems.append("the input listing was changed")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--crlf", action="store_true")
    parser.add_argument("listing")
    parser.add_argument("command", nargs="+", help="the emulator, if any, then the program")
    args = parser.parse_args()
    command = args.command[:-1] + [os.path.abspath(args.command[-1])]
    with open(args.listing, "rb") as f:
        sample = f.read().decode("ascii")
    failed = 0
    for case in cases(sample):
        problems = run_case(case, command, args.crlf)
        print(("FAIL " if problems else "ok   ") + case.name)
        for problem in problems:
            print("     " + problem)
        failed += bool(problems)
    print(f"{failed} of {len(cases(sample))} cases failed" if failed else "all cases passed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
