#!/usr/bin/env python3
"""A caller by SSH in the installed door, as the README's OpenSSH recipe sets
it up: a real ssh client on a pseudo-terminal of its own logs in to the
sshd at 127.0.0.1:PORT as USER with no password, is asked its name, sees the
title screen and the main menu, downloads the database with Xmodem, Ymodem
and Zmodem in turn into lrzsz's rz run on the ssh client's terminal (each
byte for byte the file DATABASE, Xmodem's last block filled with byte 26),
and leaves; ssh ends with the call.

    ssh_session_check.py PORT USER DATABASE
"""
import os
import pathlib
import pty
import select
import subprocess
import sys
import tempfile
import time

PORT, USER, DATABASE = sys.argv[1:4]
GUARD_SECONDS = 20  # a stuck step fails the check, it never hangs it
# Each protocol as the caller answers the door, lrzsz's rz for it, and the
# name the file arrives under (Xmodem sends none).
DOWNLOADS = [(b"X", ["rz", "-X", "LIST.DAT"], "LIST.DAT"),
             (b"Y", ["rz", "--ymodem"], "FREQHAVEN.DAT"),
             (b"Z", ["rz"], "FREQHAVEN.DAT")]
PROTOCOL_PROMPT = b"(Z)modem: "
LIST_PROMPT = b"Which list do you want (Enter, C, G or S): "


def main():
    pid, master = pty.fork()
    if pid == 0:
        os.execv("/usr/bin/ssh", ["ssh", "-tt", "-p", PORT, "-o", "StrictHostKeyChecking=no",
                                  "-o", "UserKnownHostsFile=/dev/null", "-o", "LogLevel=ERROR",
                                  "-o", "BatchMode=yes", "-e", "none", f"{USER}@127.0.0.1"])
    output = b""

    def until(needle, start, seconds=GUARD_SECONDS):
        """Reads until `needle` (or one of a tuple of them) is in the output from `start`."""
        nonlocal output
        needles = needle if isinstance(needle, tuple) else (needle,)
        deadline = time.monotonic() + seconds
        while not any(one in output[start:] for one in needles):
            left = deadline - time.monotonic()
            ready, _, _ = select.select([master], [], [], max(left, 0))
            if not ready:
                if seconds != GUARD_SECONDS:
                    return False
                sys.exit(f"ssh: no {needle!r}; the output ends with {output[-400:]!r}")
            try:
                data = os.read(master, 65536)
            except OSError:
                data = b""
            if not data:
                sys.exit(f"ssh: the call ended before {needle!r}: {output[-400:]!r}")
            output += data
        return True

    def answer(keys, needle):
        start = len(output)
        for key in keys:
            before = len(output)
            os.write(master, bytes([key]))
            if key >= 32:
                until(bytes([key]).upper(), before)
        until(needle, start)

    def download(protocol, rz_args, name):
        start = len(output)
        answer(b"3\r", (PROTOCOL_PROMPT, LIST_PROMPT))
        if LIST_PROMPT in output[start:]:
            # With FREQHAVEN_FORMATS the lists for radios are offered too:
            # Enter takes the database file.
            answer(b"\r", PROTOCOL_PROMPT)
        chosen = b" - " + protocol + b"modem chosen - "
        answer(protocol + b"\r", chosen)
        # The real receiver on the caller's side of ssh, until the file is in.
        with tempfile.TemporaryDirectory() as received:
            try:
                rz = subprocess.run(rz_args, stdin=master, stdout=master, stderr=subprocess.DEVNULL,
                                    cwd=received, timeout=120)
            except subprocess.TimeoutExpired:
                sys.exit(f"ssh: rz did not end ({protocol.decode()}modem)")
            got = pathlib.Path(received, name)
            want = pathlib.Path(DATABASE).read_bytes()
            if protocol == b"X":
                want += b"\x1a" * (-len(want) % 128)
            if rz.returncode != 0 or not got.exists() or got.read_bytes() != want:
                sys.exit(f"ssh: the {protocol.decode()}modem download was not the database (rz {rz.returncode})")
        # Past the pause after the download, whether or not rz read it: an
        # Enter typed before the door waits for it is lost, so it is typed again.
        start = len(output)
        for _ in range(GUARD_SECONDS):
            os.write(master, b"\r")
            if until(b"Enter Choice:  ", start, 1):
                break
        until(b"Enter Choice:  ", start)

    until(b"Your name: ", 0)
    answer(b"pat caller\r", b"H i t   R e t u r n")
    answer(b"\r", b"Enter Choice:  ")
    for protocol, rz_args, name in DOWNLOADS:
        download(protocol, rz_args, name)
    answer(b"5\r", b"Thanks Pat for using Freqhaven")
    until(b"H i t   R e t u r n", len(output) - 200)
    answer(b"\r", b"Thanks for calling. Goodbye!")
    _, status = os.waitpid(pid, 0)
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        sys.exit(f"ssh: ended with {status}")
    print("ssh: a whole session and Xmodem, Ymodem and Zmodem downloads through the README's recipe")


main()
