#!/usr/bin/env python3
"""merge, common, except and range of the real program against Python's ipaddress.

Random lists of both families mix addresses, networks with host bits, masks, ranges of
addresses and of networks, and P2P lines (NAME:FIRST-LAST), crowded into small spaces so
that entries overlap, touch and repeat, with the edges of each family's space among them;
# and ; comments, byte order marks, and now and then the whole list as a CSV table read
with --field and --delimiter. The oracle works on ipaddress networks only:
collapse_addresses for unions, summarize_address_range for ranges, address_exclude and
subnet logic for differences and intersections.

Usage: lists_differential_test.py NETSIFT [CASES]
"""

import ipaddress
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from program_tests import program_and_cases, random_run  # noqa: E402

NETSIFT = ""
SEED = 1010
V4, V6 = ipaddress.IPv4Network, ipaddress.IPv6Network
V4_TOP = 2**32 - 1
V6_TOP = 2**128 - 1


class Universe:
    """Where one family's entries fall: mostly a small block, sometimes the space's edges."""

    def __init__(self, rng, version):
        self.rng = rng
        self.version = version
        self.width = 32 if version == 4 else 128
        self.top = V4_TOP if version == 4 else V6_TOP
        if version == 4:
            self.base = rng.choice([0x0A000000, 0xC0A80000, 0, 0xFFFFF000])
        else:
            # Two bases straddle a carry into the high 64 bits: ::ffff:ffff:ffff:ffff
            # to 0:0:0:1::, and 0:ffff:...:ffff to 1::.
            self.base = rng.choice([0x20010DB8 << 96, 0, V6_TOP - 0xFFF, 0xFE80 << 112,
                                    (1 << 64) - 2048, (1 << 112) - 2048])
        self.span = 4096

    def address_int(self):
        roll = self.rng.random()
        if roll < 0.03:
            return 0
        if roll < 0.06:
            return self.top
        return min(self.top, self.base + self.rng.randrange(self.span))

    def text(self, value):
        return str(self.address(value))

    def address(self, value):
        return ipaddress.IPv4Address(value) if self.version == 4 else ipaddress.IPv6Address(value)

    def entry(self):
        """(the line, the networks it stands for)."""
        rng = self.rng
        kind = rng.random()
        if kind < 0.3:
            value = self.address_int()
            return self.text(value), [ipaddress.ip_network(self.address(value))]
        if kind < 0.65:
            value = self.address_int()
            # Mostly long prefixes, now and then the whole space.
            prefix = rng.choice([0, 1]) if rng.random() < 0.02 else rng.randrange(self.width - 12, self.width + 1)
            network = ipaddress.ip_network(f"{self.address(value)}/{prefix}", strict=False)
            if self.version == 4 and rng.random() < 0.3:
                line = f"{self.address(value)}/{network.netmask}"
            elif self.version == 4 and rng.random() < 0.1:
                line = f"{self.address(value)} {network.netmask}"
            else:
                line = f"{self.address(value)}/{prefix}"
            return line, [network]
        first, last = sorted((self.address_int(), self.address_int()))
        if rng.random() < 0.05:
            first, last = rng.choice([(0, last), (first, self.top), (0, self.top)])
        dash = rng.choice(["-", " - ", "-", "\t-"])
        if kind < 0.8:
            line = f"{self.text(first)}{dash}{self.text(last)}"
        elif kind < 0.9:
            # From the first network's first address to the second's last.
            low = ipaddress.ip_network((first, rng.randrange(self.width - 8, self.width + 1)), strict=False)
            high = ipaddress.ip_network((last, rng.randrange(self.width - 8, self.width + 1)), strict=False)
            if low.network_address > high.broadcast_address:
                low, high = high, low
            first, last = int(low.network_address), int(high.broadcast_address)
            line = f"{self.address(first + rng.randrange(low.num_addresses))}/{low.prefixlen}{dash}{high}"
        elif self.version == 4:
            # The P2P form; the name is all before the last colon.
            name = rng.choice(["Some Org", "a:b", "Bogon, Inc.", "", "x"])
            line = f"{name}:{self.text(first)}{dash}{self.text(last)}"
        else:
            line = f"{self.text(first)}{dash}{self.text(last)}"
        networks = list(ipaddress.summarize_address_range(self.address(first), self.address(last)))
        return line, networks


