#!/usr/bin/python3
# The door under a hostile caller, beside `cat` given the same line:
#  - a NUL flood on a telnet socket (telnet:fd:5) and on a pseudo-terminal
#    (stdio): the peak RSS (VmHWM) of the door and of `cat` reading the
#    same flood, and their ratio;
#  - a caller that types and never reads (a TCP socket with a 4 KB receive
#    buffer): the door's peak RSS beside `cat` echoing the same line, and
#    how long after its line stopped taking bytes each was still there.
# Usage: bench/reliability_bench.py BUILD_DIR [FLOOD_MB]
import os
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_lines import read_until  # noqa: E402

DROP_FILE = ("THE SCANNER SHACK\r\nPAT\r\nSYSOP\r\nCOM1\r\n38400 BAUD,N,8,1\r\n 0\r\nJOHN\r\nSMITH\r\n"
             "SPRINGFIELD\r\n1\r\n30\r\n45\r\n")
CONFIG = "Pat\nSysop\nQBBS\nThe Scanner Shack\nDORINFO1.DEF\nCOM1\n0\n"
IDLE_MINUTES = "0.05"


def node_dir(root):
    d = tempfile.mkdtemp(dir=root)
    with open(os.path.join(d, "freqhaven.cfg"), "w") as f:
        f.write(CONFIG)
    with open(os.path.join(d, "DORINFO1.DEF"), "w") as f:
        f.write(DROP_FILE)
    with open(os.path.join(d, "FREQHAVEN.DAT"), "w") as f:
        f.write('"146.52","CALLING"\r\n')
    return d


def peak_kb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return -1


def drain(fd, stop):
    while not stop.is_set():
        r, _, _ = select.select([fd], [], [], 0.1)
        if r:
            try:
                if not os.read(fd, 65536):
                    return
            except OSError:
                return




def as_fd5(fd):
    """A preexec_fn that leaves `fd` as descriptor 5 of the child."""
    def place():
        if fd == 5:
            os.set_inheritable(5, True)
        else:
            os.dup2(fd, 5, inheritable=True)
    return place


def flood(write_fd, megabytes):
    chunk = b"\0" * (1 << 20)
    t0 = time.time()
    for _ in range(megabytes):
        view = memoryview(chunk)
        while view:
            n = os.write(write_fd, view)
            view = view[n:]
    return time.time() - t0


def flood_socket(cmd, env, cwd, megabytes, wait_for):
    ours, theirs = socket.socketpair()
    p = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                         env=env, cwd=cwd, preexec_fn=as_fd5(theirs.fileno()), close_fds=False)
    theirs.close()
    if wait_for:
        read_until(ours.fileno(), wait_for)
    stop = threading.Event()
    t = threading.Thread(target=drain, args=(ours.fileno(), stop))
    t.start()
    seconds = flood(ours.fileno(), megabytes)
    kb = peak_kb(p.pid)
    stop.set()
    t.join()
    ours.close()
    p.kill()
    p.wait()
    return kb, seconds


def flood_pty(cmd, env, cwd, megabytes, wait_for):
    master, slave = os.openpty()
    p = subprocess.Popen(cmd, stdin=slave, stdout=slave, stderr=subprocess.DEVNULL, env=env, cwd=cwd,
                         start_new_session=True)
    os.close(slave)
    if wait_for:
        read_until(master, wait_for)
    stop = threading.Event()
    t = threading.Thread(target=drain, args=(master, stop))
    t.start()
    seconds = flood(master, megabytes)
    kb = peak_kb(p.pid)
    stop.set()
    t.join()
    p.kill()
    p.wait()
    os.close(master)
    return kb, seconds


def silent_caller(cmd, env, cwd, wait_for):
    """Types until the program takes no more, never reading; returns the
    peak RSS and how long the program was still there after that (None:
    still there after 30 s)."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    caller = socket.socket()
    caller.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    caller.connect(listener.getsockname())
    line, _ = listener.accept()
    listener.close()
    fd = line.fileno()
    p = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                         env=env, cwd=cwd, preexec_fn=as_fd5(fd), close_fds=False)
    line.close()
    if wait_for:
        read_until(caller.fileno(), wait_for)
    caller.setblocking(False)
    keys = b"a" * 65536
    last = time.time()
    while time.time() - last < 1.0:
        try:
            caller.send(keys)
            last = time.time()
        except BlockingIOError:
            time.sleep(0.02)
        except OSError:
            break
    held = last
    kb = peak_kb(p.pid)
    gone = None
    while time.time() - held < 30:
        if p.poll() is not None:
            gone = time.time() - held
            break
        kb = max(kb, peak_kb(p.pid))
        time.sleep(0.05)
    if p.poll() is None:
        p.kill()
    p.wait()
    caller.close()
    return kb, gone


def ratio(a, b):
    return "%.2f" % (a / b) if a > 0 and b > 0 else "n/a"


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    megabytes = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    door = [os.path.abspath(os.path.join(build, "door", "freqhaven"))]
    cat = [shutil.which("cat") or "/bin/cat"]
    root = tempfile.mkdtemp(prefix="freqhaven-bench-")
    try:
        base = dict(os.environ, FREQHAVEN_IDLE_MINUTES=IDLE_MINUTES)
        hit = b"H i t   R e t u r n"

        kb, s = flood_socket(door, dict(base, FREQHAVEN_COM1="telnet:fd:5"), node_dir(root), megabytes, hit)
        peer, ps = flood_socket(["/bin/sh", "-c", "exec cat <&5 >/dev/null"], base, root, megabytes, None)
        print("NUL flood of %d MB, telnet socket: door peak %d kB (%.1f s), cat peak %d kB (%.1f s), ratio %s"
              % (megabytes, kb, s, peer, ps, ratio(kb, peer)))

        kb, s = flood_pty(door, dict(base, FREQHAVEN_COM1="stdio"), node_dir(root), megabytes, hit)
        peer, ps = flood_pty(["/bin/sh", "-c", "stty raw -echo; exec cat >/dev/null"], base, root, megabytes, None)
        print("NUL flood of %d MB, pty: door peak %d kB (%.1f s), cat peak %d kB (%.1f s), ratio %s"
              % (megabytes, kb, s, peer, ps, ratio(kb, peer)))

        kb, gone = silent_caller(door, dict(base, FREQHAVEN_COM1="fd:5"), node_dir(root), hit)
        peer, peer_gone = silent_caller(["/bin/sh", "-c", "exec cat <&5 >&5"], base, root, None)
        def after(g):
            return "ended %.1f s after its line stopped" % g if g is not None else "still there after 30 s"
        print("caller who never reads (idle %s min): door peak %d kB, %s; cat echoing peak %d kB, %s; ratio %s"
              % (IDLE_MINUTES, kb, after(gone), peer, after(peer_gone), ratio(kb, peer)))
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
