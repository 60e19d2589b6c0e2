#!/usr/bin/env python3
"""The README and the manual page followed literally, as a new user would.

In a copy of the source tree in a temporary folder, runs every fenced
block of README.md marked `sh`, in order, each in a fresh shell at the top
of the tree: a block that a dialogue block (lines `Enter input filename:
NAME`, ...) follows gets the dialogue's answers on its standard input and
must end its output with the prompts. No block of the README, marked `sh`
or not, may hold more than one `sudo` line: typed ahead, the line after a
`sudo` that asks for a password is lost. `/usr/local` in a block is a
temporary prefix, and `sudo` runs its command as it is. Right after the
block that installs from source, the manual page installed there has its
EXAMPLES run in an empty folder, with the prefix's program first on PATH:
each `$` command must succeed, print nothing on its error stream and print
exactly the lines shown under it (a dialogue's prompts for its answers).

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


def fail(message):
    print(f"readme test: {message}", file=sys.stderr)
    sys.exit(1)


def copy_tree(source, copy):
    """The tracked and new files of the working tree, as they are now."""
    listed = subprocess.run(
        ["git", "-C", str(source), "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
        capture_output=True, check=True).stdout.split(b"\0")
    for name in filter(None, listed):
        path = source / os.fsdecode(name)
        if path.is_file():
            (copy / os.fsdecode(name)).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(path, copy / os.fsdecode(name))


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
    """(info string, lines, whether a heading comes before it since the
    block before) of each fenced block, in order."""
    blocks = []
    end = 0
    for match in re.finditer(r"^```(\w*)\n(.*?)^```$", text, re.M | re.S):
        headed = re.search(r"^#", text[end:match.start()], re.M) is not None
        blocks.append((match.group(1), match.group(2).splitlines(), headed))
        end = match.end()
    return blocks


def run(command, cwd, env, answers=""):
    return subprocess.run(["bash", "-e", "-o", "pipefail", "-c", command], cwd=cwd, env=env,
                          input=answers, capture_output=True, text=True)


def man_examples(page):
    """(command, lines shown under it) of each `$` line of the page's EXAMPLES."""
    text = gzip.decompress(page.read_bytes()).decode()
    section = text.split("\n.SH EXAMPLES\n", 1)[1].split("\n.SH ", 1)[0]
    examples = []
    for block in re.findall(r"^\.nf\n(.*?)^\.fi$", section, re.M | re.S):
        block = re.sub(r"\\f[BIPR]", "", block).replace("\\-", "-").replace("\\e", "\\")
        block = block.replace("\\\n", " ")  # a continued line
        for line in block.splitlines():
            if line.startswith("$ "):
                examples.append((line[2:], []))
            elif examples:
                examples[-1][1].append(line)
    return examples


def run_man_examples(page, folder, env):
    examples = man_examples(page)
    if not examples:
        fail(f"{page}: no examples")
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


def check_sudo(blocks):
    for _, lines, _ in blocks:
        if len(sudo_lines(lines)) > 1:
            fail("a README block holds more than one sudo line (typed ahead, the line after "
                 "each sudo is lost):\n" + "\n".join(lines))


def run_blocks(blocks, tree, env, prefix, only_prefixed, on_install):
    """Runs the `sh` blocks in order (only those that name /usr/local or run
    sudo when `only_prefixed`), with `prefix` in place of /usr/local."""
    for at, (info, lines, _) in enumerate(blocks):
        if info != "sh":
            continue
        command = "\n".join(lines)
        if only_prefixed and "/usr/local" not in command and not sudo_lines(lines):
            continue
        command = command.replace("/usr/local", str(prefix))
        answers, expected_end = "", ""
        following = blocks[at + 1] if at + 1 < len(blocks) else ("", [], True)
        info_next, lines_next, headed = following
        if info_next == "" and not headed and lines_next and lines_next[0].startswith(PROMPTS[0]):
            answers, expected_end = dialogue(lines_next)
        result = run(command, tree, env, answers)
        if result.returncode != 0 or not result.stdout.endswith(expected_end):
            fail(f"README block failed (status {result.returncode}):\n{command}\n"
                 f"--- output\n{result.stdout[-2000:]}\n--- errors\n{result.stderr[-2000:]}")
        print(f"readme test: README: {lines[0]}" + (" ..." if len(lines) > 1 else ""), flush=True)
        if "cmake --install" in command:
            on_install()


def check_source_install(prefix, temp, env, man_examples_too):
    if not (prefix / "bin/listing-transfer").is_file():
        fail("the source install put no program in the prefix's bin/")
    if list(prefix.rglob("*lintian*")):
        fail("the source install put lintian's overrides in the prefix")
    if man_examples_too:
        folder = temp / "man-examples"
        folder.mkdir()
        man_env = dict(env, PATH=f"{prefix / 'bin'}:{env['PATH']}")
        run_man_examples(prefix / "share/man/man1/listing-transfer.1.gz", folder, man_env)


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
        check_sudo(blocks)
        if not any("cmake --install" in "\n".join(lines) for info, lines, _ in blocks if info == "sh"):
            fail("no README block installs from source")

        empty = temp / "empty-prefix"  # made by the install, if at all
        run_blocks(blocks, tree, env, empty, False,
                   lambda: check_source_install(empty, temp, env, True))
        if empty.exists():
            fail(f"the removals left a prefix that was not there before: {listing(empty)}")
        print("readme test: every block ran; the removals left no prefix where there was none")

        debian = temp / "debian-prefix"
        for folder in DEBIAN_LOCAL:
            (debian / folder).mkdir(parents=True)
        before = listing(debian)
        run_blocks(blocks, tree, env, debian, True,
                   lambda: check_source_install(debian, temp, env, False))
        after = listing(debian)
        if after != before:
            fail("the removals left a prefix laid out as Debian's /usr/local otherwise than it "
                 f"was: {sorted(set(after) ^ set(before))}")
        print("readme test: the installs and removals again, into a prefix laid out as "
              "Debian's /usr/local: it is as it was")


if __name__ == "__main__":
    main()
