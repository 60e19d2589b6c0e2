#!/usr/bin/env python3
"""The README's source layout is the tree.

    layout_test.py SOURCE-DIR

Every file of listing/, sys/, transfer/ and cmake/ (as git lists them, or as
they lie where git is missing) is named in its folder's row of the README's
"Source layout" table, in backticks, by its file name or by its stem
(`line_reader` or `line_reader.*` for line_reader.hpp and line_reader.cpp); and the sentence after the table that
says which of their files include system headers (any header that is not
the C++ standard library's or the project's own) names every file that
does, and no other.
"""
import os
import re
import subprocess
import sys

FOLDERS = ("listing", "sys", "transfer", "cmake")
SOURCES = (".cpp", ".hpp")
# The C++ standard library's headers, and the C library's as C++ names them.
STANDARD = set("""
algorithm any array atomic bitset cassert cctype cerrno cfloat charconv chrono cinttypes climits
clocale cmath codecvt complex condition_variable csetjmp csignal cstdarg cstddef cstdint cstdio
cstdlib cstring ctime cuchar cwchar cwctype deque exception execution filesystem forward_list
fstream functional future initializer_list iomanip ios iosfwd iostream istream iterator limits
list locale map memory memory_resource mutex new numeric optional ostream queue random ratio regex
scoped_allocator set shared_mutex sstream stack stdexcept streambuf string string_view
system_error thread tuple type_traits typeindex typeinfo unordered_map unordered_set utility
valarray variant vector version
""".split())
INCLUDE = re.compile(r'^\s*#\s*include\s*<([^>]+)>', re.M)


def tracked(source):
    try:
        listed = subprocess.run(["git", "-C", source, "ls-files", *FOLDERS], check=True,
                                capture_output=True, text=True).stdout.split()
    except (OSError, subprocess.CalledProcessError):
        listed = [os.path.relpath(os.path.join(top, name), source)
                  for folder in FOLDERS for top, _, names in os.walk(os.path.join(source, folder))
                  for name in names]
    return sorted(path for path in listed if os.path.basename(path) != "CMakeLists.txt")


def layout_rows(readme):
    """The Source layout table's rows: folder -> the row's text."""
    section = readme.split("## Source layout", 1)[1].split("\n## ", 1)[0]
    rows = {}
    for match in re.finditer(r"^\| `([^`]+)/` \| (.*) \|$", section, re.M):
        rows[match.group(1)] = match.group(2)
    return section, rows


def named(text, path):
    """Whether `text` names `path` in backticks: its name, its stem, `stem.*`,
    or any of them after the folder."""
    name = os.path.basename(path)
    stem = name.split(".", 1)[0]
    folder = path.split("/", 1)[0] + "/"
    forms = {name, stem, stem + ".*"}
    forms |= {folder + form for form in forms}
    return any(token in forms for token in re.findall(r"`([^`]+)`", text))


def includes_system_header(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return any(header not in STANDARD for header in INCLUDE.findall(f.read()))


def main(source):
    with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
        section, rows = layout_rows(f.read())
    failures = []
    files = tracked(source)
    for path in files:
        folder = path.split("/", 1)[0]
        if folder not in rows:
            failures.append(f"the Source layout table has no row for {folder}/")
        elif not named(rows[folder], path):
            failures.append(f"{path} is not named in the {folder}/ row of the Source layout")
    sentence = re.search(r"include no system header[^\n]*(?:\n(?!\n)[^\n]*)*", section)
    if sentence is None:
        failures.append("no sentence after the Source layout table says which files include "
                        "system headers")
    else:
        text = sentence.group(0)
        for path in files:
            if path.endswith(SOURCES) and not path.startswith("cmake/"):
                system = includes_system_header(os.path.join(source, path))
                said = named(text, path)
                if system and not said:
                    failures.append(f"{path} includes a system header, and the sentence on "
                                    "system headers does not name it")
                elif said and not system and path.split("/", 1)[0] == "sys":
                    failures.append(f"the sentence on system headers names {path}, which "
                                    "includes none")
    for failure in failures:
        print(f"layout test: {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
