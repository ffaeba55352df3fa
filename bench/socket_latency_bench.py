#!/usr/bin/python3
# The door on a TCP socket line (fd:0, one door per connection as inetd or
# systemd start it), measured from the caller's side of loopback:
#  - the reply to a key: the echo of a typed key at the main menu, the
#    whole next screen after Enter (the help screen, then the menu again),
#    and on a telnet line the name prompt after the terminal's answer to
#    the charset question,
#    beside `cat` started the same way echoing a key (the line's round trip
#    through a process of its own);
#  - 100 standalone callers adding records at once: the time from the
#    description's Enter to the menu's prompt, beside a shell-script peer
#    started the same way that appends each line to a file and answers.
# An add is timed twice: to the moment the caller's kernel had the whole
# menu prompt (the socket's receive timestamp, SO_TIMESTAMPNS), which is the
# door's reply as the wire delivers it, and to the moment this one-thread
# client got round to reading it, which with 100 callers is mostly the
# client's own queue of other callers' replies.
# Medians, p99 and the ratios; then all of it again pinned to two processors
# (BENCH_CPUS, `0,1` by default; `none` skips it). BENCH_BASELINE names a
# second build (the one before a change) measured in the same rounds, each
# figure printed for both. Goals: a reply within 1 ms of the round trip; add
# p99 under 10 ms.
# Usage: bench/socket_latency_bench.py BUILD_DIR [ROUNDS] [CALLERS] [ADDS]
import os
import selectors
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

MENU = b"Enter Choice:  "
PAUSE = b"H i t   R e t u r n   T o   C o n t i n u e "
# Linux's receive timestamps (not named by every Python's socket module).
SO_TIMESTAMPNS = getattr(socket, "SO_TIMESTAMPNS", 35)
TIMESPEC = struct.Struct("@qq")
PEER_SCRIPT = 'while IFS= read -r line; do printf "%s\\n" "$line" >> PEER.DAT; printf "ok> "; done'


class Host:
    """A listener on 127.0.0.1 that starts `argv` for each connection, the
    connection as its standard input and output."""

    def __init__(self, argv, cwd, env):
        self.argv, self.cwd, self.env = argv, cwd, env
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(256)
        self.port = self.sock.getsockname()[1]
        self.children = []
        self.closed = False
        self.lock = threading.Lock()
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            p = subprocess.Popen(self.argv, cwd=self.cwd, env=self.env, stdin=conn, stdout=conn,
                                 stderr=subprocess.DEVNULL, start_new_session=True)
            conn.close()
            with self.lock:
                self.children.append(p)
                if self.closed:
                    p.kill()

    def close(self):
        self.sock.close()
        with self.lock:
            self.closed = True
            for p in self.children:
                if p.poll() is None:
                    p.kill()
                p.wait()


class Caller:
    def __init__(self, port):
        self.s = socket.create_connection(("127.0.0.1", port), timeout=30)
        self.data = b""

    def until(self, needle):
        while needle not in self.data:
            got = self.s.recv(65536)
            if not got:
                raise RuntimeError("the far end closed: %r" % self.data[-200:])
            self.data += got
        self.data = self.data[self.data.index(needle) + len(needle):]

    def ask(self, keys, needle):
        """Seconds from sending `keys` to the whole of `needle` in reply;
        what came before the keys went (a colour set after a prompt) is no
        reply."""
        self.s.setblocking(False)
        try:
            while True:
                try:
                    got = self.s.recv(65536)
                except BlockingIOError:
                    break
                if not got:
                    raise RuntimeError("the far end closed")
        finally:
            self.s.settimeout(30)
        self.data = b""
        start = time.perf_counter()
        self.s.sendall(keys)
        self.until(needle)
        return time.perf_counter() - start

    def close(self):
        self.s.close()


def node_dir():
    d = tempfile.mkdtemp(prefix="freqhaven-latency-")
    with open(os.path.join(d, "freqhaven.cfg"), "w") as f:
        f.write("Pat\r\nSysop\r\nQBBS\r\nThe Scanner Shack\r\nDORINFO1.DEF\r\nCOM1\r\n0\r\n")
    with open(os.path.join(d, "FREQHAVEN.DAT"), "wb") as f:
        f.write(b'"146.5200","Calling"\r\n')
    return d


def door_host(build, d):
    env = dict(os.environ, FREQHAVEN_CALLER_CHARSET="cp437", FREQHAVEN_NODES="9999", FREQHAVEN_IDLE_MINUTES="0")
    argv = [os.path.join(build, "door", "freqhaven"), "--standalone", "--node=auto", "--caller=Bench Caller",
            "--line=fd:0"]
    return Host(argv, d, env)


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(len(ordered) * p / 100))]


