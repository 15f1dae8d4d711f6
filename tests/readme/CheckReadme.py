#!/usr/bin/env python3
"""Runs the shell examples of README.md as written and compares their output with what
README shows.

    CheckReadme.py SOURCE_DIR BUILD_DIR [--readme FILE]

Every ```sh block is run, in README's order, by one bash in a fresh temporary directory
that holds `build` (a link to BUILD_DIR) and links to the source tree's folders, with
TMPDIR inside it, so `mktemp` and the examples' variable stores go there and all of it
is removed at the end. A block is shown as its commands, each followed by its output:

    build/bin/devpath to-text 0101060000027FFF0400
    # Pci(0x2,0x0)
    # (stderr) a line on standard error
    #                   (an empty line)
    # ...               (any lines, or none)
    # text ...          (one line that starts with "text")

Standard output and standard error are compared each in full. A shell block fenced other
than ```sh (```bash, ```console) is refused, as it would not be run. A block right after a
`<!-- not run: REASON -->` line is not run. A block that names /sys/firmware/efi is not
run when its commands only read (the output is the machine's own), and is refused when
one of them may change variables; so is a command that changes variables without naming
its directory, whose default is the machine's. Exit status 0 when every example ran as
shown, 1 otherwise, each fault named with its README line.
"""

import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field

FIRMWARE_VARIABLES = "/sys/firmware/efi"
NOT_RUN = re.compile(r"^<!--\s*not run:(.*?)-->\s*$")
FENCE = re.compile(r"^```(\S*)")
# Fences a shell example could wear instead of sh, and so go unchecked.
OTHER_SHELLS = {"bash", "shell", "console", "shell-session", "zsh"}
# The devpath commands that only read; every other boot-* command changes the store.
READING_BOOT_COMMANDS = {"boot-entries", "boot-save"}
# mktemp's names under the check's TMPDIR, shown in README as mktemp's template.
MKTEMP_NAME = "tmp.XXXXXXXXXX"
RUN_SECONDS = 120


@dataclass
class Command:
    line: int
    text: str
    stdout: list = field(default_factory=list)
    stderr: list = field(default_factory=list)


@dataclass
class Block:
    line: int
    commands: list
    skip_reason: str = ""


class ReadmeError(Exception):
    pass


def parse_blocks(lines):
    """The ```sh blocks of README as commands and the output shown under each."""
    blocks = []
    number = 0
    while number < len(lines):
        fence = FENCE.match(lines[number])
        if not fence:
            number += 1
            continue
        start = number
        number += 1
        body = []
        while number < len(lines) and not lines[number].startswith("```"):
            body.append((number + 1, lines[number]))
            number += 1
        if number == len(lines):
            raise ReadmeError(f"line {start + 1}: the block is not closed")
        number += 1
        if fence.group(1) in OTHER_SHELLS:
            raise ReadmeError(f"line {start + 1}: a shell example is written ```sh, so that "
                              f"it is run")
        if fence.group(1) != "sh":
            continue
        block = Block(start + 1, parse_commands(body))
        previous = lines[start - 1] if start > 0 else ""
        not_run = NOT_RUN.match(previous)
        if not_run:
            block.skip_reason = not_run.group(1).strip()
            if not block.skip_reason:
                raise ReadmeError(f"line {start}: a block not run says why")
        blocks.append(block)
    return blocks


def parse_commands(body):
    commands = []
    continued = False
    for line_number, line in body:
        if continued:
            commands[-1].text += "\n" + line
            continued = line.endswith("\\")
            continue
        if line.startswith("#"):
            if not commands:
                raise ReadmeError(f"line {line_number}: output shown before any command")
            shown = line[2:] if line.startswith("# ") else line[1:]
            if line != "#" and not line.startswith("# "):
                raise ReadmeError(f"line {line_number}: an output line starts with '# '")
            if shown.startswith("(stderr)"):
                commands[-1].stderr.append(shown[len("(stderr)"):].lstrip(" "))
            else:
                commands[-1].stdout.append(shown)
            continue
        if not line.strip():
            continue
        commands.append(Command(line_number, line))
        continued = line.endswith("\\")
    return commands


def shell_words(text):
    lexer = shlex.shlex(text, posix=True, punctuation_chars=True)
    lexer.whitespace_split = True
    lexer.commenters = "#"
    try:
        return list(lexer)
    except ValueError:
        return text.split()


def changes_machine_variables(command):
    """Whether a devpath command in COMMAND may change variables without naming a store
    of its own: the store it then changes is the machine's."""
    words = shell_words(command.text)
    for index, word in enumerate(words):
        if os.path.basename(word) != "devpath":
            continue
        rest = words[index + 1:]
        while rest and rest[0] in ("--image", "--image-timeout"):
            rest = rest[2:]
        if not rest or not rest[0].startswith("boot-") or rest[0] in READING_BOOT_COMMANDS:
            continue
        store = None
        for position, argument in enumerate(rest[1:], 1):
            if argument in ("|", "||", "&&", ";", "&"):
                break
            if argument == "--efivars" and position + 1 < len(rest):
                store = rest[position + 1]
            elif argument.startswith("--efivars="):
                store = argument[len("--efivars="):]
        if store is None or store.startswith(FIRMWARE_VARIABLES):
            return True
    return False


def check_safety(blocks):
    """Refuses what could change the machine's variables; skips what only reads them."""
    faults = []
    for block in blocks:
        names_machine = any(FIRMWARE_VARIABLES in c.text for c in block.commands)
        changing = [c for c in block.commands if changes_machine_variables(c)]
        for command in changing:
            faults.append(f"line {command.line}: refused: a command that changes the "
                          f"variables of {FIRMWARE_VARIABLES}/efivars (name a directory "
                          f"with --efivars)")
        if names_machine and not changing and not block.skip_reason:
            block.skip_reason = f"it reads this machine's variables under {FIRMWARE_VARIABLES}"
    return faults


