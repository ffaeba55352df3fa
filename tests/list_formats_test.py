#!/usr/bin/env python3
"""havenexport and havenimport as a sysop runs them, in a scratch node: the
CHIRP list loaded by Debian's own CHIRP parser (tests/support/chirp_load.py,
under /usr/bin/python3 where the chirp package lives), the gqrx and SDR++
lists read by small readers written from their formats, and each list
imported back.

    list_formats_test.py BUILD_DIR SOURCE_DIR
"""
import json
import re
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD, SOURCE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
EXPORT = os.path.join(BUILD, "maint", "havenexport")
IMPORT = os.path.join(BUILD, "maint", "havenimport")
CHIRP_LOAD = os.path.join(SOURCE, "tests", "support", "chirp_load.py")
DEBIAN_PYTHON = "/usr/bin/python3"

# Hand-edited lines, a comma and a semicolon in a description, code page 437
# letters (0x82 e acute, 0x9A U umlaut, 0xE1 sharp s), a long name, a
# frequency of 0 and one that is no number, and the end-of-file mark.
FIXTURE = (b'"462.5625","FRS 1, the family; radio"\r\n'
           b'  27.185 , CB channel 19 hand edited\r\n'
           b'"98.1","Caf\x82 M\x9Asik Stra\xe1e FM"\r\n'
           b'"119.1","Tower, runway 27; approach and departure control"\r\n'
           b'"0","nothing"\r\n'
           b'"abc","no number"\r\n'
           b'"851.0125","Trunk control, \x01 bell"\r\n'
           b'"108.0","VOR test"\r\n\x1a')
# What each usable record must arrive as: Hz, CHIRP mode, the comment.
FIXTURE_EXPECTED = [
    (462562500, "FM", "FRS 1, the family; radio"),
    (27185000, "AM", "CB channel 19 hand edited"),
    (98100000, "WFM", "Café MÜsik Straße FM"),
    (119100000, "AM", "Tower, runway 27; approach and departure control"),
    (851012500, "FM", "Trunk control,  bell"),
    (108000000, "AM", "VOR test"),
]


def run(args, cwd, check=True):
    done = subprocess.run(args, cwd=cwd, capture_output=True, timeout=60)
    if check and done.returncode != 0:
        raise AssertionError(f"{args}: status {done.returncode}: {done.stderr.decode(errors='replace')}")
    return done


def chirp_load(path):
    if not os.path.exists(DEBIAN_PYTHON):
        raise AssertionError("no /usr/bin/python3 for Debian's chirp")
    done = subprocess.run([DEBIAN_PYTHON, CHIRP_LOAD, path], capture_output=True, timeout=60)
    if done.returncode != 0:
        raise AssertionError(f"CHIRP could not load {path}: {done.stderr.decode(errors='replace')}")
    return json.loads(done.stdout)


def read_gqrx(text):
    """Tags up to the first empty line, then '#' comments and bookmarks of
    exactly five ';' fields."""
    lines = text.split("\n")
    assert lines[0].startswith("# Tag name"), lines[0]
    blank = lines.index("")
    tags = [tuple(f.strip() for f in line.split(";")) for line in lines[1:blank]]
    rows = []
    for line in lines[blank + 1:]:
        if not line or line.startswith("#"):
            continue
        fields = [f.strip() for f in line.split(";")]
        assert len(fields) == 5, line
        rows.append((int(fields[0]), fields[1], fields[2], int(fields[3]), fields[4]))
    return tags, rows


def read_sdrpp(text):
    """{"bookmarks": {NAME: {"frequency", "bandwidth", "mode"}}}, a repeated
    name being skipped as SDR++ skips it."""
    names = []

    def pairs(items):
        if items and all(isinstance(v, dict) for _, v in items):
            names.extend(k for k, _ in items)
        return dict(items)
    whole = json.loads(text, object_pairs_hook=pairs)
    return whole["bookmarks"], names


