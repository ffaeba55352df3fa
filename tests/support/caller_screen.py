#!/usr/bin/python3
# What a caller's ANSI terminal shows for the bytes the door sent: reads the
# CP437 bytes on stdin and prints the 80x25 screen. Lines 1-25 are the rows;
# then "cursor ROW COLUMN" (from 1); with --cells, one line per cell, row by
# row: "FG BG BOLD" (pyte's colour names, BOLD 0 or 1). With --vt100 the
# screen is a VT100-style one (xterm, tmux, PuTTY), whose ESC[2J leaves the
# cursor where it was.
import sys

import pyte


class BbsScreen(pyte.Screen):
    # BBS terminals home the cursor on ESC[2J.
    def erase_in_display(self, how=0, *args, **kwargs):
        super().erase_in_display(how, *args, **kwargs)
        if how == 2:
            self.cursor_position()


def main():
    screen = pyte.Screen(80, 25) if "--vt100" in sys.argv else BbsScreen(80, 25)
    stream = pyte.Stream(screen)
    # The caller's terminal gets CP437; the sysop's terminal is drawn in UTF-8.
    encoding = "utf-8" if "--utf8" in sys.argv else "cp437"
    stream.feed(sys.stdin.buffer.read().decode(encoding, errors="replace"))
    out = sys.stdout
    for row in screen.display:
        out.write(row.replace("\n", " ") + "\n")
    out.write("cursor %d %d\n" % (screen.cursor.y + 1, screen.cursor.x + 1))
    if "--cells" in sys.argv:
        for y in range(25):
            line = screen.buffer[y]
            for x in range(80):
                c = line[x]
                out.write("%s %s %d\n" % (c.fg, c.bg, 1 if c.bold else 0))


main()
