#!/usr/bin/python3
"""Loads a CSV list with Debian's own CHIRP parser and prints what CHIRP
sees, one JSON object a memory: number, freq (Hz), mode, name, comment;
then the parser's errors. Run with Debian's python3 (/usr/bin/python3),
where the chirp package lives.

    chirp_load.py FILE

CSVRadio.load() opens with mode "rU", which Python 3.11 refuses, so the
file is opened here and handed to _load(), as load() would after its open.
"""
import json
import sys

try:
    from chirp.drivers import generic_csv
except ImportError as e:
    sys.exit(f"chirp_load: Debian's chirp is not installed ({e}); apt-get install chirp")


def main():
    radio = generic_csv.CSVRadio(None)
    radio._blank()
    with open(sys.argv[1], newline="", encoding="utf-8") as f:
        radio._load(f)
    memories = [{"number": m.number, "freq": m.freq, "mode": m.mode, "name": m.name, "comment": m.comment}
                for m in radio.memories if not m.empty]
    json.dump({"memories": memories, "errors": radio.errors}, sys.stdout)


if __name__ == "__main__":
    main()
