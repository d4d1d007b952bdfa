#!/usr/bin/env python3
"""diff, compare and overlaps of the real program against Python's ipaddress set arithmetic
on random mixed lists, and against iprange's --diff, --compare and --count-unique-all on
IPv4 lists, each run as a black box.

The random lists are those of the list differential test: both families, every line form,
crowded so that entries overlap, touch and repeat. diff is run again with random prefix
lengths allowed (--min-prefix, --prefixes, their IPv6 twins, --reduce): OLD with the +
CIDRs, less the - CIDRs, must be NEW, each side must cover exactly its change in allowed
lengths only, as many CIDRs as those lengths need (or at most PERCENT more). overlaps is
checked against every pair of entries tried one by one.

Usage: list_changes_differential_test.py NETSIFT [CASES]
"""

import ipaddress
import json
import os
import random
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from lists_differential_test import (Universe, collapse, decorate, exclude, intersect,  # noqa: E402
                                     maximal_ranges, random_universes)
from program_tests import program_and_cases, random_run  # noqa: E402
from prefix_shaping_differential_test import allowed_lengths, needed  # noqa: E402

NETSIFT = ""
SEED = 2020
# The shaping options of diff are drawn apart, so that the lists stay those of SEED.
shaping_rng = random.Random(SEED + 1)


def run(arguments, environment=None):
    finished = subprocess.run(arguments, stdin=subprocess.DEVNULL, capture_output=True, timeout=120, check=False,
                              env={**os.environ, **(environment or {})})
    return finished.returncode, finished.stdout.decode(), finished.stderr.decode()


def run_at_most(arguments, lines):
    """The exit code and the first `lines` lines of the output; the program is stopped
    there (exit code None)."""
    with subprocess.Popen(arguments, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          text=True) as process:
        read = []
        for line in process.stdout:
            read.append(line.rstrip("\n"))
            if len(read) == lines:
                process.kill()
                process.wait()
                return None, read
        return process.wait(timeout=120), read


def text_of(address):
    """As netsift writes it: an IPv4-mapped IPv6 address keeps its last 32 bits dotted."""
    if address.version == 6 and int(address) >> 32 == 0xFFFF:
        return "::ffff:" + str(ipaddress.IPv4Address(int(address) & 0xFFFFFFFF))
    return str(address)


def network_text(network):
    return f"{text_of(network.network_address)}/{network.prefixlen}"


class RandomList:
    """A list file: its lines, and for each entry its line number, its text as written (no
    comment) and its addresses as networks."""

    def __init__(self, rng, universes, size, path):
        self.path = path
        self.entries = []  # (line number, written, version, networks)
        self.bad = []
        lines = []
        for _ in range(size):
            roll = rng.random()
            if roll < 0.05:
                lines.append(rng.choice(["", "# comment", "; comment"]))
                continue
            if roll < 0.07:
                lines.append(rng.choice(["300.1.1.1", "nonsense", "10.0.0.9-10.0.0.1"]))
                self.bad.append(len(lines))
                continue
            universe = rng.choice(universes)
            written, networks = universe.entry()
            lines.append(decorate(rng, written))
            self.entries.append((len(lines), written, universe.version, networks))
        with open(path, "w", newline="", encoding="utf-8") as out:
            out.write("\n".join(lines) + "\n")

    def networks(self, version):
        return collapse(n for _, _, v, networks in self.entries if v == version for n in networks)


def size(by_version):
    return sum(n.num_addresses for v in (4, 6) for n in by_version[v])


