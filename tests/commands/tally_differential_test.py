#!/usr/bin/env python3
"""netsift tally against references written here: the addresses of each line found by the
reference scanner of the sift test (the documented rule, Python's ipaddress reading them),
counted with dictionaries; the heavy hitters by a deliberately plain walk of every prefix
length from the longest, discounting the addresses of reported networks. Generated text of
both families with heavy networks planted at several lengths; every view, --lines, --in, on
one thread and on several over pieces of a few kilobytes, and the sum of shard tallies read
back with --counts (on as many threads) equal to the tally of the whole; and counts read
back that sum past 2^64, against sums in Python's integers.

usage: tally_differential_test.py NETSIFT
"""
import ipaddress
import itertools
import os
import random
import sys
import tempfile
from fractions import Fraction

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from program_tests import program_path, quiet_run, seeded_rounds, stop_at_difference  # noqa: E402
from sift_differential_test import THREADS, Generator, addresses_in, address_text  # noqa: E402

ROUNDS = 8
LINES = 2000


def width(version):
    return 32 if version == 4 else 128


def network_of(address, prefix):
    kind = ipaddress.IPv4Network if address.version == 4 else ipaddress.IPv6Network
    return kind((int(address) >> (width(address.version) - prefix) << (width(address.version) - prefix), prefix))


def shown(network, bare):
    if bare and network.prefixlen == width(network.version):
        return address_text(network.network_address)
    return f"{address_text(network.network_address)}/{network.prefixlen}"


def order_key(count, network):
    return (-count, network.version, int(network.network_address), network.prefixlen)


def occurrences(lines, key, by_lines):
    """Each key once for each occurrence of an address, or once a line with --lines."""
    counted = {}
    for line in lines:
        keys = [key(address) for _, address in addresses_in(line)]
        if by_lines:
            keys = list(dict.fromkeys(keys))
        for k in keys:
            counted[k] = counted.get(k, 0) + 1
    return counted


def tally_networks(lines, prefixes, by_lines, distinct):
    counted = occurrences(lines, lambda a: network_of(a, prefixes[a.version]), by_lines)
    return networks_view(counted, occurrences(lines, lambda a: a, False), prefixes, distinct)


def sum_by(counts, key):
    summed = {}
    for address, count in counts.items():
        summed[key(address)] = summed.get(key(address), 0) + count
    return summed


def networks_view(counted, addresses, prefixes, distinct):
    """counted: the count of each network; addresses: every address counted."""
    spread = {}
    if distinct:
        for address in addresses:
            spread.setdefault(network_of(address, prefixes[address.version]), set()).add(address)
    out = []
    for network, count in sorted(counted.items(), key=lambda item: order_key(item[1], item[0])):
        middle = f"{len(spread[network])} " if distinct else ""
        out.append(f"{count} {middle}{shown(network, True)}\n")
    return "".join(out)


def tally_heavy(lines, percent, by_lines):
    return heavy_view(occurrences(lines, lambda a: a, by_lines), percent)


def heavy_view(counts, percent):
    total = sum(counts.values())
    covered = set()
    reported = []
    for version in (4, 6):
        family = {a: c for a, c in counts.items() if a.version == version}
        for prefix in range(width(version), -1, -1):
            networks = {}
            for address in family:
                networks.setdefault(network_of(address, prefix), []).append(address)
            for network, members in networks.items():
                discounted = sum(family[a] for a in members if a not in covered)
                if discounted > 0 and Fraction(discounted * 100, total) >= percent:
                    reported.append((discounted, sum(family[a] for a in members), network))
                    covered.update(members)
    reported.sort(key=lambda item: order_key(item[0], item[2]))
    return "".join(f"{d} {t} {shown(n, False)}\n" for d, t, n in reported)


def tally_entries(lines, entries, by_lines):
    """entries: (first, last, text, label) in the order given."""
    return entries_view(occurrences(lines, lambda a: narrowest_entry(entries, a), by_lines), entries)


def narrowest_entry(entries, address):
    best = None
    for index, (first, last, _, _) in enumerate(entries):
        if first.version == address.version and first <= address <= last:
            if best is None or int(last) - int(first) < int(entries[best][1]) - int(entries[best][0]):
                best = index
    return best


