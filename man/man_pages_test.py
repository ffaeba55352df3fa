#!/usr/bin/env python3
"""The manual pages as a sysop reads them, and the README tables they are
made from as the programs read their settings and give their statuses.

    man_pages_test.py PAGE_DIR SOURCE_DIR
"""
import gzip
import os
import pathlib
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import readme_to_man  # noqa: E402

PAGE_DIR = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
SOURCE_DIR = pathlib.Path(sys.argv[2] if len(sys.argv) > 2 else "..")
PAGES = ("freqhaven", "havensort", "havenexport", "havenimport")
PROGRAM_DIRS = ("common", "platform", "door", "maint", "dsz")


def run(argv, **kwargs):
    return subprocess.run(argv, capture_output=True, text=True, timeout=60, **kwargs)


def readme_rows(heading):
    lines = (SOURCE_DIR / "README.md").read_text(encoding="utf-8").splitlines()
    return readme_to_man.readme_table(lines, heading)[1:]


def program_sources():
    """The programs' own sources: no tests, no test doubles."""
    for top in PROGRAM_DIRS:
        for path in sorted((SOURCE_DIR / top).rglob("*")):
            if path.suffix not in (".cc", ".h") or path.name.endswith("_test.cc"):
                continue
            if "testing" in path.parts or "harness" in path.name:
                continue
            yield path


class ManualPages(unittest.TestCase):
    def test_pages_render_without_warnings(self):
        env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
        for page in PAGES:
            roff = PAGE_DIR / f"{page}.1"
            checks = {
                "groff": ["groff", "-ww", "-man", "-z", str(roff)],
                "mandoc": ["mandoc", "-T", "lint", "-W", "warning", str(roff)],
            }
            for name, argv in checks.items():
                with self.subTest(page=page, check=name):
                    result = run(argv, env=env)
                    self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
            with self.subTest(page=page, check="man -l"):
                # The compressed page, as it is installed.
                result = run(["man", "--warnings=w", "-l", str(roff) + ".gz"], env=env)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertRegex(result.stdout[:400], rf"NAME\s+{page}\s+-\s+\w")

    def test_pages_hold_every_row_of_their_tables(self):
        env = dict(os.environ, MANWIDTH="400", LC_ALL="C.UTF-8")
        for page in PAGES:
            text = (PAGE_DIR / f"{page}.1").read_text(encoding="ascii")
            self.assertIsNone(re.search(r"^@[A-Z_]+( [^@]*)?@$", text, re.M), "a directive was left in the page")
            self.assertEqual(gzip.decompress((PAGE_DIR / f"{page}.1.gz").read_bytes()).decode(), text)
            shown = " ".join(run(["man", "-l", str(PAGE_DIR / f"{page}.1")], env=env).stdout.split())
            source = (SOURCE_DIR / "man" / f"{page}.1.in").read_text(encoding="utf-8")
            headings = re.findall(r"(?m)^@README_TABLE (.+)@$", source)
            self.assertTrue(headings)
            for heading in headings:
                for row in readme_rows(heading):
                    for cell in row:
                        words = " ".join(re.sub(r"[`*]", "", cell).split())
                        with self.subTest(page=page, table=heading, cell=words):
                            self.assertIn(words, shown)


    def test_every_section_a_page_refers_to_is_there(self):
        for page in PAGES:
            source = (SOURCE_DIR / "man" / f"{page}.1.in").read_text(encoding="utf-8")
            sections = {m.strip('"').lower() for m in re.findall(r"(?m)^\.S[HS] (.+)$", source)}
            for heading in re.findall(r"(?m)^@README_TABLE (.+)@$", source):
                for row in readme_rows(heading):
                    for cell in row:
                        for name in re.findall(r"see \*([^*]+)\*", cell):
                            with self.subTest(page=page, table=heading, see=name):
                                self.assertIn(name.lower(), sections)

    def test_pages_hold_their_code_blocks(self):
        env = dict(os.environ, MANWIDTH="400", LC_ALL="C.UTF-8")
        lines = (SOURCE_DIR / "README.md").read_text(encoding="utf-8").splitlines()
        for page in PAGES:
            source = (SOURCE_DIR / "man" / f"{page}.1.in").read_text(encoding="utf-8")
            shown = run(["man", "-l", str(PAGE_DIR / f"{page}.1")], env=env).stdout
            for heading in re.findall(r"(?m)^@README_CODE (.+)@$", source):
                for line in readme_to_man.readme_code(lines, heading):
                    with self.subTest(page=page, code=heading, line=line):
                        self.assertIn(line.strip(), shown)


class ReadmeAgreesWithThePrograms(unittest.TestCase):
    def test_every_setting_the_programs_read_has_a_row(self):
        documented = {m.group(0) for row in readme_rows("Settings")
                      for m in re.finditer(r"FREQHAVEN_[A-Z0-9_]+", row[0])}
        read = set()
        for path in program_sources():
            # A name the code completes (FREQHAVEN_COM and a port number)
            # is read as its prefix.
            read |= set(re.findall(r'"(FREQHAVEN_[A-Z0-9_]*)', path.read_text(encoding="utf-8")))
        self.assertTrue(read)
        for name in sorted(read):
            with self.subTest(read=name):
                self.assertTrue(any(d.startswith(name) for d in documented),
                                f"{name} is read by the programs: give it a row in the README's Settings table")
        for name in sorted(documented):
            with self.subTest(documented=name):
                self.assertTrue(any(name.startswith(r) for r in read),
                                f"{name} is in the README's Settings table but no program reads it")

    def test_every_exit_status_of_the_door_has_a_row(self):
        constants = {}
        for path in program_sources():
            if path.parts[len(SOURCE_DIR.parts)] != "door":
                continue
            for name, value in re.findall(r"constexpr\s+int\s+(kExit\w+)\s*=\s*(\d+)",
                                          path.read_text(encoding="utf-8")):
                constants[name] = int(value)
        self.assertTrue(constants)
        documented = sorted(int(row[0]) for row in readme_rows("Exit statuses"))
        self.assertEqual(documented, sorted(set(constants.values())),
                         f"the door's statuses {constants} and the README's Exit statuses table differ")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
