"""What the benchmarks share: reading a descriptor until a text came."""
import os
import select
import time


def read_until(fd, needle, timeout=10.0):
    """What `fd` gave until `needle` came, its end, or `timeout` seconds."""
    data = b""
    end = time.monotonic() + timeout
    while needle not in data and time.monotonic() < end:
        r, _, _ = select.select([fd], [], [], 0.1)
        if r:
            try:
                got = os.read(fd, 65536)
            except OSError:
                break
            if not got:
                break
            data += got
    return data
