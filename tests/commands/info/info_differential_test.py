#!/usr/bin/env python3
"""netsift info --json against Python's ipaddress: a million random inputs of both families
in one run from standard input, and the edges, every field of every record compared.

ipaddress gives the addresses, masks, counts and reverse names; the host rules and the
type table are a small model of their own below. Python writes an IPv4-mapped address in
hex before 3.13; netsift dots it, and so does the model's writer here."""

import argparse
import ipaddress
import json
import multiprocessing
import os
import random
import subprocess
import sys
import tempfile

V4, V6 = 4, 6
WIDTH = {V4: 32, V6: 128}

# The special-purpose blocks and their labels; the most specific holder wins.
TYPE_BLOCKS = {
    V4: [("0.0.0.0/8", "this-network"), ("0.0.0.0/32", "this-host"), ("10.0.0.0/8", "private"),
         ("172.16.0.0/12", "private"), ("192.168.0.0/16", "private"), ("100.64.0.0/10", "shared"),
         ("127.0.0.0/8", "loopback"), ("169.254.0.0/16", "link-local"), ("192.0.0.0/24", "ietf-protocol"),
         ("192.0.0.0/29", "service-continuity"), ("192.0.0.8/32", "dummy"), ("192.0.0.9/32", "pcp-anycast"),
         ("192.0.0.10/32", "turn-anycast"), ("192.0.0.170/32", "nat64-discovery"),
         ("192.0.0.171/32", "nat64-discovery"), ("192.0.2.0/24", "documentation"),
         ("192.31.196.0/24", "as112"), ("192.52.193.0/24", "amt"), ("192.175.48.0/24", "as112"),
         ("198.51.100.0/24", "documentation"), ("203.0.113.0/24", "documentation"),
         ("192.88.99.0/24", "6to4-relay"), ("192.88.99.2/32", "6a44-relay"), ("198.18.0.0/15", "benchmarking"),
         ("224.0.0.0/4", "multicast"), ("240.0.0.0/4", "reserved"), ("255.255.255.255/32", "limited-broadcast")],
    V6: [("::/128", "unspecified"), ("::1/128", "loopback"), ("::ffff:0:0/96", "ipv4-mapped"),
         ("64:ff9b::/96", "nat64"), ("64:ff9b:1::/48", "nat64-local"), ("100::/64", "discard"),
         ("100:0:0:1::/64", "dummy"), ("2001::/23", "ietf-protocol"), ("2001:1::1/128", "pcp-anycast"),
         ("2001:1::2/128", "turn-anycast"), ("2001:1::3/128", "dns-sd-anycast"), ("2001:3::/32", "amt"),
         ("2001:4:112::/48", "as112"), ("2620:4f:8000::/48", "as112"), ("2001:30::/28", "drone-remote-id"),
         ("5f00::/16", "srv6-sid"),
         ("2001::/32", "teredo"), ("2001:2::/48", "benchmarking"), ("2001:db8::/32", "documentation"),
         ("3fff::/20", "documentation"), ("2001:10::/28", "orchid"), ("2001:20::/28", "orchid-v2"),
         ("2002::/16", "6to4"), ("fc00::/7", "unique-local"), ("fe80::/10", "link-local"),
         ("ff00::/8", "multicast")],
}
# (base, prefix, label), longest prefix first.
BLOCKS = {
    version: sorted(((int(ipaddress.ip_network(text).network_address), ipaddress.ip_network(text).prefixlen,
                      label) for text, label in blocks), key=lambda block: -block[1])
    for version, blocks in TYPE_BLOCKS.items()
}


def address_type(version, value):
    width = WIDTH[version]
    for base, prefix, label in BLOCKS[version]:
        if value >> (width - prefix) == base >> (width - prefix):
            return label
    if version == V4 or value >> 125 == 1:  # 2000::/3
        return "global"
    return "reserved"


def text_of(address):
    """RFC 5952 text, with an IPv4-mapped address dotted."""
    if address.version == V6 and address.ipv4_mapped is not None:
        return "::ffff:" + str(address.ipv4_mapped)
    return str(address)


def host_rule(version, prefix):
    """The addresses a network's hosts leave out at its start and at its end."""
    host_bits = WIDTH[version] - prefix
    if host_bits < 2:
        return 0, 0
    return (1, 1) if version == V4 else (1, 0)


