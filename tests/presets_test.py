#!/usr/bin/env python3
"""The presets are the ones people run: every preset a command names in the
README, .ci/run, the tests' scripts or the cmake/ files is there, of the
kind the command takes, and every workflow is one the README tells a user
to run. A stage only CI runs is .ci/run's own cmake -D line, not a preset.

    presets_test.py SOURCE-TREE
"""
import json
import pathlib
import re
import sys

# The command before --preset, and the kind of preset it takes.
KINDS = {"cmake --workflow": "workflowPresets", "cmake --build": "buildPresets",
         "ctest": "testPresets", "cpack": "packagePresets", "cmake": "configurePresets"}
COMMAND = re.compile(r"\b(cmake --workflow|cmake --build|ctest|cpack|cmake) +--preset[ =]+([a-z0-9-]+)")


def main():
    source = pathlib.Path(sys.argv[1])
    presets = json.loads((source / "CMakePresets.json").read_text())
    named = {kind: {p["name"] for p in presets.get(kind, []) if not p.get("hidden")}
             for kind in KINDS.values()}
    files = [source / "README.md", source / ".ci/run",
             *sorted(source.glob("tests/*.sh")), *sorted(source.glob("tests/*.py")),
             *sorted(source.glob("cmake/*.cmake"))]
    failures = []
    in_readme = set()
    for path in files:
        for number, line in enumerate(path.read_text().splitlines(), 1):
            for command, name in COMMAND.findall(line):
                kind = KINDS[command]
                if name not in named[kind]:
                    failures.append(f"{path.relative_to(source)}:{number}: `{command} --preset "
                                    f"{name}`: there is no such {kind[:-7]} preset")
                if path.name == "README.md" and kind == "workflowPresets":
                    in_readme.add(name)
    for name in sorted(named["workflowPresets"] - in_readme):
        failures.append(f"CMakePresets.json: the {name} workflow is not one the README tells a "
                        "user to run (`cmake --workflow --preset NAME`)")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
