#!/usr/bin/python3
# The browser callers' way in, laid out as the package's units lay it out,
# for the browser tests: Debian's websockify started with a listening TCP
# socket on its standard input (--inetd, freqhaven-web.socket), serving the
# built page and joining each WebSocket to a unix socket whose every
# connection starts one door on it (--standalone --node=auto --line=fd:0,
# freqhaven-webdoor.socket with Accept=yes).
#
#   web_host.py BUILD_DIR NODE_DIR [socat|tls|inetd]
#
# With inetd, the README's two inetd.conf lines as written there, run by
# inetutils-inetd with this run's ports, user, page, directory and door.
#
# With tls, websockify takes wss:// and https:// callers only (--cert,
# --key, --ssl-only), with a certificate for 127.0.0.1 made for the run.
#
# With socat, the README's recipe without systemd instead: websockify on a
# TCP port of its own and socat starting the doors; no door's end is
# reported then (the activity log tells it).
#
# Prints one JSON line per event on standard output: {"port": N} once
# websockify listens, {"door": PID} as a door starts and {"door": PID,
# "status": S} as it ends (S its exit status, or minus the signal).
# Ends websockify and every door when standard input closes or SIGTERM comes.
import json
import os
import pwd
import selectors
import signal
import socket
import subprocess
import sys
import time


def say(event):
    sys.stdout.write(json.dumps(event) + "\n")
    sys.stdout.flush()


def wait_listening(port):
    for _ in range(200):
        try:
            socket.create_connection(("127.0.0.1", port), 0.5).close()
            return
        except OSError:
            time.sleep(0.05)
    raise SystemExit(f"nothing ever listened on {port}")


def free_port():
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


def run_inetd(build_dir, node_dir, site):
    readme = open(os.path.join(os.path.dirname(__file__), "..", "..", "README.md")).read().splitlines()
    lines = [l for l in readme if l.startswith("8023 stream tcp wait ") or l.startswith("127.0.0.1:2024 stream ")]
    if len(lines) != 2:
        raise SystemExit(f"the README's inetd lines are not there: {lines}")
    port, door_port = free_port(), free_port()
    user = pwd.getpwuid(os.getuid()).pw_name
    conf = "\n".join(lines).replace("8023 ", f"127.0.0.1:{port} ").replace(":2024", f":{door_port}")
    conf = conf.replace(" wait freqhaven ", f" wait {user} ").replace(" nowait freqhaven ", f" nowait {user} ")
    conf = conf.replace("/usr/share/freqhaven/web", site).replace("/var/lib/freqhaven", node_dir)
    conf = conf.replace("/usr/bin/freqhaven", os.path.join(build_dir, "door", "freqhaven"))
    with open(os.path.join(node_dir, "inetd.conf"), "w") as f:
        f.write(conf + "\n")
    inetd = subprocess.Popen(
        ["/usr/sbin/inetutils-inetd", "-d", "-p" + os.path.join(node_dir, "inetd.pid"),
         os.path.join(node_dir, "inetd.conf")],
        stdin=subprocess.DEVNULL, stdout=open(os.path.join(node_dir, "inetd.log"), "wb"),
        stderr=subprocess.STDOUT, start_new_session=True)
    try:
        wait_listening(port)
        say({"port": port})
        sys.stdin.read()
    finally:
        # A "wait" service outlives inetd, as it would on a real host:
        # websockify (and the connections it forked) go with the test.
        started = children_of(inetd.pid)
        os.killpg(inetd.pid, signal.SIGTERM)
        inetd.wait(10)
        for pid in started:
            for kill in (os.killpg, os.kill):
                try:
                    kill(pid, signal.SIGTERM)
                except OSError:
                    pass


