#!/usr/bin/env python3
"""Boards that share one list through real binkd nodes on 127.0.0.1, each
with its own door directory, as the README's "Sharing the list with other
boards" sets them up: havenexport --new-for writes each peer's packet into
binkd's outbound with a file-attach line, binkd's exec runs havenimport on
what arrives. Records added through the real door and by fixture reach the
other boards once; a ring of three converges; packets cut short, of another
program or sent twice add nothing; a havenexport killed between its packet
and its state sends those records again.

    board_sharing_test.py BUILD_DIR
"""
import os
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

BUILD = os.path.abspath(sys.argv[1])
EXPORT = os.path.join(BUILD, "maint", "havenexport")
IMPORT = os.path.join(BUILD, "maint", "havenimport")
DOOR = os.path.join(BUILD, "door", "freqhaven")
HAVENSORT = os.path.join(BUILD, "maint", "havensort")
BINKD = shutil.which("binkd", path=os.environ.get("PATH", "") + ":/usr/sbin:/sbin")
GUARD = 30


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def records(data):
    """The record lines of a database, in order."""
    return [line for line in data.split(b"\r\n") if line]


class Board:
    """A door directory with its binkd node: 21:1/N, listening on its port."""

    def __init__(self, root, number, database):
        self.number = number
        self.address = f"21:1/{number}"
        self.dir = os.path.join(root, f"board{number}")
        for sub in ("out", "in", "tmp", "files"):
            os.makedirs(os.path.join(self.dir, sub))
        self.write("FREQHAVEN.DAT", database)
        self.write("freqhaven.cfg", b"Pat\r\nSysop\r\nQBBS\r\nBoard\r\nDORINFO1.DEF\r\nCOM1\r\n0\r\n")
        self.write("DORINFO1.DEF", b"Board\r\nPat\r\nSysop\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\n"
                                   b"JOHN\r\nSMITH\r\nTown\r\n1\r\n100\r\n60\r\n")
        self.port = free_port()
        self.peers = []
        self.server = None

    def file(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.file(name), "wb") as f:
            f.write(data)

    def database(self):
        with open(self.file("FREQHAVEN.DAT"), "rb") as f:
            return f.read()

    def link(self, other):
        self.peers.append(other)

    def configure(self):
        d = self.dir
        nodes = "".join(f"node {p.address}@fidonet 127.0.0.1:{p.port} secret{min(self.number, p.number)}"
                        f"{max(self.number, p.number)}\n" for p in self.peers)
        # What arrives is imported in the board's directory, then removed;
        # a packet it cannot read waits in bad/.
        self.write("binkd.conf", f"""domain fidonet {d}/out 21
address {self.address}@fidonet
sysname "Board {self.number}"
location "Loopback"
sysop "Pat"
nodeinfo 115200,TCP,BINKP
iport {self.port}
inbound {d}/in
inbound-nonsecure {d}/in
temp-inbound {d}/tmp
pid-file {d}/binkd.pid
log {d}/binkd.log
loglevel 4
conlog 0
exec "!/bin/sh -c 'cd {d} && {IMPORT} --remove --bad=bad *F'" *.FHP
{nodes}""".encode())

    def start(self):
        self.server = subprocess.Popen([BINKD, "-s", "-q", self.file("binkd.conf")], cwd=self.dir,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + GUARD
        while time.monotonic() < deadline:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return
            except OSError:
                time.sleep(0.05)
        raise AssertionError(f"binkd of board {self.number} never listened")

    def stop(self):
        if self.server and self.server.poll() is None:
            self.server.terminate()
            try:
                self.server.wait(GUARD)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()

    def export_for(self, peer):
        """The README's cron line for one peer, run by the shell; the new
        packet's path, or "" when there was nothing new."""
        flo = os.path.join(self.dir, "out", f"{1:04x}{peer.number:04x}.flo")
        before = open(flo).read() if os.path.exists(flo) else ""
        line = (f'cd {self.dir} && if p=$({EXPORT} --new-for={peer.address} --from={self.address} '
                f'{self.file("files")}); then [ -z "$p" ] || echo "^$p" >> {flo}; fi')
        done = subprocess.run(["/bin/sh", "-c", line], capture_output=True, timeout=GUARD)
        assert done.returncode == 0, done.stderr
        after = open(flo).read() if os.path.exists(flo) else ""
        return after[len(before):].strip().lstrip("^")

    def poll(self, peer):
        done = subprocess.run([BINKD, "-p", "-q", "-P", f"{peer.address}@fidonet", self.file("binkd.conf")],
                              cwd=self.dir, capture_output=True, timeout=GUARD)
        assert done.returncode == 0, done.stderr
        # binkd's exec runs as each file arrives, on the receiving side too:
        # wait until both inbounds are empty of packets.
        deadline = time.monotonic() + GUARD
        while time.monotonic() < deadline:
            if not any(n.upper().endswith(".FHP") for b in (self, peer) for n in os.listdir(b.file("in"))):
                return
            time.sleep(0.05)
        raise AssertionError("a packet was not imported on arrival")

    def add_through_the_door(self, frequency, description):
        master, slave = os.openpty()
        env = dict(os.environ, FREQHAVEN_COM1="stdio")
        door = subprocess.Popen([DOOR], cwd=self.dir, env=env, stdin=slave, stdout=slave,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(slave)
        output = b""

        def until(needle, start=0):
            nonlocal output
            deadline = time.monotonic() + GUARD
            while needle not in output[start:]:
                ready, _, _ = select.select([master], [], [], max(0, deadline - time.monotonic()))
                if not ready:
                    raise AssertionError(f"the door never showed {needle!r}: {output[-300:]!r}")
                output += os.read(master, 65536)

        def type_line(text, then):
            # One key at a time after the last one's echo, as a caller types.
            for key in text.encode():
                start = len(output)
                os.write(master, bytes([key]))
                until(bytes([key]).upper(), start)  # the door echoes capitals
            start = len(output)
            os.write(master, b"\r")
            until(then, start)
        try:
            until(b"H i t   R e t u r n")
            type_line("", b"Enter Choice:  ")
            type_line("2", b"Frequency: ")
            type_line(frequency, b"Description: ")
            type_line(description, b"Enter Choice:  ")
            type_line("5", b"H i t   R e t u r n")
            type_line("", b"Returning to:")
            self_status = door.wait(GUARD)
            assert self_status == 0, self_status
        finally:
            if door.poll() is None:
                door.kill()
                door.wait()
            os.close(master)


def fixture(prefix, count, start):
    return b"".join(b'"%d.%04d","%s record %d"\r\n' % (start, i, prefix, i) for i in range(count))


class SharingTest(unittest.TestCase):
    def setUp(self):
        if not BINKD:
            self.fail("no binkd: apt-get install binkd")
        self.root = tempfile.mkdtemp(prefix="haven-binkd-")
        self.boards = []

    def tearDown(self):
        for board in self.boards:
            board.stop()
        shutil.rmtree(self.root)

    def make(self, *databases, ring=False):
        self.boards = [Board(self.root, n + 1, db) for n, db in enumerate(databases)]
        pairs = [(a, b) for i, a in enumerate(self.boards) for b in self.boards[i + 1:]]
        if ring:
            pairs = [(self.boards[i], self.boards[(i + 1) % len(self.boards)]) for i in range(len(self.boards))]
        for a, b in pairs:
            a.link(b)
            b.link(a)
        for board in self.boards:
            board.configure()
            board.start()
        return self.boards

    def assert_each_once(self, board, lines):
        """Every record of `lines` on the board once, by the duplicate rule:
        the frequency's value and the description without regard to case."""
        def key(line):
            freq, desc = line[1:-1].split(b'","')
            return float(freq), desc.lower()
        held = [key(line) for line in records(board.database())]
        self.assertEqual(len(held), len(set(held)), f"a record twice on board {board.number}")
        self.assertEqual(sorted(held), sorted({key(line) for line in lines}), f"board {board.number}")

    def test_records_cross_both_ways_in_one_poll_exactly_once(self):
        a, b = self.make(fixture(b"A", 30, 146), fixture(b"B", 20, 462))
        a.add_through_the_door("155.475", "added through the door on A")
        b.add_through_the_door("162.550", "added through the door on B")
        a.export_for(b)
        b.export_for(a)
        a.poll(b)
        every = records(a.database()) + records(b.database())
        for board in (a, b):
            self.assert_each_once(board, every)
            self.assertIn(b'"155.475","ADDED THROUGH THE DOOR ON A"', records(board.database()))
            self.assertIn(b'"162.550","ADDED THROUGH THE DOOR ON B"', records(board.database()))
        self.assertFalse(os.path.exists(b.file("bad")))
        # Nothing travels again: neither side has anything new for the other.
        self.assertEqual(a.export_for(b), "")
        self.assertEqual(b.export_for(a), "")

    def test_a_ring_of_three_converges_with_no_duplicates(self):
        boards = self.make(fixture(b"A", 10, 462), fixture(b"B", 10, 151) + b'"462.0001","A RECORD 1"\r\n',
                           fixture(b"C", 10, 146), ring=True)
        every = set()
        for board in boards:
            every |= set(records(board.database()))
        for _ in range(3):
            for i, board in enumerate(boards):
                nxt = boards[(i + 1) % 3]
                board.export_for(nxt)
                nxt.export_for(board)
                board.poll(nxt)
            # The sysops sort between rounds: records are known by what
            # they hold, not where they stand.
            for board in boards:
                self.assertEqual(subprocess.run([HAVENSORT], cwd=board.dir, capture_output=True,
                                                timeout=GUARD).returncode, 0)
        for board in boards:
            self.assert_each_once(board, every)
        for i, board in enumerate(boards):
            self.assertEqual(board.export_for(boards[(i + 1) % 3]), "")
            self.assertEqual(board.export_for(boards[(i + 2) % 3]), "")

    def test_a_packet_cut_short_foreign_or_sent_twice_adds_nothing(self):
        a, b = self.make(fixture(b"A", 20, 146), b"")
        packet = a.export_for(b)
        with open(packet, "rb") as f:
            whole = f.read()
        os.remove(os.path.join(a.dir, "out", "00010002.flo"))
        for name, data in (("FH000001.FHP", whole[:len(whole) // 2]), ("FH000002.FHP", b"PK\x03\x04 a zip file"),
                           ("FH000003.FHP", whole), ("FH000004.FHP", whole)):
            a.write(os.path.join("files", name), data)
            with open(os.path.join(a.dir, "out", "00010002.flo"), "a") as flo:
                flo.write(f"^{a.file(os.path.join('files', name))}\n")
            a.poll(b)
        self.assert_each_once(b, records(a.database()))
        self.assertEqual(sorted(os.listdir(b.file("bad"))), ["FH000001.FHP", "FH000002.FHP"])
        with open(os.path.join(b.file("bad"), "FH000001.FHP"), "rb") as f:
            self.assertEqual(f.read(), whole[:len(whole) // 2])

    def test_a_havenexport_killed_between_its_packet_and_its_state_sends_again(self):
        a, b = self.make(fixture(b"A", 20, 146), b"")
        # SIGKILL as it makes the state folder, with the packet in place.
        subprocess.run(["strace", "-o", "/dev/null", "-e", "trace=mkdir", "-e", "inject=mkdir:signal=SIGKILL",
                        EXPORT, f"--new-for={b.address}", f"--from={a.address}", a.file("files")],
                       cwd=a.dir, capture_output=True, timeout=GUARD)
        left = os.listdir(a.file("files"))
        self.assertEqual(len(left), 1, "the packet was not in place before the state")
        self.assertFalse(os.path.exists(a.file("FREQHAVEN.SNT")))
        # It is sent as it is, and the next run sends the same records again.
        with open(os.path.join(a.dir, "out", "00010002.flo"), "a") as flo:
            flo.write(f"^{a.file(os.path.join('files', left[0]))}\n")
        again = a.export_for(b)
        self.assertTrue(again)
        with open(again, "rb") as f:
            self.assertIn(b"RECORDS 20 FROM 21:1/1", f.readline())
        a.poll(b)
        self.assert_each_once(b, records(a.database()))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
