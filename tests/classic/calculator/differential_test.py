#!/usr/bin/env python3
"""Compares the program's reports with Python's ipaddress module for random valid inputs.

Usage: differential_test.py PROGRAM [--seed N] [--count N]
"""
import argparse
import concurrent.futures
import ipaddress
import os
import random
import subprocess
import sys

# First octet ranges of the classes; every other first octet has none.
CLASS_RANGES = [(1, 126, "A"), (127, 127, "loop"), (128, 191, "B"), (192, 223, "C"), (224, 239, "D")]


def class_name(first_octet):
    for first, last, name in CLASS_RANGES:
        if first <= first_octet <= last:
            return name
    return "none"


def dotted_text(address, rng):
    """The address as an argument, some groups written with leading zeros, which read as decimal."""
    groups = []
    for octet in address.packed:
        width = rng.choice([0, 0, 0, 2, 3])
        groups.append(str(octet).zfill(width))
    return ".".join(groups)


def padded(address):
    return ".".join(f"{octet:3d}" for octet in address.packed)


def expected_output(address, prefix_length):
    network = ipaddress.IPv4Network((address, prefix_length), strict=False)
    first_host = network.network_address + 1
    last_host = network.broadcast_address - 1
    lines = [
        f"Class={class_name(address.packed[0])}",
        f"ip   = {padded(address)} ",
        f"sm   = {padded(network.netmask)} /{prefix_length:3d} ",
        f"net  = {padded(network.network_address)} ",
        f"first= {padded(first_host)} ",
        f"last = {padded(last_host)} ",
        f"bcast= {padded(network.broadcast_address)} ",
        f"available hosts= {2 ** (32 - prefix_length) - 2:5d} ",
    ]
    return "".join("\r\n" + line for line in lines).encode("ascii")


def random_case(rng):
    """Arguments and the report that ipaddress gives for them, in the prefix or the mask form."""
    address = ipaddress.IPv4Address(rng.getrandbits(32))
    prefix_length = rng.randint(0, 30)
    if rng.random() < 0.5:
        second = f"/{prefix_length:02d}"
    else:
        netmask = ipaddress.IPv4Network((0, prefix_length)).netmask
        second = dotted_text(netmask, rng)
    return [dotted_text(address, rng), second], expected_output(address, prefix_length)


def run_one(program, arguments):
    result = subprocess.run([program, *arguments], stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=10)
    return result.returncode, result.stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--count", type=int, default=2000)
    options = parser.parse_args()
    seed = options.seed if options.seed is not None else random.SystemRandom().randrange(2 ** 32)
    rng = random.Random(seed)
    cases = [random_case(rng) for _ in range(options.count)]

    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 4) as pool:
        runs = pool.map(lambda case: run_one(options.program, case[0]), cases)
        for (arguments, expected), (exit_code, output) in zip(cases, runs):
            if exit_code != 0 or output != expected:
                failures.append((arguments, expected, exit_code, output))

    if failures:
        print(f"{len(failures)} of {len(cases)} cases differ; replay with --seed {seed}")
        for arguments, expected, exit_code, output in failures[:5]:
            print(f"  arguments {arguments}: exit code {exit_code}")
            print(f"    expected {expected!r}")
            print(f"    got      {output!r}")
        return 1
    print(f"{len(cases)} cases agree (seed {seed})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
