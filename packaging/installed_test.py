#!/usr/bin/env python3
"""The programs as a sysop gets them, away from the source tree: staged with
`cmake --install` under DESTDIR, or built into the Debian package with CPack
and unpacked with dpkg-deb. Either way the door runs a short session on a
pseudo-terminal and must run the dsz under libexec/freqhaven/, havensort
sorts a copy of the example data, and --help and --version touch nothing.

    installed_test.py tree BUILD_DIR VERSION CMAKE
    installed_test.py package BUILD_DIR VERSION CPACK
"""
import gzip
import os
import pathlib
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

MODE, BUILD_DIR, VERSION, TOOL = sys.argv[1:5]

# The standalone hosting: systemd units (installed, not enabled) and the seed
# of the package's /var/lib/freqhaven.
UNITS = ["freqhaven-rlogin.socket", "freqhaven-rlogin@.service", "freqhaven-telnet.socket",
         "freqhaven-telnet@.service"]
# Browser callers: websockify's units and the page it serves.
WEB_UNITS = ["freqhaven-web.socket", "freqhaven-web.service", "freqhaven-webdoor.socket",
             "freqhaven-webdoor@.service"]
WEB_FILES = [f"lib/systemd/system/{u}" for u in WEB_UNITS] + [
    f"share/freqhaven/web/{f}" for f in ("index.html", "freqhaven.js", "freqhaven.css")]
STANDALONE_FILES = [f"lib/systemd/system/{u}" for u in UNITS] + [
    "share/freqhaven/node/FREQHAVEN.DAT",
    "share/freqhaven/node/freqhaven.cfg",
]
# Every file an installation holds, under its prefix.
PROGRAMS = ["bin/freqhaven", "bin/havensort", "bin/havenexport", "bin/havenimport", "libexec/freqhaven/dsz"]
DATA = [
    "share/doc/freqhaven/README.md",
    "share/doc/freqhaven/changelog.gz",
    "share/doc/freqhaven/copyright",
    "share/doc/freqhaven/examples/DORINFO1.DEF",
    "share/doc/freqhaven/examples/FREQHAVEN.DAT",
    "share/doc/freqhaven/examples/freqhaven.cfg",
    "share/man/man1/freqhaven.1.gz",
    "share/man/man1/havensort.1.gz",
    "share/man/man1/havenexport.1.gz",
    "share/man/man1/havenimport.1.gz",
] + STANDALONE_FILES + WEB_FILES
EXAMPLES = "share/doc/freqhaven/examples"
PRESS_RETURN = b"H i t   R e t u r n   T o   C o n t i n u e "
GUARD_SECONDS = 30  # a stuck program fails the test, it never hangs it


def run(argv, **kwargs):
    return subprocess.run(argv, capture_output=True, timeout=120, **kwargs)


def snapshot(directory):
    """Every file of a directory with its bytes and modification time."""
    return {p.name: (p.read_bytes(), p.stat().st_mtime_ns) for p in sorted(pathlib.Path(directory).iterdir())}


class PtySession:
    """A program whose standard input and output are a fresh pseudo-terminal:
    the caller's line when the door is given FREQHAVEN_COM1=stdio."""

    def __init__(self, argv, cwd, env, stderr_path):
        master, slave = os.openpty()
        with open(stderr_path, "wb") as err:
            self.process = subprocess.Popen(argv, cwd=cwd, env=env, stdin=slave, stdout=slave, stderr=err,
                                            start_new_session=True)
        os.close(slave)
        self.master = master
        self.output = b""

    def until(self, needle, start=0):
        deadline = time.monotonic() + GUARD_SECONDS
        while needle not in self.output[start:]:
            left = deadline - time.monotonic()
            if left <= 0 or not self._read(left):
                return False
        return True

    def _read(self, seconds):
        ready, _, _ = select.select([self.master], [], [], seconds)
        if not ready:
            return False
        try:
            data = os.read(self.master, 65536)
        except OSError:  # the program has gone and the pty with it
            return False
        self.output += data
        return bool(data)

    def type(self, keys):
        """One key at a time, each printable one after its echo, as a
        caller types (a whole line in one write is telnet line mode)."""
        for key in keys:
            before = len(self.output)
            os.write(self.master, bytes([key]))
            if key >= 32 and not self.until(bytes([key]).upper(), before):
                return

    def wait(self):
        try:
            return self.process.wait(GUARD_SECONDS)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return None
        finally:
            while self._read(0):
                pass

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        os.close(self.master)


