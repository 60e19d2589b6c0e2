#!/usr/bin/env python3
"""The README and the manual page followed literally, as a new user would.

A command to paste is a fenced block of README.md marked with a shell's
language: `sh` for a Linux shell's. A block with no language is something
shown (a listing, a dialogue, what the program prints) and must not start
with a command (a program on PATH or a file of the tree). A command block
that cannot be run here is introduced by a paragraph saying it is "not run
in CI" and why; every other `sh` block is run, and a block in another
shell's language (PowerShell) must be introduced so.

In a copy of the source tree in a temporary folder (a git working tree, as
a clone is), the `sh` blocks run in order, each in a fresh bash -e at the
top of the tree, as pasted, with these substitutions and no others:
- `/usr/local` is a temporary prefix, and `sudo` runs its command as it is;
- `apt-get install` and `apt install` get `--simulate`: they say what they
  would install, and fail on a package or a .deb they cannot find, without
  touching the host's packages;
- libFuzzer's `-max_total_time=60` is 5 s (CI fuzzes 60 s in a stage of
  its own);
- a `bench/run` of the full benchmark gets `--quick` (about 10 s in place
  of 18 minutes).
Each substitution must find its text in the README.

A block that a dialogue block (lines `Enter input filename: NAME`, ...)
follows gets the dialogue's answers on its standard input and must end its
output with the prompts. No block of the README, run or not, may hold more
than one `sudo` line: typed ahead, the line after a `sudo` that asks for a
password is lost. Right after a block that installs the manual page into
the prefix (the source install, the static program's), the folder its
FILES names must be there, and on the first pass the page has its EXAMPLES
run in an empty folder, with the prefix's program first on PATH: each `$`
command must succeed, print nothing on its error stream and print exactly
the lines shown under it (a dialogue's prompts for its answers).

The blocks run first with a prefix that does not exist; then the blocks
that name `/usr/local` or run `sudo` (each way's install and its removal)
run again with a prefix laid out as Debian's /usr/local is, its
`share/man/man1` empty.
After each pass the prefix must be as it was before it: absent, or holding
exactly its folders.

    python3 tests/readme_test.py
"""
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

PROMPTS = ("Enter input filename: ", "Enter output filename: ")
FUZZ_SECONDS = 5
# The substitutions besides the prefix: (what, pattern, replacement).
SUBSTITUTIONS = (
    ("apt's installs, simulated", re.compile(r"\b(apt(?:-get)? install)\b"), r"\1 --simulate"),
    ("the fuzz time", re.compile(r"-max_total_time=60\b"), f"-max_total_time={FUZZ_SECONDS}"),
    ("--quick for the full benchmark", re.compile(r"^(.*\bbench/run \S+)(?!.*--quick)", re.M),
     r"\1 --quick"),
)


def fail(message):
    print(f"readme test: {message}", file=sys.stderr)
    sys.exit(1)


