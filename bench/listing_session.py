#!/usr/bin/python3
"""One caller session of the door on a pseudo-terminal that lists one range
of the database in WORK_DIR (key 9, 800 to 900 MHz, unless KEY is given).
Prints the seconds from the caller's Enter after the choice to the pause
prompt on the line, and the door's peak resident memory in KiB.
Usage: listing_session.py FREQHAVEN_BINARY WORK_DIR [KEY]"""
import os
import pty
import select
import sys
import time

PAUSE = b"H i t   R e t u r n"


class Door:
    def __init__(self, binary, work):
        master, slave = pty.openpty()
        env = dict(os.environ, FREQHAVEN_COM1="stdio")
        self.pid = os.fork()
        if self.pid == 0:
            os.chdir(work)
            os.setsid()
            os.dup2(slave, 0)
            os.dup2(slave, 1)
            devnull = os.open(os.devnull, os.O_WRONLY)
            os.dup2(devnull, 2)
            os.execve(binary, [binary], env)
        os.close(slave)
        self.fd = master
        self.out = b""

    def until(self, needle, start, timeout=300):
        deadline = time.monotonic() + timeout
        while self.out.find(needle, start) < 0:
            left = deadline - time.monotonic()
            if left <= 0:
                raise SystemExit("the door never sent %r" % needle)
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                self.out += os.read(self.fd, 65536)

    # One key at a time, each printable key waited for in its echo.
    def type(self, keys, needle):
        start = len(self.out)
        for key in keys:
            mark = len(self.out)
            os.write(self.fd, key.encode())
            if key != "\r":
                self.until(key.upper().encode(), mark)
        self.until(needle, start)


def main():
    door = Door(sys.argv[1], sys.argv[2])
    door.until(PAUSE, 0)
    door.type("\r", b"Enter Choice:  ")
    door.type("1\r", b"View Menu")
    door.until(b"Enter Choice:  ", door.out.rfind(b"View Menu"))
    key = sys.argv[3] if len(sys.argv) > 3 else "9"
    door.type(key, key.encode())
    start = len(door.out)
    t0 = time.monotonic()
    os.write(door.fd, b"\r")
    door.until(PAUSE, start)
    seconds = time.monotonic() - t0
    door.type("\r", b"Enter Choice:  ")
    door.type("Q\r", b"Frequencies online:")
    door.until(b"Enter Choice:  ", door.out.rfind(b"online:"))
    door.type("5\r", PAUSE)
    door.type("\r", b"Returning to:")
    _, _, usage = os.wait4(door.pid, 0)
    print("%.4f %d" % (seconds, usage.ru_maxrss))


if __name__ == "__main__":
    main()
