#!/usr/bin/env python3
"""Captures of real traffic, made by the real tools, read by the real program.

In a network namespace of its own, addresses of two IPv4 /24s and two IPv6 /64s are put
on the loopback interface and a bounded burst is sent between them: pings and a small
TCP exchange over each family. tcpdump captures it on the loopback (Ethernet, pcap, in
microseconds), on every interface (Linux cooked v2) and as cooked v1 in nanoseconds;
dumpcap captures both interfaces into one pcapng file, and tshark turns the loopback's
pcap into pcapng. For each file:

- tally, tally --bytes, --src, --dst and --by4 /24 must give tshark's IPv4 and IPv6
  endpoints (`-z endpoints,ip`, `-z endpoints,ipv6`: packets, bytes, sent and received);
- tally --pairs and --pairs --bytes must give its conversations (`-z conv,ip`,
  `-z conv,ipv6`), each direction apart;
- sift -f of two networks must write the packets `tcpdump -r FILE -w OUT net A or net B`
  writes, byte for byte, and sift -c must count them; for the pcapng of two interfaces,
  which tcpdump does not read, tshark's display filter of the same networks stands in.

Needs root, unshare, ip, ping, tcpdump and tshark (scripts/install-test-deps); where one
is missing or the namespace is refused, the test is skipped with the reason.

Usage: real_traffic_test.py NETSIFT
"""

import collections
import ipaddress
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

SKIP = 77
NETSIFT = ""
NETWORKS = ["10.0.2.0/24", "2001:db8:1::/48"]

TRAFFIC = r"""
set -e
ip link set lo up
for address in 10.0.1.1/24 10.0.1.2/24 10.0.2.1/24; do ip addr add $address dev lo; done
for address in 2001:db8:1::1/64 2001:db8:1::2/64 2001:db8:2::1/64; do ip addr add $address dev lo nodad; done
tcpdump -i lo -U -w lo.pcap 2> lo.log &
tcpdump -i any -U -w any.pcap 2> any.log &
tcpdump -i any -y LINUX_SLL --time-stamp-precision nano -U -w sll.pcap 2> sll.log &
dumpcap -i lo -i any -n -w two.pcapng 2> two.log &
for log in lo.log any.log sll.log two.log; do
  for try in $(seq 100); do grep -q -i -E "listening|capturing" $log && break; sleep 0.1; done
done
sleep 0.5
ping -c 3 -i 0.2 -I 10.0.1.1 10.0.2.1 > /dev/null
ping -c 2 -i 0.2 -I 10.0.1.2 10.0.1.1 > /dev/null
ping -c 2 -i 0.2 -I 2001:db8:1::1 2001:db8:2::1 > /dev/null
ping -c 2 -i 0.2 -I 2001:db8:1::2 2001:db8:1::1 > /dev/null
python3 - <<'EXCHANGE'
import socket, threading
def exchange(family, server, client):
    listener = socket.socket(family, socket.SOCK_STREAM)
    listener.bind((server, 0))
    listener.listen(1)
    def serve():
        connection, _ = listener.accept()
        connection.sendall(connection.recv(100) * 3)
        connection.close()
    thread = threading.Thread(target=serve)
    thread.start()
    talker = socket.socket(family, socket.SOCK_STREAM)
    talker.bind((client, 0))
    talker.connect((server, listener.getsockname()[1]))
    talker.sendall(b"hello, capture")
    talker.recv(100)
    talker.close()
    thread.join()
    listener.close()
exchange(socket.AF_INET, "10.0.2.1", "10.0.1.1")
exchange(socket.AF_INET6, "2001:db8:2::1", "2001:db8:1::2")
EXCHANGE
sleep 1
kill -INT $(jobs -p)
wait
"""


def skip(reason):
    print(f"SKIPPED: {reason}")
    sys.exit(SKIP)


def fail(message):
    print(f"FAILED: {message}")
    sys.exit(1)


def check_environment():
    if os.geteuid() != 0:
        skip("capturing in a network namespace needs root, and this runs as another user")
    for tool in ("unshare", "ip", "ping", "tcpdump", "tshark", "dumpcap"):
        if shutil.which(tool) is None:
            skip(f"{tool} is not installed (scripts/install-test-deps installs it)")
    probe = subprocess.run(["unshare", "-n", "ip", "link", "set", "lo", "up"], capture_output=True, text=True)
    if probe.returncode != 0:
        skip(f"no network namespace of our own here: {probe.stderr.strip()}")


