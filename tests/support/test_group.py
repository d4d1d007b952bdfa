#!/usr/bin/env python3
"""Runs one test with every process it starts in reach: test_group.py SECONDS COMMAND...

The test runs in a process group of its own, and this launcher takes in every process
that the test leaves behind (a child in a session of its own included), so that when
the test ends, fails, hangs past SECONDS or is stopped, nothing it started runs on.
The test dies with the launcher too. The exit code is the test's (124 on a timeout)."""

import ctypes
import os
import signal
import subprocess
import sys

PR_SET_PDEATHSIG = 1
PR_SET_CHILD_SUBREAPER = 36
LIBC = ctypes.CDLL(None, use_errno=True)


def die_with_launcher():
    LIBC.prctl(PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


def children_of(pid):
    """The processes whose parent is pid."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as stat:
                fields = stat.read().rsplit(b")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            found.append(int(entry))
    return found


def end_everything(group):
    """Kills the test's group, then every process taken in, until none is left."""
    try:
        os.killpg(group, signal.SIGKILL)
    except ProcessLookupError:
        pass
    while True:
        left = children_of(os.getpid())
        if not left:
            return
        for pid in left:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        for pid in left:
            try:
                os.waitpid(pid, 0)
            except ChildProcessError:
                pass


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    seconds = float(sys.argv[1])
    # Orphans of the test become this process's children, wherever they moved.
    LIBC.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    test = subprocess.Popen(sys.argv[2:], process_group=0, preexec_fn=die_with_launcher)

    def stop(number, _frame):
        end_everything(test.pid)
        sys.exit(128 + number)

    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, stop)
    try:
        code = test.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        print(f"test_group: {sys.argv[2]} ran past {seconds:g} s; it and all it started are killed",
              file=sys.stderr)
        code = 124
    end_everything(test.pid)
    return code if code >= 0 else 128 - code


if __name__ == "__main__":
    sys.exit(main())