def expected_record(text, version, value, prefix):
    kind = ipaddress.IPv4Network if version == V4 else ipaddress.IPv6Network
    network = kind((value, prefix), strict=False)
    address = network.network_address.__class__(value)
    start, end = int(network.network_address), int(network.broadcast_address)
    left_at_start, left_at_end = host_rule(version, prefix)
    make = address.__class__
    return {
        "input": text,
        "version": version,
        "address": text_of(address),
        "prefix": prefix,
        "netmask": text_of(network.netmask),
        "wildcard": text_of(network.hostmask),
        "network": f"{text_of(network.network_address)}/{prefix}",
        "broadcast": text_of(network.broadcast_address) if version == V4 and prefix <= 30 else None,
        "first": text_of(make(start + left_at_start)),
        "last": text_of(make(end - left_at_end)),
        "hosts": str(network.num_addresses - left_at_start - left_at_end),
        "addresses": str(network.num_addresses),
        "type": address_type(version, value),
        "reverse_pointer": address.reverse_pointer,
    }


def random_value(chooser, version):
    width = WIDTH[version]
    pick = chooser.random()
    if pick < 0.25:
        # Inside a special-purpose block, near one of its ends half the time.
        base, prefix, _ = chooser.choice(BLOCKS[version])
        size = 1 << (width - prefix)
        offset = chooser.randrange(size) if chooser.random() < 0.5 else chooser.choice([0, 1, size - 2, size - 1])
        return base + offset % size
    if version == V6 and pick < 0.45:
        # Runs of zero groups of every length, for the :: of the writer and the reader.
        value = 0
        for _ in range(8):
            value = value << 16 | (0 if chooser.random() < 0.5 else chooser.getrandbits(chooser.choice([4, 8, 16])))
        return value
    return chooser.getrandbits(width)


def address_text(chooser, version, value):
    if version == V4:
        return str(ipaddress.IPv4Address(value))
    address = ipaddress.IPv6Address(value)
    pick = chooser.random()
    if pick < 0.1:
        return address.exploded
    if pick < 0.2:
        return str(address).upper()
    if pick < 0.3:
        # The last 32 bits dotted.
        groups = address.exploded.split(":")
        return ":".join(groups[:6]) + ":" + str(ipaddress.IPv4Address(value & 0xffffffff))
    return str(address)


def random_input(chooser):
    version = V4 if chooser.random() < 0.5 else V6
    width = WIDTH[version]
    value = random_value(chooser, version)
    prefix = chooser.randint(0, width)
    text = address_text(chooser, version, value)
    pick = chooser.random()
    if pick < 0.15:
        return text, version, value, width
    if pick < 0.3:
        return f"{text} /{prefix}", version, value, prefix
    if version == V4 and pick < 0.55:
        mask = str(ipaddress.IPv4Network(f"0.0.0.0/{prefix}").netmask)
        return (f"{text}/{mask}" if pick < 0.45 else f"{text} {mask}"), version, value, prefix
    return f"{text}/{prefix}", version, value, prefix


def part_inputs(seed, part, count):
    chooser = random.Random(f"{seed}-{part}")
    return [random_input(chooser) for _ in range(count)]


def part_input_text(arguments):
    return "".join(row[0] + "\n" for row in part_inputs(*arguments))


def check_part(arguments):
    """Compares one part's records with the output file's lines from the given offset;
    returns the first few mismatches."""
    seed, part, count, output_path, offset = arguments
    mismatches = []
    with open(output_path, "rb") as output:
        output.seek(offset)
        for row in part_inputs(seed, part, count):
            line = output.readline().decode("utf-8").rstrip("\n")
            expected = json.dumps(expected_record(*row))
            if line != expected and len(mismatches) < 5:
                mismatches.append(describe(row[0], line, expected))
    return mismatches


def describe(text, line, expected):
    try:
        got = json.loads(line)
    except ValueError:
        return f"{text!r}: not a JSON line: {line!r}"
    wanted = json.loads(expected)
    fields = [f"{key}: {got.get(key)!r} != {wanted.get(key)!r}" for key in wanted if got.get(key) != wanted.get(key)]
    fields += [f"extra key {key}" for key in got if key not in wanted]
    return f"{text!r}: " + ("; ".join(fields) or f"{line!r} != {expected!r}")