def entries_view(counted, entries):
    hit = [index for index in counted if index is not None]
    hit.sort(key=lambda i: (-counted[i], entries[i][0].version, int(entries[i][0]), -int(entries[i][1]), i))
    out = [f"{counted[i]} {entries[i][2]} {entries[i][3]}\n" for i in hit]
    if None in counted:
        out.append(f"{counted[None]} outside\n")
    return "".join(out)


class Traffic(Generator):
    """The sift test's text, with heavy networks planted at several lengths."""

    def __init__(self, seed):
        super().__init__(seed)
        r = self.random
        self.planted = [
            ipaddress.IPv4Network((r.getrandbits(32), prefix), strict=False) for prefix in (32, 24, 16, 12)
        ] + [ipaddress.IPv6Network((r.getrandbits(128), prefix), strict=False) for prefix in (128, 64, 48)]

    def token(self, entries):
        r = self.random
        if r.random() < 0.3:
            network = r.choice(self.planted)
            address = network.network_address + r.randrange(min(network.num_addresses, 1 << 20))
            return address_text(address) if r.random() < 0.8 else f"[{address}]:{r.randint(1, 65535)}"
        return super().token(entries)


def run(netsift, arguments, environment=None):
    output, exit_code = quiet_run(netsift, ["tally", *arguments], environment=environment)
    return output.decode(), exit_code


def compare(round_number, arguments, got, want):
    if got != want:
        stop_at_difference(f"round {round_number}, tally {' '.join(arguments)}", got, want)


def main():
    netsift = program_path(__doc__)
    checked = 0
    with tempfile.TemporaryDirectory() as scratch:
        for round_number, traffic in seeded_rounds(Traffic, 2000, ROUNDS):
            r = traffic.random
            raw = [traffic.network() for _ in range(r.randint(1, 30))]
            raw += [(n.network_address, n.broadcast_address) for n in traffic.planted[:3]]
            lines = [traffic.line(raw) for _ in range(LINES)]
            text_path = os.path.join(scratch, "text.log")
            with open(text_path, "wb") as text_file:
                text_file.write(b"\n".join(lines))
            # The list: entries as CIDRs or ranges, some with a comment for a label.
            list_path = os.path.join(scratch, "list.txt")
            entries = []
            with open(list_path, "w", encoding="ascii") as list_file:
                list_file.write("# planted and random\n")
                for number, (first, last) in enumerate(raw, start=2):
                    blocks = list(ipaddress.summarize_address_range(first, last))
                    text = (f"{address_text(blocks[0].network_address)}/{blocks[0].prefixlen}" if len(blocks) == 1
                            else f"{address_text(first)} - {address_text(last)}")
                    comment = r.choice(["", f"entry {number}"])
                    list_file.write(f"  {text}  {'# ' + comment if comment else ''}\n")
                    entries.append((first, last, text, comment or f"{list_path}:{number}"))

            four, six = r.choice([32, 24, 16, 0, r.randint(0, 32)]), r.choice([128, 64, 48, 0, r.randint(0, 128)])
            percent = r.choice([Fraction(1), Fraction(5), Fraction(1, 2), Fraction(20)])
            percent_text = str(float(percent)).rstrip("0").rstrip(".")
            prefixes = {4: four, 6: six}
            views = [
                ([], tally_networks(lines, {4: 32, 6: 128}, False, False)),
                (["--lines"], tally_networks(lines, {4: 32, 6: 128}, True, False)),
                (["--by4", f"/{four}", "--by6", f"/{six}"], tally_networks(lines, prefixes, False, False)),
                (["--lines", "--by4", f"/{four}", "--by6", f"/{six}"], tally_networks(lines, prefixes, True, False)),
                (["--distinct", "--by4", f"/{four}", "--by6", f"/{six}"], tally_networks(lines, prefixes, False, True)),
                (["--distinct", "--lines", "--by4", f"/{four}"], tally_networks(lines, {4: four, 6: 128}, True, True)),
                (["--hhh", percent_text], tally_heavy(lines, percent, False)),
                (["--in", list_path], tally_entries(lines, entries, False)),
                (["--lines", "--in", list_path], tally_entries(lines, entries, True)),
            ]
            for (arguments, want), (jobs, environment) in itertools.product(views, THREADS):
                got, exit_code = run(netsift, arguments + [jobs, text_path], environment=environment)
                compare(round_number, arguments + [jobs], got, want)
                if exit_code != (0 if want else 1):
                    sys.exit(f"round {round_number}, tally {' '.join(arguments)} {jobs}: exit code {exit_code}")
                checked += 1

            # Shards of the text tallied apart and summed with --counts give each view of the whole.
            cuts = sorted(r.sample(range(1, LINES), 3))
            shards = [lines[a:b] for a, b in zip([0] + cuts, cuts + [LINES])]
            summed = []
            for number, shard in enumerate(shards):
                path = os.path.join(scratch, f"shard{number}")
                with open(path, "wb") as shard_file:
                    shard_file.write(b"\n".join(shard) + b"\n")
                summed.append(run(netsift, [path])[0])
            counts_path = os.path.join(scratch, "counts")
            with open(counts_path, "w", encoding="ascii") as counts_file:
                counts_file.write("".join(summed))
            for (arguments, want), (jobs, environment) in itertools.product(views, THREADS):
                if "--lines" in arguments:
                    continue
                got, _ = run(netsift, ["--counts", jobs] + arguments + [counts_path], environment=environment)
                compare(round_number, ["--counts", jobs] + arguments, got, want)
                checked += 1
            checked += check_large_counts(netsift, scratch, traffic, entries, list_path, prefixes, percent,
                                          percent_text)
    print(f"tally: {checked} runs agree with the references")