def script_of(blocks, results):
    """One bash script that runs each command with its output in files of its own."""
    parts = []
    for block in blocks:
        if block.skip_reason:
            continue
        for command in block.commands:
            out = os.path.join(results, f"{command.line}")
            # The group keeps assignments for the commands after it; the brace stands on
            # a line of its own, after any comment that ends the command.
            parts.append(f"{{\n{command.text}\n}} </dev/null >{shlex.quote(out)}.out "
                         f"2>{shlex.quote(out)}.err")
    return "\n".join(parts) + "\n"


def matches(shown, actual):
    """Whether the lines ACTUAL are those SHOWN, '...' standing for any lines and a line
    ending in ' ...' for any line that starts as it does."""
    if not shown:
        return not actual
    head = shown[0]
    if head == "...":
        return any(matches(shown[1:], actual[skip:]) for skip in range(len(actual) + 1))
    if not actual:
        return False
    if head.endswith(" ..."):
        fits = actual[0].startswith(head[:-len("...")])
    else:
        fits = actual[0] == head
    return fits and matches(shown[1:], actual[1:])


def normalized(text, temporary):
    """The output with the check's own temporary names as README shows them."""
    text = re.sub(re.escape(temporary) + r"/tmp\.[A-Za-z0-9]{10}", "/tmp/" + MKTEMP_NAME, text)
    return text.replace(temporary, "/tmp")


def read_lines(path, temporary):
    try:
        with open(path, encoding="utf-8", errors="backslashreplace") as stream:
            text = stream.read()
    except FileNotFoundError:
        return None
    lines = normalized(text, temporary).split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return lines


def source_files(source_dir):
    """The source tree's files and folders, build trees and .git left out."""
    listing = set()
    for folder, subfolders, files in os.walk(source_dir):
        subfolders[:] = [s for s in subfolders if s != ".git"
                         and not os.path.exists(os.path.join(folder, s, "CMakeCache.txt"))]
        listing.update(os.path.join(folder, name) for name in subfolders + files)
    return listing


def prepare(work, source_dir, build_dir):
    os.symlink(build_dir, os.path.join(work, "build"))
    for name in os.listdir(source_dir):
        path = os.path.join(source_dir, name)
        if name in (".git", "build") or os.path.exists(os.path.join(path, "CMakeCache.txt")):
            continue
        os.symlink(path, os.path.join(work, name))


def run(blocks, source_dir, build_dir):
    faults = []
    temporary = os.path.realpath(tempfile.mkdtemp(prefix="readme-check."))
    try:
        work = os.path.join(temporary, "clone")
        results = os.path.join(temporary, "results")
        tmp = os.path.join(temporary, "tmp")
        for folder in (work, results, tmp):
            os.mkdir(folder)
        prepare(work, source_dir, build_dir)
        environment = dict(os.environ, TMPDIR=tmp, LC_ALL="C.UTF-8")
        before = source_files(source_dir)
        # The shell leads a process group of its own, so that a run past the time limit
        # ends with every program an example started.
        shell = subprocess.Popen(["bash", "-c", script_of(blocks, results)], cwd=work,
                                 env=environment, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                 text=True, start_new_session=True)
        try:
            printed, _ = shell.communicate(timeout=RUN_SECONDS)
            if printed:
                faults.append("the examples' shell printed outside any command:\n" + printed)
        except subprocess.TimeoutExpired:
            os.killpg(shell.pid, signal.SIGKILL)
            shell.communicate()
            faults.append(f"the examples ran longer than {RUN_SECONDS} s")
        for block in blocks:
            if block.skip_reason:
                continue
            for command in block.commands:
                faults += compare(command, os.path.join(results, str(command.line)), tmp)
        added = source_files(source_dir) - before
        if added:
            faults.append("the examples left files in the source tree: "
                          + ", ".join(sorted(added)))
    finally:
        shutil.rmtree(temporary, ignore_errors=True)
    return faults


def compare(command, result, temporary):
    faults = []
    for stream, shown in (("stdout", command.stdout), ("stderr", command.stderr)):
        actual = read_lines(f"{result}.{'out' if stream == 'stdout' else 'err'}", temporary)
        if actual is None:
            faults.append(f"line {command.line}: the command did not run:\n  {command.text}")
            break
        if not matches(shown, actual):
            faults.append(f"line {command.line}: {stream} is not what README shows:\n"
                          f"  {command.text}\n"
                          + "".join(f"  README: {line}\n" for line in shown)
                          + "".join(f"  actual: {line}\n" for line in actual))
    return faults


def main(arguments):
    readme = None
    if len(arguments) == 4 and arguments[2] == "--readme":
        readme = arguments[3]
        arguments = arguments[:2]
    if len(arguments) != 2:
        print(__doc__.strip().split("\n\n")[1], file=sys.stderr)
        return 2
    source_dir, build_dir = (os.path.realpath(a) for a in arguments)
    readme = readme or os.path.join(source_dir, "README.md")
    try:
        with open(readme, encoding="utf-8") as stream:
            blocks = parse_blocks(stream.read().split("\n"))
    except (OSError, ReadmeError) as error:
        print(f"{readme}: {error}", file=sys.stderr)
        return 1
    faults = check_safety(blocks)
    if not faults:
        faults = run(blocks, source_dir, build_dir)
    for block in blocks:
        if block.skip_reason:
            print(f"{readme}: line {block.line}: not run: {block.skip_reason}")
    ran = sum(len(b.commands) for b in blocks if not b.skip_reason)
    for fault in faults:
        print(f"{readme}: {fault}")
    print(f"{readme}: {ran} commands run, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
