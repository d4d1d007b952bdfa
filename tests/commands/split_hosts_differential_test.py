#!/usr/bin/env python3
"""split and hosts of the real program beside Python's ipaddress and a plain model.

Usage: split_hosts_differential_test.py NETSIFT [SEED]

Random networks of both families, host bits often set: `split NETWORK /PREFIX` against
ipaddress's subnets(), `hosts` against the host rules (checked against ipaddress's
hosts() where the two agree by definition) and `hosts --all` against every address;
`split --hosts` against a model that places each subnet by searching the free space for
its lowest aligned start, rather than by the running sum the program uses.
"""

import ipaddress
import json
import random
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

NETSIFT = ""
RUNS_EACH = 160  # runs of each kind; all of them take a few seconds, also sanitized


def run(arguments):
    finished = subprocess.run([NETSIFT, *arguments], stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=60, check=False)
    return finished.returncode, finished.stdout.decode("ascii"), finished.stderr.decode("ascii")


def width(version):
    return 32 if version == 4 else 128


def random_address(rng, version):
    return ipaddress.ip_address(rng.getrandbits(width(version)) if version == 6 else rng.getrandbits(32))


def network_text(rng, address, prefix):
    """ADDRESS/PREFIX with the host bits as drawn, or now and then the bare address
    and the prefix as two arguments, or an IPv4 mask."""
    choice = rng.random()
    if choice < 0.1:
        return [str(address), f"/{prefix}"]
    if choice < 0.2 and address.version == 4:
        return [f"{address}/{ipaddress.ip_network(f'0.0.0.0/{prefix}').netmask}"]
    return [f"{address}/{prefix}"]


def edge_prefix(rng, low, high):
    """A prefix between low and high, the ends drawn more often than the middle."""
    return rng.choice([low, high, rng.randint(low, high), rng.randint(low, high)])


# ----- split NETWORK /PREFIX

def split_case(rng):
    version = rng.choice([4, 6])
    bits = width(version)
    prefix = edge_prefix(rng, 0, bits)
    new_prefix = min(bits, prefix + rng.choice([0, 1, rng.randint(0, 10)]))
    address = random_address(rng, version)
    json_view = rng.random() < 0.3
    arguments = ["split", *network_text(rng, address, prefix), f"/{new_prefix}"] + (["--json"] if json_view else [])
    network = ipaddress.ip_network(f"{address}/{prefix}", strict=False)
    subnets = [str(subnet) for subnet in network.subnets(new_prefix=new_prefix)]
    if json_view:
        lines = [json.dumps({"network": subnet}) for subnet in subnets]
    else:
        lines = subnets
    return arguments, (0, "".join(line + "\n" for line in lines), "")


# ----- hosts NETWORK [--all]

def model_hosts(network):
    """The host rules, written from their statement: IPv4 loses the network address and
    the broadcast up to /30, IPv6 only the network address up to /126; a /31 or /127
    keeps both of its addresses, a /32 or /128 its one."""
    host_bits = width(network.version) - network.prefixlen
    first, last = int(network.network_address), int(network.broadcast_address)
    if host_bits >= 2:
        first += 1
        if network.version == 4:
            last -= 1
    return [ipaddress.ip_address(value) if network.version == 4 else ipaddress.IPv6Address(value)
            for value in range(first, last + 1)]


def hosts_case(rng):
    version = rng.choice([4, 6])
    bits = width(version)
    prefix = edge_prefix(rng, bits - 10, bits)
    address = random_address(rng, version)
    every = rng.random() < 0.3
    network = ipaddress.ip_network(f"{address}/{prefix}", strict=False)
    if every:
        expected = list(network)
    else:
        expected = model_hosts(network)
        # ipaddress says the same wherever its rules and the model's meet by definition.
        if network.prefixlen <= bits - 2:
            assert list(network.hosts()) == expected, network
    arguments = ["hosts", *network_text(rng, address, prefix)] + (["--all"] if every else [])
    return arguments, (0, "".join(f"{host}\n" for host in expected), "")


# ----- split NETWORK --hosts N[,N...]

def model_prefix_for(hosts, version):
    """The longest prefix whose subnet holds that many hosts, by trying each in turn."""
    bits = width(version)
    for prefix in range(bits, -1, -1):
        size = 2 ** (bits - prefix)
        usable = size if size <= 2 else size - (2 if version == 4 else 1)
        if usable >= hosts:
            return prefix
    return None


def free_intervals(start, end, taken):
    """[first, last] pieces of start..end not in the taken intervals."""
    pieces, cursor = [], start
    for first, last in sorted(taken):
        if first > cursor:
            pieces.append((cursor, first - 1))
        cursor = max(cursor, last + 1)
    if cursor <= end:
        pieces.append((cursor, end))
    return pieces


