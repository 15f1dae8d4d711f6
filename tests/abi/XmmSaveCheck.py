#!/usr/bin/env python3
"""Fails when a function on a converter's way saves xmm6-15 to the stack.

XmmSaveCheck.py OBJDUMP [--save-point NAME]... OBJECT... [--callees OBJECT...]

The converters are the functions whose address the first objects take (the tables' rows,
the list item writers). From them the check follows every direct call and tail call
through all the objects given, the --callees ones too. A function it reaches that stores one of xmm6 to xmm15 to the stack
is an EFIAPI routine that calls an ordinary one (or uses those registers itself): the
report names it and the way from its converter. A --save-point NAME (the function's
unqualified name) is a save made on purpose; the walk goes on through it.
"""
import re
import subprocess
import sys

SYMBOL_LINE = re.compile(r"^([0-9a-f]+) (.{7}) (\S+)\s+([0-9a-f]+) (.+)$")
SECTION_LINE = re.compile(r"^Disassembly of section (\S+):$")
FUNCTION_LINE = re.compile(r"^([0-9a-f]+) <(.+)>:$")
INSTRUCTION_LINE = re.compile(r"^\s*([0-9a-f]+):\s+(\S+)\s*(.*)$")
CODE_RELOCATION_LINE = re.compile(r"^\s+([0-9a-f]+): (R_X86_64_\S+)\s+(\S+)$")
DATA_RELOCATION_LINE = re.compile(r"^([0-9a-f]+) (R_X86_64_\S+)\s+(\S+)$")
RELOCATION_SECTION_LINE = re.compile(r"^RELOCATION RECORDS FOR \[(.+)\]:$")
DIRECT_TARGET = re.compile(r"^([0-9a-f]+) <([^+>]+)>$")
XMM_SAVE = re.compile(r"^v?mov(aps|ups|apd|upd|dqa|dqu)$")
XMM_SAVE_OPERANDS = re.compile(r"^%xmm([0-9]+),(-?0x[0-9a-f]+)?\(%r[sb]p\)$")
# Relocations of a code reference: an instruction's rip-relative displacement ends the
# instruction, so the reference is its addend plus the four bytes of the displacement.
PC_RELATIVE = ("R_X86_64_PC32", "R_X86_64_PLT32")


def run(objdump, *args):
    return subprocess.run([objdump, *args], check=True, capture_output=True, text=True).stdout


def split_reference(value):
    """'name-0x4' -> ('name', -4); 'name+0x10' -> ('name', 16); 'name' -> ('name', 0)."""
    match = re.match(r"^(.*?)([+-]0x[0-9a-f]+)?$", value)
    return match.group(1), int(match.group(2) or "0", 16)


class Objects:
    def __init__(self, objdump, paths, root_paths):
        self.functions = {}  # key (path, name) -> {"section", "start", "size", "saves", "callees"}
        self.globals = {}    # global name -> key
        self.locals = {}     # (path, name) -> key
        self.by_place = {}   # (path, section) -> [(start, size, key)]
        self.roots = set()
        self.root_paths = root_paths
        for path in paths:
            self.read_symbols(objdump, path)
        for path in paths:
            self.read_code(objdump, path)
            self.read_data(objdump, path)

    def read_symbols(self, objdump, path):
        for line in run(objdump, "-t", path).splitlines():
            match = SYMBOL_LINE.match(line)
            if match is None or "F" not in match.group(2):
                continue
            value, flags, section, size, name = match.groups()
            # A cold part (name.cold) belongs to its function.
            owner = name[:-len(".cold")] if name.endswith(".cold") else name
            key = (path, owner)
            entry = self.functions.setdefault(key, {"saves": [], "callees": []})
            if owner == name:
                entry.update(section=section, start=int(value, 16), size=int(size, 16))
                # A weak definition (an inline or template routine) stands for every copy.
                if flags[0] == "g" or flags[1] == "w":
                    self.globals.setdefault(name, key)
                else:
                    self.locals[key] = key
            self.by_place.setdefault((path, section), []).append((int(value, 16), int(size, 16), key))

    def resolve_name(self, path, name):
        return self.locals.get((path, name)) or self.globals.get(name)

    def resolve_place(self, path, section, offset):
        for start, size, key in self.by_place.get((path, section), []):
            if start <= offset < start + max(size, 1):
                return key
        return None

    def resolve(self, path, kind, value):
        name, addend = split_reference(value)
        if name.startswith("."):
            offset = addend + 4 if kind in PC_RELATIVE else addend
            return self.resolve_place(path, name, offset)
        return self.resolve_name(path, name)

    def read_code(self, objdump, path):
        section = None
        current = None
        last = None  # (mnemonic, operands) of the instruction the next relocation belongs to
        for line in run(objdump, "-dr", "--no-show-raw-insn", path).splitlines():
            match = SECTION_LINE.match(line)
            if match:
                section = match.group(1)
                continue
            match = FUNCTION_LINE.match(line)
            if match:
                current = self.resolve_place(path, section, int(match.group(1), 16))
                last = None
                continue
            if current is None:
                continue
            match = CODE_RELOCATION_LINE.match(line)
            if match:
                target = self.resolve(path, match.group(2), match.group(3))
                if target is None or last is None:
                    continue
                if last[0].startswith(("call", "jmp")):
                    self.add_call(current, target)
                elif path in self.root_paths:
                    self.roots.add(target)  # its address is taken
                last = None
                continue
            match = INSTRUCTION_LINE.match(line)
            if not match:
                continue
            mnemonic, operands = match.group(2), match.group(3).strip()
            last = (mnemonic, operands)
            saved = XMM_SAVE_OPERANDS.match(operands)
            if XMM_SAVE.match(mnemonic) and saved and int(saved.group(1)) >= 6:
                self.functions[current]["saves"].append("xmm" + saved.group(1))
            direct = DIRECT_TARGET.match(operands)
            if mnemonic.startswith(("call", "jmp")) and direct:
                # Resolved by the assembler inside this section; a jump inside the
                # function is no call.
                target = self.resolve_place(path, section, int(direct.group(1), 16))
                if target is not None and target != current:
                    self.add_call(current, target)

    def add_call(self, caller, callee):
        callees = self.functions[caller]["callees"]
        if callee not in callees:
            callees.append(callee)

    def read_data(self, objdump, path):
        section = None
        for line in run(objdump, "-r", path).splitlines():
            match = RELOCATION_SECTION_LINE.match(line)
            if match:
                section = match.group(1)
                continue
            if path not in self.root_paths or section is None or \
                    section.startswith((".text", ".debug", ".eh_frame", ".note")):
                continue
            match = DATA_RELOCATION_LINE.match(line)
            if match:
                target = self.resolve(path, match.group(2), match.group(3))
                if target is not None:
                    self.roots.add(target)


