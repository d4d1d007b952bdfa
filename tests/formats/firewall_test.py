#!/usr/bin/env python3
"""The --format ipset and --format nft files of the real program, loaded by the real tools.

In a network namespace of its own (no traffic is sent), each file of a 100,000-line mixed
list is loaded while the sets are missing, then the file of a changed list while they exist
(for nft, with a rule that uses the set), and each time the sets are listed back and
merged by netsift: they must hold exactly the addresses netsift merge gives for the list,
no more entries than the file holds, and only the file's prefix lengths.

Needs root, unshare and Debian's ipset and nftables (scripts/install-test-deps); where
one is missing or the namespace is refused, the test is skipped with the reason.

Usage: firewall_test.py NETSIFT
"""

import ipaddress
import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from program_tests import Failures, in_namespace, ipset_members, nft_set_elements, output_of  # noqa: E402

SKIP = 77
NETSIFT = ""
ENTRIES = 100_000


def skip(reason):
    print(f"SKIPPED: {reason}")
    sys.exit(SKIP)


def check_environment():
    if os.geteuid() != 0:
        skip("loading firewall sets needs root, and this runs as another user")
    for tool in ("unshare", "ipset", "nft"):
        if shutil.which(tool) is None:
            skip(f"{tool} is not installed (scripts/install-test-deps installs it)")
    probe = subprocess.run(["unshare", "-n", "nft", "list", "ruleset"], capture_output=True, text=True)
    if probe.returncode != 0:
        skip(f"no network namespace of our own here: {probe.stderr.strip()}")
    probe = subprocess.run(["unshare", "-n", "ipset", "list"], capture_output=True, text=True)
    if probe.returncode != 0:
        skip(f"ipset cannot work in a namespace here: {probe.stderr.strip()}")


def mixed_list(rng, count):
    """Addresses, networks and ranges of both families, crowded so that they overlap."""
    lines = []
    for _ in range(count):
        roll = rng.random()
        if roll < 0.6:
            base = rng.choice([0x0A000000, 0xC0A80000, 0x64400000, rng.getrandbits(32) & 0xFFFF0000])
            value = base + rng.getrandbits(18)
            value &= 0xFFFFFFFF
            kind = rng.random()
            if kind < 0.5:
                lines.append(str(ipaddress.IPv4Address(value)))
            elif kind < 0.85:
                prefix = rng.randint(20, 32) if rng.random() > 0.01 else rng.randint(8, 19)
                lines.append(f"{ipaddress.IPv4Address(value)}/{prefix}")
            else:
                last = min(0xFFFFFFFF, value + rng.randrange(1, 600))
                lines.append(f"{ipaddress.IPv4Address(value)}-{ipaddress.IPv4Address(last)}")
        else:
            value = (0x20010DB8 << 96) | (rng.getrandbits(20) << 80) | rng.getrandbits(16)
            kind = rng.random()
            if kind < 0.5:
                lines.append(str(ipaddress.IPv6Address(value)))
            elif kind < 0.85:
                lines.append(f"{ipaddress.IPv6Address(value)}/{rng.randint(48, 128)}")
            else:
                last = value + rng.randrange(1, 1 << 12)
                lines.append(f"{ipaddress.IPv6Address(value)}-{ipaddress.IPv6Address(last)}")
    return "".join(f"{line}\n" for line in lines)


def netsift(arguments, stdin=None):
    return output_of([NETSIFT, *arguments], stdin)


def nft_elements(listing):
    """The elements of each set of `nft -j list sets`, as netsift reads them."""
    return {name: [text for text, _ in elements] for name, elements in nft_set_elements(listing).items()}


def file_entries(text, prefix):
    """The entries of the file's lines that start with `prefix`."""
    return [line[len(prefix):] for line in text.splitlines() if line.startswith(prefix)]


class Checks(Failures):
    def __init__(self):
        super().__init__(shown=None)

    def holds(self, title, listed, expected_merge, written):
        """The listed entries merge to what netsift merged, one entry per line written."""
        merged = netsift(["merge"], "".join(f"{entry}\n" for entry in listed))
        self.check(merged == expected_merge, f"{title}: the set holds other addresses than the list")
        self.check(len(listed) == len(written), f"{title}: {len(listed)} entries listed, {len(written)} written")
        self.check(sorted(map(canonical, listed)) == sorted(map(canonical, written)),
                   f"{title}: the set's entries are not the file's")