def check_large_counts(netsift, scratch, traffic, entries, list_path, prefixes, percent, percent_text):
    """Counts read back that sum past 2^64, an address's own among them, against sums in
    Python's integers of any size: every view, on one thread and on several."""
    r = traffic.random
    addresses = [ipaddress.ip_address(address_text(traffic.network()[0])) for _ in range(40)]
    addresses += [n.network_address + r.randrange(min(n.num_addresses, 256)) for n in traffic.planted]
    counts = {}
    lines = []
    for _ in range(600):
        address = r.choice(addresses)
        count = r.choice([1, r.randrange(1, 2**64), 2**64 - 1, 2**64, r.randrange(2**64, 2**90)])
        counts[address] = counts.get(address, 0) + count
        lines.append(f"{count} {address_text(address)}\n")
    path = os.path.join(scratch, "large-counts")
    with open(path, "w", encoding="ascii") as counts_file:
        counts_file.write("".join(lines))
    views = [
        ([], networks_view(sum_by(counts, lambda a: network_of(a, width(a.version))), counts, {4: 32, 6: 128},
                           False)),
        (["--by4", f"/{prefixes[4]}", "--by6", f"/{prefixes[6]}"],
         networks_view(sum_by(counts, lambda a: network_of(a, prefixes[a.version])), counts, prefixes, False)),
        (["--distinct", "--by4", f"/{prefixes[4]}", "--by6", f"/{prefixes[6]}"],
         networks_view(sum_by(counts, lambda a: network_of(a, prefixes[a.version])), counts, prefixes, True)),
        (["--hhh", percent_text], heavy_view(counts, percent)),
        (["--in", list_path], entries_view(sum_by(counts, lambda a: narrowest_entry(entries, a)), entries)),
    ]
    checked = 0
    for (arguments, want), (jobs, environment) in itertools.product(views, THREADS):
        got, _ = run(netsift, ["--counts", jobs] + arguments + [path], environment=environment)
        compare("of large counts", ["--counts", jobs] + arguments, got, want)
        checked += 1
    # The answer read back is the answer: no count too large for tally to read.
    got, _ = run(netsift, ["--counts", path])
    answer_path = os.path.join(scratch, "large-answer")
    with open(answer_path, "w", encoding="ascii") as answer_file:
        answer_file.write(got)
    again, _ = run(netsift, ["--counts", answer_path])
    compare("of large counts", ["--counts", "(its own answer)"], again, got)
    return checked + 1


if __name__ == "__main__":
    main()
