#!/usr/bin/python3
"""A caller's terminal that answers the door's queries: pyte on the
pseudo-terminal a program runs on (the door's line is its stdio), speaking
UTF-8 or code page 437 and answering the cursor-position query, or a
code page 437 terminal that answers nothing ("silent"). At the door's name
prompt it prints the screen, types NAME and Enter in its own character set;
at the title screen's pause it prints the screen again and ends the program.
NAME "-" is a program that asks no name (an rlogin client names the caller):
at the title it prints the screen, types Enter, and at the main menu prints
the screen again and whether what came after the Enter held the title's
blocks in UTF-8 (the title drawn again) before it ends the program.

    answering_terminal.py utf8|cp437|silent NAME PROGRAM [ARG...]

Output: "prompt" and the 25 rows, "title" and the 25 rows (then "menu",
"redrawn yes|no" and the 25 rows); "timeout" and the rows when a step did
not come within the guard.
"""
import codecs
import os
import pty
import select
import signal
import sys
import time

import pyte

GUARD_SECONDS = 15


def main():
    mode, name, argv = sys.argv[1], sys.argv[2], sys.argv[3:]
    charset = "utf-8" if mode == "utf8" else "cp437"
    pid, master = pty.fork()
    if pid == 0:
        os.execv(argv[0], argv)

    class Terminal(pyte.Screen):
        def write_process_input(self, data):
            if mode != "silent":
                os.write(master, data.encode("ascii"))

    screen = Terminal(80, 25)
    stream = pyte.Stream(screen)
    decoder = codecs.getincrementaldecoder(charset)(errors="replace")

    def show(what):
        print(what)
        for row in screen.display:
            print(row.rstrip())
        sys.stdout.flush()

    received = []

    def until(text):
        deadline = time.monotonic() + GUARD_SECONDS
        while not any(text in row for row in screen.display):
            left = deadline - time.monotonic()
            ready, _, _ = select.select([master], [], [], max(left, 0))
            data = b""
            if ready:
                try:
                    data = os.read(master, 65536)
                except OSError:
                    pass
            if not data:
                show("timeout")
                os.kill(pid, signal.SIGKILL)
                sys.exit(1)
            received.append(data)
            stream.feed(decoder.decode(data))

    if name != "-":
        until("Your name: ")
        show("prompt")
        for key in (name + "\r").encode(charset):
            os.write(master, bytes([key]))
            time.sleep(0.01)
    until("H i t   R e t u r n")
    show("title")
    if name == "-":
        received.clear()
        os.write(master, b"\r")
        until("Enter Choice")
        redrawn = "\u2588\u2588\u2588".encode("utf-8") in b"".join(received)
        show("menu\nredrawn " + ("yes" if redrawn else "no"))
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)


main()
