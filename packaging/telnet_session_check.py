#!/usr/bin/env python3
"""A telnet caller in the door behind the package's hardened units, run
inside the container where systemd started them: connects to 127.0.0.1:PORT,
answers the door's telnet negotiation, is asked its name, sees the title
screen and the main menu, downloads the database with Zmodem into lrzsz's
rz (byte for byte the file DATABASE) and leaves. While the caller is in, the
door's process is looked at: it must run with no new privileges, no
capabilities and a system call filter.

    telnet_session_check.py PORT DATABASE
"""
import os
import pathlib
import select
import socket
import subprocess
import sys
import tempfile
import time

PORT, DATABASE = int(sys.argv[1]), sys.argv[2]
GUARD_SECONDS = 20  # a stuck step fails the check, it never hangs it
IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
AGREED = {0, 1, 3}  # binary, echo, suppress go-ahead


class TelnetCaller:
    def __init__(self):
        self.sock = socket.create_connection(("127.0.0.1", PORT), timeout=GUARD_SECONDS)
        self.output = b""
        self.state = "data"

    def decode(self, wire):
        """The door's data bytes of `wire`; its negotiation answered."""
        data = bytearray()
        for byte in wire:
            if self.state == "data":
                if byte == IAC:
                    self.state = "iac"
                else:
                    data.append(byte)
            elif self.state == "iac":
                if byte == IAC:
                    data.append(IAC)
                    self.state = "data"
                elif byte in (DO, DONT, WILL, WONT):
                    self.state = byte
                elif byte == SB:
                    self.state = "sb"
                else:
                    self.state = "data"
            elif self.state in ("sb", "sb-iac"):
                self.state = "data" if self.state == "sb-iac" and byte == SE else "sb-iac" if byte == IAC else "sb"
            else:
                verb, self.state = self.state, "data"
                if verb == DO:
                    self.sock.sendall(bytes([IAC, WILL if byte in AGREED else WONT, byte]))
                elif verb == WILL:
                    self.sock.sendall(bytes([IAC, DO if byte in AGREED else DONT, byte]))
        return bytes(data)

    def send(self, data):
        self.sock.sendall(data.replace(b"\xff", b"\xff\xff"))

    def read(self, seconds):
        ready, _, _ = select.select([self.sock], [], [], seconds)
        if not ready:
            return False
        wire = self.sock.recv(65536)
        if not wire:
            return None
        self.output += self.decode(wire)
        return True

    def until(self, needle, start, seconds=GUARD_SECONDS):
        deadline = time.monotonic() + seconds
        while needle not in self.output[start:]:
            got = self.read(max(deadline - time.monotonic(), 0))
            if got is None:
                sys.exit(f"telnet: the call ended before {needle!r}: {self.output[-400:]!r}")
            if not got and time.monotonic() >= deadline:
                if seconds != GUARD_SECONDS:
                    return False
                sys.exit(f"telnet: no {needle!r}; the output ends with {self.output[-400:]!r}")
        return True

    def answer(self, keys, needle):
        start = len(self.output)
        for key in keys:
            before = len(self.output)
            self.send(bytes([key]))
            if key >= 32:
                self.until(bytes([key]).upper(), before)
        self.until(needle, start)

    def receive_zmodem(self, directory):
        """lrzsz's rz on a socket pair, its bytes relayed to and from the
        call with the telnet around them: 255 doubled out, commands taken out."""
        mine, its = socket.socketpair()
        rz = subprocess.Popen(["rz"], stdin=its, stdout=its, stderr=subprocess.DEVNULL, cwd=directory)
        its.close()
        deadline = time.monotonic() + 120
        while rz.poll() is None and time.monotonic() < deadline:
            ready, _, _ = select.select([self.sock, mine], [], [], 0.2)
            if self.sock in ready:
                wire = self.sock.recv(65536)
                if not wire:
                    break
                mine.sendall(self.decode(wire))
            if mine in ready:
                data = mine.recv(65536)
                if data:
                    self.send(data)
        if rz.poll() is None:
            rz.kill()
        mine.close()
        return rz.wait()


def door_process_status():
    """The status lines of the door's own process (the only freqhaven)."""
    for entry in pathlib.Path("/proc").iterdir():
        try:
            if entry.name.isdigit() and (entry / "comm").read_text().strip() == "freqhaven":
                return dict(line.split(":\t", 1) for line in (entry / "status").read_text().splitlines() if ":\t" in line)
        except OSError:
            continue
    sys.exit("telnet: no freqhaven process while the caller is in")


def main():
    caller = TelnetCaller()
    caller.until(b"Your name: ", 0)
    status = door_process_status()
    confined = {"NoNewPrivs": status.get("NoNewPrivs", "").strip(), "Seccomp": status.get("Seccomp", "").strip(),
                "CapBnd": status.get("CapBnd", "").strip(), "CapEff": status.get("CapEff", "").strip()}
    if confined != {"NoNewPrivs": "1", "Seccomp": "2", "CapBnd": "0" * 16, "CapEff": "0" * 16}:
        sys.exit(f"telnet: the door is not confined: {confined}")
    caller.answer(b"pat caller\r", b"H i t   R e t u r n")
    caller.answer(b"\r", b"Enter Choice:  ")
    # The units offer the radio lists first; Enter takes the database file.
    caller.answer(b"3\r", b"Which list do you want (Enter, C, G or S): ")
    caller.answer(b"\r", b"(Z)modem: ")
    caller.answer(b"Z\r", b" - Zmodem chosen - ")
    with tempfile.TemporaryDirectory() as received:
        rz = caller.receive_zmodem(received)
        got = pathlib.Path(received, "FREQHAVEN.DAT")
        if rz != 0 or not got.exists() or got.read_bytes() != pathlib.Path(DATABASE).read_bytes():
            sys.exit(f"telnet: the Zmodem download was not the database (rz {rz})")
    # Past the pause after the download: an Enter typed before the door
    # waits for it is lost, so it is typed again.
    start = len(caller.output)
    for _ in range(GUARD_SECONDS):
        caller.send(b"\r")
        if caller.until(b"Enter Choice:  ", start, 1):
            break
    caller.until(b"Enter Choice:  ", start)
    caller.answer(b"5\r", b"Thanks Pat for using Freqhaven")
    caller.until(b"H i t   R e t u r n", len(caller.output) - 200)
    caller.answer(b"\r", b"Thanks for calling. Goodbye!")
    while caller.read(GUARD_SECONDS):
        pass
    print(f"telnet: a whole session and a Zmodem download of {pathlib.Path(DATABASE).stat().st_size} bytes, "
          f"byte for byte, from a door with {confined}")


main()
