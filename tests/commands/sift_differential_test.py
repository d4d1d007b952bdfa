#!/usr/bin/env python3
"""netsift sift against a small reference written here from the rule, with Python's ipaddress
reading the addresses, on generated text: addresses at line starts and ends, in brackets,
after '=', next to ports, both families, near the edges of the networks; plain, -v, -c, -o,
--which and -o --which.

usage: sift_differential_test.py NETSIFT
"""
import ipaddress
import os
import random
import itertools
import re
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from program_tests import program_path, quiet_run, seeded_rounds, stop_at_difference, written_ipv6  # noqa: E402

HEX_RUN = re.compile(rb"[0-9A-Fa-f:.]+")
DOTTED_RUN = re.compile(rb"[0-9.]+")
ROUNDS = 12
LINES = 1500


WORD_COLON = re.compile(rb"[0-9A-Fa-f]{0,3}:(?!:)")


def ipv6_in(text):
    """The run as an IPv6 address, its end dots left off, or None."""
    trimmed = text.strip(b".")
    if trimmed.count(b":") < 2:
        return None
    try:
        return trimmed, ipaddress.IPv6Address(trimmed.decode())
    except ValueError:
        return None


def addresses_in(line):
    """The addresses of a line in text order, as (text, address)."""
    found = []
    for run in HEX_RUN.finditer(line):
        # Right after a letter, a word's last hex digits and its single colon end the word.
        start = run.start()
        word = WORD_COLON.match(run.group()) if start > 0 and line[start - 1:start].isalpha() else None
        ipv6 = (word and ipv6_in(run.group()[word.end():])) or ipv6_in(run.group())
        if ipv6:
            found.append(ipv6)
            continue
        for dotted in DOTTED_RUN.finditer(run.group()):
            text = dotted.group().strip(b".")
            try:
                found.append((text, ipaddress.IPv4Address(text.decode())))
            except ValueError:
                pass
    return found


def address_text(address):
    # Mapped IPv6 addresses keep their last 32 bits dotted.
    if address.version == 6 and int(address) >> 32 == 0xFFFF:
        return "::ffff:" + str(ipaddress.IPv4Address(int(address) & 0xFFFFFFFF))
    return str(address)


def entry_text(first, last):
    blocks = list(ipaddress.summarize_address_range(first, last))
    if len(blocks) == 1:
        return f"{address_text(blocks[0].network_address)}/{blocks[0].prefixlen}"
    return f"{address_text(first)}-{address_text(last)}"


def narrowest(entries, address):
    """The entry of fewest addresses that holds the address, the first given on a tie."""
    best = None
    for first, last in entries:
        if first.version == address.version and first <= address <= last:
            size = int(last) - int(first)
            if best is None or size < best[0]:
                best = (size, first, last)
    return None if best is None else entry_text(best[1], best[2])


def expected(entries, lines, mode):
    out = []
    selected = 0
    for line in lines:
        matches = [(text, narrowest(entries, address)) for text, address in addresses_in(line)]
        matches = [(text, label) for text, label in matches if label is not None]
        if bool(matches) != (mode == "-v"):
            selected += 1
        if mode == "-o":
            out += [text + b"\n" for text, _ in matches]
        elif mode == "-o --which":
            out += [label.encode() + b"\t" + text + b"\n" for text, label in matches]
        elif mode == "--which":
            if matches:
                out.append(matches[0][1].encode() + b"\t" + line + b"\n")
        elif mode in ("", "-v") and bool(matches) != (mode == "-v"):
            out.append(line + b"\n")
    if mode == "-c":
        out = [b"%d\n" % selected]
    return b"".join(out), 0 if selected else 1


