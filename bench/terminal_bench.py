#!/usr/bin/python3
# Measures the caller's terminal over a real pseudo-terminal, with the
# terminal harness door:
#  - CPU used while ReadLine waits 10 s for a key (from /proc/PID/stat),
#    as a share of one core (target: under 0.1%);
#  - write() calls to the caller's line for one main-menu-sized screen
#    (counted with strace; target: at most 3).
# Usage: bench/terminal_bench.py BUILD_DIR [WAIT_SECONDS]
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_lines import read_until  # noqa: E402




def start(cmd):
    master, slave = os.openpty()
    env = dict(os.environ, FREQHAVEN_COM1="stdio")
    p = subprocess.Popen(cmd, stdin=slave, stdout=slave, stderr=subprocess.DEVNULL, env=env, start_new_session=True)
    os.close(slave)
    return p, master


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def bench_idle_cpu(harness, seconds):
    p, master = start([harness])
    read_until(master, b"Name? ")
    hz = os.sysconf("SC_CLK_TCK")
    t0, c0 = time.time(), cpu_ticks(p.pid)
    time.sleep(seconds)
    t1, c1 = time.time(), cpu_ticks(p.pid)
    os.close(master)
    p.wait(5)
    share = (c1 - c0) / hz / (t1 - t0) * 100
    print("ReadLine waiting %.1f s: %.3f%% of a core (%d ticks of 1/%d s)" % (t1 - t0, share, c1 - c0, hz))


def bench_screen_writes(harness):
    strace = shutil.which("strace")
    if not strace:
        print("strace not found: write count skipped")
        return
    with tempfile.TemporaryDirectory() as d:
        log = os.path.join(d, "trace")
        p, master = start([strace, "-f", "-e", "trace=write", "-o", log, harness, "colour", "screen"])
        screen = read_until(master, b"Name? ")
        os.close(master)
        p.wait(10)
        with open(log) as f:
            # The line on standard output is written through a descriptor
            # of its own (a non-blocking reopen of it), not always 1.
            writes = [l for l in f if re.search(r" write\((?!2,)\d+,", l)]
    print("one main-menu screen (%d bytes to the caller): %d write() call(s) to the line" % (len(screen), len(writes)))


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    harness = os.path.join(build, "door", "terminal", "terminal_harness")
    bench_idle_cpu(harness, seconds)
    bench_screen_writes(harness)


main()
