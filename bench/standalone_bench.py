#!/usr/bin/python3
# Standalone hosting, measured over real pseudo-terminals:
#  - SESSIONS doors at once (--standalone --node=auto, each at its title
#    screen's pause): their memory (PSS, shared pages shared out) and the CPU
#    they spend idle for a few seconds, beside as many idle interactive
#    bash shells (what a shell account per caller would cost);
#  - the time from the door's start (a caller's connect) to the title
#    screen's last byte with a RECORDS-record database, beside `wc -l`
#    counting the same file; medians of a few runs.
# Usage: bench/standalone_bench.py BUILD_DIR [SESSIONS] [RECORDS]
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_lines import read_until  # noqa: E402

PAUSE = b"H i t   R e t u r n   T o   C o n t i n u e "
IDLE_SECONDS = 5
RUNS = 5


def start(argv, cwd, env):
    master, slave = os.openpty()
    p = subprocess.Popen(argv, cwd=cwd, env=env, stdin=slave, stdout=slave, stderr=subprocess.DEVNULL,
                         start_new_session=True)
    os.close(slave)
    return p, master




def pss_kib(pid):
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            if line.startswith("Pss:"):
                return int(line.split()[1])
    return 0


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def measure(procs):
    """Total PSS in KiB, and the idle CPU over IDLE_SECONDS as % of a core."""
    memory = sum(pss_kib(p.pid) for p, _ in procs)
    before = sum(cpu_ticks(p.pid) for p, _ in procs)
    time.sleep(IDLE_SECONDS)
    ticks = sum(cpu_ticks(p.pid) for p, _ in procs) - before
    return memory, 100.0 * ticks / (IDLE_SECONDS * os.sysconf("SC_CLK_TCK"))


def stop(procs):
    for p, master in procs:
        p.kill()
        p.wait()
        os.close(master)


def ratio(a, b):
    return "%.2f" % (a / b) if b else "n/a (peer 0)"


def main():
    build = os.path.abspath(sys.argv[1])
    sessions = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    records = int(sys.argv[3]) if len(sys.argv) > 3 else 1000000
    here = os.path.dirname(os.path.abspath(__file__))
    node = tempfile.mkdtemp(prefix="freqhaven-standalone-bench-")
    try:
        shutil.copy(os.path.join(here, "..", "examples", "freqhaven.cfg"), node)
        shutil.copy(os.path.join(here, "..", "examples", "FREQHAVEN.DAT"), node)
        env = {k: v for k, v in os.environ.items() if not k.startswith("FREQHAVEN_")}
        env.update(FREQHAVEN_NODES=str(sessions), FREQHAVEN_CALLER_CHARSET="cp437", FREQHAVEN_LOG="off")
        door = [build + "/door/freqhaven", "--standalone", "--caller=Bench Caller", "--node=auto", "--line=stdio"]

        doors = []
        for _ in range(sessions):
            doors.append(start(door, node, env))
        missing = sum(not PAUSE in read_until(m, PAUSE, 60.0) for _, m in doors)
        door_memory, door_cpu = measure(doors)
        stop(doors)
        shells = [start(["bash", "--norc", "--noprofile", "-i"], node, dict(env, PS1="bench$ "))
                  for _ in range(sessions)]
        # Each has drawn its prompt within a few seconds; whatever it wrote
        # is read so that none waits on a full terminal.
        time.sleep(3)
        for _, m in shells:
            read_until(m, b"bench$ ", 0.2)
        shell_memory, shell_cpu = measure(shells)
        stop(shells)
        print("%d sessions at once%s" % (sessions, " (%d never reached the title)" % missing if missing else ""))
        print("  memory (PSS): doors %.1f MiB, %.0f KiB each; idle bash %.1f MiB; ratio %s" %
              (door_memory / 1024, door_memory / sessions, shell_memory / 1024, ratio(door_memory, shell_memory)))
        print("  idle CPU over %d s: doors %.3f%% of a core, idle bash %.3f%%; ratio %s" %
              (IDLE_SECONDS, door_cpu, shell_cpu, ratio(door_cpu, shell_cpu)))

        subprocess.run([sys.executable, os.path.join(here, "make_database.py"), str(records),
                        os.path.join(node, "FREQHAVEN.DAT")], check=True)
        title, count = [], []
        for _ in range(RUNS):
            t0 = time.monotonic()
            p, m = start(door, node, env)
            ok = PAUSE in read_until(m, PAUSE, 60.0)
            title.append(time.monotonic() - t0)
            stop([(p, m)])
            if not ok:
                print("  the title never came")
            t0 = time.monotonic()
            subprocess.run(["wc", "-l", "FREQHAVEN.DAT"], cwd=node, stdout=subprocess.DEVNULL, check=True)
            count.append(time.monotonic() - t0)
        a, b = statistics.median(title), statistics.median(count)
        print("start to the title's last byte, %d records: door %.0f ms, wc -l %.0f ms; ratio %s" %
              (records, a * 1000, b * 1000, ratio(a, b)))
        print("  (the title screen holds a fixed pause of 0.3 s before its last line)")
    finally:
        shutil.rmtree(node, ignore_errors=True)


main()
