#!/usr/bin/env python3
"""A caller by SSH in the installed door, as the README's OpenSSH recipe sets
it up: a real ssh client on a pseudo-terminal of its own logs in to the
sshd at 127.0.0.1:PORT as USER with no password, is asked its name, sees the
title screen and the main menu, downloads the database with Zmodem into
lrzsz's rz (byte for byte the file DATABASE), and leaves; ssh ends with the
call.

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


def main():
    pid, master = pty.fork()
    if pid == 0:
        os.execv("/usr/bin/ssh", ["ssh", "-tt", "-p", PORT, "-o", "StrictHostKeyChecking=no",
                                  "-o", "UserKnownHostsFile=/dev/null", "-o", "LogLevel=ERROR",
                                  "-o", "BatchMode=yes", "-e", "none", f"{USER}@127.0.0.1"])
    output = b""

    def until(needle, start, seconds=GUARD_SECONDS):
        nonlocal output
        deadline = time.monotonic() + seconds
        while needle not in output[start:]:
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

    until(b"Your name: ", 0)
    answer(b"pat caller\r", b"H i t   R e t u r n")
    answer(b"\r", b"Enter Choice:  ")
    answer(b"3\r", b"(Z)modem: ")
    answer(b"Z\r", b" - Zmodem chosen - ")
    # The real receiver on the caller's side of ssh, until the file is in.
    with tempfile.TemporaryDirectory() as received:
        try:
            rz = subprocess.run(["rz"], stdin=master, stdout=master, stderr=subprocess.DEVNULL, cwd=received,
                                timeout=120)
        except subprocess.TimeoutExpired:
            sys.exit("ssh: rz did not end")
        got = pathlib.Path(received, "FREQHAVEN.DAT")
        if rz.returncode != 0 or not got.exists() or got.read_bytes() != pathlib.Path(DATABASE).read_bytes():
            sys.exit(f"ssh: the Zmodem download was not the database (rz {rz.returncode})")
    # Past the pause after the download, whether or not rz read it: an
    # Enter typed before the door waits for it is lost, so it is typed again.
    start = len(output)
    for _ in range(GUARD_SECONDS):
        os.write(master, b"\r")
        if until(b"Enter Choice:  ", start, 1):
            break
    until(b"Enter Choice:  ", start)
    answer(b"5\r", b"Thanks Pat for using Freqhaven")
    until(b"H i t   R e t u r n", len(output) - 200)
    answer(b"\r", b"Thanks for calling. Goodbye!")
    _, status = os.waitpid(pid, 0)
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        sys.exit(f"ssh: ended with {status}")
    print("ssh: a whole session and a Zmodem download through the README's recipe")


main()
