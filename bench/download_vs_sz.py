#!/usr/bin/python3
"""A download through the door (choice 3: dsz around sz) beside sz run
straight on the same kind of line, with the same relay to the real rz for
both: every protocol on a pseudo-terminal (stdio), a TCP socket (fd:N) and
a telnet socket (telnet:fd:N). Prints the medians, the ratio, and how long
after rz's exit the door's pause prompt reached the line; then the same
pinned to two processors (BENCH_CPUS, 0,1 by default; BENCH_CPUS=none
skips that pass). The runs of the door and of sz take turns, so a busy
moment of the machine falls on both; besides the ratio of the medians,
"paired" is the median of each door run's ratio to the sz run just after
it, and "best" the ratio of the fastest runs of each (noise only slows).

In both, rz is waiting before the sender starts, its first answer on the
line, as a caller's program is when the door's pause ends. The door's time is from its "chosen" line to
rz's exit, less the fixed five seconds the door gives the caller to start
the receive before it runs dsz; sz's is from its start to rz's exit (on a
pseudo-terminal lrzsz's exit often flushes its own last "OO" away, and rz
then waits for it: an rz that outlives sz by a second is taken to have
ended with sz, which leaves that wait out of sz's time). For the telnet line the client agrees to binary
both ways, as a client that downloads does, and sz runs on the same socket
without telnet (it speaks none): the peer at raw speed.

With BENCH_BASE=OTHER_BUILD_DIR (an older build, for before and after)
every round runs that build's door too, just before this one's, and each
row prints its ratios as well ("base ..."), so both builds meet the same
moments of the machine.

Usage: download_vs_sz.py BUILD_DIR [XY_MEGABYTES] [Z_MEGABYTES] [RUNS]
       (1, 30 and 5 by default)"""
import os
import pty
import select
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import tty

PAUSE = b"H i t   R e t u r n"
START_PAUSE = 5.0  # the door's pause between the chosen line and dsz
PROTOCOLS = [("X", ["--xmodem"], ["--xmodem", "LIST.DAT"]), ("Y", ["--ymodem"], ["--ymodem"]), ("Z", [], [])]
LINES = ["pty", "socket", "telnet"]
# BENCH_LINES=pty,telnet and BENCH_PROTOCOLS=XZ run only those.
LINES = [k for k in os.environ.get("BENCH_LINES", ",".join(LINES)).split(",") if k in LINES]
PROTOCOLS = [p for p in PROTOCOLS if p[0] in os.environ.get("BENCH_PROTOCOLS", "XYZ")]
IAC = 255


def make_node(directory, megabytes):
    records = []
    size, i = 0, 0
    while size < megabytes * 1024 * 1024:
        line = '"%d.%04d","BENCH CHANNEL %d"\r\n' % (100 + i % 800, i % 10000, i)
        records.append(line)
        size += len(line)
        i += 1
    with open(os.path.join(directory, "FREQHAVEN.DAT"), "w", newline="") as f:
        f.write("".join(records))
    with open(os.path.join(directory, "freqhaven.cfg"), "w") as f:
        f.write("Pat\nSysop\nQBBS\nThe Bench\nDORINFO1.DEF\nCOM1\n0\n")
    with open(os.path.join(directory, "DORINFO1.DEF"), "w", newline="") as f:
        f.write("THE BENCH\r\nPAT\r\nSYSOP\r\nCOM1\r\n38400 BAUD,N,8,1\r\n 0\r\nJOHN\r\nSMITH\r\n"
                "SPRINGFIELD\r\n0\r\n30\r\n45\r\n")


