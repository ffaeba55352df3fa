#!/usr/bin/env python3
"""Writes a frequency database of N records: make_database.py N PATH [SEED].

Frequencies are random texts in the shapes callers type (146.52, 462.5625,
27.185), with many repeated values, and a few hand-edited oddities; the
records are in no order, so havensort has the whole job to do."""
import random
import sys

def main():
    count = int(sys.argv[1])
    path = sys.argv[2]
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    words = ["Fire", "EMS", "Police", "Dispatch", "Repeater", "Tower", "Ground",
             "Marine", "NOAA WX", "Simplex", "County", "State", "Rail", "Taxi",
             "Security", "Tactical", "Output", "Input", "Ops", "Net"]
    out = bytearray()
    with open(path, "wb") as f:
        for i in range(count):
            r = rng.random()
            if r < 0.001:
                freq = rng.choice(["UNKNOWN", "-5", "", "0"])
            elif r < 0.3:
                freq = "%.3f" % (rng.randrange(25000, 90000) / 100.0)  # repeated values
            else:
                freq = "%.4f" % (rng.randrange(250000, 9000000) / 10000.0)
            desc = " ".join(rng.choice(words) for _ in range(rng.randrange(1, 5)))
            out += b'"%s","%s %d"\r\n' % (freq.encode(), desc.encode(), i % 100)
            if len(out) > 1 << 20:
                f.write(out)
                out.clear()
        f.write(out)

if __name__ == "__main__":
    main()