class InstalledPrograms:
    """The checks of an installed tree; `prefix` is where bin/ and libexec/
    are."""

    prefix: pathlib.Path

    def setUp(self):
        self.scratch = pathlib.Path(tempfile.mkdtemp(prefix="freqhaven-installed-"))

    def tearDown(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    def node(self, name):
        """A copy of the installed examples: a node directory."""
        directory = self.scratch / name
        shutil.copytree(self.prefix / EXAMPLES, directory)
        return directory

    def environment(self, **extra):
        # No dsz on this PATH: the door must find its own.
        path = "/usr/bin:/bin"
        self.assertIsNone(shutil.which("dsz", path=path))
        env = {k: v for k, v in os.environ.items() if not k.startswith("FREQHAVEN_")}
        env.update(PATH=path, TERM="ansi", **extra)
        return env

    def test_documentation_is_whole(self):
        doc = self.prefix / "share/doc/freqhaven"
        readme = (doc / "README.md").read_text(encoding="utf-8")
        # The hosting recipes travel with the programs.
        for heading in ("## Hosting", "### BBS packages", "### The activity log", "### Settings"):
            self.assertIn(heading + "\n", readme)
        changelog = gzip.decompress((doc / "changelog.gz").read_bytes()).decode()
        self.assertRegex(changelog.splitlines()[0], rf"^freqhaven \({re.escape(VERSION)}\) \S+; urgency=\w+$")
        self.assertRegex(changelog, r"\n -- \S.* <\S+@\S+>  \w{3}, \d\d \w{3} \d{4} \d\d:\d\d:\d\d [+-]\d{4}\n$")

    def test_session_runs_the_driver_under_libexec(self):
        node = self.node("node1")
        report = self.scratch / "sz-report"
        fake_sz = self.scratch / "sz"
        # Stands in for lrzsz's sz: notes which program started it and how.
        fake_sz.write_text(f'#!/bin/sh\n{{ readlink /proc/$PPID/exe; echo "$@"; }} > {report}\nexit 0\n')
        fake_sz.chmod(0o755)
        env = self.environment(FREQHAVEN_COM1="stdio", FREQHAVEN_SZ=str(fake_sz))
        door = PtySession([str(self.prefix / "bin/freqhaven")], node, env, self.scratch / "stderr")
        try:
            steps = [(None, PRESS_RETURN), (b"\r", b"Enter Choice:  "), (b"3\r", b"(Z)modem: "),
                     (b"Z\r", b" - Zmodem chosen - "), (None, PRESS_RETURN), (b"\r", b"Enter Choice:  "),
                     (b"5\r", PRESS_RETURN), (b"\r", b"Returning to:")]
            for typed, expected in steps:
                start = len(door.output)
                if typed is not None:
                    door.type(typed)
                self.assertTrue(door.until(expected, start), f"no {expected!r} after {typed!r}: "
                                f"{door.output[-600:]!r}")
            self.assertEqual(door.wait(), 0)
        finally:
            door.close()
        self.assertEqual((self.scratch / "stderr").read_bytes(), b"")
        self.assertTrue(report.exists(), f"the driver never ran sz: {door.output[-600:]!r}")
        driver_started_sz, sz_arguments = report.read_text().splitlines()
        self.assertEqual(driver_started_sz, os.path.realpath(self.prefix / "libexec/freqhaven/dsz"))
        self.assertEqual(sz_arguments, "FREQHAVEN.DAT")

    def test_havensort_sorts_a_copy_of_the_example_data(self):
        node = self.node("node1")
        original = (node / "FREQHAVEN.DAT").read_bytes()
        env = self.environment()
        result = run([str(self.prefix / "bin/havensort")], cwd=node, env=env)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        records = original.splitlines(keepends=True)
        self.assertIn(f" {len(records)} frequencies stored online".encode(), result.stdout)
        sorted_file = (node / "FREQHAVEN.DAT").read_bytes()
        self.assertNotEqual(sorted_file, original)
        self.assertEqual(sorted(sorted_file.splitlines(keepends=True)), sorted(records))
        values = [float(line.split(b'"')[1]) for line in sorted_file.splitlines()]
        self.assertEqual(values, sorted(values))
        self.assertEqual(run([str(self.prefix / "bin/havensort")], cwd=node, env=env).returncode, 0)
        self.assertEqual((node / "FREQHAVEN.DAT").read_bytes(), sorted_file)

    def test_help_and_version_answer_and_touch_nothing(self):
        node = self.node("node1")
        before = snapshot(node)
        for program in PROGRAMS:
            name = pathlib.Path(program).name
            for word, expected in (("--help", f"usage: {name}"), ("--version", f"{name} {VERSION}\n")):
                with self.subTest(program=name, word=word):
                    # A session started here would fail on the missing line
                    # and log it; havensort would rewrite the unsorted file.
                    env = self.environment(FREQHAVEN_COM1=str(self.scratch / "no-line"))
                    result = run([str(self.prefix / program), word], cwd=node, env=env,
                                 stdin=subprocess.DEVNULL)
                    self.assertEqual((result.returncode, result.stderr), (0, b""))
                    self.assertTrue(result.stdout.decode().startswith(expected), result.stdout)
                    self.assertEqual(snapshot(node), before)


def expected_files(prefix):
    return sorted(f"{prefix}/{p}" for p in PROGRAMS + DATA)


class InstalledTree(InstalledPrograms, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.stage = pathlib.Path(tempfile.mkdtemp(prefix="freqhaven-destdir-"))
        result = run([TOOL, "--install", BUILD_DIR, "--prefix", "/usr/local"],
                     env=dict(os.environ, DESTDIR=str(cls.stage)))
        assert result.returncode == 0, result.stdout + result.stderr
        cls.prefix = cls.stage / "usr/local"

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.stage, ignore_errors=True)

    def test_layout(self):
        files = sorted("/" + str(p.relative_to(self.stage)) for p in self.stage.rglob("*") if not p.is_dir())
        self.assertEqual(files, expected_files("/usr/local"))
        for program in PROGRAMS:
            self.assertTrue(os.access(self.prefix / program, os.X_OK), program)


class DebianPackage(InstalledPrograms, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = pathlib.Path(tempfile.mkdtemp(prefix="freqhaven-cpack-"))
        result = run([TOOL, "-G", "DEB", "--config", f"{BUILD_DIR}/CPackConfig.cmake", "-B", str(cls.out)])
        assert result.returncode == 0, result.stdout + result.stderr
        arch = run(["dpkg", "--print-architecture"]).stdout.decode().strip()
        cls.deb = cls.out / f"freqhaven_{VERSION}_{arch}.deb"
        cls.arch = arch
        root = cls.out / "root"
        result = run(["dpkg-deb", "-x", str(cls.deb), str(root)])
        assert result.returncode == 0, result.stderr
        cls.prefix = root / "usr"

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.out, ignore_errors=True)

    def field(self, name):
        return run(["dpkg-deb", "-f", str(self.deb), name]).stdout.decode().strip()

    def test_control_fields(self):
        self.assertEqual(self.field("Package"), "freqhaven")
        self.assertEqual(self.field("Version"), VERSION)
        self.assertEqual(self.field("Architecture"), self.arch)
        self.assertRegex(self.field("Maintainer"), r"^\S.* <\S+@\S+>$")
        self.assertRegex(self.field("Description"), r"^\S.*\n \S")
        depends = [d.strip().split(" ")[0] for d in self.field("Depends").split(",")]
        # lrzsz for sz; the C and C++ run-time libraries found in the
        # binaries by dpkg-shlibdeps.
        for package in ("lrzsz", "libc6", "libstdc++6"):
            self.assertIn(package, depends)

    def test_file_list(self):
        listing = run(["dpkg-deb", "-c", str(self.deb)]).stdout.decode().splitlines()
        files = {}
        for line in listing:
            mode, owner, _size, _date, _time, path = line.split(None, 5)
            self.assertEqual(owner, "root/root", line)
            if not mode.startswith("d"):
                files[path.removeprefix(".")] = mode
        self.assertEqual(sorted(files), expected_files("/usr"))
        for path, mode in files.items():
            with self.subTest(path=path):
                program = any(path.endswith(p) for p in PROGRAMS)
                self.assertEqual(mode, "-rwxr-xr-x" if program else "-rw-r--r--")
        # Stripped, as a package's programs are.
        for program in PROGRAMS:
            with self.subTest(stripped=program):
                self.assertNotIn(b".debug_info", (self.prefix / program).read_bytes())

    def test_systemd_units_verify(self):
        """systemd-analyze verify on the package's units, in a root made of
        this system's units and the package's: the program each runs must be
        there, and every setting known."""
        analyze = shutil.which("systemd-analyze")
        host_units = pathlib.Path("/usr/lib/systemd/system")
        if not analyze or not (host_units / "sysinit.target").exists():
            self.skipTest("systemd is not installed here: the units are not verified")
        root = self.out / "verify-root"
        shutil.rmtree(root, ignore_errors=True)
        shutil.copytree(host_units, root / "usr/lib/systemd/system", symlinks=True)
        for unit in UNITS + WEB_UNITS:
            shutil.copy(self.prefix / "lib/systemd/system" / unit, root / "usr/lib/systemd/system" / unit)
        (root / "usr/bin").mkdir(parents=True)
        shutil.copy(self.prefix / "bin/freqhaven", root / "usr/bin/freqhaven")
        websockify = shutil.which("websockify")
        if not websockify:
            self.fail("websockify is not installed (scripts/install_deps.sh installs it)")
        shutil.copy(websockify, root / "usr/bin/websockify")
        for link in ("bin", "lib"):
            (root / link).symlink_to("usr/" + link)
        units = ["freqhaven-telnet.socket", "freqhaven-rlogin.socket", "freqhaven-telnet@1.service",
                 "freqhaven-rlogin@1.service", "freqhaven-web.socket", "freqhaven-web.service",
                 "freqhaven-webdoor.socket", "freqhaven-webdoor@1.service"]
        result = run([analyze, "verify", f"--root={root}", "--man=no"] + units)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stderr, b"")
        # The browser callers' services are hardened: an exposure of 2.0 at
        # most by systemd's own measure.
        for unit in ("freqhaven-web.service", "freqhaven-webdoor@1.service"):
            result = run([analyze, "security", "--offline=yes", f"--root={root}", "--no-pager", unit])
            found = re.search(rb"Overall exposure level for \S+: (\d+\.\d+)", result.stdout)
            self.assertIsNotNone(found, result.stdout + result.stderr)
            self.assertLessEqual(float(found.group(1)), 2.0, unit)
        web = (self.prefix / "lib/systemd/system/freqhaven-web.service").read_text()
        self.assertIn("ExecStart=/usr/bin/websockify --inetd --web=/usr/share/freqhaven/web "
                      "--unix-target=/run/freqhaven/webdoor.sock\n", web)
        webdoor = (self.prefix / "lib/systemd/system/freqhaven-webdoor.socket").read_text()
        self.assertIn("ListenStream=/run/freqhaven/webdoor.sock\nAccept=yes\n", webdoor)
        self.assertIn("ListenStream=8023\nAccept=no\n",
                      (self.prefix / "lib/systemd/system/freqhaven-web.socket").read_text())
        self.assertIn("ExecStart=/usr/bin/freqhaven --standalone --node=auto --line=fd:0\n",
                      (self.prefix / "lib/systemd/system/freqhaven-webdoor@.service").read_text())
        for kind, port in (("telnet", 2323), ("rlogin", 2513)):
            socket_unit = (self.prefix / f"lib/systemd/system/freqhaven-{kind}.socket").read_text()
            self.assertIn(f"ListenStream={port}\nAccept=yes\n", socket_unit)
            service = (self.prefix / f"lib/systemd/system/freqhaven-{kind}@.service").read_text()
            self.assertIn(f"ExecStart=/usr/bin/freqhaven --standalone --node=auto --line={kind}:fd:0\n", service)
            self.assertIn("WorkingDirectory=/var/lib/freqhaven\n", service)
            # Nobody holds a node for free, even before a sysop sets anything.
            self.assertIn("Environment=FREQHAVEN_STANDALONE_MINUTES=60\nEnvironment=FREQHAVEN_IDLE_MINUTES=5\n", service)


if __name__ == "__main__":
    chosen = {"tree": InstalledTree, "package": DebianPackage}[MODE]
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(chosen)
    ok = unittest.TextTestRunner(verbosity=2).run(suite).wasSuccessful()
    sys.exit(0 if ok else 1)