def ms(seconds):
    return "%7.2f ms" % (seconds * 1000)


def replies(build, rounds):
    """Medians and p99 of the door's replies and of cat's echo."""
    d = node_dir()
    door = door_host(build, d)
    c = Caller(door.port)
    c.until(PAUSE)
    c.ask(b"\r", MENU)
    echo, screen = [], []
    for _ in range(rounds):
        echo.append(c.ask(b"4", b"4"))
        screen.append(c.ask(b"\r", PAUSE))
        screen.append(c.ask(b"\r", MENU))
    c.close()
    door.close()
    # The terminal's answer to the charset question is a reply too: the
    # name prompt follows it on a telnet line.
    env = dict(os.environ, FREQHAVEN_NODES="9999", FREQHAVEN_CALLER_CHARSET="auto")
    argv = [os.path.join(build, "door", "freqhaven"), "--standalone", "--node=auto", "--line=telnet:fd:0"]
    door = Host(argv, d, env)
    prompt = []
    for _ in range(max(1, rounds // 10)):
        c = Caller(door.port)
        c.until(b"\x1b[6n")
        prompt.append(c.ask(b"\x1b[1;2R", b"Your name: "))
        c.close()
    door.close()
    peer = Host(["cat"], d, dict(os.environ))
    c = Caller(peer.port)
    rtt = [c.ask(b"4", b"4") for _ in range(rounds)]
    c.close()
    peer.close()
    return echo, screen, prompt, rtt


class Crowd:
    """`callers` connections driven by one event loop (no thread of its own
    per caller, so the client's own scheduling stays out of the figures):
    each runs `steps` (keys, the reply awaited) `adds` times, and the time
    of each `timed` step is kept."""

    def __init__(self, port, callers, adds, prologue, steps, timed):
        self.sel = selectors.DefaultSelector()
        self.latencies, self.arrivals, self.errors = [], [], []
        self.left = 0
        for n in range(callers):
            c = Caller(port)
            c.s.setblocking(False)
            c.s.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
            c.n, c.plan, c.at, c.sent, c.sentWall, c.arrived = n, list(prologue), 0, 0.0, 0.0, 0.0
            for i in range(adds):
                c.plan += [(keys(n, i), needle, step == timed) for step, (keys, needle) in enumerate(steps)]
            self.sel.register(c.s, selectors.EVENT_READ, c)
            self.left += 1
        self.callers = [key.data for key in self.sel.get_map().values()]

    def send(self, c):
        keys, _, _ = c.plan[c.at]
        c.data = b""
        c.sentWall = time.time()
        c.sent = time.perf_counter()
        if keys:
            c.s.send(keys)

    def run(self, start_at):
        """Runs the prologue of every caller, then (timed from `start_at`
        steps on) the rest; seconds of the timed part."""
        for c in self.callers:
            self.send(c)
        began = None
        deadline = time.monotonic() + 60
        while self.left and time.monotonic() < deadline:
            if began is None and all(c.at >= start_at for c in self.callers):
                began = time.perf_counter()
            for key, _ in self.sel.select(timeout=1):
                c = key.data
                try:
                    got, ancillary, _, _ = c.s.recvmsg(65536, socket.CMSG_SPACE(TIMESPEC.size))
                    for level, kind, value in ancillary:
                        if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS and len(value) >= TIMESPEC.size:
                            sec, nsec = TIMESPEC.unpack_from(value)
                            c.arrived = sec + nsec / 1e9
                except ConnectionError as e:
                    got, reason = b"", str(e)
                else:
                    reason = "the far end closed"
                now = time.perf_counter()
                if not got:
                    self.errors.append("caller %d at step %d: %s" % (c.n, c.at, reason))
                    self.sel.unregister(c.s)
                    self.left -= 1
                    c.at = len(c.plan)
                    continue
                c.data += got
                _, needle, timed = c.plan[c.at]
                if needle not in c.data:
                    continue
                if timed:
                    self.latencies.append(now - c.sent)
                    if c.arrived:
                        self.arrivals.append(c.arrived - c.sentWall)
                c.at += 1
                if c.at == len(c.plan):
                    self.sel.unregister(c.s)
                    c.close()
                    self.left -= 1
                elif c.at < start_at or began is not None:
                    self.send(c)
                else:
                    c.data = b""
            if began is None and all(c.at >= start_at for c in self.callers):
                began = time.perf_counter()
                for c in self.callers:
                    if c.at < len(c.plan):
                        self.send(c)
        if self.left:
            self.errors.append("%d callers did not finish" % self.left)
        return time.perf_counter() - (began or time.perf_counter())


def crowd(port, callers, adds, prologue, steps, timed):
    run = Crowd(port, callers, adds, prologue, steps, timed)
    secs = run.run(len(prologue))
    return run.arrivals, run.latencies, run.errors, secs


DOOR_PROLOGUE = [(b"", PAUSE, False), (b"\r", MENU, False)]
DOOR_ADD = [(lambda n, i: b"2\r", b"Frequency: "),
            (lambda n, i: b"%d.%04d\r" % (150 + n % 700, i), b"Description: "),
            (lambda n, i: b"BENCH %d\r" % n, MENU)]
PEER_ADD = [(lambda n, i: b'"%d.%04d","BENCH %d"\n' % (150 + n % 700, i, n), b"ok> ")]


def adds(build, callers, count):
    d = node_dir()
    peer = Host(["/bin/sh", "-c", PEER_SCRIPT], d, dict(os.environ))
    peer_run = crowd(peer.port, callers, count, [], PEER_ADD, 0)
    peer.close()
    door = door_host(build, d)
    door_run = crowd(door.port, callers, count, DOOR_PROLOGUE, DOOR_ADD, 2)
    door.close()
    return door_run, peer_run


def report(title, builds, rounds, callers, count):
    print("== %s" % title)
    for label, build in builds:
        echo, screen, prompt, rtt = replies(build, rounds)
        rtt50 = statistics.median(rtt)
        print("-- %s" % label)
        print("reply to a key   median %s  p99 %s   (%d replies)" % (ms(statistics.median(echo)),
                                                                    ms(percentile(echo, 99)), len(echo)))
        print("next screen      median %s  p99 %s   (%d screens)" % (ms(statistics.median(screen)),
                                                                    ms(percentile(screen, 99)), len(screen)))
        print("name prompt      median %s  p99 %s   (%d telnet callers, after the charset answer)" %
              (ms(statistics.median(prompt)), ms(percentile(prompt, 99)), len(prompt)))
        print("peer cat echo    median %s  p99 %s" % (ms(rtt50), ms(percentile(rtt, 99))))
        for name, values in (("reply", echo), ("screen", screen), ("prompt", prompt)):
            print("ratio %-6s/peer %6.2f; over the round trip %+7.2f ms" %
                  (name, statistics.median(values) / rtt50, (statistics.median(values) - rtt50) * 1000))
    for label, build in builds:
        print("-- %s: %d callers adding %d records each" % (label, callers, count))
        door_run, peer_run = adds(build, callers, count)
        for name, (arrived, read, err, secs) in (("door add", door_run), ("peer add", peer_run)):
            if err:
                print("%s: %d callers failed, first: %s" % (name, len(err), err[0]))
            if not read:
                continue
            for how, lat in (("at the caller", arrived), ("client read", read)):
                if not lat:
                    continue
                slow = sum(1 for v in lat if v > 0.030)
                print("%-8s %-13s median %s  p99 %s  over 30 ms %5.1f %%  %6.0f adds/s  (%d adds)" %
                      (name, how, ms(statistics.median(lat)), ms(percentile(lat, 99)), 100.0 * slow / len(lat),
                       len(read) / secs, len(lat)))
        for how, at in (("at the caller", 0), ("client read", 1)):
            dl, pl = door_run[at], peer_run[at]
            if dl and pl:
                print("ratio door/peer %-13s median %.2f  p99 %.2f" %
                      (how, statistics.median(dl) / statistics.median(pl), percentile(dl, 99) / percentile(pl, 99)))
    sys.stdout.flush()


def main():
    build = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    callers = int(sys.argv[3]) if len(sys.argv) > 3 else 100
    count = int(sys.argv[4]) if len(sys.argv) > 4 else 20
    cpus = os.environ.get("BENCH_CPUS", "0,1")
    builds = [("this build", build)]
    if os.environ.get("BENCH_BASELINE"):
        builds.insert(0, ("baseline %s" % os.environ["BENCH_BASELINE"], os.path.abspath(os.environ["BENCH_BASELINE"])))
    if os.environ.get("BENCH_PINNED"):
        report("pinned to processors %s (taskset)" % cpus, builds, rounds, callers, count)
        return
    report("all processors (%d)" % os.cpu_count(), builds, rounds, callers, count)
    if cpus != "none":
        # The bench itself and everything it starts: callers, doors, peers.
        subprocess.run(["taskset", "-c", cpus, sys.executable] + sys.argv, env=dict(os.environ, BENCH_PINNED="1"),
                       check=True)


main()
