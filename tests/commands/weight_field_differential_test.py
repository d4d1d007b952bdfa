#!/usr/bin/env python3
"""netsift tally --weight-field on flow tables, against a model in Python.

Generated flow exports in two shapes: CSV as nfdump writes it (a header line, then
ts,te,td,sa,da,sp,dp,pr,flg,ipkt,ibyt) and the blank-separated lines of a cloud's flow
log (version account interface srcaddr dstaddr srcport dstport protocol packets bytes
start end action status), both families, a few heavy talkers planted, some lines whose
weight is no number or missing and some of a weight of 0. The model reads each line's
two address fields with Python's ipaddress and adds the weight field's number to each
address's network (each once with --lines); a bad line is one of no such number, told
with its line number. Every view it models (networks at several lengths, --distinct,
--lines), by packets and by bytes, on one thread and on several over pieces of a few
kilobytes, must be its answer, byte for byte.

usage: weight_field_differential_test.py NETSIFT
"""
import ipaddress
import os
import random
import subprocess
import sys

ROUNDS = 4
LINES = 3000
THREADS = [("-j1", {}), ("-j3", {"NETSIFT_BLOCK_BYTES": "4096"}), ("-j64", {"NETSIFT_BLOCK_BYTES": "4096"})]
LARGEST = 2**64 - 1


def width(version):
    return 32 if version == 4 else 128


def network_of(address, prefix):
    kind = ipaddress.IPv4Network if address.version == 4 else ipaddress.IPv6Network
    return kind((int(address) >> (width(address.version) - prefix) << (width(address.version) - prefix), prefix))


def shown(network):
    if network.prefixlen == width(network.version):
        return str(network.network_address)
    return f"{network.network_address}/{network.prefixlen}"


class Table:
    """A generated flow table: its text, and for each line its address fields and weights."""

    def __init__(self, rng, shape):
        self.shape = shape
        heavy4 = [ipaddress.IPv4Address(rng.getrandbits(32)) for _ in range(5)]
        heavy6 = [ipaddress.IPv6Address((0x20010DB8 << 96) | rng.getrandbits(32)) for _ in range(3)]
        lines = []
        self.rows = []  # (line number, source, destination, packets text, bytes text)
        if shape == "csv":
            lines.append("ts,te,td,sa,da,sp,dp,pr,flg,ipkt,ibyt")
        for _ in range(LINES):
            if rng.random() < 0.2:
                source, destination = rng.choice(heavy6), rng.choice(heavy6 + [ipaddress.IPv6Address(rng.getrandbits(128))])
            else:
                source = rng.choice(heavy4) if rng.random() < 0.3 else ipaddress.IPv4Address(rng.getrandbits(32))
                destination = ipaddress.IPv4Address(rng.getrandbits(32) & 0xFFFFFF0F)
            packets = str(rng.randint(1, 50))
            # Some weights near 2^64 - 1, so that the sums of heavy talkers pass 2^64.
            size = str(rng.choice([0, rng.randint(40, 1500), rng.randint(1, 2**40), rng.randint(2**62, LARGEST)]))
            roll = rng.random()
            if roll < 0.02:
                size = rng.choice(["x", "-1", "1.5", ""])
            start = 1_700_000_000 + rng.randrange(10_000)
            if shape == "csv":
                fields = [str(start), str(start + 5), "5.0", str(source), str(destination), str(rng.randrange(65536)),
                          "443", "6", "......", packets, size]
                line = ",".join(fields)
            else:
                fields = ["2", "123456789012", "eni-0a1b2c3d", str(source), str(destination), str(rng.randrange(65536)),
                          "443", "6", packets, size, str(start), str(start + 60), "ACCEPT", "OK"]
                if size == "":
                    fields = fields[:9]  # a line cut short: no bytes field at all
                line = " ".join(fields)
            lines.append(line)
            self.rows.append((len(lines), source, destination, packets, size))
        self.text = "\n".join(lines) + "\n"
        self.fields = {"packets": 10, "bytes": 11} if shape == "csv" else {"packets": 9, "bytes": 10}

    def options(self, weight):
        return ["--weight-field", str(self.fields[weight])] + (["--delimiter", ","] if self.shape == "csv" else [])


def model(table, weight, prefixes, distinct, by_lines):
    """The lines tally writes and the line numbers it tells as bad."""
    counts, members, bad = {}, {}, []
    for number, source, destination, packets, size in table.rows:
        text = packets if weight == "packets" else size
        if not text.isdigit() or int(text) > LARGEST:
            bad.append(number)
            continue
        value = int(text)
        if value == 0:
            continue
        addresses = [source, destination]
        if by_lines:
            addresses = list(dict.fromkeys(addresses))
            networks = list(dict.fromkeys(network_of(a, prefixes[a.version]) for a in addresses))
        else:
            networks = [network_of(a, prefixes[a.version]) for a in addresses]
        for network in networks:
            counts[network] = counts.get(network, 0) + value
        for address in addresses:
            members.setdefault(network_of(address, prefixes[address.version]), set()).add(address)
    order = sorted(counts, key=lambda n: (-counts[n], n.version, int(n.network_address)))
    if distinct:
        lines = [f"{counts[n]} {len(members[n])} {shown(n)}" for n in order]
    else:
        lines = [f"{counts[n]} {shown(n)}" for n in order]
    return "".join(line + "\n" for line in lines), bad


def main():
    netsift = sys.argv[1]
    rng = random.Random(20250104)
    checked = 0
    for round_number in range(ROUNDS):
        table = Table(rng, "csv" if round_number % 2 == 0 else "log")
        path = os.path.join(os.environ.get("TMPDIR", "/tmp"), f"netsift-flows-{os.getpid()}-{round_number}")
        with open(path, "w", encoding="ascii") as out:
            out.write(table.text)
        try:
            for weight in ("packets", "bytes"):
                for prefixes, distinct, by_lines in (({4: 32, 6: 128}, False, False), ({4: 24, 6: 48}, False, False),
                                                     ({4: 16, 6: 32}, True, False), ({4: 20, 6: 64}, False, True)):
                    expected, bad = model(table, weight, prefixes, distinct, by_lines)
                    view = ["--by4", f"/{prefixes[4]}", "--by6", f"/{prefixes[6]}"] + (["--distinct"] if distinct else [])
                    view += ["--lines"] if by_lines else []
                    for jobs, environment in THREADS:
                        arguments = [netsift, "tally", jobs] + view + table.options(weight) + [path]
                        run = subprocess.run(arguments, capture_output=True, text=True, timeout=60,
                                             env={**os.environ, **environment})
                        told = [int(line.split(":")[2]) for line in run.stderr.splitlines()]
                        if run.stdout != expected or told != bad or run.returncode != (2 if bad else 0):
                            sys.exit(f"round {round_number} ({table.shape}), {' '.join(arguments[2:-1])}: "
                                     f"exit {run.returncode}, {len(run.stdout)} bytes beside the model's "
                                     f"{len(expected)}, bad lines {told[:5]} beside {bad[:5]}\n{run.stderr[:500]}")
                        checked += 1
        finally:
            os.unlink(path)
    print(f"{checked} runs of tally --weight-field gave the model's answer")


if __name__ == "__main__":
    main()