def run(arguments, **options):
    result = subprocess.run(arguments, capture_output=True, **options)
    if result.returncode not in (0, 1):
        fail(f"{' '.join(map(str, arguments))} exited {result.returncode}: {result.stderr.decode(errors='replace')}")
    return result


def netsift(arguments):
    return run([NETSIFT] + arguments).stdout.decode()


def tshark_table(path, table):
    """The rows of `tshark -q -z TABLE` between its column heads and its closing rule."""
    out = run(["tshark", "-r", path, "-q", "-z", table]).stdout.decode()
    rows, inside = [], False
    for line in out.splitlines():
        if line.startswith("="):
            inside = False
        elif "|" in line:
            inside = True
        elif inside and line.strip():
            rows.append(line.split())
    return rows


def endpoints(path):
    """address -> (packets, bytes, sent packets, sent bytes, received packets, received bytes)."""
    table = {}
    for kind in ("endpoints,ip", "endpoints,ipv6"):
        for row in tshark_table(path, kind):
            table[ipaddress.ip_address(row[0])] = tuple(int(value) for value in row[1:7])
    return table


def conversations(path):
    """(source, destination) -> (frames, bytes), each direction of a conversation apart."""
    table = {}
    for kind in ("conv,ip", "conv,ipv6"):
        for row in tshark_table(path, kind):
            # A <-> B, then frames and bytes B to A, A to B and both, each count of bytes
            # with its unit.
            first, second = ipaddress.ip_address(row[0]), ipaddress.ip_address(row[2])
            if row[5] != "bytes" or row[8] != "bytes":
                fail(f"a conversation of {path} larger than tshark writes in bytes: {row}")
            for pair, frames, size in (((second, first), row[3], row[4]), ((first, second), row[6], row[7])):
                if int(frames) > 0:
                    table[pair] = (int(frames), int(size))
    return table


def tally(path, options):
    """The lines of `tally OPTIONS PATH` as key -> count; a key is an address or network, or
    a pair of them."""
    counts = {}
    for line in netsift(["tally"] + options + [path]).splitlines():
        fields = line.split()
        key = tuple(ipaddress.ip_network(field) for field in fields[1:])
        counts[key if len(key) > 1 else key[0]] = int(fields[0])
    return counts


def by_network(table, column, ipv4_prefix):
    counts = collections.Counter()
    for address, values in table.items():
        prefix = ipv4_prefix if address.version == 4 else 128
        counts[ipaddress.ip_network(f"{address}/{prefix}", strict=False)] += values[column]
    return {network: count for network, count in counts.items() if count > 0}


def expect_equal(what, ours, theirs):
    if ours != theirs:
        fail(f"{what}:\n  netsift: {sorted(ours.items())}\n  tshark:  {sorted(theirs.items())}")


def packets_of(path):
    """The packets of a pcap or pcapng file: (captured bytes, original length) each, and for
    a pcap, each record whole."""
    data = open(path, "rb").read()
    packets, records = [], []
    if data[:4] in (b"\xd4\xc3\xb2\xa1", b"\x4d\x3c\xb2\xa1", b"\xa1\xb2\xc3\xd4", b"\xa1\xb2\x3c\x4d"):
        order = "<" if data[0] in (0xd4, 0x4d) else ">"
        at = 24
        while at < len(data):
            captured, original = struct.unpack_from(order + "II", data, at + 8)
            packets.append((data[at + 16:at + 16 + captured], original))
            records.append(data[at:at + 16 + captured])
            at += 16 + captured
        return packets, records
    at, order = 0, "<"
    while at < len(data):
        if data[at:at + 4] == b"\x0a\x0d\x0d\x0a":
            order = "<" if data[at + 8:at + 12] == b"\x4d\x3c\x2b\x1a" else ">"
        kind, length = struct.unpack_from(order + "II", data, at)
        if kind == 6:
            captured, original = struct.unpack_from(order + "II", data, at + 20)
            packets.append((data[at + 28:at + 28 + captured], original))
        at += length
    return packets, records


