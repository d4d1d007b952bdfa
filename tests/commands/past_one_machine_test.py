#!/usr/bin/env python3
"""The README's recipe past one machine, run through GNU parallel: a generated log cut into
shards by `parallel --pipepart`, each shard answered by its own netsift, the answers
combined (the sum of sift -c, the shards' selected lines in order, a merge of merges,
common and except of the shards merged), equal to one run over the whole file.

usage: past_one_machine_test.py NETSIFT
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

LINES = 60_000
BLOCK = "64k"  # tens of shards of each file


def parallel(netsift_words, path, keep_order=False):
    """Runs the words on every shard of the file; returns the outputs joined (in order with -k)."""
    command = ["parallel", "--will-cite", "--pipepart", "-a", path, "--block", BLOCK]
    if keep_order:
        command.append("-k")
    completed = subprocess.run(command + netsift_words, capture_output=True, check=False, timeout=120)
    # sift exits with 1 on a shard where nothing was selected; parallel counts those.
    if completed.stderr:
        sys.exit(f"parallel {' '.join(netsift_words)}: {completed.stderr[:300]!r}")
    return completed.stdout


def whole(netsift, words):
    completed = subprocess.run([netsift, *words], capture_output=True, check=False, timeout=120)
    if completed.returncode not in (0, 1) or completed.stderr:
        sys.exit(f"netsift {' '.join(words)}: exit {completed.returncode}, {completed.stderr[:300]!r}")
    return completed.stdout


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    netsift = os.path.abspath(sys.argv[1])
    if shutil.which("parallel") is None:
        sys.exit("GNU parallel is missing: scripts/install-test-deps installs it")
    rng = random.Random(19)
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        log = os.path.join(folder, "access.log")
        with open(log, "w", encoding="ascii") as out:
            for number in range(LINES):
                if rng.random() < 0.1:
                    address = f"2001:db8:{rng.randrange(16):x}::{rng.randrange(65536):x}"
                else:
                    address = f"10.{rng.randrange(4)}.{rng.randrange(256)}.{rng.randrange(256)}"
                out.write(f"{number} GET /item/{rng.randrange(1000)} from {address} took {rng.randrange(900)} ms\n")
        addresses = os.path.join(folder, "addresses.txt")
        with open(addresses, "w", encoding="ascii") as out:
            for _ in range(LINES):
                out.write(f"10.{rng.randrange(2)}.{rng.randrange(256)}.{rng.randrange(256)}\n")
        blocks = os.path.join(folder, "blocks.txt")
        with open(blocks, "w", encoding="ascii") as out:
            out.write("10.0.0.0/10\n2001:db8:8::/45\n")

        # The sum of sift -c over the shards.
        networks = "10.1.0.0/16,2001:db8:4::/46"
        counts = parallel([netsift, "sift", "-c", "-j1", networks], log).split()
        total = sum(int(count) for count in counts)
        expected = int(whole(netsift, ["sift", "-c", networks, log]))
        if len(counts) < 4 or total != expected:
            failures.append(f"sift -c: {len(counts)} shards summed to {total}, one run {expected}")

        # The selected lines, shard after shard in the file's order.
        selected = parallel([netsift, "sift", "-j1", networks], log, keep_order=True)
        if selected != whole(netsift, ["sift", networks, log]):
            failures.append("sift: the shards' lines in order differ from one run's")

        # A merge of merges, and common and except of each shard, merged.
        shards = os.path.join(folder, "shard-{#}.txt")
        # One word: parallel runs it as a shell command line, {#} the shard's number.
        parallel([f"'{netsift}' merge -j1 > '{shards}'"], addresses)
        parts = sorted(os.path.join(folder, name) for name in os.listdir(folder) if name.startswith("shard-"))
        merged = whole(netsift, ["merge", *parts])
        if len(parts) < 4 or merged != whole(netsift, ["merge", addresses]):
            failures.append(f"merge of {len(parts)} merges differs from one merge")
        for command in ("common", "except"):
            answers = parallel([netsift, command, "-j1", "-", blocks], addresses)
            answers_path = os.path.join(folder, f"{command}.txt")
            with open(answers_path, "wb") as out:
                out.write(answers)
            if whole(netsift, ["merge", answers_path]) != whole(netsift, [command, addresses, blocks]):
                failures.append(f"{command} of the shards, merged, differs from one {command}")

    for failure in failures:
        print("FAIL", failure)
    print(f"past one machine: {LINES} lines in shards of {BLOCK}, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
