#!/usr/bin/env python3
"""Lines longer than a block, read in pieces by the commands that never print them (tally,
map, sift -c, -o, -c --which) and by mask, which rewrites them: the answers are those of
the same lines read whole, cut at every kind of place (addresses of both families in their
long forms, zones, prefixes and ranges next to the cuts, lines without a last line feed),
on one thread and on many, with blocks around the text's lengths. Lines with no end are read under an address space far
smaller than they are.

usage: long_lines_test.py NETSIFT plain|sanitized
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sift_differential_test import Generator  # noqa: E402

WHOLE = {"NETSIFT_BLOCK_BYTES": str(1 << 26)}  # every line of the text fits one piece
CUT = [(jobs, {"NETSIFT_BLOCK_BYTES": block}) for block in ("4096", "1500") for jobs in ("-j1", "-j3", "-j16")]
SWEPT = ["2001:0db8:0000:0000:0000:ff00:0042:8329", "::ffff:10.0.0.1", "64:ff9b::192.0.2.33", "10.1.2.3/24",
         "fe80::1%eth0", "10.0.0.1-10.0.0.9", "[2001:db8::7]:443", "10.0.0.5 - 10.0.0.2"]


def text_of(generator, entries):
    lines = [generator.line(entries) for _ in range(300)]
    for separator in (b" ", b",", b"\t"):
        lines.insert(generator.random.randrange(len(lines)),
                     separator.join(generator.line(entries) for _ in range(1500)))
    # Each kind of address at every place near the cuts, which fall near a block's end.
    for pad in range(0, 300, 7):
        lines.append(b"," * pad + b" ".join(word.encode() for word in SWEPT * 40))
    return b"\n".join(lines) + b"\n" + b" ".join(generator.line(entries) for _ in range(900))


def run(netsift, arguments, environment):
    completed = subprocess.run([netsift, *arguments], capture_output=True, timeout=120, check=False,
                               env={**os.environ, **environment})
    return completed.returncode, completed.stdout, completed.stderr


def main():
    netsift, build = sys.argv[1], sys.argv[2]
    failures = []
    with tempfile.TemporaryDirectory() as directory:
        generator = Generator(27)
        entries = [generator.network() for _ in range(40)]
        listed = os.path.join(directory, "list")
        with open(listed, "w") as out:
            out.writelines(f"{first}-{last}\n" for first, last in entries)
        text = os.path.join(directory, "text")
        with open(text, "wb") as out:
            out.write(text_of(generator, entries))
        picture = os.path.join(directory, "map.png")
        commands = [["tally"], ["tally", "--lines"], ["tally", "--lines", "--distinct", "--by4", "/24"],
                    ["tally", "--lines", "--in", listed], ["tally", "--hhh", "5"],
                    ["sift", "-c", "-f", listed], ["sift", "-c", "-v", "-f", listed], ["sift", "-o", "-f", listed],
                    ["sift", "-c", "--which", "-f", listed], ["mask"], ["mask", "--keep4", "/16", "--keep6", "/40"]]
        for command in commands:
            for source in ([text], ["-"]):
                arguments = [*command, *source] if source != ["-"] else command
                stdin_path = text if source == ["-"] else os.devnull
                expected = None
                for jobs, environment in [("-j1", WHOLE), *CUT]:
                    with open(stdin_path, "rb") as stdin:
                        completed = subprocess.run([netsift, *arguments, jobs], stdin=stdin, capture_output=True,
                                                   timeout=120, check=False, env={**os.environ, **environment})
                    answer = (completed.returncode, completed.stdout, completed.stderr)
                    if expected is None:
                        expected = answer
                        if answer[0] not in (0, 1) or answer[2] or not answer[1]:
                            failures.append(f"{' '.join(command)}: {answer[0]} {answer[2][:200]!r}")
                    elif answer != expected:
                        failures.append(f"{' '.join(command)} {jobs} {environment} {source}: differs from the "
                                        "lines read whole")
        map_available = run(netsift, ["map", "--help"], {})[0] == 0
        if map_available:
            pictures = []
            for environment in (WHOLE, {"NETSIFT_BLOCK_BYTES": "4096"}, {"NETSIFT_BLOCK_BYTES": "1500"}):
                code, _, errors = run(netsift, ["map", "-o", picture, text], environment)
                with open(picture, "rb") as drawn:
                    pictures.append((code, errors, drawn.read()))
            if any(drawn != pictures[0] for drawn in pictures):
                failures.append("map: the picture of cut lines differs from the lines read whole")
        else:
            print("map skipped: built without it")
        if build == "plain":
            # 300 MB on one line, read with 200 MB of address space.
            limited = [["tally"], ["tally", "--lines"], ["sift", "-c", "10.0.0.0/8"], ["sift", "-o", "::/0"],
                       ["sift", "-c", "--which", "-f", listed], ["mask"]]
            if map_available:
                limited.append(["map", "-o", picture])
            for command in limited:
                for jobs in ("-j1", "-j4") if command[0] != "map" else ("",):
                    shell = (f"ulimit -v 200000; head -c 300000000 /dev/zero | "
                             f"{netsift} {' '.join(command)} {jobs} >/dev/null")
                    completed = subprocess.run(["bash", "-c", shell], capture_output=True, timeout=120, check=False)
                    if completed.returncode not in (0, 1) or completed.stderr:
                        failures.append(f"{' '.join(command)} {jobs} on a line with no end: "
                                        f"{completed.returncode} {completed.stderr!r}")
        else:
            print("the address space limit skipped: a sanitized build reserves far more")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
