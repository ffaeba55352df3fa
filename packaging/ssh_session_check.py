#!/usr/bin/env python3
"""A caller by SSH in the installed door, as the README's OpenSSH recipe sets
it up: a real ssh client on a pseudo-terminal of its own logs in to the
sshd at 127.0.0.1:PORT as USER with no password, is asked its name, sees the
title screen and the main menu, and leaves; ssh ends with the call.

    ssh_session_check.py PORT USER
"""
import os
import pty
import select
import sys
import time

PORT, USER = sys.argv[1:3]
GUARD_SECONDS = 20  # a stuck step fails the check, it never hangs it


def main():
    pid, master = pty.fork()
    if pid == 0:
        os.execv("/usr/bin/ssh", ["ssh", "-tt", "-p", PORT, "-o", "StrictHostKeyChecking=no",
                                  "-o", "UserKnownHostsFile=/dev/null", "-o", "LogLevel=ERROR",
                                  "-o", "BatchMode=yes", f"{USER}@127.0.0.1"])
    output = b""

    def until(needle, start):
        nonlocal output
        deadline = time.monotonic() + GUARD_SECONDS
        while needle not in output[start:]:
            left = deadline - time.monotonic()
            ready, _, _ = select.select([master], [], [], max(left, 0))
            if not ready:
                sys.exit(f"ssh: no {needle!r}; the output ends with {output[-400:]!r}")
            try:
                data = os.read(master, 65536)
            except OSError:
                data = b""
            if not data:
                sys.exit(f"ssh: the call ended before {needle!r}: {output[-400:]!r}")
            output += data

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
    answer(b"5\r", b"Thanks Pat for using Freqhaven")
    until(b"H i t   R e t u r n", len(output) - 200)
    answer(b"\r", b"Returning to:")
    _, status = os.waitpid(pid, 0)
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        sys.exit(f"ssh: ended with {status}")
    print("ssh: a whole session through the README's recipe")


main()
