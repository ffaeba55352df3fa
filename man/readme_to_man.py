#!/usr/bin/env python3
"""Makes a manual page from its .1.in source and the README's tables.

    readme_to_man.py SOURCE README VERSION OUTPUT

A source line "@README_TABLE Heading@" becomes the table that follows the
README heading "Heading" (any level), as .TP items: the first column is the
tag; with two columns the second is the text, with more each later column is
a line "Header: text". A line "@README_CODE Heading@" becomes the first
fenced code block under that heading, as a literal display. "@VERSION@"
becomes the project's version. The tables live in one place, the README; the
pages take them on every build.
"""
import re
import sys

DIRECTIVE = re.compile(r"^@README_TABLE (.+)@$")
CODE_DIRECTIVE = re.compile(r"^@README_CODE (.+)@$")


def heading_start(readme_lines, heading):
    """The index of the line after the heading "heading"."""
    fenced = False
    for i, line in enumerate(readme_lines):
        if line.startswith("```"):
            fenced = not fenced
        m = None if fenced else re.match(r"^#+\s+(.*?)\s*$", line)
        if m and m.group(1) == heading:
            return i + 1
    raise SystemExit(f"readme_to_man: no heading '{heading}' in the README")


def readme_code(readme_lines, heading):
    """The lines of the first fenced code block under the heading."""
    lines = readme_lines[heading_start(readme_lines, heading):]
    for i, line in enumerate(lines):
        if re.match(r"^#+\s", line):
            break
        if line.startswith("```"):
            end = next((j for j in range(i + 1, len(lines)) if lines[j].startswith("```")), None)
            if end is None:
                break
            return lines[i + 1:end]
    raise SystemExit(f"readme_to_man: no code block under '{heading}' in the README")


def roff_code(lines):
    out = [".PP", ".RS", ".nf"]
    out += [text_line(escape(line, literal=True)) for line in lines]
    return out + [".fi", ".RE"]


def readme_table(readme_lines, heading):
    """The rows (header first, separator left out) of the first table after
    the heading, before the next heading."""
    start = heading_start(readme_lines, heading)
    rows = []
    for line in readme_lines[start:]:
        if re.match(r"^#+\s", line):
            break
        if line.startswith("|"):
            rows.append(split_row(line))
        elif rows:
            break
    if len(rows) < 3 or not all(re.fullmatch(r":?-+:?", c) for c in rows[1]):
        raise SystemExit(f"readme_to_man: no table under '{heading}' in the README")
    del rows[1]
    for row in rows:
        if len(row) != len(rows[0]):
            raise SystemExit(f"readme_to_man: a row of '{heading}' has {len(row)} cells, not {len(rows[0])}")
    return rows


def split_row(line):
    """The cells of a Markdown table row; "\\|" is a bar inside a cell."""
    cells, cell, i = [], "", 0
    body = line.strip()
    if body.startswith("|"):
        body = body[1:]
    if body.endswith("|") and not body.endswith("\\|"):
        body = body[:-1]
    while i < len(body):
        if body.startswith("\\|", i):
            cell += "|"
            i += 2
            continue
        if body[i] == "|":
            cells.append(cell.strip())
            cell = ""
        else:
            cell += body[i]
        i += 1
    cells.append(cell.strip())
    return cells


def escape(text, literal=False):
    """Text for a roff text line: backslashes, minus signs in literals, and
    every character beyond ASCII as a named glyph."""
    out = []
    for ch in text:
        if ch == "\\":
            out.append("\\e")
        elif ch == "-" and literal:
            out.append("\\-")
        elif ord(ch) > 126:
            out.append(f"\\[u{ord(ch):04X}]")
        else:
            out.append(ch)
    return "".join(out)


def inline(cell):
    """Markdown code spans to bold, emphasis to italics, links to their text."""
    cell = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", cell)
    out = []
    for i, piece in enumerate(re.split(r"`([^`]*)`", cell)):
        if i % 2 == 1:
            out.append("\\fB" + escape(piece, literal=True) + "\\fR")
            continue
        parts = re.split(r"\*([^*]+)\*", piece)
        for j, part in enumerate(parts):
            out.append("\\fI" + escape(part) + "\\fR" if j % 2 == 1 else escape(part))
    return text_line("".join(out))


def text_line(text):
    """A line that roff cannot take for a request."""
    return "\\&" + text if text.startswith((".", "'")) else text


def roff_table(rows):
    header, data = rows[0], rows[1:]
    lines = []
    for row in data:
        lines += [".TP", inline(row[0])]
        if len(row) == 2:
            lines.append(inline(row[1]))
            continue
        first = True
        for name, cell in zip(header[1:], row[1:]):
            if not cell:
                continue
            if not first:
                lines.append(".br")
            lines.append(inline(f"{name}: {cell}"))
            first = False
    return lines


def main():
    source, readme, version, output = sys.argv[1:5]
    with open(readme, encoding="utf-8") as f:
        readme_lines = f.read().splitlines()
    page = []
    with open(source, encoding="utf-8") as f:
        for line in f.read().splitlines():
            m = DIRECTIVE.match(line)
            code = CODE_DIRECTIVE.match(line)
            if m:
                page += roff_table(readme_table(readme_lines, m.group(1)))
            elif code:
                page += roff_code(readme_code(readme_lines, code.group(1)))
            else:
                page.append(line.replace("@VERSION@", version))
    with open(output, "w", encoding="ascii") as f:
        f.write("\n".join(page) + "\n")


if __name__ == "__main__":
    main()