def check_file(folder, name):
    path = os.path.join(folder, name)
    table = endpoints(path)
    if not table:
        fail(f"tshark finds no IP endpoints in {name}: no traffic was captured")
    expect_equal(f"{name}: tally", tally(path, []), by_network(table, 0, 32))
    expect_equal(f"{name}: tally --bytes", tally(path, ["--bytes"]), by_network(table, 1, 32))
    expect_equal(f"{name}: tally --src", tally(path, ["--src"]), by_network(table, 2, 32))
    expect_equal(f"{name}: tally --dst --bytes", tally(path, ["--dst", "--bytes"]), by_network(table, 5, 32))
    expect_equal(f"{name}: tally --by4 /24", tally(path, ["--by4", "/24"]), by_network(table, 0, 24))
    expect_equal(f"{name}: tally --by4 /24 --bytes", tally(path, ["--by4", "/24", "--bytes"]),
                 by_network(table, 1, 24))
    pairs = conversations(path)
    expect_equal(f"{name}: tally --pairs", tally(path, ["--pairs"]),
                 {(ipaddress.ip_network(a), ipaddress.ip_network(b)): v[0] for (a, b), v in pairs.items()})
    expect_equal(f"{name}: tally --pairs --bytes", tally(path, ["--pairs", "--bytes"]),
                 {(ipaddress.ip_network(a), ipaddress.ip_network(b)): v[1] for (a, b), v in pairs.items()})

    listed = os.path.join(folder, "networks.txt")
    selected = os.path.join(folder, f"{name}.sifted")
    with open(selected, "wb") as out:
        result = subprocess.run([NETSIFT, "sift", "-f", listed, path], stdout=out, stderr=subprocess.PIPE)
    if result.returncode != 0:
        fail(f"{name}: sift -f exited {result.returncode}: {result.stderr.decode(errors='replace')}")
    reference = os.path.join(folder, f"{name}.reference")
    # tcpdump writes the precision it reads in: nanoseconds only when asked to read them.
    precision = ["--time-stamp-precision", "nano"] if open(path, "rb").read(4) in (b"\x4d\x3c\xb2\xa1",
                                                                                  b"\xa1\xb2\x3c\x4d") else []
    filtered = run(["tcpdump"] + precision + ["-r", path, "-w", reference, f"net {NETWORKS[0]} or net {NETWORKS[1]}"])
    if filtered.returncode == 0:
        ours, our_records = packets_of(selected)
        theirs, their_records = packets_of(reference)
        if name.endswith(".pcap"):
            if our_records != their_records:
                fail(f"{name}: sift -f wrote {len(our_records)} records, tcpdump {len(their_records)}, "
                     "not the same bytes")
            if open(selected, "rb").read(24)[:4] != open(path, "rb").read(4):
                fail(f"{name}: sift -f wrote another file header")
    else:
        # Interfaces of two link types in one pcapng are more than tcpdump reads.
        shown = " or ".join(f"{'ip' if ':' not in n else 'ipv6'}.addr == {n}" for n in NETWORKS)
        run(["tshark", "-r", path, "-Y", shown, "-w", reference, "-F", "pcapng"])
        ours, _ = packets_of(selected)
        theirs, _ = packets_of(reference)
    if ours != theirs or not ours:
        fail(f"{name}: sift -f selected {len(ours)} packets, the reference {len(theirs)}, not the same bytes")
    count = netsift(["sift", "-c", "-f", listed, path]).strip()
    if count != str(len(theirs)):
        fail(f"{name}: sift -c counted {count}, the reference {len(theirs)}")
    # What sift wrote is a capture its readers read again.
    if tally(selected, ["--pairs"]) != tally(reference, ["--pairs"]):
        fail(f"{name}: the capture sift wrote does not read as the reference does")
    return sum(values[0] for values in table.values()) // 2


def main():
    global NETSIFT
    NETSIFT = os.path.abspath(sys.argv[1])
    check_environment()
    with tempfile.TemporaryDirectory(prefix="netsift-capture-") as folder:
        with open(os.path.join(folder, "networks.txt"), "w") as listed:
            listed.write("".join(f"{network}\n" for network in NETWORKS))
        traffic = subprocess.run(["unshare", "-n", "bash", "-c", TRAFFIC], cwd=folder, capture_output=True,
                                 text=True, timeout=120)
        if traffic.returncode != 0:
            fail(f"the traffic in the namespace failed: {traffic.stderr}")
        run(["tshark", "-r", os.path.join(folder, "lo.pcap"), "-F", "pcapng", "-w", os.path.join(folder, "lo.pcapng")])
        for name in ("lo.pcap", "any.pcap", "sll.pcap", "two.pcapng", "lo.pcapng"):
            packets = check_file(folder, name)
            print(f"{name}: {packets} packets read as tshark and tcpdump read them")
    print("PASSED")


if __name__ == "__main__":
    main()
