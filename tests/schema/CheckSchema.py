#!/usr/bin/env python3
"""Holds devpath's JSON documents to schema/devpath.schema.json.

CheckSchema.py SCHEMA DEVPATH SAMPLE_SCRIPT

Each document devpath prints with --json (and boot-save's) on the sample directory of
scripts/sample-variables.sh, and on a copy of it with bad variables, must match the schema,
and match it as the kind of document it is. Documents changed in one key each must not
match, so a schema that takes anything fails here too. Validation is python3-jsonschema's.
"""
import copy
import json
import os
import subprocess
import sys
import tempfile

try:
    import jsonschema
except ImportError:
    sys.exit("CheckSchema: python3-jsonschema is missing (scripts/setup.sh installs it)")

SUFFIX = "-8be4df61-93ca-11d2-aa0d-00e098032b8c"
ATTRIBUTES = b"\x07\x00\x00\x00"


def validator_for(schema, kind):
    """A validator of the whole schema (kind None) or of one of its documents."""
    if kind is not None:
        schema = dict(schema)
        del schema["oneOf"]
        schema["$ref"] = "#/$defs/" + kind
    return jsonschema.Draft202012Validator(schema)


def devpath_json(devpath, arguments):
    run = subprocess.run([devpath] + arguments, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    if run.returncode not in (0, 1):
        raise AssertionError("devpath %s: exit status %d: %s" % (" ".join(arguments), run.returncode, run.stderr))
    return json.loads(run.stdout)


def damaged_copy(sample, into):
    """The sample with a load option cut short, a BootNext of one byte, a console that is
    no path list, a misnamed entry and a timeout of the wrong size."""
    for name in os.listdir(sample):
        with open(os.path.join(sample, name), "rb") as source, open(os.path.join(into, name), "wb") as target:
            target.write(source.read())
    bad = {"Boot0007": b"\x01\x00\x00\x00\x10", "BootNext": b"\x01", "ConIn": b"\x01", "Boot000a": b"x",
           "Timeout": b"\x05\x00\x00"}
    for name, data in bad.items():
        with open(os.path.join(into, name + SUFFIX), "wb") as target:
            target.write(ATTRIBUTES + data)


def main():
    schema_file, devpath, sample_script = sys.argv[1:4]
    with open(schema_file, encoding="utf-8") as source:
        schema = json.load(source)
    jsonschema.Draft202012Validator.check_schema(schema)
    whole = validator_for(schema, None)
    failures = []

    def expect(name, document, kind, valid=True):
        errors = list(whole.iter_errors(document)) + list(validator_for(schema, kind).iter_errors(document))
        if valid and errors:
            failures.append("%s: does not match %s: %s" % (name, kind, errors[0].message))
        if not valid and not errors:
            failures.append("%s: matches %s, but it should not" % (name, kind))

    with tempfile.TemporaryDirectory(dir=os.environ.get("TMPDIR", "/tmp")) as root:
        sample = os.path.join(root, "sample")
        damaged = os.path.join(root, "damaged")
        os.mkdir(damaged)
        subprocess.run(["bash", sample_script, sample, devpath], check=True)
        damaged_copy(sample, damaged)
        # Bare data (no attribute word), and a file whose name is no variable.
        bare = os.path.join(root, "bare")
        os.mkdir(bare)
        with open(os.path.join(bare, "BootOrder"), "wb") as target:
            target.write(b"\x01\x00")
        with open(os.path.join(bare, "notes.txt"), "wb") as target:
            target.write(b"hello")

        checked = 0
        for directory in (sample, damaged):
            for flags in ([], ["--display-only"]):
                expect(directory, devpath_json(devpath, ["boot-entries", "--json"] + flags + [directory]),
                       "boot_entries")
            expect(directory, devpath_json(devpath, ["boot-save", "--efivars", directory, "-"]), "saved_configuration")
            checked += 3
            for name in sorted(os.listdir(directory)):
                path = os.path.join(directory, name)
                expect(name, devpath_json(devpath, ["variable", "--json", path]), "variable")
                checked += 1
                if name.startswith(("Boot0", "Driver", "SysPrep0", "PlatformRecovery")):
                    expect(name, devpath_json(devpath, ["load-option", "--json", path]), "entry")
                    checked += 1
        missing = os.path.join(root, "missing")
        expect("missing directory", devpath_json(devpath, ["boot-entries", "--json", missing]), "boot_entries")
        expect("missing file", devpath_json(devpath, ["variable", "--json", missing + "/Boot0001"]), "variable")
        expect("missing option", devpath_json(devpath, ["load-option", "--json", missing + "/Boot0001"]), "entry")
        for name in sorted(os.listdir(bare)):
            expect(name, devpath_json(devpath, ["variable", "--json", os.path.join(bare, name)]), "variable")
        checked += 3 + len(os.listdir(bare))

        # One key changed each: the schema must refuse every one.
        listing = devpath_json(devpath, ["boot-entries", "--json", sample])
        entry = devpath_json(devpath, ["load-option", "--json", os.path.join(sample, "Boot0003" + SUFFIX)])
        order = devpath_json(devpath, ["variable", "--json", os.path.join(sample, "BootOrder" + SUFFIX)])
        saved = devpath_json(devpath, ["boot-save", "--efivars", sample, "-"])

        def changed(document, change):
            document = copy.deepcopy(document)
            change(document)
            return document

        refused = [
            ("listing without errors", changed(listing, lambda d: d.pop("errors")), "boot_entries"),
            ("listing with a key more", changed(listing, lambda d: d.update(extra=1)), "boot_entries"),
            ("timeout as text", changed(listing, lambda d: d.update(timeout="5")), "boot_entries"),
            ("order in lower case", changed(listing, lambda d: d["boot_order"].append("000a")), "boot_entries"),
            ("entry without paths", changed(listing, lambda d: d["entries"][0].pop("paths")), "boot_entries"),
            ("console of another name", changed(listing, lambda d: d["consoles"][0].update(variable="Lang")),
             "boot_entries"),
            ("optional data of odd length", changed(entry, lambda d: d.update(optional_data="2D0")), "entry"),
            ("category as text", changed(entry, lambda d: d.update(category="app")), "entry"),
            ("entry with a key more", changed(entry, lambda d: d.update(data="00")), "entry"),
            ("order value of an entry", changed(order, lambda d: d.update(value=entry)), "variable"),
            ("variable without error", changed(order, lambda d: d.pop("error")), "variable"),
            ("saved of another version", changed(saved, lambda d: d.update(schema_version=2)), "saved_configuration"),
            ("saved without data", changed(saved, lambda d: d["entries"][0].pop("data")), "saved_configuration"),
            ("saved timeout of an order", changed(saved, lambda d: d["timeout"].update(value=["0001"])),
             "saved_configuration"),
        ]
        for name, document, kind in refused:
            expect(name, document, kind, valid=False)

    for failure in failures:
        print(failure)
    print("CheckSchema: %d documents checked, %d changed documents checked, %d failures"
          % (checked, len(refused), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