class TelnetClient:
    """What a telnet client keeps of the server's bytes: data only. It agrees
    to binary, suppress-go-ahead and the server's echo, and refuses every
    other option; it answers only a request that changes an option's state,
    so no two ends answer each other for ever."""

    AGREED = {0, 1, 3}  # binary, echo, suppress go-ahead

    def __init__(self):
        self.state = 0  # 0 data, 1 after IAC, 2 option byte, 3 in SB, 4 IAC in SB
        self.verb = 0
        self.options = {}  # (verb answered, option) -> the answer sent

    def answer(self, verb, option):
        """The reply to IAC verb option, or b"" when nothing changes."""
        agreed = option in self.AGREED
        if verb in (251, 252):  # WILL, WONT: the server's side
            reply = 253 if verb == 251 and agreed else 254
        else:  # DO, DONT: ours
            reply = 251 if verb == 253 and agreed else 252
        key = (verb in (251, 252), option)
        if self.options.get(key) == reply:
            return b""
        self.options[key] = reply
        return bytes([IAC, reply, option])

    def decode(self, wire):
        """(the data, the replies for the server)."""
        if self.state == 0 and IAC not in wire:
            return wire, b""
        if self.state == 0 and IAC not in wire.replace(b"\xff\xff", b""):
            return wire.replace(b"\xff\xff", b"\xff"), b""  # doubled data bytes only
        out, replies = bytearray(), bytearray()
        for c in wire:
            if self.state == 0:
                if c == IAC:
                    self.state = 1
                else:
                    out.append(c)
            elif self.state == 1:
                if c == IAC:
                    out.append(c)
                    self.state = 0
                elif 251 <= c <= 254:
                    self.verb = c
                    self.state = 2
                else:
                    self.state = 3 if c == 250 else 0
            elif self.state == 2:
                replies += self.answer(self.verb, c)
                self.state = 0
            elif self.state == 3:
                if c == IAC:
                    self.state = 4
            else:
                self.state = 0 if c == 240 else 3
        return bytes(out), bytes(replies)


def read_while(fd, running, take):
    """Reads `fd` and gives each read to `take` until its end or until the
    event `running` is cleared; it looks at the event every 50 ms. A
    descriptor must not be closed while its reader may still call read: the
    kernel gives the number to the next run's line, and a reader left
    behind would take that line's bytes."""
    poller = select.poll()
    poller.register(fd, select.POLLIN)
    while running.is_set():
        if not poller.poll(50):
            continue
        try:
            data = os.read(fd, 65536)
        except OSError:
            data = b""
        take(data)
        if not data:
            return


def write_all(fd, data):
    while data:
        n = os.write(fd, data)
        data = data[n:]


class Caller:
    """The caller's side of the line: rz on a socket pair, its bytes relayed
    to and from the line; everything the line sent is kept."""

    def __init__(self, fd, telnet):
        self.fd = fd
        self.telnet = telnet
        self.out = bytearray()
        self.marks = []  # (length of out after a read, when it came)
        self.lock = threading.Condition()
        self.rz_sock = None
        self.closed = False
        self.write_lock = threading.Lock()
        self.rz_spoke = threading.Event()  # rz's first bytes went to the line
        self.running = threading.Event()
        self.running.set()
        self.client = TelnetClient()
        self.reader = threading.Thread(target=read_while, args=(fd, self.running, self._take), daemon=True)
        self.reader.start()

    def close(self):
        """Stops the reader, then closes the line."""
        self.running.clear()
        self.reader.join()
        os.close(self.fd)

    def _take(self, data):
        with self.lock:
            if not data:
                self.closed = True
                self.lock.notify_all()
                return
            self.out += data
            self.marks.append((len(self.out), time.monotonic()))
            self.lock.notify_all()
            sock = self.rz_sock
        replies = b""
        if self.telnet:
            data, replies = self.client.decode(data)
        if replies:
            try:
                self.send(replies)
            except OSError:
                pass
        if sock is not None:
            try:
                sock.sendall(data)
            except OSError:
                pass

    def until(self, needle, start=0, timeout=600):
        """When the read that completed `needle` came."""
        deadline = time.monotonic() + timeout
        with self.lock:
            while self.out.find(needle, start) < 0:
                left = deadline - time.monotonic()
                if left <= 0 or self.closed:
                    raise SystemExit("the line never sent %r" % needle)
                self.lock.wait(left)
            end = self.out.find(needle, start) + len(needle)
            return next(when for length, when in self.marks if length >= end)

    def send(self, data):
        with self.write_lock:
            write_all(self.fd, data)

    def receive(self, args, directory, backlog_from=None):
        """Starts rz; returns its process. Its bytes go to the line; what
        the line sent from `backlog_from` on is passed to it first."""
        mine, its = socket.socketpair()
        proc = subprocess.Popen(["rz"] + args, cwd=directory, stdin=its, stdout=its,
                                stderr=subprocess.DEVNULL)
        its.close()
        with self.lock:
            if backlog_from is not None:
                mine.sendall(bytes(self.out[backlog_from:]))
            self.rz_sock = mine

        def up():
            while True:
                try:
                    data = mine.recv(65536)
                except OSError:
                    return
                if not data:
                    return
                if self.telnet:
                    data = data.replace(b"\xff", b"\xff\xff")
                try:
                    self.send(data)
                except OSError:
                    return
                self.rz_spoke.set()

        self.upper = threading.Thread(target=up, daemon=True)
        self.upper.start()
        return proc

    def stop_receiving(self):
        with self.lock:
            sock, self.rz_sock = self.rz_sock, None
        if sock is not None:
            # Its reader sees the end before the socket's number is free.
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self.upper.join()
            sock.close()


