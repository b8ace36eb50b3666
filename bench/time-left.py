#!/usr/bin/env python3
"""time-left.py SKIP TIMEOUT SAMPLES -- COMMAND...

Runs COMMAND with its stderr on a terminal of its own so it draws its progress line, timestamps
every redraw as it arrives and reads the time left it shows ("12 sec left", "3 min 20 sec left",
"1 h 5 min left"). The run ends at the "complete:" line. Writes to SAMPLES one line per figure
shown from SKIP seconds into the run: "seconds-into-run shown-seconds true-seconds", and prints
the run's wall seconds. Exits 1 when the command fails or TIMEOUT seconds pass.
"""
import fcntl
import os
import pty
import re
import select
import struct
import subprocess
import sys
import termios
import time

LEFT = re.compile(rb"(?:(\d+) h (\d+) min|(\d+) min (\d+) sec|(\d+) sec) left")
# A redraw is "\r<line>\x1b[K"; its end is the erase, not the next redraw's "\r".
SEGMENT_END = re.compile(rb"\r|\n|\x1b\[K")


def shown_seconds(segment):
    match = LEFT.search(segment)
    if not match:
        return None
    h, hmin, m, msec, s = (int(g) if g else 0 for g in match.groups())
    return h * 3600 + hmin * 60 + m * 60 + msec + s


def main():
    skip, timeout, samples_path = float(sys.argv[1]), float(sys.argv[2]), sys.argv[3]
    command = sys.argv[sys.argv.index("--") + 1:]
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 200, 0, 0))
    start = time.monotonic()
    child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=slave)
    os.close(slave)
    shown, end, pending = [], None, b""
    deadline = start + timeout
    while time.monotonic() < deadline:
        if not select.select([master], [], [], min(1.0, max(deadline - time.monotonic(), 0)))[0]:
            continue
        try:
            data = os.read(master, 65536)
        except OSError:  # the terminal's other side closed: the command ended
            break
        if not data:
            break
        now = time.monotonic() - start
        parts = SEGMENT_END.split(pending + data)
        pending = parts.pop()
        for segment in parts:
            if segment.startswith(b"complete:"):
                end = now
            elif (seconds := shown_seconds(segment)) is not None:
                shown.append((now, seconds))
    else:
        child.terminate()
    code = child.wait(timeout=30)
    os.close(master)
    if code != 0 or end is None:
        print(f"the command failed (exit {code})", file=sys.stderr)
        return 1
    with open(samples_path, "w") as samples:
        for moment, seconds in shown:
            if skip <= moment < end:
                samples.write(f"{moment:.3f} {seconds} {end - moment:.3f}\n")
    print(f"{end:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
