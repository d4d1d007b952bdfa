"""What the Python tests of the real program share: netsift's path and the count of random
cases from their command line, rounds of seeded generators, runs of netsift and other tools,
the first line that differs, the tally of failed checks and the last word, IPv6 written as people write it, and a network
namespace of their own with the members of the sets loaded in it.

A test in another folder takes it in with
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
"""

import contextlib
import json
import os
import random
import subprocess
import sys
import tempfile


def program_path(usage):
    """netsift's path, a test's one argument; with any other count the usage ends the test."""
    if len(sys.argv) != 2:
        sys.exit(usage)
    return sys.argv[1]


def program_and_cases(default_cases):
    """netsift's path and how many random cases to draw, from the command line PROGRAM [CASES]."""
    return sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else default_cases


class Failures:
    """The checks that failed, counted; the first `shown` (all when None) are printed as they fail."""

    def __init__(self, shown=20):
        self.count = 0
        self.shown = shown

    def check(self, holds, what):
        if not holds:
            self.count += 1
            if self.shown is None or self.count <= self.shown:
                print(f"FAIL: {what}")
        return holds

    def verdict(self, summary=None):
        """The test's exit code: 1 with the count of failed checks, else 0 with the summary."""
        if self.count:
            print(f"{self.count} checks failed")
            return 1
        if summary:
            print(summary)
        return 0


def seeded_rounds(kind, first_seed, rounds):
    """Each round's number and its generator of cases, `kind` seeded from first_seed on."""
    for number in range(rounds):
        yield number, kind(first_seed + number)


@contextlib.contextmanager
def random_run(seed):
    """A run of random cases: its random numbers from `seed`, its failures and a folder for its files."""
    with tempfile.TemporaryDirectory() as folder:
        yield random.Random(seed), Failures(), folder


def quiet_run(netsift, arguments, stdin=None, environment=None, timeout=60):
    """netsift's standard output (bytes) and exit code; any message on standard error ends the test."""
    source = {"input": stdin} if stdin is not None else {"stdin": subprocess.DEVNULL}
    completed = subprocess.run([netsift, *arguments], **source, capture_output=True, timeout=timeout, check=False,
                               env={**os.environ, **(environment or {})})
    if completed.stderr:
        sys.exit(f"{' '.join(arguments)}: unexpected message {completed.stderr!r}")
    return completed.stdout, completed.returncode


def stop_at_difference(what, got, want, got_exit=None, want_exit=None):
    """Ends the test at the first line where netsift's output (text or bytes) differs from the
    reference's, or at their counts of lines where one is the start of the other."""
    newline = b"\n" if isinstance(got, bytes) else "\n"
    got_lines, want_lines = got.split(newline), want.split(newline)
    for number, (ours, theirs) in enumerate(zip(got_lines, want_lines), 1):
        if ours != theirs:
            sys.exit(f"{what}: output line {number}\n  netsift:   {ours!r}\n  reference: {theirs!r}")
    exits = ("", "") if got_exit is None else (f" (exit {got_exit})", f" (exit {want_exit})")
    sys.exit(f"{what}: {len(got_lines)} lines{exits[0]}, the reference {len(want_lines)}{exits[1]}")


def output_of(argv, stdin=None):
    """The standard output of a command that must succeed; otherwise its exit and messages end the test."""
    result = subprocess.run(argv, input=stdin, capture_output=True, text=True)
    if result.returncode != 0:
        raise SystemExit(f"{' '.join(argv)}: exit {result.returncode}: {result.stderr}")
    return result.stdout


def written_ipv6(r, address, cuts):
    """The address as one draw of r writes it: compressed below cuts[0], exploded below cuts[1],
    compressed in upper case below cuts[2]; None above them all."""
    choice = r.random()
    for cut, text in zip(cuts, (address.compressed, address.exploded, address.compressed.upper())):
        if choice < cut:
            return text
    return None


def in_namespace(script):
    """Runs a shell script in a new network namespace; its standard output, any bytes kept."""
    run = subprocess.run(["unshare", "-n", "sh", "-e", "-c", script], capture_output=True)
    if run.returncode != 0:
        raise SystemExit(f"in the namespace: exit {run.returncode}\n{run.stderr.decode(errors='replace')[-3000:]}")
    return run.stdout.decode("utf-8", errors="surrogateescape")


def ipset_members(listing):
    """The members of each set of `ipset list`, by name."""
    sets, name, members = {}, None, False
    for line in listing.splitlines():
        if line.startswith("Name: "):
            name, members = line[6:], False
            sets[name] = []
        elif line == "Members:":
            members = True
        elif members and line:
            sets[name].append(line)
    return sets


def nft_set_elements(listing):
    """The elements of each set of `nft -j list sets`, by name: each its text as netsift reads
    it (ADDRESS, CIDR or FIRST-LAST) and what nft shows beside it (comment, timeout, counter)."""
    sets = {}
    for item in json.loads(listing)["nftables"]:
        if "set" not in item:
            continue
        found = sets.setdefault(item["set"]["name"], [])
        for element in item["set"].get("elem", []):
            beside = {}
            if isinstance(element, dict) and "elem" in element:
                beside = element["elem"]
                element = beside["val"]
            if isinstance(element, str):
                text = element
            elif "prefix" in element:
                text = f"{element['prefix']['addr']}/{element['prefix']['len']}"
            else:
                text = "-".join(element["range"])
            found.append((text, beside))
    return sets
