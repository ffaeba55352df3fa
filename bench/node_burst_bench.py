#!/usr/bin/python3
# A burst of standalone telnet callers at once, as a host starts them: every
# connection to `systemd-socket-activate --inetd -a` gets its own
# `freqhaven --standalone --node=auto --line=telnet:fd:0`, and each caller
# gives its name, waits for the title, presses Enter and waits for the menu.
# Beside it, started the same way, a bash script that draws the same screens
# (the title's bytes, its 0.3 s pause, the menu's bytes) and holds no node.
#
# For 300 and 1000 callers, on a cold directory (no lock files yet) and a
# warm one (the lock files of the run before), on all processors and pinned
# to two (taskset, the launcher and every door; the callers run elsewhere):
# the connect to the name prompt and to the title's last byte at p50 and
# p99 for door and peer and their ratio, and the door's CPU (user + system)
# to the menu at p50 and p99.
# Usage: bench/node_burst_bench.py BUILD_DIR [CALLERS...] [--rounds=N] [--pinned-only|--unpinned-only]
import os
import selectors
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

PAUSE = b"H i t   R e t u r n   T o   C o n t i n u e "
NAME_PROMPT = b"Your name: "
MENU = b"Enter Choice:"
TIMEOUT = 120.0
# The pair the pinned runs use (BENCH_CPUS); the callers run on the others.
PINNED_CPUS = os.environ.get("BENCH_CPUS", "0,1")
CALLER_CPUS = "2-%d" % (os.cpu_count() - 1)