def line_pair(kind):
    """(the program's end, the caller's end) of a fresh line."""
    if kind == "pty":
        master, slave = pty.openpty()
        tty.setraw(master)
        return slave, master
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    far = socket.create_connection(listener.getsockname())
    near, _ = listener.accept()
    listener.close()
    return near.detach(), far.detach()


def exit_times(procs, timeout, then=None):
    """When each process exited (None if not yet): the first waited for
    up to `timeout` seconds, the others `then` more (`timeout` if None).
    Each is waited for by a thread blocked in waitpid: Popen.wait with a
    timeout looks every 50 ms at most, up to 50 ms late, and a loop that
    looked every half millisecond took the relay's turns."""
    ends = [None] * len(procs)

    def wait_for(i):
        procs[i].wait()
        ends[i] = time.monotonic()

    waiters = [threading.Thread(target=wait_for, args=(i,), daemon=True) for i in range(len(procs))]
    for waiter in waiters:
        waiter.start()
    for i, waiter in enumerate(waiters):
        waiter.join(timeout if i == 0 or then is None else then)
    return list(ends)


def fresh(directory):
    received = os.path.join(directory, "received")
    shutil.rmtree(received, ignore_errors=True)
    os.mkdir(received)
    return received


def through_door(build, node, kind, protocol):
    answer, _, rz_args = protocol
    near, far = line_pair(kind)
    env = dict(os.environ)
    sysop = None
    if kind == "pty":
        env["FREQHAVEN_COM1"] = "stdio"
        stdio = dict(stdin=near, stdout=near, stderr=subprocess.DEVNULL)
        fds = ()
    else:
        env["FREQHAVEN_COM1"] = ("telnet:fd:5" if kind == "telnet" else "fd:5")
        sysop, terminal = pty.openpty()
        stdio = dict(stdin=terminal, stdout=terminal, stderr=terminal)
        if near != 5:
            os.dup2(near, 5)
        fds = (5,)

        drain_running = threading.Event()
        drain_running.set()
        drainer = threading.Thread(target=read_while, args=(sysop, drain_running, lambda data: None),
                                   daemon=True)
        drainer.start()
    door = subprocess.Popen([os.path.join(build, "door", "freqhaven")], cwd=node, env=env,
                            pass_fds=fds, start_new_session=True, **stdio)
    os.close(near)
    if fds:
        if near != 5:
            os.close(5)
        os.close(terminal)
    caller = Caller(far, kind == "telnet")
    caller.until(PAUSE)
    caller.send(b"\r")
    caller.until(b"Enter Choice:  ")
    mark = len(caller.out)
    caller.send(b"3\r")
    caller.until(b"(Z)modem: ", mark)
    mark = len(caller.out)
    caller.send(answer.encode() + b"\r")
    chosen_text = (" - %smodem chosen - " % answer).encode()
    chosen = caller.until(chosen_text, mark)
    rz = caller.receive(rz_args, fresh(node))
    ended = exit_times([rz], 600)[0]
    if ended is None:
        raise SystemExit("rz through the door never ended on %s %smodem" % (kind, answer))
    caller.stop_receiving()
    back = caller.until(PAUSE, caller.out.find(chosen_text, mark))
    door.terminate()
    door.wait(timeout=30)
    caller.close()
    if sysop is not None:
        drain_running.clear()
        drainer.join()
        os.close(sysop)
    if rz.returncode != 0:
        raise SystemExit("rz through the door failed on %s %smodem: %d" % (kind, answer, rz.returncode))
    return ended - chosen - START_PAUSE, back - ended


