#!/usr/bin/env python3
"""The include-floor check on small trees made for it: each include that
runs up a floor, reaches test code from code, or closes a circle between
folders is one fault; what the floors allow is none.

    include_floors_test.py
"""
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import include_floors  # noqa: E402

# A tree that keeps every rule: each file and what it includes.
ALLOWED = {
    "common/numeric.h": [],
    "common/database/frequency_file.cc": ["common/numeric.h"],
    "platform/clock.h": ["common/numeric.h"],
    "dsz/relay.cc": ["platform/clock.h"],
    "maint/record_table.h": ["common/numeric.h"],
    "maint/record_table_test_support.h": ["maint/record_table.h"],
    "maint/record_table_test.cc": ["maint/record_table_test_support.h", "tests/support/spawn.h"],
    "door/door_context.h": ["door/session_watch.h", "platform/clock.h"],
    "door/session_watch.h": [],
    "door/terminal/dual_output.h": ["door/door_context.h"],
    "door/terminal/dual_output_test.cc": ["door/testing/fake_platform.h", "tests/support/spawn.h"],
    "door/leaving/error_trap.h": ["door/terminal/dual_output.h"],
    "door/sysop/sysop_watch.h": ["door/leaving/error_trap.h"],
    "door/features/main_menu.h": ["door/sysop/sysop_watch.h"],
    "door/features/features_test_support.h": ["door/features/main_menu.h"],
    "door/startup/startup.h": ["door/terminal/dual_output.h"],
    "door/run_door.h": ["door/door_context.h"],
    "door/run_door.cc": ["door/run_door.h", "door/features/main_menu.h", "door/startup/startup.h"],
    "door/freqhaven_main.cc": ["door/run_door.h"],
    "door/testing/fake_platform.h": ["door/sysop/sysop_watch.h", "tests/support/test_files.h"],
    "tests/support/spawn.h": ["tests/support/test_files.h"],
    "tests/support/test_files.h": [],
    "tests/session_caller_test.cc": ["door/run_door.h", "maint/record_table.h"],
    "fuzz/read_line_fuzz.cc": ["door/testing/fake_platform.h"],
    "bench/count_records_bench.cc": ["common/database/frequency_file.cc"],
}

# Trees that break one rule each: the files added to ALLOWED, and the file
# the fault names.
BROKEN = [
    ("the ground reaches up", {"common/numeric.cc": ["platform/clock.h"]}, "common/numeric.cc"),
    ("platform reaches the door", {"platform/clock.cc": ["door/door_context.h"]}, "platform/clock.cc"),
    ("havensort reaches the door", {"maint/havensort.cc": ["door/terminal/dual_output.h"]},
     "maint/havensort.cc"),
    ("the context reaches the terminal", {"door/door_session.h": ["door/terminal/dual_output.h"]},
     "door/door_session.h"),
    ("the terminal reaches the sysop's keys", {"door/terminal/line_input.cc": ["door/sysop/sysop_watch.h"]},
     "door/terminal/line_input.cc"),
    ("leaving reaches a feature", {"door/leaving/leave_door.cc": ["door/features/main_menu.h"]},
     "door/leaving/leave_door.cc"),
    ("a feature reaches the frame", {"door/features/help.cc": ["door/run_door.h"]}, "door/features/help.cc"),
    ("code reaches the fakes", {"door/sysop/hang_up.cc": ["door/testing/fake_platform.h"]},
     "door/sysop/hang_up.cc"),
    ("code reaches the test support", {"platform/spawn.cc": ["tests/support/spawn.h"]}, "platform/spawn.cc"),
    ("code reaches a test support header", {"maint/havensort.cc": ["maint/record_table_test_support.h"]},
     "maint/havensort.cc"),
    ("a test reaches up a floor", {"door/terminal/colour_test.cc": ["door/features/main_menu.h"]},
     "door/terminal/colour_test.cc"),
    ("a test of the ground reaches the door's fakes", {"common/numeric_test.cc": ["door/testing/fake_platform.h"]},
     "common/numeric_test.cc"),
    ("the test support reaches the platform", {"tests/support/pty_program.cc": ["platform/clock.h"]},
     "tests/support/pty_program.cc"),
    ("a folder with no floor", {"door/input/key_decoder.cc": ["door/door_context.h"]},
     "door/input/key_decoder.cc"),
    ("a new folder of code at the top", {"tools/make_data.cc": ["common/numeric.h"]}, "tools/make_data.cc"),
    ("dsz and platform include each other", {"platform/child.cc": ["dsz/relay.h"], "dsz/relay.h": []},
     "platform/child.cc"),
    ("features and start-up include each other", {"door/startup/colour_offer.cc": ["door/features/main_menu.h"],
                                                  "door/features/title_screen.cc": ["door/startup/startup.h"]},
     "door/features/title_screen.cc"),
]


def make_tree(root, files):
    for name, targets in files.items():
        path = pathlib.Path(root) / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text("// " + name + "\n#pragma once\n#include <string>\n" +
                        "".join(f'#include "{t}"\n' for t in targets))


class IncludeFloorsTest(unittest.TestCase):
    def test_what_the_floors_allow_is_no_fault(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, ALLOWED)
            self.assertEqual(include_floors.check(root), [])

    def test_each_broken_rule_is_one_fault_naming_the_include(self):
        for name, added, culprit in BROKEN:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                make_tree(root, {**ALLOWED, **added})
                faults = include_floors.check(root)
                self.assertEqual(len(faults), 1, faults)
                self.assertIn(culprit, faults[0])

    def test_the_command_prints_the_fault_and_fails(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {**ALLOWED, "door/terminal/line_input.cc": ["door/sysop/sysop_watch.h"]})
            run = subprocess.run([sys.executable, str(HERE / "include_floors.py"), root],
                                 capture_output=True, text=True, timeout=60)
            self.assertEqual(run.returncode, 1)
            self.assertEqual(run.stdout,
                             "door/terminal/line_input.cc:4: includes door/sysop/sysop_watch.h, "
                             "a floor above door/terminal/\n")
            make_tree(root, {"door/terminal/line_input.cc": []})
            run = subprocess.run([sys.executable, str(HERE / "include_floors.py"), root],
                                 capture_output=True, text=True, timeout=60)
            self.assertEqual((run.returncode, run.stdout), (0, ""))


if __name__ == "__main__":
    unittest.main()