def decorate(rng, line):
    """Blanks around, a comment after, a carriage return: all ignored."""
    roll = rng.random()
    if roll < 0.1:
        return f"  {line}\t"
    if roll < 0.2:
        return f"{line} # note"
    if roll < 0.25:
        return f"{line}\r"
    if roll < 0.3:
        return f"{line} ; SBL256894"
    return line


def csv_quoted(text):
    return '"' + text.replace('"', '""') + '"'


def as_table_row(rng, line):
    """The line as the second field of a CSV row, quoted where it must be or at random."""
    entry, comment = line, ""
    for mark in ("#", ";"):
        if mark in entry:
            entry, comment = entry.split(mark, 1)[0], f" {mark}{entry.split(mark, 1)[1]}"
    entry = entry.strip(" \t\r")
    if "," in entry or rng.random() < 0.3:
        entry = csv_quoted(entry)
    label = rng.choice(["vpc-a", 'say "hi"', "a,b", ""])
    return f"{csv_quoted('row, one') if rng.random() < 0.5 else 'r1'},{entry},{csv_quoted(label)}{comment}"


def random_list(rng, size, universes, table=False):
    """(the file's text, its networks by version, the bad line numbers); with table, CSV
    rows whose second field holds the entry."""
    lines, networks, bad = [], {4: [], 6: []}, []
    for _ in range(size):
        roll = rng.random()
        if roll < 0.04:
            lines.append(rng.choice(["", "# comment", "   ", "; comment"] + ([",,"] if table else [])))
            continue
        if roll < 0.06:
            line = rng.choice(["300.1.1.1", "10.0.0.9-10.0.0.1", "1.2.3.4-::1", "fe80::1%eth0",
                               "10.0.0.0/33", "nonsense", "010.0.0.1", "1.2.3.4/255.0.255.0",
                               "10.0.0.0/24-10.0.0.9", "Org:1.2.3.9-1.2.3.1"])
            lines.append(as_table_row(rng, line) if table else line)
            bad.append(len(lines))
            continue
        universe = rng.choice(universes)
        line, entry_networks = universe.entry()
        line = decorate(rng, line)
        lines.append(as_table_row(rng, line) if table else line)
        networks[universe.version].extend(entry_networks)
    # A byte order mark before the first line, as a Windows editor saves it.
    text = ("\ufeff" if rng.random() < 0.2 else "") + "\n".join(lines) + ("\n" if rng.random() < 0.8 else "")
    return text, networks, bad


def collapse(networks):
    return list(ipaddress.collapse_addresses(networks))


def intersect(a, b):
    found = []
    for x in a:
        for y in b:
            if x.subnet_of(y):
                found.append(x)
            elif y.subnet_of(x):
                found.append(y)
    return collapse(found)


def exclude(networks, taken):
    kept, work = [], list(networks)
    while work:
        network = work.pop()
        for hole in taken:
            if network.subnet_of(hole):
                break
            if hole.subnet_of(network):
                work.extend(network.address_exclude(hole))
                break
        else:
            kept.append(network)
    return collapse(kept)


def maximal_ranges(networks):
    ranges = []
    for network in networks:
        first, last = int(network.network_address), int(network.broadcast_address)
        if ranges and ranges[-1][1] + 1 == first:
            ranges[-1][1] = last
        else:
            ranges.append([first, last])
    return ranges


def expected_views(by_version):
    """The expected lines of each view from the collapsed networks of each version."""
    cidrs, ranges, counts, json_cidrs, json_ranges = [], [], [], [], []
    for version, kind in ((4, ipaddress.IPv4Address), (6, ipaddress.IPv6Address)):
        networks = by_version[version]
        for network in networks:
            cidrs.append(str(network))
            json_cidrs.append({"network": str(network), "first": str(network.network_address),
                               "last": str(network.broadcast_address)})
        for first, last in maximal_ranges(networks):
            ranges.append(f"{kind(first)}-{kind(last)}")
            json_ranges.append({"first": str(kind(first)), "last": str(kind(last))})
        counts.append(f"ipv{version} {sum(n.num_addresses for n in networks)}")
    return {"cidrs": cidrs, "ranges": ranges, "count": counts, "json": json_cidrs,
            "json_ranges": json_ranges}