PEER_SCRIPT = r"""#!/bin/bash
# The same screens as the door, from files, with the title's pause.
printf 'Your name: '
IFS= read -r -d $'\r' name
printf '%s\r\n' "$name"
cat "$1/title.head"
sleep 0.3
cat "$1/title.tail"
IFS= read -r -d $'\r' key
cat "$1/menu"
# Held at the menu until the caller hangs up.
IFS= read -r key
"""


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def launcher(argv, cwd, env_names, pinned, port):
    cmd = ["systemd-socket-activate", "-l", "127.0.0.1:%d" % port, "--inetd", "-a"]
    for name in env_names:
        cmd += ["-E", name]
    cmd += argv
    if pinned:
        cmd = ["taskset", "-c", PINNED_CPUS] + cmd
    p = subprocess.Popen(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            break
        except OSError:
            time.sleep(0.05)
    # The probe connection's child ends when it sees the hang-up.
    time.sleep(0.5)
    return p


def children(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(x) for x in f.read().split()]
    except OSError:
        return []


def cpu_seconds(pid):
    """The process's time on a processor so far, to the nanosecond."""
    try:
        with open("/proc/%d/schedstat" % pid) as f:
            return int(f.read().split()[0]) / 1e9
    except (OSError, ValueError, IndexError):
        return None


def burst(port, callers):
    """Per caller: seconds to the name prompt, to the title; None where it never came."""
    sel = selectors.DefaultSelector()
    state = {}
    t0 = time.monotonic()
    for i in range(callers):
        s = socket.socket()
        s.setblocking(False)
        s.connect_ex(("127.0.0.1", port))
        state[s] = {"buf": b"", "step": 0, "prompt": None, "title": None}
        sel.register(s, selectors.EVENT_READ)
    at_menu = 0
    deadline = t0 + TIMEOUT
    while at_menu < callers and time.monotonic() < deadline:
        for key, _ in sel.select(timeout=1.0):
            s = key.fileobj
            st = state[s]
            try:
                data = s.recv(65536)
            except OSError:
                data = b""
            if not data:
                sel.unregister(s)
                at_menu += 1
                continue
            st["buf"] += data
            now = time.monotonic() - t0
            if st["step"] == 0 and NAME_PROMPT in st["buf"]:
                st["prompt"], st["step"], st["buf"] = now, 1, b""
                s.sendall(b"Bench Caller\r")
            elif st["step"] == 1 and PAUSE in st["buf"]:
                st["title"], st["step"], st["buf"] = now, 2, b""
                s.sendall(b"\r")
            elif st["step"] == 2 and MENU in st["buf"]:
                st["step"], st["buf"] = 3, b""
                sel.unregister(s)
                at_menu += 1
            elif len(st["buf"]) > 1 << 20:
                st["buf"] = st["buf"][-4096:]
    return state, sel


def hang_up(state, sel):
    for s in state:
        try:
            sel.unregister(s)
        except (KeyError, ValueError):
            pass
        s.close()
    sel.close()


def pct(values, q):
    values = sorted(values)
    if not values:
        return float("nan")
    return values[min(len(values) - 1, int(round(q * (len(values) - 1))))]


def run_once(argv, cwd, env_names, pinned, callers, measure_cpu):
    port = free_port()
    p = launcher(argv, cwd, env_names, pinned, port)
    try:
        state, sel = burst(port, callers)
        cpu = []
        if measure_cpu:
            for child in children(p.pid):
                c = cpu_seconds(child)
                if c is not None:
                    cpu.append(c)
        prompt = [st["prompt"] for st in state.values() if st["prompt"] is not None]
        title = [st["title"] for st in state.values() if st["title"] is not None]
        menu = sum(st["step"] == 3 for st in state.values())
        hang_up(state, sel)
        # Every session ends on the hang-up before the next run.
        deadline = time.monotonic() + 30
        while children(p.pid) and time.monotonic() < deadline:
            time.sleep(0.1)
        return {"prompt": prompt, "title": title, "menu": menu, "cpu": cpu}
    finally:
        p.terminate()
        p.wait()


def capture_screens(build, node, env, peer_dir):
    """The door's own title and menu bytes, for the peer to send."""
    port = free_port()
    p = launcher([build + "/door/freqhaven", "--standalone", "--node=auto", "--line=telnet:fd:0"], node,
                 list(env), False, port)
    try:
        s = socket.create_connection(("127.0.0.1", port), timeout=10)
        buf = b""
        while NAME_PROMPT not in buf:
            buf += s.recv(65536)
        s.sendall(b"Bench Caller\r")
        buf = b""
        while PAUSE not in buf or not buf.endswith(b"\r\n\x1b[0m\x1b[31;40m"):
            buf += s.recv(65536)
        title = buf[buf.index(b"\r\n") + 2:]
        cut = title.rindex(b"\r\n", 0, title.index(PAUSE)) + 2
        with open(os.path.join(peer_dir, "title.head"), "wb") as f:
            f.write(title[:cut])
        with open(os.path.join(peer_dir, "title.tail"), "wb") as f:
            f.write(title[cut:])
        s.sendall(b"\r")
        buf = b""
        while MENU not in buf:
            buf += s.recv(65536)
        time.sleep(0.2)
        s.setblocking(False)
        try:
            buf += s.recv(65536)
        except BlockingIOError:
            pass
        with open(os.path.join(peer_dir, "menu"), "wb") as f:
            f.write(buf)
        s.close()
    finally:
        time.sleep(0.5)
        p.terminate()
        p.wait()


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    flags = [a for a in sys.argv[1:] if a.startswith("--")]
    build = os.path.abspath(args[0])
    sizes = [int(a) for a in args[1:]] or [300, 1000]
    rounds = 3
    for f in flags:
        if f.startswith("--rounds="):
            rounds = int(f.split("=", 1)[1])
    settings = [False, True]
    if "--pinned-only" in flags:
        settings = [True]
    if "--unpinned-only" in flags:
        settings = [False]
    here = os.path.dirname(os.path.abspath(__file__))
    if shutil.which("systemd-socket-activate") is None:
        sys.exit("systemd-socket-activate is not installed (Debian's systemd)")
    # The callers keep off the processors the launcher is pinned to.
    pinned_set = {int(c) for c in PINNED_CPUS.split(",")}
    os.sched_setaffinity(0, set(range(os.cpu_count())) - pinned_set)

    top = tempfile.mkdtemp(prefix="freqhaven-burst-bench-")
    try:
        env = {"FREQHAVEN_NODES": "9999", "FREQHAVEN_CALLER_CHARSET": "cp437"}
        for k, v in env.items():
            os.environ[k] = v
        peer_dir = os.path.join(top, "peer")
        os.mkdir(peer_dir)
        with open(os.path.join(peer_dir, "peer.sh"), "w") as f:
            f.write(PEER_SCRIPT)
        os.chmod(os.path.join(peer_dir, "peer.sh"), 0o755)
        sample = os.path.join(top, "sample")
        os.mkdir(sample)
        for name in ("freqhaven.cfg", "FREQHAVEN.DAT"):
            shutil.copy(os.path.join(here, "..", "examples", name), sample)
        capture_screens(build, sample, env, peer_dir)
        door = [build + "/door/freqhaven", "--standalone", "--node=auto", "--line=telnet:fd:0"]
        peer = ["/bin/bash", os.path.join(peer_dir, "peer.sh"), peer_dir]

        print("%-8s %5s %-5s | %-23s | %-23s | %-11s | %-15s" %
              ("cpus", "calls", "dir", "title p50 door/peer x", "title p99 door/peer x", "prompt p50 x",
               "door CPU p50/p99"))
        for pinned in settings:
            for callers in sizes:
                for warm in (False, True):
                    rows = []
                    for r in range(rounds):
                        node = os.path.join(top, "node-%d-%d-%d" % (pinned, callers, r))
                        if not warm or not os.path.isdir(node):
                            shutil.rmtree(node, ignore_errors=True)
                            os.mkdir(node)
                            for name in ("freqhaven.cfg", "FREQHAVEN.DAT"):
                                shutil.copy(os.path.join(here, "..", "examples", name), node)
                        if warm:
                            # The lock files of a burst before this one.
                            run_once(door, node, list(env), pinned, callers, False)
                        d = run_once(door, node, list(env), pinned, callers, True)
                        q = run_once(peer, peer_dir, [], pinned, callers, False)
                        rows.append((d, q))
                    def med(f):
                        return statistics.median(f(d, q) for d, q in rows)
                    dt50 = med(lambda d, q: pct(d["title"], 0.5))
                    qt50 = med(lambda d, q: pct(q["title"], 0.5))
                    dt99 = med(lambda d, q: pct(d["title"], 0.99))
                    qt99 = med(lambda d, q: pct(q["title"], 0.99))
                    dp50 = med(lambda d, q: pct(d["prompt"], 0.5))
                    qp50 = med(lambda d, q: pct(q["prompt"], 0.5))
                    c50 = med(lambda d, q: pct(d["cpu"], 0.5))
                    c99 = med(lambda d, q: pct(d["cpu"], 0.99))
                    lost = [(d["menu"], q["menu"]) for d, q in rows if d["menu"] < callers or q["menu"] < callers]
                    print("%-8s %5d %-5s | %5.0f/%5.0f ms %5.2fx | %5.0f/%5.0f ms %5.2fx | %5.2fx      | %5.1f/%5.1f ms%s" %
                          ("2 pinned" if pinned else "all", callers, "warm" if warm else "cold", dt50 * 1000,
                           qt50 * 1000, dt50 / qt50, dt99 * 1000, qt99 * 1000, dt99 / qt99, dp50 / qp50, c50 * 1000,
                           c99 * 1000, "  (short of the menu: %s)" % lost if lost else ""), flush=True)
        print("(medians of %d rounds; the title holds a fixed 0.3 s pause; CPU from /proc/PID/schedstat)"
              % rounds)
    finally:
        shutil.rmtree(top, ignore_errors=True)


main()