def canonical(entry):
    """An entry as its first and last address: nft lists a range that is a block as the block."""
    if "-" in entry:
        first, last = entry.split("-")
        return int(ipaddress.ip_address(first)), int(ipaddress.ip_address(last))
    network = ipaddress.ip_network(entry)
    return int(network.network_address), int(network.broadcast_address)


def main():
    global NETSIFT
    NETSIFT = sys.argv[1]
    check_environment()
    rng = random.Random(2026)
    today = mixed_list(rng, ENTRIES)
    lines = today.splitlines()
    # Yesterday's list: a tenth gone, a tenth new, so that a second load must also take away.
    yesterday = "".join(f"{line}\n" for line in lines if rng.random() > 0.1) + mixed_list(rng, ENTRIES // 10)
    checks = Checks()
    work = tempfile.mkdtemp(prefix="netsift-firewall-")
    try:
        for name, text in (("yesterday", yesterday), ("today", today)):
            with open(os.path.join(work, f"{name}.txt"), "w") as out:
                out.write(text)
        merged = {name: netsift(["merge", os.path.join(work, f"{name}.txt")]) for name in ("yesterday", "today")}
        split = {name: (netsift(["merge"], "".join(l + "\n" for l in merged[name].splitlines() if ":" not in l)),
                        netsift(["merge"], "".join(l + "\n" for l in merged[name].splitlines() if ":" in l)))
                 for name in merged}

        variants = [
            ("ipset", ["--format", "ipset", "--set", "drop"]),
            ("ipset --reduce 20", ["--format", "ipset", "--set", "drop", "--reduce", "20"]),
            ("nft", ["--format", "nft", "--set", "inet/filter/blocklist"]),
            ("nft --ranges", ["--format", "nft", "--set", "inet/filter/blocklist", "--ranges"]),
            ("nft --min-prefix 16", ["--format", "nft", "--set", "inet/filter/blocklist", "--min-prefix", "16",
                                     "--min-prefix6", "52"]),
        ]
        for title, options in variants:
            files = {}
            for name in ("yesterday", "today"):
                files[name] = netsift(["merge", *options, os.path.join(work, f"{name}.txt")])
                with open(os.path.join(work, f"{name}.load"), "w") as out:
                    out.write(files[name])
            y, t = os.path.join(work, "yesterday.load"), os.path.join(work, "today.load")
            if title.startswith("ipset"):
                listing = in_namespace(f"ipset restore < {y}; ipset list > {work}/first.list; "
                                       f"ipset restore < {t}; ipset list; ipset list -n > {work}/names")
                with open(f"{work}/first.list") as first:
                    loads = [("missing", "yesterday", ipset_members(first.read())), ("present", "today",
                                                                                     ipset_members(listing))]
                with open(f"{work}/names") as names:
                    checks.check(sorted(names.read().split()) == ["drop", "drop6"],
                                 f"{title}: the temporaries are left over")
                for when, name, sets in loads:
                    for set_name, family_merge, prefix in (("drop", 0, "add drop.tmp "), ("drop6", 1, "add drop6.tmp ")):
                        checks.holds(f"{title}, {name} loaded with the sets {when}, {set_name}",
                                     sets.get(set_name, []), split[name][family_merge],
                                     file_entries(files[name], prefix))
            else:
                # The second load replaces the sets while a rule uses them.
                rule = ("nft add chain inet filter input '{ type filter hook input priority 0; }'; "
                        "nft add rule inet filter input ip saddr @blocklist drop; "
                        "nft add rule inet filter input ip6 saddr @blocklist6 drop")
                listing = in_namespace(f"nft -f {y}; nft -j list sets > {work}/first.list; {rule}; "
                                       f"nft -f {t}; nft -j list sets")
                with open(f"{work}/first.list") as first:
                    loads = [("missing", "yesterday", nft_elements(first.read())),
                             ("present and in use", "today", nft_elements(listing))]
                for when, name, sets in loads:
                    written = [line.strip().rstrip(",") for line in files[name].splitlines() if line.startswith("\t")]
                    v4 = [entry for entry in written if ":" not in entry]
                    v6 = [entry for entry in written if ":" in entry]
                    for set_name, family_merge, entries in (("blocklist", 0, v4), ("blocklist6", 1, v6)):
                        checks.holds(f"{title}, {name} loaded with the sets {when}, {set_name}",
                                     sets.get(set_name, []), split[name][family_merge], entries)
            print(f"{title}: loaded twice, {len(files['today'].splitlines())} lines")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return checks.verdict("every set holds exactly the merged list")


if __name__ == "__main__":
    sys.exit(main())