def demangle(names):
    try:
        output = subprocess.run(["c++filt"], input="\n".join(names), check=True, capture_output=True,
                                text=True).stdout
        return dict(zip(names, output.splitlines()))
    except (OSError, subprocess.CalledProcessError):
        return {name: name for name in names}


def unqualified(readable):
    """'void (anonymous namespace)::EmitRun<1ull>(FORMAT_STATE*)' -> 'EmitRun<1ull>'."""
    readable = readable.replace("(anonymous namespace)::", "")
    if readable.endswith(")"):
        depth = 0
        for index in range(len(readable) - 1, -1, -1):
            depth += {")": 1, "(": -1}.get(readable[index], 0)
            if depth == 0:
                readable = readable[:index]
                break
    depth = 0
    start = 0
    for index, character in enumerate(readable):
        depth += {"<": 1, ">": -1}.get(character, 0)
        if depth == 0 and character == " ":
            start = index + 1
        elif depth == 0 and readable.startswith("::", index):
            start = index + 2
    return readable[start:]


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    objdump = argv[1]
    save_points = set()
    root_paths = []
    callee_paths = []
    paths = root_paths
    arguments = iter(argv[2:])
    for argument in arguments:
        if argument == "--save-point":
            save_points.add(next(arguments))
        elif argument == "--callees":
            paths = callee_paths
        else:
            paths.append(argument)

    objects = Objects(objdump, root_paths + callee_paths, set(root_paths))
    if not objects.roots:
        print("no converter found: no object takes a function's address", file=sys.stderr)
        return 1
    names = demangle(sorted({key[1] for key in objects.functions}))

    # Breadth first, so each function's way is a shortest one.
    way = {root: None for root in sorted(objects.roots)}
    queue = sorted(objects.roots)
    for key in queue:
        for callee in objects.functions[key]["callees"]:
            if callee not in way:
                way[callee] = key
                queue.append(callee)

    faults = []
    for key in queue:
        saves = objects.functions[key]["saves"]
        if not saves or unqualified(names[key[1]]) in save_points:
            continue
        steps = []
        step = key
        while step is not None:
            steps.append(unqualified(names[step[1]]))
            step = way[step]
        registers = sorted({int(register[3:]) for register in saves})
        faults.append("%s saves xmm%d-%d to the stack (%s in %s); its way: %s" %
                      (steps[0], registers[0], registers[-1], names[key[1]], key[0].rsplit("/", 1)[-1],
                       " -> ".join(reversed(steps))))
    used = {unqualified(names[key[1]]) for key in queue}
    for point in sorted(save_points - used):
        faults.append("save point %s is on no converter's way" % point)
    for fault in faults:
        print(fault)
    print("%d functions on the way of %d converters, %d saving xmm6-15 out of turn" %
          (len(queue), len(objects.roots), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
