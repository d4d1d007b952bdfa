#!/usr/bin/env python3
"""netsift mask against the plain reference of tests/pseudonyms (sift's rule for where the
addresses are, Crypto-PAn on python3-cryptography for the pseudonyms) on generated logs:
addresses of both families in every context sift reads, IPv4 addresses in IPv6 forms,
lines that are no addresses, CR LF, a very long line; with and without a key (raw and
hexadecimal), lengths kept, --preserve, -f and --only, --map; on one thread and on many
over small blocks. Every byte of the output and of the map must be the reference's.

usage: mask_differential_test.py NETSIFT
"""
import ipaddress
import os
import pathlib
import random
import subprocess
import sys
import tempfile

# The reference's AES is python3-cryptography's: a Python without it (one of the user's
# own ahead on the path) hands the test to Debian's, where scripts/install-test-deps puts it.
try:
    import cryptography  # noqa: F401
except ImportError:
    if sys.executable != "/usr/bin/python3" and os.path.exists("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3", *sys.argv])
    raise

# The reference's modules leave no compiled files in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "pseudonyms"))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "support"))
from crypto_pan_reference import SAMPLE_ANSWERS, SAMPLE_KEY  # noqa: E402
from mask_reference import Masker, distinct_pairs  # noqa: E402
from program_tests import program_path, seeded_rounds, stop_at_difference, written_ipv6  # noqa: E402

ROUNDS = 10
LINES = 1200
THREADS = [("-j1", {}), ("-j3", {"NETSIFT_BLOCK_BYTES": "4096"}), ("-j64", {"NETSIFT_BLOCK_BYTES": "4096"})]


class Generator:
    def __init__(self, seed):
        self.random = random.Random(seed)
        r = self.random
        # A few networks the text keeps coming back to, as a log does, and random addresses.
        self.sites4 = [r.getrandbits(32) & ~0xFF for _ in range(8)]
        self.sites6 = [r.getrandbits(64) << 64 for _ in range(6)]

    def address(self):
        r = self.random
        if r.random() < 0.55:
            value = r.choice(self.sites4) | r.randrange(256) if r.random() < 0.7 else r.getrandbits(32)
            return ipaddress.IPv4Address(value)
        value = r.choice(self.sites6) | r.getrandbits(r.choice([8, 16, 64])) if r.random() < 0.7 else r.getrandbits(128)
        return ipaddress.IPv6Address(value)

    def ipv6_text(self, address):
        return written_ipv6(self.random, address, (0.5, 0.7, 1.0))

    def embedded(self):
        """An IPv4 address in one of the IPv6 forms, or in a form that is plain IPv6."""
        r = self.random
        ipv4 = str(self.address() if r.random() < 0.2 else ipaddress.IPv4Address(r.choice(self.sites4) | 7))
        if "." not in ipv4:
            ipv4 = "192.0.2.1"
        prefix = r.choice(["::ffff:", "::FFFF:", "0:0:0:0:0:ffff:", "::", "64:ff9b::", "::ffff:0:", "2001:db8::",
                           "1:2:3:4:5:6:"])
        if r.random() < 0.2:
            # Mapped, in hex groups.
            value = int(ipaddress.IPv4Address(ipv4))
            return f"::ffff:{value >> 16:x}:{value & 0xFFFF:x}"
        return prefix + ipv4

    def token(self):
        r = self.random
        choice = r.random()
        if choice < 0.45:
            address = self.address()
            text = str(address) if address.version == 4 else self.ipv6_text(address)
            if address.version == 6 and r.random() < 0.3:
                return f"[{text}]:{r.randint(1, 65535)}"
            decoration = r.choice(["{}", "{}:{}", "from={},", "host {}.", "({})", "x{}", "{}abc", "-{}-",
                                   "IPv6:{}", "ip6:{}", "src:{}", "http://{}:8080/a?ip={}", "ip4:{}", "xab:{}"])
            return decoration.format(text, r.randint(1, 65535) if "{}:{}" in decoration else text)
        if choice < 0.55:
            return self.embedded()
        return r.choice([
            "GET", "/index.html", "accepted", "failed", "deadbeef", "cafe:babe", "12:34:56",
            "2024-05-06T07:08:09.123Z", "00:11:22:33:44:55", "1.2.3.4.5", "010.1.2.3", "256.1.1.1",
            "user=alice", "port 22", "ssh2", "v1.2.3", "::", "1:2:3:4:5:6:7:8::", "a::b::c",
            "\r", "\t", "fe80::1%eth0", "1.2.3.4::1", "..", "...1.2.3.4...", "\x00",
        ])

    def line(self):
        count = self.random.randint(0, 7)
        return " ".join(self.token() for _ in range(count)).encode()

    def networks(self, count):
        r = self.random
        chosen = []
        for _ in range(count):
            if r.random() < 0.6:
                base = r.choice(self.sites4) if r.random() < 0.7 else r.getrandbits(32)
                chosen.append(ipaddress.IPv4Network((base, r.choice([8, 16, 24, 28, 32])), strict=False))
            else:
                base = r.choice(self.sites6) if r.random() < 0.7 else r.getrandbits(128)
                chosen.append(ipaddress.IPv6Network((base, r.choice([16, 48, 64, 120, 128])), strict=False))
        return chosen