def copy_tree(source, copy):
    """The tracked and new files of the working tree, as they are now, in a
    git working tree of their own (the tests list a tree's files with git)."""
    listed = subprocess.run(
        ["git", "-C", str(source), "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
        capture_output=True, check=True).stdout.split(b"\0")
    for name in filter(None, listed):
        path = source / os.fsdecode(name)
        if path.is_file():
            (copy / os.fsdecode(name)).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(path, copy / os.fsdecode(name))
    subprocess.run(["git", "init", "-q"], cwd=copy, check=True)
    subprocess.run(["git", "add", "-A"], cwd=copy, check=True)


def dialogue(lines):
    """The answers of a dialogue, and what the program prints for it from a pipe."""
    answers, printed = "", ""
    for line in lines:
        prompt = next((p for p in PROMPTS if line.startswith(p)), None)
        if prompt:
            answers += line[len(prompt):] + "\n"
            printed += prompt
        else:
            printed += line + "\n"
    return answers, printed


def readme_blocks(text):
    """(language, lines, the text since the block before) of each fenced
    block, in order, those in a list item included (their indent taken off)."""
    blocks = []
    end = 0
    for match in re.finditer(r"^( *)```(\w*)\n(.*?)^\1```$", text, re.M | re.S):
        indent = len(match.group(1))
        lines = [line[indent:] for line in match.group(3).splitlines()]
        blocks.append((match.group(2), lines, text[end:match.start()]))
        end = match.end()
    return blocks


def marked_not_run(before):
    """Whether the paragraph just before a block says it is not run in CI."""
    paragraphs = [p for p in re.split(r"\n\s*\n", before) if p.strip()]
    return bool(paragraphs) and "not run in ci" in " ".join(paragraphs[-1].split()).lower()


def runs(block):
    info, _, before = block
    return info == "sh" and not marked_not_run(before)


def run(command, cwd, env, answers=""):
    return subprocess.run(["bash", "-e", "-o", "pipefail", "-c", command], cwd=cwd, env=env,
                          input=answers, capture_output=True, text=True)


def page_text(page, prefix):
    """The installed manual page, with `/usr/local` read as the prefix."""
    data = page.read_bytes()
    if page.suffix == ".gz":
        data = gzip.decompress(data)
    return data.decode().replace("/usr/local", str(prefix))


def section(text, name):
    return text.split(f"\n.SH {name}\n", 1)[1].split("\n.SH ", 1)[0]


def man_examples(text):
    """(command, lines shown under it) of each `$` line of the page's EXAMPLES."""
    examples = []
    for block in re.findall(r"^\.nf\n(.*?)^\.fi$", section(text, "EXAMPLES"), re.M | re.S):
        block = re.sub(r"\\f[BIPR]", "", block).replace("\\-", "-").replace("\\e", "\\")
        block = block.replace("\\\n", " ")  # a continued line
        for line in block.splitlines():
            if line.startswith("$ "):
                examples.append((line[2:], []))
            elif examples:
                examples[-1][1].append(line)
    return examples


def run_man_examples(text, folder, env):
    examples = man_examples(text)
    if not examples:
        fail("the installed manual page has no examples")
    for command, shown in examples:
        # Typed answers show one prompt a line; from a pipe the prompts
        # share the line they are printed on.
        if shown and shown[0].startswith(PROMPTS[0]) and PROMPTS[1] not in shown[0]:
            answers, expected = dialogue(shown)
        else:
            answers, expected = "", "".join(line + "\n" for line in shown)
        result = run(command, folder, env, answers)
        if result.returncode != 0 or result.stderr or result.stdout != expected:
            fail(f"manual page example `{command}`: status {result.returncode}\n"
                 f"printed {result.stdout!r}, expected {expected!r}\nerrors {result.stderr!r}")
        print(f"readme test: manual page: $ {command}", flush=True)


def listing(folder):
    """Every file and folder under `folder`, or None when there is no such folder."""
    if not folder.exists():
        return None
    return sorted(str(p.relative_to(folder)) + ("/" if p.is_dir() else "")
                  for p in folder.rglob("*"))


# Debian's /usr/local as a new system has it: these folders, all empty.
DEBIAN_LOCAL = ("bin", "etc", "games", "include", "lib", "sbin", "share/man/man1", "src")


def sudo_lines(lines):
    return [line for line in lines if re.match(r"\s*(\S+=\S+\s+)*sudo\s", line)]


def check_blocks(blocks, tree):
    """Every command block is run, or says why not; none has two sudo lines."""
    for block in blocks:
        info, lines, before = block
        shown = "\n".join(lines)
        if len(sudo_lines(lines)) > 1:
            fail("a README block holds more than one sudo line (typed ahead, the line after "
                 "each sudo is lost):\n" + shown)
        if info not in ("", "sh") and not marked_not_run(before):
            fail(f"a README block in {info} is not introduced as not run in CI:\n{shown}")
        first = next((line.split()[0] for line in lines if line.strip()), "")
        if info == "" and first and (shutil.which(first) or (tree / first).is_file()):
            fail(f"a README block of commands is not marked sh, so it is never run:\n{shown}")
    text = "\n".join("\n".join(block[1]) for block in blocks if runs(block))
    for what, pattern, _ in SUBSTITUTIONS:
        if not pattern.search(text):
            fail(f"no README block holds what the substitution for {what} replaces: "
                 f"{pattern.pattern}")


def substituted(command, prefix):
    for _, pattern, replacement in SUBSTITUTIONS:
        command = pattern.sub(replacement, command)
    return command.replace("/usr/local", str(prefix))


def installed_page(prefix):
    pages = (prefix / "share/man/man1" / name for name in ("listing-transfer.1.gz",
                                                           "listing-transfer.1"))
    return next((page for page in pages if page.is_file()), None)


def run_blocks(blocks, tree, env, prefix, only_prefixed, on_install):
    """Runs the `sh` blocks in order (only those that name /usr/local or run
    sudo when `only_prefixed`), with `prefix` in place of /usr/local."""
    for at, block in enumerate(blocks):
        _, lines, _ = block
        if not runs(block):
            continue
        command = "\n".join(lines)
        if only_prefixed and "/usr/local" not in command and not sudo_lines(lines):
            continue
        command = substituted(command, prefix)
        answers, expected_end = "", ""
        info_next, lines_next, before_next = blocks[at + 1] if at + 1 < len(blocks) else ("", [], "#")
        headed = re.search(r"^#", before_next, re.M) is not None
        if info_next == "" and not headed and lines_next and lines_next[0].startswith(PROMPTS[0]):
            answers, expected_end = dialogue(lines_next)
        had_page = installed_page(prefix) is not None
        result = run(command, tree, env, answers)
        if result.returncode != 0 or not result.stdout.endswith(expected_end):
            fail(f"README block failed (status {result.returncode}):\n{command}\n"
                 f"--- output\n{result.stdout[-2000:]}\n--- errors\n{result.stderr[-2000:]}")
        print(f"readme test: README: {lines[0]}" + (" ..." if len(lines) > 1 else ""), flush=True)
        if not had_page and installed_page(prefix):
            on_install()


def check_install(prefix, examples_folder, env):
    """What an install that put the manual page in the prefix must have put
    there with it; the page's EXAMPLES run when `examples_folder` is given."""
    if not (prefix / "bin/listing-transfer").is_file():
        fail("an install put no program in the prefix's bin/")
    if list(prefix.rglob("*lintian*")):
        fail("an install put lintian's overrides in the prefix")
    text = page_text(installed_page(prefix), prefix)
    for named in re.findall(r"^\.TP\n\.I (\S+)$", section(text, "FILES"), re.M):
        if not Path(named).exists():
            fail(f"the installed manual page's FILES names {named}, which is not there")
    if examples_folder:
        examples_folder.mkdir()
        man_env = dict(env, PATH=f"{prefix / 'bin'}:{env['PATH']}")
        run_man_examples(text, examples_folder, man_env)


def installs(temp, env, prefix, examples_too):
    """What checks each install of a pass: the page's EXAMPLES in a folder of
    their own each time when `examples_too`."""
    count = 0

    def check():
        nonlocal count
        count += 1
        check_install(prefix, temp / f"man-examples-{count}" if examples_too else None, env)
    return check


def stop_wine(tree, env):
    """Waits for the Wine server of the tree's prefix to end, so that it
    writes nothing there as the tree is removed."""
    wineprefix = tree / "build-windows/wineprefix"
    if wineprefix.is_dir() and shutil.which("wineserver"):
        subprocess.run(["wineserver", "-w"], env=dict(env, WINEPREFIX=str(wineprefix)), check=False)


def main():
    source = Path(__file__).resolve().parent.parent
    with tempfile.TemporaryDirectory() as temp:
        temp = Path(temp)
        tree = temp / "listing-transfer"
        copy_tree(source, tree)
        tools = temp / "tools"
        tools.mkdir()
        (tools / "sudo").write_text('#!/bin/sh\nexec "$@"\n')
        (tools / "sudo").chmod(0o755)
        env = dict(os.environ, PATH=f"{tools}:{os.environ['PATH']}")
        blocks = readme_blocks((tree / "README.md").read_text())
        check_blocks(blocks, tree)
        for block in blocks:
            if block[0] and not runs(block):
                print(f"readme test: README, not run (the README says why): {block[1][0]}")
        if not any("cmake --install" in "\n".join(block[1]) for block in blocks if runs(block)):
            fail("no README block installs from source")

        try:
            empty = temp / "empty-prefix"  # made by the install, if at all
            run_blocks(blocks, tree, env, empty, False, installs(temp, env, empty, True))
            if empty.exists():
                fail(f"the removals left a prefix that was not there before: {listing(empty)}")
            print("readme test: every block ran; the removals left no prefix where there was none")

            debian = temp / "debian-prefix"
            for folder in DEBIAN_LOCAL:
                (debian / folder).mkdir(parents=True)
            before = listing(debian)
            run_blocks(blocks, tree, env, debian, True, installs(temp, env, debian, False))
            after = listing(debian)
            if after != before:
                fail("the removals left a prefix laid out as Debian's /usr/local otherwise than "
                     f"it was: {sorted(set(after) ^ set(before))}")
            print("readme test: the installs and removals again, into a prefix laid out as "
                  "Debian's /usr/local: it is as it was")
        finally:
            stop_wine(tree, env)


if __name__ == "__main__":
    main()