def straight(node, kind, protocol):
    """rz waiting on the line, then sz started on it: the time runs from
    sz's start, as the door's runs from the end of its pause."""
    answer, sz_args, rz_args = protocol
    near, far = line_pair(kind)
    caller = Caller(far, False)
    rz = caller.receive(rz_args, fresh(node))
    # rz's first answer is on the line, as it is when the door's pause
    # ends (rz --ymodem waits a second before it sends its first 'C').
    if not caller.rz_spoke.wait(10):
        raise SystemExit("rz never answered on %s %smodem" % (kind, answer))
    time.sleep(0.05)
    start = time.monotonic()
    sz = subprocess.Popen(["sz"] + sz_args + ["FREQHAVEN.DAT"], cwd=node, stdin=near, stdout=near,
                          stderr=subprocess.DEVNULL)
    os.close(near)
    # The end is rz's exit, as for the door; but on a pseudo-terminal sz's
    # exit often flushes its own last "OO" away and rz then waits seconds
    # for it: an rz still there a second after sz is taken to have ended
    # with sz.
    sz_end, rz_end = exit_times([sz, rz], 600, 1)
    ended = rz_end if rz_end is not None else sz_end
    sz.wait(timeout=60)
    try:
        rz.wait(timeout=40)
    except subprocess.TimeoutExpired:
        rz.kill()
        rz.wait()
    caller.stop_receiving()
    caller.close()
    if sz.returncode != 0:
        raise SystemExit("sz failed on %s %smodem: %d" % (kind, answer, sz.returncode))
    return ended - start


def ratios(door_times, sz_times):
    """The ratio of the medians; "paired", each door run beside the sz run
    just after it (a slow spell of the machine that spans a pair cancels
    out of its ratio); "best", the fastest runs'."""
    d, s = statistics.median(door_times), statistics.median(sz_times)
    paired = statistics.median(a / b for a, b in zip(door_times, sz_times))
    return d, d / s, paired, min(door_times) / min(sz_times)


def one_pass(build, nodes, runs, title, base=None):
    print(title)
    columns = ("line", "protocol", "dsz s", "sz s", "ratio", "paired", "best", "back s")
    print("%-7s %-9s %10s %10s %7s %7s %7s %10s" % columns, end="")
    print(" %10s %7s %7s %7s" % ("base s", "ratio", "paired", "best") if base else "")
    for kind in LINES:
        for protocol in PROTOCOLS:
            node = nodes["Z" if protocol[0] == "Z" else "XY"]
            door_times, back_times, sz_times, base_times = [], [], [], []
            for _ in range(runs):
                if base:
                    base_times.append(through_door(base, node, kind, protocol)[0])
                took, back = through_door(build, node, kind, protocol)
                door_times.append(took)
                back_times.append(back)
                sz_times.append(straight(node, kind, protocol))
                if os.environ.get("BENCH_VERBOSE"):
                    print("  run: dsz %.3f sz %.3f back %.3f%s" % (
                        took, sz_times[-1], back, " base %.3f" % base_times[-1] if base else ""), flush=True)
            d, ratio, paired, best = ratios(door_times, sz_times)
            print("%-7s %-9s %10.3f %10.3f %6.2fx %6.2fx %6.2fx %10.3f" % (
                kind, protocol[0] + "modem", d, statistics.median(sz_times), ratio, paired, best,
                statistics.median(back_times)), end="")
            print(" %10.3f %6.2fx %6.2fx %6.2fx" % ratios(base_times, sz_times) if base else "", flush=True)


def cpu_list(cpus):
    return ",".join(str(c) for c in sorted(cpus))


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    build = os.path.abspath(sys.argv[1])
    xy_mb = float(sys.argv[2]) if len(sys.argv) > 2 else 1
    z_mb = float(sys.argv[3]) if len(sys.argv) > 3 else 30
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    work = tempfile.mkdtemp(prefix="freqhaven-download-bench-")
    try:
        nodes = {}
        for name, megabytes in (("XY", xy_mb), ("Z", z_mb)):
            nodes[name] = os.path.join(work, name)
            os.mkdir(nodes[name])
            make_node(nodes[name], megabytes)
        sizes = "Xmodem and Ymodem %g MB, Zmodem %g MB, medians of %d" % (xy_mb, z_mb, runs)
        base = os.path.abspath(os.environ["BENCH_BASE"]) if os.environ.get("BENCH_BASE") else None
        if base:
            sizes += "; base " + base
        one_pass(build, nodes, runs, "Processors %s; %s" % (cpu_list(os.sched_getaffinity(0)), sizes), base)
        cpus = os.environ.get("BENCH_CPUS", "0,1")
        if cpus != "none":
            os.sched_setaffinity(0, {int(c) for c in cpus.split(",")})
            one_pass(build, nodes, runs, "\nPinned to processors %s (as taskset -c %s); %s" % (
                cpu_list(os.sched_getaffinity(0)), cpus, sizes), base)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