class Node:
    def __init__(self, database):
        self.path = tempfile.mkdtemp(prefix="haven-lists-")
        with open(os.path.join(self.path, "FREQHAVEN.DAT"), "wb") as f:
            f.write(database)

    def file(self, name):
        return os.path.join(self.path, name)

    def read(self, name="FREQHAVEN.DAT"):
        with open(self.file(name), "rb") as f:
            return f.read()

    def close(self):
        shutil.rmtree(self.path)


def example_database():
    with open(os.path.join(SOURCE, "examples", "FREQHAVEN.DAT"), "rb") as f:
        return f.read()


def records_of(data):
    """The database's (value in Hz, description) pairs, by its plain form."""
    out = []
    for line in data.split(b"\r\n"):
        if not line.startswith(b'"'):
            continue
        freq, desc = line[1:-1].split(b'","')
        out.append((round(float(freq) * 1e6), desc))
    return sorted(out)


class ChirpTest(unittest.TestCase):
    def test_every_record_of_the_example_and_the_fixture_loads_in_chirp(self):
        for database, expected in ((example_database(), None), (FIXTURE, FIXTURE_EXPECTED)):
            node = Node(database)
            try:
                done = run([EXPORT, "--format=chirp", "list.csv"], node.path)
                data = node.read("list.csv")
                self.assertTrue(data.startswith(b"Location,Name,Frequency,"))
                self.assertTrue(all(line.endswith(b"\r") for line in data.split(b"\n")[:-1]))
                loaded = chirp_load(node.file("list.csv"))
                self.assertEqual(loaded["errors"], [])
                got = [(m["freq"], m["mode"], m["comment"]) for m in loaded["memories"]]
                if expected is None:
                    expected = [(hz, None, desc.decode()) for hz, desc in records_of(database)]
                    got = sorted((f, None, c) for f, _, c in got)
                self.assertEqual(got, expected)
                for m in loaded["memories"]:
                    self.assertEqual(m["name"], m["comment"][:16])
                self.assertEqual([m["number"] for m in loaded["memories"]], list(range(1, len(got) + 1)))
                if database == FIXTURE:
                    self.assertIn(b"2 records left out", done.stderr)
            finally:
                node.close()

    def test_a_range_export_holds_exactly_that_range(self):
        node = Node(example_database() + FIXTURE)
        try:
            run([EXPORT, "--format=chirp", "--range=100-200", "r.csv"], node.path)
            got = sorted(m["freq"] for m in chirp_load(node.file("r.csv"))["memories"])
            every = [hz for hz, _ in records_of(example_database())] + [hz for hz, _, _ in FIXTURE_EXPECTED]
            want = sorted(hz for hz in every if 100e6 <= hz < 200e6)
            self.assertEqual(got, want)
            self.assertIn(108000000, got)  # the lower bound belongs to its range
        finally:
            node.close()


class GqrxAndSdrppTest(unittest.TestCase):
    def test_gqrx_rows_have_five_fields_and_the_band_modulation(self):
        node = Node(FIXTURE)
        try:
            text = run([EXPORT, "--format=gqrx"], node.path).stdout.decode()
            tags, rows = read_gqrx(text)
            self.assertEqual(tags, [("Freqhaven", "#c0c0c0")])
            modes = {"AM": "AM", "FM": "Narrow FM", "WFM": "WFM (mono)"}
            self.assertEqual([(r[0], r[2]) for r in rows], [(hz, modes[m]) for hz, m, _ in FIXTURE_EXPECTED])
            self.assertEqual(rows[0][1], "FRS 1, the family, radio")  # its ';' replaced
            self.assertTrue(all(r[4] == "Freqhaven" and r[3] > 0 for r in rows))
        finally:
            node.close()

    def test_sdrpp_names_are_unique_and_modes_counted_from_nfm(self):
        node = Node(b'"155.5","VOR test"\r\n"156.5","VOR test"\r\n' + FIXTURE)
        try:
            bookmarks, names = read_sdrpp(run([EXPORT, "--format=sdrpp"], node.path).stdout.decode())
            self.assertEqual(len(names), len(set(names)))
            self.assertEqual(bookmarks["VOR test"]["frequency"], 155500000)
            self.assertEqual(bookmarks["VOR test (2)"]["frequency"], 156500000)
            self.assertEqual(bookmarks["VOR test (3)"]["frequency"], 108000000)
            self.assertEqual(bookmarks["Café MÜsik Straße FM"]["mode"], 1)  # WFM
            self.assertEqual(bookmarks["VOR test (3)"]["mode"], 2)  # AM, at 108 MHz
            self.assertEqual(bookmarks["FRS 1, the family; radio"]["mode"], 0)  # NFM
        finally:
            node.close()


