#!/usr/bin/env python3
"""The xmm save check on planted converters: XmmSaveCheckTest.py OBJDUMP CHECK OBJECT.

OBJECT is PlantedSaves.cpp built with the host flags; each case names a function there
and what the check must say of it.
"""
import subprocess
import sys
import unittest

OBJDUMP, CHECK, OBJECT = sys.argv[1:4]


def check(*save_points):
    arguments = [sys.executable, CHECK, OBJDUMP]
    for point in save_points:
        arguments += ["--save-point", point]
    result = subprocess.run(arguments + [OBJECT], capture_output=True, text=True)
    return result.returncode, result.stdout.splitlines()


def reports(lines, function):
    return [line for line in lines if line.startswith(function + " ")]


class XmmSaveCheckTest(unittest.TestCase):
    def test_names_each_save_out_of_turn_with_its_way(self):
        status, lines = check("PlannedSave")
        self.assertEqual(status, 1, lines)
        cases = [
            # function, the way the check reports, or None where it must say nothing
            ("KeptConverter", None),             # calls only EFIAPI routines
            ("KeptStep", None),
            ("SavingHelper", "DeepConverter -> SavingHelper"),
            ("OrdinaryCallingConverter", "OrdinaryCallingConverter"),
            ("DeepConverter", None),             # the save is its helper's, not its own
            ("PlannedSave", None),               # a save point
            ("PlannedConverter", None),
            ("UnreachedSave", None),             # on no converter's way
            ("OrdinaryStep", None),              # ordinary routines keep no xmm register
        ]
        for function, way in cases:
            with self.subTest(function=function):
                found = reports(lines, function)
                if way is None:
                    self.assertEqual(found, [])
                else:
                    self.assertEqual(len(found), 1, lines)
                    self.assertTrue(found[0].startswith(function + " saves xmm6-15 to the stack"), found[0])
                    self.assertTrue(found[0].endswith("its way: " + way), found[0])

    def test_a_save_point_needs_naming_to_pass(self):
        status, lines = check()
        self.assertEqual(status, 1)
        found = reports(lines, "PlannedSave")
        self.assertEqual(len(found), 1, lines)
        self.assertTrue(found[0].endswith("its way: PlannedConverter -> PlannedSave"), found[0])

    def test_passes_once_every_save_is_a_save_point(self):
        status, lines = check("PlannedSave", "SavingHelper", "OrdinaryCallingConverter")
        self.assertEqual(status, 0, lines)

    def test_a_save_point_on_no_way_is_a_fault(self):
        status, lines = check("PlannedSave", "SavingHelper", "OrdinaryCallingConverter", "UnreachedSave")
        self.assertEqual(status, 1)
        self.assertIn("save point UnreachedSave is on no converter's way", lines)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