VIEWS = {"cidrs": [], "ranges": ["--ranges"], "count": ["--count"], "json": ["--json"],
         "json_ranges": ["--ranges", "--json"]}


def mapped(text):
    """Python writes IPv4-mapped addresses in hex; netsift dots their last 32 bits."""
    return "::ffff:" in text


def same(expected, got):
    if len(expected) != len(got):
        return False
    for want, have in zip(expected, got):
        if isinstance(want, dict):
            if not isinstance(have, dict) or want.keys() != have.keys():
                return False
            if any(not same([want[key]], [have[key]]) for key in want):
                return False
        elif want != have and not (mapped(have) and ipaddress.ip_network(have.split("-")[0], strict=False)
                                   == ipaddress.ip_network(want.split("-")[0], strict=False)):
            return False
    return True


# Several threads over blocks small enough to cut each list into pieces, more threads
# than pieces too: each must give the bytes, messages and exit code of one thread.
THREADS = [(["-j3"], {"NETSIFT_BLOCK_BYTES": "256"}), (["-j64"], {"NETSIFT_BLOCK_BYTES": "256"})]


def run(arguments, environment=None):
    finished = subprocess.run([NETSIFT, *arguments], stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=60, check=False, env={**os.environ, **(environment or {})})
    return finished.returncode, finished.stdout.decode(), finished.stderr.decode()


def check_threads(failures, arguments, one_thread, name):
    for jobs, environment in THREADS:
        got = run([arguments[0], *jobs, *arguments[1:]], environment)
        failures.check(got == one_thread, f"{name} {' '.join(jobs)}: {arguments}\n  one thread {one_thread}\n"
                                          f"  threads    {got}")


def check_views(failures, arguments, by_version, bad_lines, name):
    expected = expected_views(by_version)
    for view, options in VIEWS.items():
        code, out, err = run([arguments[0], *options, "-j1", *arguments[1:]] if arguments[0] != "range"
                             else [arguments[0], *options, *arguments[1:]])
        if arguments[0] != "range":
            check_threads(failures, [arguments[0], *options, *arguments[1:]], (code, out, err), name)
        lines = out.splitlines()
        got = [json.loads(line) for line in lines] if view.startswith("json") else lines
        failures.check(same(expected[view], got),
                       f"{name} {view}: {arguments}\n  expected {expected[view][:8]}\n  got      {got[:8]}")
        failures.check(code == (2 if bad_lines else 0), f"{name} {view}: exit code {code}")
        # Each message is "netsift: FILE:LINE: REASON", in the order of the lines.
        reported = err.splitlines()
        failures.check(len(reported) == len(bad_lines) and all(
            line.startswith(start + " ") and len(line) > len(start) + 1 for line, start in zip(reported, bad_lines)),
            f"{name} {view}: messages {reported} not {bad_lines}")


CARRY_LISTS = [
    ["::/16\n", "1::/16\n"],
    ["::/15\n", "1::/16\n"],
    ["1::/16\n", "::/15\n", "0:ffff:ffff:ffff:ffff:ffff:ffff:ffff\n"],
    ["::/64\n0:0:0:1::/64\n", "::ffff:ffff:ffff:ffff-0:0:0:1::\n"],
    ["::ffff:ffff:ffff:ff00-0:0:0:1::ff\n", "::/64\n", "0:0:0:1::/64\n"],
]


def networks_of(text):
    """The networks of a list of plain entries, by version."""
    networks = {4: [], 6: []}
    for line in text.splitlines():
        if "-" in line:
            first, last = (ipaddress.ip_address(part) for part in line.split("-"))
            found = list(ipaddress.summarize_address_range(first, last))
        else:
            found = [ipaddress.ip_network(line, strict=False)]
        networks[found[0].version].extend(found)
    return networks


