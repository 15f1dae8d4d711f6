#!/usr/bin/env python3
"""Holds CheckReadme.py to its word: small READMEs, each with one fault or none, go
through it against the built tools, and each must give its status and name its fault.

    CheckReadmeFaults.py BUILD_DIR
"""

import os
import subprocess
import sys
import tempfile
from dataclasses import dataclass

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "CheckReadme.py")
FENCE = "```"


@dataclass
class Case:
    name: str
    readme: str
    status: int
    says: str  # a line of the check's output, or part of one


CASES = [
    Case("output as shown", f"""
{FENCE}sh
build/bin/devpath to-text 0101060000027FFF0400
# Pci(0x2,0x0)
{FENCE}
""", 0, "1 commands run, 0 faults"),
    Case("a wrong line of standard output", f"""
{FENCE}sh
build/bin/devpath to-text 0101060000027FFF0400
# Pci(0x2,0x1)
{FENCE}
""", 1, "line 2: stdout is not what README shows:"),
    Case("a line of output README does not show", f"""
{FENCE}sh
printf '%s\\n' 0101060000027FFF0400 0101060000017FFF0400 | build/bin/devpath to-text --lines
# Pci(0x2,0x0)
{FENCE}
""", 1, "line 2: stdout is not what README shows:"),
    Case("a message on stderr README does not show", f"""
{FENCE}sh
build/bin/devpath from-text 'Pci(0x100,0x0)'
# 0101060000007FFF0400
{FENCE}
""", 1, "line 2: stderr is not what README shows:"),
    Case("a message shown on the wrong stream", f"""
{FENCE}sh
build/bin/devpath to-text 01
# devpath to-text: the path ends inside a node header at byte 0
{FENCE}
""", 1, "line 2: stdout is not what README shows:"),
    Case("state carries from block to block, mktemp's names as its template", f"""
{FENCE}sh
store=$(mktemp -d)
{FENCE}
Text between the blocks.
{FENCE}sh
echo "$store/saved.json"
# /tmp/tmp.XXXXXXXXXX/saved.json
{FENCE}
""", 0, "2 commands run, 0 faults"),
    Case("'...' stands for any lines and ends a line's prefix", f"""
{FENCE}sh
printf '%s\\n' one two three 'four and more'
# one
# ...
# four ...
printf 'x\\n'
# ...
# x
{FENCE}
""", 0, "2 commands run, 0 faults"),
    Case("'...' does not stand for a line that is missing", f"""
{FENCE}sh
printf '%s\\n' one two
# one
# two
# ...
# three
{FENCE}
""", 1, "line 2: stdout is not what README shows:"),
    Case("a block that is not run says why", f"""
<!-- not run: -->
{FENCE}sh
true
{FENCE}
""", 1, "line 1: a block not run says why"),
    Case("a block that is not run", f"""
<!-- not run: it takes an hour -->
{FENCE}sh
false
# not compared
{FENCE}
""", 0, "line 2: not run: it takes an hour"),
    Case("a change without a directory goes to the machine's variables", f"""
{FENCE}sh
touch scripts/ran.txt
build/bin/devpath boot-add --description Test '\\EFI\\test.efi'
# 0000
{FENCE}
""", 1, "line 3: refused: a command that changes the variables of /sys/firmware/efi/efivars"),
    Case("a change that names the machine's variables", f"""
<!-- not run: a reason does not let it through -->
{FENCE}sh
build/bin/devpath boot-order --efivars=/sys/firmware/efi/efivars 0001 | head -n 1
{FENCE}
""", 1, "line 3: refused: a command that changes the variables of /sys/firmware/efi/efivars"),
    Case("a change through the image, in a pipe", f"""
{FENCE}sh
true && build/bin/devpath --image build/bin/CmosFlag.efi boot-next 0001 --efivars "$d" | cat
build/bin/devpath --image build/bin/CmosFlag.efi boot-timeout 3 | cat --efivars x
{FENCE}
""", 1, "line 3: refused: a command that changes the variables of /sys/firmware/efi/efivars"),
    Case("reading the machine's variables is not run", f"""
{FENCE}sh
build/bin/devpath boot-entries /sys/firmware/efi/efivars
# BootCurrent: 0001
{FENCE}
""", 0, "line 1: not run: it reads this machine's variables under /sys/firmware/efi"),
    Case("a file left in the source tree", f"""
{FENCE}sh
touch scripts/left-behind
{FENCE}
""", 1, "the examples left files in the source tree: "),
    Case("a shell example fenced so that it would not run", f"""
Text first.
{FENCE}bash
build/bin/devpath boot-add --description Test '\\EFI\\test.efi'
{FENCE}
""", 1, "line 2: a shell example is written ```sh, so that it is run"),
    Case("output before any command", f"""
{FENCE}sh
# Pci(0x2,0x0)
{FENCE}
""", 1, "line 2: output shown before any command"),
]


def run_case(case, build_dir):
    with tempfile.TemporaryDirectory(prefix="readme-faults.") as source:
        os.mkdir(os.path.join(source, "scripts"))
        readme = os.path.join(source, "README.md")
        with open(readme, "w", encoding="utf-8") as stream:
            stream.write(case.readme.lstrip("\n"))
        check = subprocess.run([sys.executable, CHECK, source, build_dir], capture_output=True,
                               text=True, timeout=60)
        printed = check.stdout + check.stderr
        faults = []
        if check.returncode != case.status:
            faults.append(f"exit status {check.returncode}, not {case.status}")
        if case.says not in printed:
            faults.append(f"no \"{case.says}\"")
        if os.path.exists(os.path.join(source, "scripts", "ran.txt")):
            faults.append("a refused README ran")
        return faults, printed


def main(arguments):
    if len(arguments) != 1:
        print(__doc__.strip().split("\n\n")[1], file=sys.stderr)
        return 2
    build_dir = os.path.realpath(arguments[0])
    failed = 0
    for case in CASES:
        faults, printed = run_case(case, build_dir)
        if faults:
            failed += 1
            print(f"FAIL {case.name}: {'; '.join(faults)}\n{printed}")
        else:
            print(f"ok   {case.name}")
    print(f"{len(CASES) - failed} of {len(CASES)} cases as expected")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
