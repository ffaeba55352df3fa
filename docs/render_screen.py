#!/usr/bin/python3
"""Turns a tmux capture (capture-pane -p -e) of an 80x25 screen into a
picture with the PC text palette: OUT.png (python3-pil, fonts-dejavu-core)
or OUT.svg. Usage: render_screen.py CAPTURE OUT.png|OUT.svg"""
import re
import sys
from xml.sax.saxutils import escape

# The 16 PC text colours, in ANSI order (the order SGR 30-37/90-97 use).
PALETTE = ["#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa", "#00aaaa", "#aaaaaa",
           "#555555", "#ff5555", "#55ff55", "#ffff55", "#5555ff", "#ff55ff", "#55ffff", "#ffffff"]
COLS, ROWS, CW, CH = 80, 25, 9, 18


def cells(text):
    fg, bg, bold = 7, 0, False
    grid = []
    for line in text.split("\n")[:ROWS]:
        row = []
        for part in re.split(r"(\x1b\[[0-9;]*m)", line):
            if part.startswith("\x1b["):
                codes = [int(c) if c else 0 for c in part[2:-1].split(";")]
                i = 0
                while i < len(codes):
                    c = codes[i]
                    if c == 0:
                        fg, bg, bold = 7, 0, False
                    elif c == 1:
                        bold = True
                    elif c == 22:
                        bold = False
                    elif 30 <= c <= 37:
                        fg = c - 30
                    elif 90 <= c <= 97:
                        fg = c - 90 + 8
                    elif c == 39:
                        fg = 7
                    elif 40 <= c <= 47:
                        bg = c - 40
                    elif 100 <= c <= 107:
                        bg = c - 100 + 8
                    elif c == 49:
                        bg = 0
                    elif c in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
                        n = codes[i + 2] if codes[i + 2] < 16 else 7
                        if c == 38:
                            fg = n
                        else:
                            bg = n
                        i += 2
                    i += 1
                continue
            for ch in part:
                shown = fg + 8 if bold and fg < 8 else fg
                row.append((ch, shown, bg))
        grid.append(row[:COLS])
    while len(grid) < ROWS:
        grid.append([])
    return grid


def svg(grid):
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" font-family="DejaVu Sans Mono,monospace" '
           'font-size="15">' % (COLS * CW, ROWS * CH), '<rect width="100%" height="100%" fill="#000000"/>']
    for y, row in enumerate(grid):
        for x, (ch, fg, bg) in enumerate(row):
            if bg:
                out.append('<rect x="%d" y="%d" width="%d" height="%d" fill="%s"/>' % (x * CW, y * CH, CW, CH, PALETTE[bg]))
        x = 0
        while x < len(row):
            ch, fg, bg = row[x]
            run = x
            text = ""
            while x < len(row) and row[x][1] == fg:
                text += row[x][0]
                x += 1
            if text.strip():
                out.append('<text x="%d" y="%d" fill="%s" textLength="%d" lengthAdjust="spacingAndGlyphs" '
                           'xml:space="preserve">%s</text>' % (run * CW, y * CH + 14, PALETTE[fg], len(text) * CW,
                                                                escape(text)))
    out.append("</svg>")
    return "\n".join(out) + "\n"


def png(grid, path):
    from PIL import Image, ImageDraw, ImageFont
    font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", 15)
    image = Image.new("RGB", (COLS * CW, ROWS * CH), PALETTE[0])
    draw = ImageDraw.Draw(image)
    for y, row in enumerate(grid):
        for x, (ch, fg, bg) in enumerate(row):
            box = (x * CW, y * CH, x * CW + CW - 1, y * CH + CH - 1)
            if bg:
                draw.rectangle(box, fill=PALETTE[bg])
            if ch == " ":
                continue
            colour = PALETTE[fg]
            # Block and shade characters fill the whole cell, as on a PC.
            if ch == "\u2588":
                draw.rectangle(box, fill=colour)
            elif ch == "\u2580":
                draw.rectangle((box[0], box[1], box[2], box[1] + CH // 2 - 1), fill=colour)
            elif ch == "\u2584":
                draw.rectangle((box[0], box[1] + CH // 2, box[2], box[3]), fill=colour)
            else:
                draw.text((x * CW, y * CH), ch, font=font, fill=colour)
    image.save(path)


if __name__ == "__main__":
    with open(sys.argv[1], encoding="utf-8") as f:
        grid = cells(f.read())
    if sys.argv[2].endswith(".png"):
        png(grid, sys.argv[2])
    else:
        with open(sys.argv[2], "w", encoding="utf-8") as f:
            f.write(svg(grid))