def model_plan(network, counts):
    """Places the requests largest first (equal sizes as given), each at the lowest free
    address aligned for it; returns the placed (start, prefix, count) and the free blocks,
    or None when some request finds no room."""
    version = network.version
    bits = width(version)
    requests = sorted(((model_prefix_for(count, version), order, count) for order, count in enumerate(counts)),
                      key=lambda request: (request[0], request[1]))
    start, end = int(network.network_address), int(network.broadcast_address)
    taken, placed = [], []
    for prefix, _, count in requests:
        size = 2 ** (bits - prefix)
        spot = None
        for first, last in free_intervals(start, end, taken):
            aligned = -(-first // size) * size
            if aligned + size - 1 <= last:
                spot = aligned
                break
        if spot is None:
            return None
        taken.append((spot, spot + size - 1))
        placed.append((spot, prefix, count))
    address = ipaddress.ip_address if version == 4 else ipaddress.IPv6Address
    free = []
    for first, last in free_intervals(start, end, taken):
        free.extend(ipaddress.summarize_address_range(address(first), address(last)))
    free = list(ipaddress.collapse_addresses(free))
    placed.sort()
    return [(f"{address(spot)}/{prefix}", count) for spot, prefix, count in placed], [str(block) for block in free]


def random_counts(rng, version, host_bits):
    """Counts near the sizes that matter: 1, 2, 3, 2^k - 2, 2^k - 1, 2^k and a few at random."""
    counts = []
    for _ in range(rng.randint(1, 7)):
        k = rng.randint(1, max(1, min(host_bits, width(version))))
        choice = rng.random()
        if choice < 0.2:
            counts.append(rng.choice([1, 2, 3]))
        elif choice < 0.7:
            counts.append(max(1, 2 ** k + rng.choice([-2, -1, 0, 1])))
        else:
            counts.append(rng.randint(1, 2 ** k))
    return counts


def plan_case(rng):
    version = rng.choice([4, 6])
    bits = width(version)
    prefix = edge_prefix(rng, 0, bits - 1) if version == 4 else edge_prefix(rng, 0, bits - 1)
    address = random_address(rng, version)
    network = ipaddress.ip_network(f"{address}/{prefix}", strict=False)
    host_bits = bits - prefix
    counts = random_counts(rng, version, host_bits)
    if version == 4:
        counts = [min(count, 2 ** 32 - 2) for count in counts]
    else:
        counts = [min(count, 2 ** 128 - 1) for count in counts]
    json_view = rng.random() < 0.3
    text = network_text(rng, address, prefix)
    arguments = ["split", *text, "--hosts", ",".join(map(str, counts))] + (["--json"] if json_view else [])
    plan = model_plan(network, counts)
    needed = sum(2 ** (bits - model_prefix_for(count, version)) for count in counts)
    room = 2 ** host_bits
    # Placed largest first, alignment never leaves a gap: only the sum decides.
    assert (plan is None) == (needed > room), (network, counts)
    if plan is None:
        message = (f"netsift: {' '.join(text)}: does not fit: the subnets need {needed} addresses, "
                   f"{needed - room} more than the network's {room}\n")
        return arguments, (2, "", message)
    placed, free = plan
    if json_view:
        lines = [json.dumps({"network": subnet, "requested": str(count)}) for subnet, count in placed]
        lines += [json.dumps({"network": block, "free": True}) for block in free]
    else:
        lines = [f"{subnet} {count}" for subnet, count in placed] + [f"{block} free" for block in free]
    return arguments, (0, "".join(line + "\n" for line in lines), "")


def check(case):
    arguments, expected = case
    got = run(arguments)
    return None if got == expected else (arguments, expected, got)


def reader_gone_ends_quietly():
    """A reader that stops after a line, as `| head -1` does: the endless runs end with
    exit code 0 and nothing on standard error, SIGPIPE or not."""
    problems = []
    for arguments in (["hosts", "::/0"], ["split", "::/0", "/128"], ["hosts", "--all", "0.0.0.0/0"]):
        process = subprocess.Popen([NETSIFT, *arguments], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        first = process.stdout.readline()
        process.stdout.close()
        error = process.stderr.read()
        code = process.wait(timeout=60)
        if (code, error) != (0, b"") or not first.endswith(b"\n"):
            problems.append(f"netsift {' '.join(arguments)} | head -1: exit {code}, error {error!r}")
    return problems


def main():
    global NETSIFT
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    NETSIFT = sys.argv[1]
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 20240611
    rng = random.Random(seed)
    cases = []
    for make in (split_case, hosts_case, plan_case):
        cases.extend(make(rng) for _ in range(RUNS_EACH))
    with ThreadPoolExecutor(max_workers=8) as pool:
        failures = [failure for failure in pool.map(check, cases) if failure]
    problems = reader_gone_ends_quietly()
    for problem in problems:
        print(problem)
    for arguments, expected, got in failures[:10]:
        print(f"netsift {' '.join(arguments)}")
        print(f"  expected exit {expected[0]}, output {expected[1][:300]!r}, error {expected[2]!r}")
        print(f"  got      exit {got[0]}, output {got[1][:300]!r}, error {got[2]!r}")
    print(f"split/hosts differential (seed {seed}): {len(cases) - len(failures)} of {len(cases)} runs agree")
    return 1 if failures or problems else 0


if __name__ == "__main__":
    sys.exit(main())