class Generator:
    def __init__(self, seed):
        self.random = random.Random(seed)

    def network(self):
        r = self.random
        if r.random() < 0.6:
            prefix = r.choice([8, 16, 20, 24, 28, 30, 31, 32, r.randint(0, 32)])
            network = ipaddress.IPv4Network((r.getrandbits(32), prefix), strict=False)
        else:
            prefix = r.choice([16, 32, 48, 64, 96, 112, 127, 128, r.randint(0, 128)])
            base = r.getrandbits(128) if r.random() < 0.7 else (0xFFFF << 32) | r.getrandbits(32)
            network = ipaddress.IPv6Network((base, prefix), strict=False)
        if r.random() < 0.3:
            # A range that is no CIDR: part of the network.
            size = network.num_addresses
            first = int(network.network_address) + r.randrange(size)
            last = min(first + r.randrange(1, max(2, size // 2)), int(network.broadcast_address))
            kind = ipaddress.IPv4Address if network.version == 4 else ipaddress.IPv6Address
            return kind(first), kind(last)
        return network.network_address, network.broadcast_address

    def address_near(self, entries):
        r = self.random
        first, last = r.choice(entries)
        top = (1 << (32 if first.version == 4 else 128)) - 1
        value = r.choice([int(first), int(last), int(first) - 1, int(last) + 1,
                          r.randint(int(first), int(last)), r.getrandbits(32 if first.version == 4 else 128)])
        value = min(max(value, 0), top)
        return ipaddress.IPv4Address(value) if first.version == 4 else ipaddress.IPv6Address(value)

    def ipv6_text(self, address):
        text = written_ipv6(self.random, address, (0.4, 0.6, 0.8))
        if text is not None:
            return text
        return address_text(address) if int(address) >> 32 == 0xFFFF else address.compressed

    def token(self, entries):
        r = self.random
        choice = r.random()
        if choice < 0.45:
            address = self.address_near(entries)
            text = str(address) if address.version == 4 else self.ipv6_text(address)
            if address.version == 6 and r.random() < 0.3:
                return f"[{text}]:{r.randint(1, 65535)}"
            decoration = r.choice(["{}", "{}:{}", "from={},", "host {}.", "({})", "x{}", "{}abc", "-{}-",
                                   "IPv6:{}", "ip6:{}", "src:{}", "addr:{}", "ip4:{}", "key:{}", "xab:{}"])
            return decoration.format(text, r.randint(1, 65535))
        return r.choice([
            "GET", "/index.html", "accepted", "failed", "deadbeef", "cafe:babe", "12:34:56",
            "2024-05-06T07:08:09.123Z", "00:11:22:33:44:55", "1.2.3.4.5", "010.1.2.3", "256.1.1.1",
            "user=alice", "port 22", "ssh2", "v1.2.3", "::", "1:2:3:4:5:6:7:8::", "a::b::c",
            "\r", "\t", "fe80::1%eth0", "1.2.3.4::1", "::ffff:10.0.0.1", "..", "...1.2.3.4...",
        ])

    def line(self, entries):
        count = self.random.randint(0, 6)
        return " ".join(self.token(entries) for _ in range(count)).encode()


# One thread, and several over blocks small enough to cut the text into tens of pieces,
# more threads than pieces too: every count gives the same bytes.
THREADS = [("-j1", {}), ("-j3", {"NETSIFT_BLOCK_BYTES": "4096"}), ("-j64", {"NETSIFT_BLOCK_BYTES": "4096"})]


def run(netsift, arguments, environment=None):
    return quiet_run(netsift, ["sift", *arguments], environment=environment)


def main():
    netsift = program_path(__doc__)
    checked = 0
    with tempfile.TemporaryDirectory() as scratch:
        for round_number, generator in seeded_rounds(Generator, 1000, ROUNDS):
            entries = [generator.network() for _ in range(generator.random.randint(1, 40))]
            lines = [generator.line(entries) for _ in range(LINES)]
            # A file that ends with a line feed has no empty line after it.
            lines[-1] += b" end"
            text_path = os.path.join(scratch, "text.log")
            # The last line goes without a line feed.
            with open(text_path, "wb") as text_file:
                text_file.write(b"\n".join(lines))
            # Half the entries on the command line, the rest from a file, in that order.
            half = len(entries) // 2
            argument = ",".join(f"{first}-{last}" for first, last in entries[:half])
            list_path = os.path.join(scratch, "list.txt")
            with open(list_path, "w", encoding="ascii") as list_file:
                list_file.write("# entries\n")
                list_file.writelines(f"{entry_text(first, last)}\n" for first, last in entries[half:])
            wanted = {}
            for mode, (jobs, environment) in itertools.product(["", "-v", "-c", "-o", "--which", "-o --which"],
                                                               THREADS):
                options = mode.split() + [jobs]
                arguments = options + ["-f", list_path] + ([argument] if argument else []) + [text_path]
                got, exit_code = run(netsift, arguments, environment)
                if mode not in wanted:
                    wanted[mode] = expected(entries, lines, mode)
                want, want_exit = wanted[mode]
                if got != want or exit_code != want_exit:
                    stop_at_difference(f"round {round_number}, sift {' '.join(arguments)}", got, want, exit_code,
                                       want_exit)
                checked += 1
    print(f"sift agreed with the reference on {checked} runs of {LINES} lines")


if __name__ == "__main__":
    main()
