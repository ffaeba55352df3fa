#!/usr/bin/python3
"""A BBS that hands its socket doors a passthru socket, as Synchronet does.

    passthru_host.py PORT_FILE DOOR_DIR NODE_DIR NODE NAME -- LAUNCH...

Listens on 127.0.0.1 (the port it got is written to PORT_FILE), takes one
caller and speaks telnet to it: it negotiates, takes the caller's commands
out and reads IAC IAC as 255 and CR NUL as CR. Towards the door it keeps one
end of a loopback socket pair and gives the door the other, raw both ways;
what the door writes reaches the caller with 255 doubled. Before the door
starts it writes NODE_DIR/DOOR32.SYS as the package writes it (LF lines,
comm type 2, the door's end of the pair on line 2, the package's name on
line 4), then runs LAUNCH in DOOR_DIR with its placeholders filled: %f the
drop file's path, %n the node directory, %# the node, %H the socket. When
the door has ended and its socket is drained, the call is closed.
"""
import os
import select
import socket
import subprocess
import sys

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
ECHO, SGA, BINARY = 1, 3, 0
SOFTWARE = "Synchronet BBS for Linux  Version 3.20"


class CallerTelnet:
    """The host's telnet interpreter on what the caller sends."""

    def __init__(self):
        self.state = "data"
        self.after_cr = False

    def decode(self, data):
        out = bytearray()
        for c in data:
            if self.state == "data":
                if c == IAC:
                    self.state = "iac"
                elif self.after_cr and c == 0:
                    pass  # CR NUL is CR
                else:
                    out.append(c)
                self.after_cr = c == 13
            elif self.state == "iac":
                if c == IAC:
                    out.append(IAC)
                    self.state = "data"
                elif c == SB:
                    self.state = "sb"
                elif c in (WILL, WONT, DO, DONT):
                    self.state = "option"
                else:
                    self.state = "data"
            elif self.state == "option":
                self.state = "data"
            elif self.state == "sb":
                if c == IAC:
                    self.state = "sb-iac"
            elif self.state == "sb-iac":
                self.state = "data" if c == SE else "sb"
        return bytes(out)


def door32_sys(handle, node, name):
    lines = ["2", str(handle), "38400", SOFTWARE, "7", name, name.split()[0], "50", "60", "1", str(node)]
    return "".join(line + "\n" for line in lines)


def main():
    split = sys.argv.index("--")
    port_file, door_dir, node_dir, node, name = sys.argv[1:split]
    launch = sys.argv[split + 1:]

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    with open(port_file + ".new", "w") as f:
        f.write(str(listener.getsockname()[1]))
    os.rename(port_file + ".new", port_file)
    listener.settimeout(30)
    caller, _ = listener.accept()
    listener.close()
    caller.sendall(bytes([IAC, WILL, ECHO, IAC, WILL, SGA, IAC, DO, SGA, IAC, WILL, BINARY, IAC, DO, BINARY]))

    host_end, door_end = socket.socketpair()
    drop = os.path.join(node_dir, "DOOR32.SYS")
    with open(drop, "w") as f:
        f.write(door32_sys(door_end.fileno(), node, name))
    fill = {"%f": drop, "%n": node_dir + "/", "%#": node, "%H": str(door_end.fileno())}
    argv = []
    for word in launch:
        for key, value in fill.items():
            word = word.replace(key, value)
        argv.append(word)
    with open(os.path.join(node_dir, "door-stderr.txt"), "ab") as err:
        door = subprocess.Popen(argv, cwd=door_dir, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=err, pass_fds=(door_end.fileno(),))
    door_end.close()

    telnet = CallerTelnet()
    caller_open = True
    while True:
        watched = [host_end] + ([caller] if caller_open else [])
        ready, _, _ = select.select(watched, [], [], 0.2)
        if host_end in ready:
            data = host_end.recv(65536)
            if not data:
                break  # the door has gone
            caller.sendall(data.replace(b"\xff", b"\xff\xff"))
        if caller_open and caller in ready:
            data = caller.recv(65536)
            if not data:
                caller_open = False
                host_end.shutdown(socket.SHUT_RDWR)  # the caller hung up: so does the door's socket
            else:
                host_end.sendall(telnet.decode(data))
    door.wait(timeout=30)
    caller.close()
    return door.returncode


if __name__ == "__main__":
    sys.exit(main())