def run(netsift, arguments, environment):
    completed = subprocess.run([netsift, "mask", *arguments], stdin=subprocess.DEVNULL, capture_output=True,
                               timeout=120, check=False, env={**os.environ, **environment})
    return completed


def check(netsift, scratch, name, arguments, masker, text, threads=THREADS):
    expected, pairs = masker.rewrite(text)
    map_expected = distinct_pairs(pairs)
    for label, environment in threads:
        map_path = os.path.join(scratch, f"{name}{label}.map")
        if os.path.exists(map_path):
            os.remove(map_path)
        completed = run(netsift, [label, "--map", map_path, *arguments], environment)
        if completed.stderr or completed.returncode != 0:
            sys.exit(f"{name} {label}: exit {completed.returncode}, {completed.stderr!r}")
        if completed.stdout != expected:
            stop_at_difference(f"{name} {label}", completed.stdout, expected)
        with open(map_path, "rb") as written:
            if written.read() != map_expected:
                sys.exit(f"{name} {label}: the map differs from the reference's")


def main():
    netsift = program_path(__doc__)
    with tempfile.TemporaryDirectory() as scratch:
        # The published answers, through the command.
        key_path = os.path.join(scratch, "sample.key")
        with open(key_path, "wb") as key_file:
            key_file.write(SAMPLE_KEY)
        os.chmod(key_path, 0o600)
        with open(os.path.join(scratch, "sample.txt"), "wb") as sample:
            sample.write(b" ".join(original.encode() for original, _ in SAMPLE_ANSWERS) + b"\n")
        text = " ".join(original for original, _ in SAMPLE_ANSWERS).encode() + b"\n"
        published = " ".join(pseudonym for _, pseudonym in SAMPLE_ANSWERS).encode() + b"\n"
        if Masker(SAMPLE_KEY).rewrite(text)[0] != published:
            sys.exit("the reference does not give the published answers")
        check(netsift, scratch, "sample", ["--key-file", key_path, key_path.replace("sample.key", "sample.txt")],
              Masker(SAMPLE_KEY), text, THREADS[:1])

        checked = 0
        for round_number, generator in seeded_rounds(Generator, 7000, ROUNDS):
            r = generator.random
            lines = [generator.line() for _ in range(LINES)]
            if round_number == 3:
                # A line far longer than a block, addresses all along it.
                lines.append(b" ".join(generator.token().encode() for _ in range(60000)))
            ending = b"\r\n" if round_number % 4 == 1 else b"\n"
            text = ending.join(lines) + (ending if round_number % 2 == 0 else b"")
            text_path = os.path.join(scratch, "text.log")
            with open(text_path, "wb") as text_file:
                text_file.write(text)

            key = bytes(r.getrandbits(8) for _ in range(32))
            key_path = os.path.join(scratch, f"key{round_number}")
            with open(key_path, "wb") as key_file:
                key_file.write(key if round_number % 2 == 0 else key.hex().encode() + b"\n")
            os.chmod(key_path, 0o600)
            keep4 = r.choice([None, 0, 8, 16, 24, 31, 32])
            keep6 = r.choice([None, 0, 32, 48, 64, 127, 128])
            lengths = ([] if keep4 is None else ["--keep4", f"/{keep4}"]) + \
                      ([] if keep6 is None else ["--keep6", str(keep6)])
            preserve = generator.networks(r.randint(1, 4))
            listed = generator.networks(r.randint(1, 4))
            only = generator.networks(r.randint(2, 6))
            list_path = os.path.join(scratch, "own.txt")
            with open(list_path, "w", encoding="ascii") as list_file:
                list_file.write("# own networks\n" + "".join(f"{network} ; ours\n" for network in listed))
            preserve_text = ",".join(str(network) for network in preserve)
            only_text = ",".join(str(network) for network in only)

            runs = [
                ("truncated", lengths, Masker(None, keep4, keep6)),
                ("keyed", ["--key-file", key_path, *lengths], Masker(key, keep4, keep6)),
                ("preserved", ["--key-file", key_path, "--preserve", preserve_text, "-f", list_path],
                 Masker(key, preserve=preserve + listed)),
                ("only", ["--only", only_text, "--preserve", preserve_text, *lengths],
                 Masker(None, keep4, keep6, preserve=preserve, only=only)),
            ]
            for name, arguments, masker in runs:
                check(netsift, scratch, f"round {round_number} {name}", [*arguments, text_path], masker, text)
                checked += 1
    print(f"{checked} runs, each on {len(THREADS)} thread counts, as the reference answers")


if __name__ == "__main__":
    main()