def check_diff(failures, old, new):
    removed = {v: exclude(old.networks(v), new.networks(v)) for v in (4, 6)}
    added = {v: exclude(new.networks(v), old.networks(v)) for v in (4, 6)}
    cidrs, ranges, json_lines = [], [], []
    for version in (4, 6):
        marked = sorted([(n, "-") for n in removed[version]] + [(n, "+") for n in added[version]])
        for network, mark in marked:
            cidrs.append(f"{mark} {network_text(network)}")
            json_lines.append({"change": "added" if mark == "+" else "removed", "network": network_text(network),
                               "first": text_of(network.network_address),
                               "last": text_of(network.broadcast_address)})
        kind = ipaddress.IPv4Address if version == 4 else ipaddress.IPv6Address
        sides = [(first, last, "-") for first, last in maximal_ranges(removed[version])]
        sides += [(first, last, "+") for first, last in maximal_ranges(added[version])]
        ranges += [f"{mark} {text_of(kind(first))}-{text_of(kind(last))}" for first, last, mark in sorted(sides)]
    counts = [f"ipv{v} {side} {sum(n.num_addresses for n in changes[v])}"
              for v in (4, 6) for side, changes in (("added", added), ("removed", removed))]
    bad = old.bad or new.bad
    exit_code = 2 if bad else (1 if cidrs else 0)
    for options, expected in (([], cidrs), (["--ranges"], ranges), (["--count"], counts), (["--json"], json_lines)):
        code, out, _ = run([NETSIFT, "diff", *options, old.path, new.path])
        got = [json.loads(line) for line in out.splitlines()] if options == ["--json"] else out.splitlines()
        failures.check(got == expected, f"diff {options} {old.path} {new.path}\n  expected {expected[:6]}\n"
                                        f"  got      {got[:6]}")
        failures.check(code == exit_code, f"diff {options}: exit code {code}, not {exit_code}")
        # On threads over blocks small enough to cut each list into pieces: the same bytes.
        one = run([NETSIFT, "diff", "-j1", *options, old.path, new.path])
        threaded = run([NETSIFT, "diff", "-j3", *options, old.path, new.path], {"NETSIFT_BLOCK_BYTES": "256"})
        failures.check(threaded == one, f"diff -j3 {options}: {threaded[:2]}, on one thread {one[:2]}")
    code, out, _ = run([NETSIFT, "diff", "--quiet", old.path, new.path])
    failures.check(code == exit_code and out == "", f"diff --quiet: exit code {code}, output {out!r}")
    check_shaped_diff(failures, shaping_rng, old, new, removed, added, exit_code)


def ranges_of(networks):
    """The maximal ranges of any networks, as (first, last) numbers in order."""
    return [tuple(pair) for pair in maximal_ranges(collapse(networks))]


def ranges_less(ranges, taken):
    """Maximal ranges less maximal ranges, in one sweep: exclude() is too slow for the
    thousands of CIDRs a shaped side may hold."""
    kept, start = [], 0
    for first, last in ranges:
        while start < len(taken) and taken[start][1] < first:
            start += 1
        for hole_first, hole_last in taken[start:]:
            if hole_first > last:
                break
            if hole_first > first:
                kept.append((first, hole_first - 1))
            first = hole_last + 1
        if first <= last:
            kept.append((first, last))
    return kept


def check_shaped_diff(failures, rng, old, new, removed, added, exit_code):
    # Lengths that would write a great many CIDRs for these changes are drawn again.
    while True:
        options4, allowed4 = allowed_lengths(rng, 32)
        options6, allowed6 = allowed_lengths(rng, 128)
        if sum(needed(side[4], allowed4) + needed(side[6], allowed6) for side in (removed, added)) <= 20000:
            break
    percent = rng.choice([None, 0, 10, 50, 300])
    options = options4 + options6 + ([] if percent is None else ["--reduce", str(percent)])
    shown = f"diff {' '.join(options)} {old.path} {new.path}"
    # No more lines are read than the lengths allow, so that a plan gone wrong (a /17 as
    # /128s) fails the check instead of filling the memory.
    most = sum(needed(side[version], allowed) for side in (removed, added)
               for version, allowed in ((4, allowed4), (6, allowed6)))
    most += most * (percent or 0) // 100
    code, out = run_at_most([NETSIFT, "diff", *options, old.path, new.path], most + 1)
    failures.check(code == exit_code, f"{shown}: exit code {code}, not {exit_code}")
    lines = [(line[0], ipaddress.ip_network(line[2:])) for line in out]
    failures.check(len(lines) <= most, f"{shown}: more than the {most} CIDRs the lengths allow")
    order = [(network.version, int(network.network_address)) for _, network in lines]
    failures.check(order == sorted(order), f"{shown}: the changes are not in address order")
    for version, allowed in ((4, allowed4), (6, allowed6)):
        sides = {mark: [network for m, network in lines if m == mark and network.version == version]
                 for mark in "+-"}
        old_networks, new_networks = old.networks(version), new.networks(version)
        failures.check(ranges_less(ranges_of(old_networks + sides["+"]), ranges_of(sides["-"]))
                       == ranges_of(new_networks),
                       f"{shown}: IPv{version} OLD with the + CIDRs, less the - CIDRs, is not NEW")
        for mark, expected in (("+", added[version]), ("-", removed[version])):
            got = sides[mark]
            what = f"{shown}: IPv{version} {mark}"
            failures.check(collapse(got) == expected, f"{what} covers other addresses than the change")
            failures.check(sum(n.num_addresses for n in got) == sum(n.num_addresses for n in expected),
                           f"{what} CIDRs overlap")
            failures.check(all(n.prefixlen in allowed for n in got), f"{what} has a length outside {sorted(allowed)}")
            base = needed(expected, allowed)
            most = base if percent is None else base + base * percent // 100
            failures.check(len(got) <= most and (percent is not None or len(got) == base),
                           f"{what}: {len(got)} CIDRs where the lengths need {base}")


