#!/usr/bin/env python3
"""--min-prefix, --prefixes and --reduce of the real program against Python's ipaddress and iprange.

Random lists of both families, crowded so that entries overlap and touch, are merged with
random lengths allowed. Python's ipaddress tells what the output must cover (the collapse
of the input) and, from the collapsed networks, how many CIDRs the allowed lengths need
(each /P as 2^(Q-P) of the shortest allowed /Q at least as long). With --reduce, the CIDRs
may be at most PERCENT more than that, and on IPv4 lists they may use no more distinct
lengths than iprange's --ipset-reduce gives for the same list and percent (iprange told to
accept any number of entries the percent allows, --ipset-reduce-entries 1).

Usage: prefix_shaping_differential_test.py NETSIFT [LISTS]
"""

import ipaddress
import os
import random
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from program_tests import Failures, output_of, program_and_cases  # noqa: E402

SEED = 4711


def random_networks(rng, version, count):
    width = 32 if version == 4 else 128
    base = rng.choice([0x0A000000, 0, 0xFFFF0000] if version == 4 else [0x20010DB8 << 96, 0, (1 << 128) - (1 << 20)])
    span = rng.choice([1 << 12, 1 << 16, 1 << 20])
    kind = ipaddress.IPv4Network if version == 4 else ipaddress.IPv6Network
    lines, networks = [], []
    for _ in range(count):
        first = min((1 << width) - 1, base + rng.randrange(span))
        if rng.random() < 0.4:
            prefix = rng.randint(max(0, width - 20), width) if rng.random() > 0.02 else rng.randint(0, 4)
            network = kind((first, prefix), strict=False)
            lines.append(str(network))
            networks.append(network)
        else:
            last = min((1 << width) - 1, first + rng.randrange(1 << rng.randint(0, 16)))
            address = ipaddress.IPv4Address if version == 4 else ipaddress.IPv6Address
            lines.append(f"{address(first)}-{address(last)}")
            networks.extend(ipaddress.summarize_address_range(address(first), address(last)))
    return lines, networks


def allowed_lengths(rng, width):
    """(the options, the allowed lengths) for one family."""
    options, allowed = [], set(range(width + 1))
    roll = rng.random()
    if roll < 0.4:
        shortest = rng.randint(0, width)
        options += [f"--min-prefix{'' if width == 32 else '6'}", str(shortest)]
        allowed = {length for length in allowed if length >= shortest}
    if 0.25 < roll < 0.7:
        listed = sorted(rng.sample(range(width + 1), rng.randint(1, 4)))
        options += [f"--prefixes{'' if width == 32 else '6'}", ",".join(map(str, listed))]
        allowed &= set(listed)
    allowed.add(width)
    return options, allowed


def needed(networks, allowed):
    """The CIDRs the allowed lengths need for the collapsed networks."""
    total = 0
    for network in networks:
        written = min(length for length in allowed if length >= network.prefixlen)
        total += 1 << (written - network.prefixlen)
    return total


def iprange_lengths(path, percent):
    output = output_of(["iprange", "--ipset-reduce", str(percent), "--ipset-reduce-entries", "1", path])
    lengths = {int(line.split("/")[1]) if "/" in line else 32 for line in output.split()}
    return len(lengths), output


def main():
    netsift, lists = program_and_cases(160)
    rng = random.Random(SEED)
    failures = Failures()
    have_iprange = shutil.which("iprange") is not None
    if not have_iprange:
        print("iprange is not installed (scripts/install-test-deps installs it): its comparison is left out")
    compared = equal_lengths = 0
    work = tempfile.mkdtemp(prefix="netsift-shaping-")
    try:
        for index in range(lists):
            by_version, lines = {}, []
            for version in (4, 6):
                version_lines, networks = random_networks(rng, version, rng.randint(0, 400))
                lines += version_lines
                by_version[version] = list(ipaddress.collapse_addresses(networks))
            rng.shuffle(lines)
            path = os.path.join(work, f"list-{index}.txt")
            with open(path, "w") as out:
                out.write("".join(f"{line}\n" for line in lines))

            # Lengths that would write millions of CIDRs for this list are drawn again.
            while True:
                options4, allowed4 = allowed_lengths(rng, 32)
                options6, allowed6 = allowed_lengths(rng, 128)
                if needed(by_version[4], allowed4) + needed(by_version[6], allowed6) <= 20000:
                    break
            percent = rng.choice([None, 0, 5, 20, 50, 200, 1000])
            options = options4 + options6 + ([] if percent is None else ["--reduce", str(percent)])
            shown = f"list {index}, merge {' '.join(options)}"
            output = output_of([netsift, "merge", *options, path])
            blocks = {4: [], 6: []}
            for line in output.split():
                network = ipaddress.ip_network(line)
                blocks[network.version].append(network)
            for version, allowed in ((4, allowed4), (6, allowed6)):
                got, expected = blocks[version], by_version[version]
                failures.check(list(ipaddress.collapse_addresses(got)) == expected,
                               f"{shown}: IPv{version} covers other addresses than the list")
                failures.check(sum(n.num_addresses for n in got) == sum(n.num_addresses for n in expected),
                               f"{shown}: IPv{version} blocks overlap")
                failures.check(all(n.prefixlen in allowed for n in got),
                               f"{shown}: IPv{version} has a length outside {sorted(allowed)}")
                base = needed(expected, allowed)
                if percent is None:
                    failures.check(len(got) == base, f"{shown}: IPv{version} {len(got)} CIDRs, {base} needed")
                else:
                    failures.check(len(got) <= base + base * percent // 100,
                                   f"{shown}: IPv{version} {len(got)} CIDRs, over {percent}% more than {base}")

            # iprange reduces from the shortest list: the same trade without lengths taken away.
            if have_iprange and percent is not None and by_version[4]:
                ipv4_path = os.path.join(work, f"ipv4-{index}.txt")
                with open(ipv4_path, "w") as out:
                    out.write("".join(f"{line}\n" for line in lines if ":" not in line))
                ours = output_of([netsift, "merge", "--reduce", str(percent), ipv4_path]).split()
                theirs, their_output = iprange_lengths(ipv4_path, percent)
                our_lengths = len({line.split("/")[1] for line in ours})
                failures.check(our_lengths <= theirs,
                               f"list {index}, --reduce {percent}: {our_lengths} lengths, iprange {theirs}")
                base = len(by_version[4])
                failures.check(len(ours) <= base + base * percent // 100,
                               f"list {index}, --reduce {percent}: {len(ours)} CIDRs from {base}")
                their_networks = [ipaddress.ip_network(line) for line in their_output.split()]
                failures.check(list(ipaddress.collapse_addresses(their_networks)) == by_version[4],
                               f"list {index}: iprange's own answer covers other addresses (the oracle is off)")
                compared += 1
                equal_lengths += our_lengths == theirs
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"{lists} lists shaped; {compared} reductions beside iprange, {equal_lengths} with as many lengths")
    return failures.verdict()


if __name__ == "__main__":
    sys.exit(main())