def check_lists(failures, files, name, layout=()):
    """merge, common and except of the files [(path, networks by version, messages)],
    read with the layout options given."""
    def messages(chosen):
        return [message for _, _, bad in chosen for message in bad]

    paths = [path for path, _, _ in files]
    union = {v: collapse(n for _, networks, _ in files for n in networks[v]) for v in (4, 6)}
    common = {v: collapse(files[0][1][v]) for v in (4, 6)}
    for _, networks, _ in files[1:]:
        common = {v: intersect(common[v], collapse(networks[v])) for v in (4, 6)}
    taken = {v: collapse(n for _, networks, _ in files[1:] for n in networks[v]) for v in (4, 6)}
    rest = {v: exclude(collapse(files[0][1][v]), taken[v]) for v in (4, 6)}
    for command, expected in (("merge", union), ("common", common), ("except", rest)):
        bad = messages(files)
        check_views(failures, [command, *layout, *paths], expected, bad, name)


def random_universes(rng, cases):
    """Each case's number and a universe of each family for its lists to draw from."""
    for case in range(cases):
        yield case, [Universe(rng, 4), Universe(rng, 6)]


def main():
    global NETSIFT
    NETSIFT, cases = program_and_cases(40)
    with random_run(SEED) as (rng, failures, folder):
        for case, universes in random_universes(rng, cases):
            if rng.random() < 0.5:
                universes.append(Universe(rng, rng.choice([4, 6])))
            files = []
            table = rng.random() < 0.2
            for index in range(rng.randint(2, 4)):
                text, networks, bad = random_list(rng, rng.randint(0, 60), universes, table)
                path = os.path.join(folder, f"list{case}-{index}")
                with open(path, "w", newline="", encoding="utf-8") as out:
                    out.write(text)
                files.append((path, networks, [f"netsift: {path}:{line}:" for line in bad]))
            layout = ["--field", "2", "--delimiter", ","] if table else []
            check_lists(failures, files, f"case {case}", layout)

        # Lists that meet where a join carries into the high 64 bits of an address.
        for case, texts in enumerate(CARRY_LISTS):
            files = []
            for index, text in enumerate(texts):
                path = os.path.join(folder, f"carry{case}-{index}")
                with open(path, "w") as out:
                    out.write(text)
                files.append((path, networks_of(text), []))
            check_lists(failures, files, f"carry case {case}")
        for words in (["0:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "1::"], ["::ffff:ffff:ffff:fff0-0:0:0:1::f"]):
            first, last = (ipaddress.ip_address(word) for word in (words if len(words) == 2 else words[0].split("-")))
            expected = {4: [], 6: list(ipaddress.summarize_address_range(first, last))}
            check_views(failures, ["range", *words], expected, [], "range at the carry")

        # range: both forms, both families, the edges of the space.
        for _ in range(cases * 3):
            universe = Universe(rng, rng.choice([4, 6]))
            first, last = sorted((universe.address_int(), universe.address_int()))
            kind = universe.address
            expected = {4: [], 6: []}
            expected[universe.version] = list(ipaddress.summarize_address_range(kind(first), kind(last)))
            words = ([f"{kind(first)}-{kind(last)}"] if rng.random() < 0.5 else [str(kind(first)), str(kind(last))])
            check_views(failures, ["range", *words], expected, [], "range")

        # One long list, which sorts by buckets.
        lines, networks = [], {4: [], 6: []}
        for _ in range(40000):
            if rng.random() < 0.7:
                value = rng.getrandbits(32) >> 14 << 14 | rng.getrandbits(8)
                prefix = rng.randrange(20, 33)
                network = ipaddress.ip_network(f"{ipaddress.IPv4Address(value)}/{prefix}", strict=False)
                networks[4].append(network)
                lines.append(f"{ipaddress.IPv4Address(value)}/{prefix}")
            else:
                value = 0x20010DB8 << 96 | rng.getrandbits(20) << 100 | rng.getrandbits(16)
                network = ipaddress.IPv6Network((value, 128))
                networks[6].append(network)
                lines.append(str(network.network_address))
        path = os.path.join(folder, "long")
        with open(path, "w") as out:
            out.write("\n".join(lines) + "\n")
        expected = {v: collapse(networks[v]) for v in (4, 6)}
        for options, view in (([], "cidrs"), (["--count"], "count")):
            code, out, err = run(["merge", *options, path])
            failures.check(code == 0 and err == "" and out.splitlines() == expected_views(expected)[view],
                           f"long list {view}")
            check_threads(failures, ["merge", *options, path], (code, out, err), "long list")
    return failures.verdict(f"{cases} cases of merge, common and except, {cases * 3} ranges, one long list: all agree")


if __name__ == "__main__":
    sys.exit(main())