def check_compare(failures, lists):
    networks = [{v: item.networks(v) for v in (4, 6)} for item in lists]
    expected = ["name1,name2,addresses1,addresses2,common,union"]
    for a in range(len(lists)):
        for b in range(a + 1, len(lists)):
            common = {v: intersect(networks[a][v], networks[b][v]) for v in (4, 6)}
            union = {v: collapse(networks[a][v] + networks[b][v]) for v in (4, 6)}
            expected.append(f"{lists[a].path},{lists[b].path},{size(networks[a])},{size(networks[b])},"
                            f"{size(common)},{size(union)}")
    bad = any(item.bad for item in lists)
    code, out, _ = run([NETSIFT, "compare", "--csv", *[item.path for item in lists]])
    failures.check(out.splitlines() == expected, f"compare --csv\n  expected {expected}\n  got      {out.splitlines()}")
    failures.check(code == (2 if bad else 0), f"compare: exit code {code}")
    each = ["name,addresses"] + [f"{item.path},{size(n)}" for item, n in zip(lists, networks)]
    # On threads over small blocks, so that each list comes in many pieces.
    code, out, _ = run([NETSIFT, "compare", "--each", "--csv", "-j3", *[item.path for item in lists]],
                       {"NETSIFT_BLOCK_BYTES": "256"})
    failures.check(out.splitlines() == each, f"compare --each\n  expected {each}\n  got      {out.splitlines()}")


def span(networks):
    return int(networks[0].network_address), int(networks[-1].broadcast_address)


def check_overlaps(failures, lists):
    entries = [(item.path, line, written, version, span(networks))
               for item in lists for line, written, version, networks in item.entries]
    expected = []
    for a, (path_a, line_a, written_a, version_a, (first_a, last_a)) in enumerate(entries):
        for path_b, line_b, written_b, version_b, (first_b, last_b) in entries[a + 1:]:
            if version_a != version_b or first_a > last_b or first_b > last_a:
                continue
            kind = ipaddress.IPv4Address if version_a == 4 else ipaddress.IPv6Address
            shared = f"{text_of(kind(max(first_a, first_b)))}-{text_of(kind(min(last_a, last_b)))}"
            expected.append("\t".join([f"{path_a}:{line_a}", written_a.replace("\t", " "),
                                       f"{path_b}:{line_b}", written_b.replace("\t", " "), shared]))
    bad = any(item.bad for item in lists)
    code, out, _ = run([NETSIFT, "overlaps", *[item.path for item in lists]])
    got = out.splitlines()
    failures.check(got == expected, f"overlaps: {len(got)} pairs, expected {len(expected)}\n"
                                    f"  first difference: {next((g, e) for g, e in zip(got + [''], expected + ['']) if g != e) if got != expected else ''}")
    failures.check(code == (2 if bad else 1 if expected else 0), f"overlaps: exit code {code}")