class ImportTest(unittest.TestCase):
    def test_each_format_back_in_gives_the_same_records_and_twice_adds_nothing(self):
        source = Node(example_database() + FIXTURE)
        want = records_of(example_database()) + [(hz, text.encode("cp437")) for hz, _, text in FIXTURE_EXPECTED]
        try:
            for fmt, name in (("chirp", "l.csv"), ("gqrx", "bookmarks.csv"), ("sdrpp", "l.json"), ("freqhaven", "l.dat")):
                run([EXPORT, "--format=" + fmt, name], source.path)
                target = Node(b"")
                try:
                    first = run([IMPORT, source.file(name)], target.path).stdout.decode()
                    self.assertIn(f": {len(want)} records added", first, fmt)
                    got = records_of(target.read())
                    expected = sorted(want)
                    if fmt == "gqrx":  # a ';' cannot be in a gqrx name
                        expected = sorted((hz, d.replace(b";", b",")) for hz, d in want)
                    if fmt == "sdrpp":  # names made unique on the way out
                        got = sorted((hz, re.sub(rb" \(\d+\)$", b"", d)) for hz, d in got)
                    self.assertEqual(got, expected, fmt)
                    before = target.read()
                    again = run([IMPORT, source.file(name)], target.path).stdout.decode()
                    self.assertIn(": 0 records added, ", again, fmt)
                    self.assertEqual(target.read(), before, fmt)
                finally:
                    target.close()
        finally:
            source.close()

    def test_the_same_record_in_another_case_is_skipped(self):
        node = Node(b'"146.520","2m Calling"\r\n')
        try:
            with open(node.file("l.dat"), "wb") as f:
                f.write(b'"146.52","2M CALLING"\r\n"146.52","2m calling too"\r\n')
            out = run([IMPORT, "l.dat"], node.path).stdout.decode()
            self.assertIn("l.dat: 1 records added, 1 skipped", out)
        finally:
            node.close()

    def test_a_database_with_a_mark_inside_takes_nothing(self):
        node = Node(b'"1.5","a"\r\n\x1a"2.5","hidden"\r\n')
        try:
            with open(node.file("l.dat"), "wb") as f:
                f.write(b'"3.5","c"\r\n')
            done = run([IMPORT, "l.dat"], node.path, check=False)
            self.assertEqual(done.returncode, 1)
            self.assertIn(b"(error 75)", done.stderr)
            self.assertEqual(node.read(), b'"1.5","a"\r\n\x1a"2.5","hidden"\r\n')
        finally:
            node.close()

    def test_a_truncated_or_foreign_file_is_refused_whole(self):
        source = Node(example_database())
        try:
            cases = {}
            for fmt, name in (("chirp", "l.csv"), ("gqrx", "b.csv"), ("sdrpp", "l.json"), ("freqhaven", "l.dat")):
                run([EXPORT, "--format=" + fmt, name], source.path)
                data = source.read(name)
                cases["cut-" + name] = data[:len(data) * 2 // 3]
            cases["foreign.txt"] = b"Hello, this is a letter.\n"
            cases["foreign.json"] = b'{"name": "a config", "bookmarks": [1, 2]}\n'
            for name, data in cases.items():
                target = Node(b'"1.5","kept"\r\n')
                try:
                    with open(target.file(name), "wb") as f:
                        f.write(data)
                    done = run([IMPORT, name], target.path, check=False)
                    self.assertEqual(done.returncode, 1, name)
                    self.assertIn(b"nothing was added from it", done.stderr, name)
                    self.assertEqual(target.read(), b'"1.5","kept"\r\n', name)
                finally:
                    target.close()
        finally:
            source.close()


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