def children_of(parent):
    """The processes whose parent is `parent`, from /proc."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == parent:
            found.append(int(entry))
    return found


def main():
    build_dir, node_dir = (os.path.abspath(p) for p in sys.argv[1:3])
    mode = sys.argv[3] if len(sys.argv) > 3 else ""
    recipe = mode == "socat"
    door_path = os.path.join(node_dir, "webdoor.sock")
    if os.path.exists(door_path):
        os.unlink(door_path)
    site = os.path.join(build_dir, "web", "site")
    if mode == "inetd":
        run_inetd(build_dir, node_dir, site)
        return
    if recipe:
        port = free_port()
        env = dict(os.environ, FREQHAVEN_COM1="fd:0",
                   PATH=os.path.join(build_dir, "door") + ":" + os.environ.get("PATH", "/usr/bin:/bin"))
        socat = subprocess.Popen(
            ["socat", f"UNIX-LISTEN:{door_path},mode=0660,unlink-early,fork,max-children=64",
             "EXEC:freqhaven --standalone --node=auto,nofork"],
            cwd=node_dir, env=env, stdin=subprocess.DEVNULL,
            stderr=open(os.path.join(node_dir, "socat.log"), "wb"), start_new_session=True)
        for _ in range(100):
            if os.path.exists(door_path):
                break
            time.sleep(0.05)
        websockify = subprocess.Popen(
            ["/usr/bin/websockify", "--web=" + site, f"127.0.0.1:{port}", "--unix-target=" + door_path],
            stdin=subprocess.DEVNULL, stdout=open(os.path.join(node_dir, "websockify.log"), "wb"),
            stderr=subprocess.STDOUT, start_new_session=True)
        wait_listening(port)
        say({"port": port})
        try:
            sys.stdin.read()
        finally:
            for program in (websockify, socat):
                os.killpg(program.pid, signal.SIGTERM)
                program.wait(10)
        return

    web = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    web.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    web.bind(("127.0.0.1", 0))
    web.listen(16)
    port = web.getsockname()[1]
    doors = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    doors.bind(door_path)
    doors.listen(16)

    tls = []
    if mode == "tls":
        cert, key = os.path.join(node_dir, "cert.pem"), os.path.join(node_dir, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", key, "-out", cert], check=True, capture_output=True)
        tls = ["--cert=" + cert, "--key=" + key, "--ssl-only"]
    websockify = subprocess.Popen(
        ["/usr/bin/websockify", "--inetd", "--web=" + site, "--unix-target=" + door_path] + tls,
        stdin=web.fileno(), stdout=open(os.path.join(node_dir, "websockify.log"), "wb"),
        stderr=subprocess.STDOUT, start_new_session=True)
    web.close()

    running = {}
    selector = selectors.DefaultSelector()
    selector.register(doors, selectors.EVENT_READ, "accept")
    selector.register(sys.stdin, selectors.EVENT_READ, "stdin")
    quit_r, quit_w = os.pipe()
    os.set_blocking(quit_w, False)
    signal.signal(signal.SIGTERM, lambda *_: os.write(quit_w, b"x"))
    signal.signal(signal.SIGCHLD, lambda *_: os.write(quit_w, b"c"))
    selector.register(quit_r, selectors.EVENT_READ, "signal")
    door_log = open(os.path.join(node_dir, "door-stderr.log"), "ab")
    env = dict(os.environ)
    say({"port": port})

    done = False
    while not done:
        for key, _ in selector.select(1.0):
            if key.data == "accept":
                conn, _ = doors.accept()
                door = subprocess.Popen(
                    [os.path.join(build_dir, "door", "freqhaven"), "--standalone", "--node=auto",
                     "--line=fd:0"],
                    stdin=conn.fileno(), stdout=door_log, stderr=door_log, cwd=node_dir, env=env,
                    start_new_session=True)
                conn.close()
                running[door.pid] = door
                say({"door": door.pid})
            elif key.data == "stdin":
                if not os.read(sys.stdin.fileno(), 4096):
                    done = True
            else:
                if b"x" in os.read(quit_r, 64):
                    done = True
        for pid, door in list(running.items()):
            status = door.poll()
            if status is not None:
                del running[pid]
                say({"door": pid, "status": status})
        if websockify.poll() is not None:
            say({"websockify": websockify.returncode})
            done = True

    for door in running.values():
        door.terminate()
    if websockify.poll() is None:
        os.killpg(websockify.pid, signal.SIGTERM)
    for door in running.values():
        door.wait(10)
    websockify.wait(10)


if __name__ == "__main__":
    main()