class Iprange:
    """iprange as a black box, on IPv4 lists of the forms it reads: addresses, CIDRs, ranges,
    never the whole space, whose 2^32 addresses iprange counts as 0."""

    def __init__(self, binary):
        self.binary = binary

    @staticmethod
    def write_list(rng, path):
        universe = Universe(rng, 4)
        lines = []
        for _ in range(rng.randint(0, 300)):
            value = universe.address_int() if rng.random() < 0.1 else universe.base + rng.randrange(universe.span)
            roll = rng.random()
            if roll < 0.4:
                lines.append(str(ipaddress.IPv4Address(value)))
            elif roll < 0.8:
                lines.append(str(ipaddress.ip_network((value, rng.randrange(20, 33)), strict=False)))
            else:
                # Inside the crowded block: iprange's counts wrap at 2^32.
                first, last = sorted(universe.base + rng.randrange(universe.span) for _ in range(2))
                lines.append(f"{ipaddress.IPv4Address(first)} - {ipaddress.IPv4Address(last)}")
        with open(path, "w") as out:
            out.write("\n".join(lines) + "\n")

    def cidr_set(self, lines):
        return collapse(ipaddress.ip_network(line.lstrip("+- ")) for line in lines)

    def check(self, failures, paths):
        old, new = paths[0], paths[1]
        theirs_code, theirs, _ = run([self.binary, old, "--diff", new])
        code, ours, _ = run([NETSIFT, "diff", old, new])
        failures.check(self.cidr_set(ours.splitlines()) == self.cidr_set(theirs.splitlines()),
                       f"diff against iprange --diff: {old} {new}")
        failures.check((code == 0) == (theirs_code == 0), f"diff exit {code}, iprange --diff exit {theirs_code}")
        # iprange: name1,name2,entries1,entries2,ips1,ips2,combined_ips,common_ips, pairs in an order of its own.
        _, theirs, _ = run([self.binary, "--compare", *paths])
        their_pairs = {}
        for row in theirs.splitlines():
            name1, name2, _, _, ips1, ips2, union, common = row.split(",")
            their_pairs[frozenset((name1, name2))] = (ips1, ips2, common, union) if name1 < name2 else \
                (ips2, ips1, common, union)
        _, ours, _ = run([NETSIFT, "compare", "--csv", *paths])
        our_pairs = {}
        for row in ours.splitlines()[1:]:
            name1, name2, ips1, ips2, common, union = row.split(",")
            our_pairs[frozenset((name1, name2))] = (ips1, ips2, common, union) if name1 < name2 else \
                (ips2, ips1, common, union)
        failures.check(our_pairs == their_pairs, f"compare against iprange --compare:\n  {our_pairs}\n  {their_pairs}")
        _, theirs, _ = run([self.binary, "--count-unique-all", *paths])
        their_counts = {row.split(",")[0]: row.split(",")[2] for row in theirs.splitlines()}
        _, ours, _ = run([NETSIFT, "compare", "--each", "--csv", *paths])
        our_counts = dict(row.split(",") for row in ours.splitlines()[1:])
        failures.check(our_counts == their_counts, f"compare --each against iprange --count-unique-all")


def main():
    global NETSIFT
    NETSIFT, cases = program_and_cases(30)
    with random_run(SEED) as (rng, failures, folder):
        for case, universes in random_universes(rng, cases):
            lists = [RandomList(rng, universes, rng.randint(0, 50), os.path.join(folder, f"list{case}-{index}"))
                     for index in range(rng.randint(2, 4))]
            check_diff(failures, lists[0], lists[1])
            check_compare(failures, lists)
            check_overlaps(failures, lists)
        # overlaps prints a window of first entries at a time, narrowed when its pairs would
        # pass 65,536: lists of many overlapping entries pass it.
        universes = [Universe(rng, 4), Universe(rng, 6)]
        lists = [RandomList(rng, universes, 500, os.path.join(folder, f"crowded-{index}")) for index in range(3)]
        check_overlaps(failures, lists)
        binary = shutil.which("iprange")
        if binary is None:
            print("iprange is not installed (scripts/install-test-deps installs it): its comparisons are left out")
        else:
            iprange = Iprange(binary)
            for case in range(cases):
                paths = [os.path.join(folder, f"ipv4-{case}-{index}") for index in range(rng.randint(2, 4))]
                for path in paths:
                    Iprange.write_list(rng, path)
                iprange.check(failures, paths)
    return failures.verdict(f"{cases} cases of diff, compare and overlaps against ipaddress"
                            + ("" if shutil.which("iprange") is None else f", {cases} against iprange") + ": all agree")


if __name__ == "__main__":
    sys.exit(main())