def edge_inputs():
    rows = []
    for version, texts in [(V4, ["0.0.0.0/0", "255.255.255.255", "255.255.255.255/0", "0.0.0.0",
                                 "10.1.2.3/31", "10.1.2.3/32", "10.1.2.3/30", "10.1.2.3/1", "10.1.2.3/08",
                                 "10.1.2.3/00"]),
                           (V6, ["::/0", "::", "::1", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff/0",
                                 "2001:db8::7/127", "2001:db8::7/128", "2001:db8::7/126", "2001:db8::7/1",
                                 "::ffff:1.2.3.4/96", "::ffff:0:0/95", "::fffe:ffff:ffff", "::1:0:0:0",
                                 "2001:db8::7/064", "::1/0128"])]:
        for text in texts:
            network = ipaddress.ip_network(text, strict=False)
            value = int(ipaddress.ip_address(text.split("/")[0]))
            rows.append((text, version, value, network.prefixlen))
    # Each registry block's first and last address, alone and with the block's prefix.
    for version, blocks in BLOCKS.items():
        make = ipaddress.IPv4Address if version == V4 else ipaddress.IPv6Address
        for base, prefix, _ in blocks:
            width = WIDTH[version]
            for value in (base, base + (1 << (width - prefix)) - 1):
                for value_outside in (value - 1, value + 1):
                    if 0 <= value_outside < 1 << width:
                        rows.append((str(make(value_outside)), version, value_outside, width))
                rows.append((str(make(value)), version, value, width))
                rows.append((f"{make(value)}/{prefix}", version, value, prefix))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("netsift")
    parser.add_argument("--count", type=int, default=1_000_000)
    parser.add_argument("--seed", type=int, default=9)
    parser.add_argument("-j", "--jobs", type=int, default=min(8, os.cpu_count() or 1))
    options = parser.parse_args()

    parts = max(options.jobs * 4, 1)
    counts = [options.count // parts + (1 if part < options.count % parts else 0) for part in range(parts)]
    edges = edge_inputs()
    with tempfile.TemporaryDirectory(prefix="netsift-info-") as directory, \
            multiprocessing.Pool(options.jobs) as pool:
        input_path = os.path.join(directory, "inputs")
        output_path = os.path.join(directory, "records")
        with open(input_path, "w", encoding="ascii") as inputs:
            inputs.write("".join(row[0] + "\n" for row in edges))
            for text in pool.imap(part_input_text, [(options.seed, part, count) for part, count in enumerate(counts)]):
                inputs.write(text)
        with open(input_path, "rb") as inputs, open(output_path, "wb") as records:
            completed = subprocess.run([options.netsift, "info", "--json"], stdin=inputs, stdout=records,
                                       stderr=subprocess.PIPE, check=False)
        failures = []
        if completed.returncode != 0 or completed.stderr:
            failures.append(f"exit code {completed.returncode}, standard error {completed.stderr[:500]!r}")
        # The run above used every processor; one thread, and many over small blocks,
        # must give the same bytes.
        with open(output_path, "rb") as records:
            all_threads = records.read()
        for jobs, environment in (["-j1"], {}), (["-j64"], {"NETSIFT_BLOCK_BYTES": "4096"}):
            with open(input_path, "rb") as inputs:
                again = subprocess.run([options.netsift, "info", "--json", *jobs], stdin=inputs, capture_output=True,
                                       check=False, env={**os.environ, **environment})
            if again.stdout != all_threads or again.returncode != completed.returncode:
                failures.append(f"info --json {' '.join(jobs)} gave other bytes than with every processor")

        # Where each part's records start in the output.
        offsets = []
        with open(output_path, "rb") as records:
            for row in edges:
                line = records.readline().decode("utf-8").rstrip("\n")
                expected = json.dumps(expected_record(*row))
                if line != expected:
                    failures.append(describe(row[0], line, expected))
            position = records.tell()
            for count in counts:
                offsets.append(position)
                for _ in range(count):
                    position += len(records.readline())
            if position != os.path.getsize(output_path):
                failures.append(f"{os.path.getsize(output_path) - position} bytes after the last record")
        for mismatches in pool.imap(check_part, [(options.seed, part, count, output_path, offsets[part])
                                                 for part, count in enumerate(counts)]):
            failures.extend(mismatches)

    total = len(edges) + options.count
    for failure in failures[:20]:
        print("FAIL", failure)
    print(f"info differential: {total} inputs, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
