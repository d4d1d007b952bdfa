#!/usr/bin/env python3
"""netsift's list readers on generated tables of every form, against Python's ipaddress.

Each round makes one set of labelled entries (both families, overlapping, adjacent,
duplicated, labels with commas, quotes and blanks) and writes it in each form a list
takes: plain lines with comments, a CSV with the entry in one field, a start and end
table of texts and of decimal numbers (`--field A,B`, `--numeric`), RIR delegated
statistics (`--layout rir`) and a JSON file the entries are found in (`--find`). The
reference knows the entries it wrote and works out each answer with ipaddress: merge,
merge --by-label (plain and --ranges), --only-label and --skip-label, tally --in
--by-label, sift --which and info --in, each on one thread and on several over small
blocks. One round goes past 2^16 entries.

usage: tables_differential_test.py NETSIFT
"""
import collections
import heapq
import ipaddress
import json
import os
import random
import subprocess
import sys
import tempfile

ROUNDS = 6
THREADS = [("-j1", {}), ("-j3", {"NETSIFT_BLOCK_BYTES": "4096"}), ("-j16", {"NETSIFT_BLOCK_BYTES": "4096"})]
LABELS = ["AS13335 Cloudflare, Inc.", 'say "hi"', "DE", "de", "a,b,c", "x y", "AS64500", "\u00fcn\u00efcode",
          'q"', "outside-ish"]
COUNTRIES = ["CN", "DE", "US", "JP", ""]

V4_SPACES = [(0x0A000000, 1 << 14), (0, 1 << 10), ((1 << 32) - (1 << 10), 1 << 10)]
V6_SPACES = [(0x20010DB8 << 96, 1 << 20), (0, 1 << 10), ((1 << 128) - (1 << 10), 1 << 10)]


class Entry:
    def __init__(self, version, first, last, label):
        self.version, self.first, self.last, self.label = version, first, last, label

    def size(self):
        return self.last - self.first


def address(version, value):
    return ipaddress.IPv4Address(value) if version == 4 else ipaddress.IPv6Address(value)


def address_text(version, value):
    # Mapped IPv6 addresses keep their last 32 bits dotted.
    if version == 6 and value >> 32 == 0xFFFF:
        return "::ffff:" + str(ipaddress.IPv4Address(value & 0xFFFFFFFF))
    return str(address(version, value))


def blocks(version, first, last):
    return list(ipaddress.summarize_address_range(address(version, first), address(version, last)))


def cidr_text(block):
    return f"{address_text(block.version, int(block.network_address))}/{block.prefixlen}"


def entry_text(version, first, last):
    found = blocks(version, first, last)
    if len(found) == 1:
        return cidr_text(found[0])
    return f"{address_text(version, first)}-{address_text(version, last)}"


def random_entries(rng, count):
    entries = []
    for _ in range(count):
        version = 4 if rng.random() < 0.7 else 6
        spaces = V4_SPACES if version == 4 else V6_SPACES
        base, width = rng.choice(spaces) if rng.random() < 0.2 else spaces[0]
        kind = rng.random()
        label = rng.choice(LABELS) if rng.random() < 0.8 else ""
        top = (1 << (32 if version == 4 else 128)) - 1
        if entries and kind < 0.15 and entries[-1].version == version and entries[-1].last < top:
            first = entries[-1].last + 1  # adjacent to the one before
            last = min(first + rng.randrange(300), top)
        elif entries and kind < 0.2:
            before = rng.choice(entries)  # the same addresses again
            version, first, last = before.version, before.first, before.last
        elif kind < 0.6:
            prefix_bits = rng.randrange(0, min(12, width.bit_length()))
            first = base + (rng.randrange(width) >> prefix_bits << prefix_bits)
            last = first + (1 << prefix_bits) - 1
        else:
            first = base + rng.randrange(width)
            last = min(first + rng.choice([0, 1, 5, 255, 767, 999, 4000]), top)
        entries.append(Entry(version, first, last, label))
    return entries


def quoted(text):
    return '"' + text.replace('"', '""') + '"'


# Each form: the file's text, the options that read it, and the entries in the order the
# file gives them with their own labels and line numbers.
def plain_form(entries):
    lines = ["# a list of entries", ""]
    read = []
    for entry in entries:
        text = entry_text(entry.version, entry.first, entry.last)
        lines.append(text + (f"  # {entry.label}" if entry.label else ""))
        read.append((entry, entry.label, len(lines)))
    return lines, [], read


def csv_form(entries):
    lines = []
    read = []
    for entry in entries:
        lines.append(f"x,{quoted(entry_text(entry.version, entry.first, entry.last))},{quoted(entry.label)}")
        read.append((entry, entry.label, len(lines)))
    return lines, ["--field", "2", "--delimiter", ",", "--label-field", "3"], read


def start_end_form(entries, swapped):
    lines = []
    read = []
    for entry in entries:
        first, last = address_text(entry.version, entry.first), address_text(entry.version, entry.last)
        fields = [last, first] if swapped else [first, last]
        lines.append(",".join(fields + [quoted(entry.label), "tail"]))
        read.append((entry, entry.label, len(lines)))
    return lines, ["--field", "2,1" if swapped else "1,2", "--delimiter", ",", "--label-field", "3"], read


def numeric_form(entries, version):
    lines = []
    read = []
    for entry in entries:
        if entry.version != version:
            continue
        lines.append(f"{entry.first}\t{entry.last}\t{quoted(entry.label)}")
        read.append((entry, entry.label, len(lines)))
    options = ["--field", "1,2", "--delimiter", "tab", "--label-field", "3", "--numeric", str(version)]
    return lines, options, read


def rir_form(entries, rng):
    lines = ["2|test|20240101|1000|19830613|20231231|+0000", "# statistics", "test|*|ipv4|*|1000|summary",
             "test|*|ipv6|*|1000|summary", "test|*|asn|*|1|summary"]
    read = []
    for entry in entries:
        country = rng.choice(COUNTRIES)
        if entry.version == 4:
            status = "allocated" if country else "available"
            row = f"test|{country}|ipv4|{address_text(4, entry.first)}|{entry.last - entry.first + 1}|20110414|{status}"
            lines.append(row + ("|A92E1062" if rng.random() < 0.5 else ""))
            read.append((Entry(4, entry.first, entry.last, country), country, len(lines)))
        else:
            # An IPv6 row is one network: the entry's first block stands for it.
            block = blocks(6, entry.first, entry.last)[0]
            first = int(block.network_address)
            lines.append(f"test|{country}|ipv6|{address_text(6, first)}|{block.prefixlen}|20110414|assigned")
            read.append((Entry(6, first, int(block.broadcast_address), country), country, len(lines)))
        if rng.random() < 0.05:
            lines.append(f"test|{country or 'ZZ'}|asn|{rng.randrange(1, 65536)}|1|20020801|allocated")
    return lines, ["--layout", "rir"], read


def find_form(entries, rng):
    # A cloud provider's JSON range file, a CIDR a prefix; ranges and bare addresses in a
    # note beside some, several entries on one line. No entry labels itself.
    lines = ["{", '  "syncToken": "1700000000",', '  "createDate": "2024-01-02-03-04-05",', '  "prefixes": [']
    read = []
    for entry in entries:
        found = blocks(entry.version, entry.first, entry.last)
        if len(found) == 1 and rng.random() < 0.7:
            key = "ip_prefix" if entry.version == 4 else "ipv6_prefix"
            text = f'    {{"{key}": "{cidr_text(found[0])}", "region": "eu-west-1", "service": "EC2"}},'
        elif entry.first == entry.last:
            text = f'    {{"note": "host {address_text(entry.version, entry.first)} only"}},'
        else:
            text = (f'    {{"note": "from {address_text(entry.version, entry.first)} - '
                    f'{address_text(entry.version, entry.last)} (pool)"}},')
        if read and read[-1][2] == len(lines) and rng.random() < 0.1:
            lines[-1] += " and" + text  # two entries on one line
        else:
            lines.append(text)
        read.append((entry, "", len(lines)))
    lines += ["  ]", "}"]
    return lines, ["--find"], read


def forms(entries, rng):
    yield "plain", *plain_form(entries)
    yield "csv", *csv_form(entries)
    yield "start-end", *start_end_form(entries, False)
    yield "end-start", *start_end_form(entries, True)
    yield "numeric4", *numeric_form(entries, 4)
    yield "numeric6", *numeric_form(entries, 6)
    yield "rir", *rir_form(entries, rng)
    yield "find", *find_form(entries, rng)


# --- the reference ---

def union(ranges):
    """Sorted, joined ranges of (version, first, last)."""
    joined = []
    for version, first, last in sorted(ranges):
        if joined and joined[-1][0] == version and first <= joined[-1][2] + 1:
            joined[-1][2] = max(joined[-1][2], last)
        else:
            joined.append([version, first, last])
    return joined


def cidr_lines(ranges):
    return [cidr_text(block) for version, first, last in union(ranges) for block in blocks(version, first, last)]


def shown_label(name, own, line):
    return own if own else f"{name}:{line}"


def by_label(name, read):
    groups = collections.defaultdict(list)
    for entry, own, line in read:
        groups[shown_label(name, own, line)].append((entry.version, entry.first, entry.last))
    return sorted(groups.items(), key=lambda item: item[0].encode())


def narrowest_of(read, asked):
    """For each (version, value) asked, the index in `read` of the entry of fewest addresses
    holding it, the first given on a tie, or None: a sweep over the sorted addresses with
    the entries begun so far in a heap by size."""
    answers = [None] * len(asked)
    for version in (4, 6):
        starts = sorted((entry.first, index) for index, (entry, _, _) in enumerate(read) if entry.version == version)
        points = sorted((value, place) for place, (v, value) in enumerate(asked) if v == version)
        begun = []
        next_start = 0
        for value, place in points:
            while next_start < len(starts) and starts[next_start][0] <= value:
                index = starts[next_start][1]
                heapq.heappush(begun, (read[index][0].size(), index))
                next_start += 1
            # An entry ended before this address never holds a later one.
            while begun and read[begun[0][1]][0].last < value:
                heapq.heappop(begun)
            answers[place] = begun[0][1] if begun else None
    return answers


def log_addresses(rng, read, count):
    """Addresses inside the entries, at their edges and just outside, and elsewhere."""
    found = []
    for _ in range(count):
        if read and rng.random() < 0.8:
            entry = rng.choice(read)[0]
            top = (1 << (32 if entry.version == 4 else 128)) - 1
            value = rng.choice([entry.first, entry.last, entry.first - 1, entry.last + 1,
                                rng.randint(entry.first, entry.last)])
            found.append((entry.version, min(max(value, 0), top)))
        else:
            version = 4 if rng.random() < 0.6 else 6
            found.append((version, rng.getrandbits(32 if version == 4 else 128)))
    return found


def log_line(rng, version, value):
    text = address_text(version, value)
    return rng.choice([f"{text} - - [11/Jun/2024] \"GET / HTTP/1.1\" 200 12",
                       f"sshd[7]: Failed password from {text} port 22",
                       f"fw: src=[{text}]:443 proto=TCP" if version == 6 else f"fw: src={text}:443 proto=TCP"])


# --- the checks ---

def run(netsift, arguments, environment):
    result = subprocess.run([netsift] + arguments, capture_output=True,
                            env={**os.environ, **environment})
    return result.stdout.decode(), result.returncode, result.stderr.decode()


class Checker:
    def __init__(self, netsift):
        self.netsift = netsift
        self.failures = 0
        self.cases = 0

    def expect(self, title, arguments, expected, exit_codes=(0, 1)):
        for jobs, environment in THREADS:
            self.cases += 1
            got, code, errors = run(self.netsift, [arguments[0], jobs] + arguments[1:], environment)
            if got != expected or code not in exit_codes:
                self.failures += 1
                if self.failures <= 5:
                    shown_got, shown_expected = got.splitlines(), expected.splitlines()
                    first = next((i for i, (a, b) in enumerate(zip(shown_got, shown_expected)) if a != b),
                                 min(len(shown_got), len(shown_expected)))
                    print(f"FAIL {title} ({jobs}): netsift {' '.join(arguments)}\n  exit {code}, {errors[:300]!r}\n"
                          f"  first difference at line {first + 1}: got "
                          f"{shown_got[first:first + 2]!r}, expected {shown_expected[first:first + 2]!r} "
                          f"({len(shown_got)} and {len(shown_expected)} lines)", file=sys.stderr)


def lines_text(lines):
    return "".join(line + "\n" for line in lines)


def check_form(checker, rng, form, path, options, read, log_path, log, big):
    name = path
    everything = [(entry.version, entry.first, entry.last) for entry, _, _ in read]
    checker.expect(f"{form}: merge", ["merge"] + options + [path], lines_text(cidr_lines(everything)))
    groups = by_label(name, read)
    checker.expect(f"{form}: merge --by-label", ["merge", "--by-label"] + options + [path],
                   lines_text(f"{cidr} {label}" for label, ranges in groups for cidr in cidr_lines(ranges)))
    if not big:
        checker.expect(f"{form}: merge --by-label --ranges", ["merge", "--by-label", "--ranges"] + options + [path],
                       lines_text(f"{address_text(v, first)}-{address_text(v, last)} {label}"
                                  for label, ranges in groups for v, first, last in union(ranges)))
        chosen = rng.sample(LABELS + COUNTRIES, 2)
        kept = [(e.version, e.first, e.last) for e, own, _ in read if own in chosen]
        only = [a for label in chosen for a in ["--only-label", label]]
        checker.expect(f"{form}: merge --only-label", ["merge"] + only + options + [path], lines_text(cidr_lines(kept)))
        dropped = [(e.version, e.first, e.last) for e, own, _ in read if own != chosen[0]]
        checker.expect(f"{form}: merge --skip-label", ["merge", "--skip-label", chosen[0]] + options + [path],
                       lines_text(cidr_lines(dropped)))

    # tally --in --by-label and sift --which over one log
    counts = collections.Counter()
    outside = 0
    which = []
    labelled = any(own for _, own, _ in read)
    found = narrowest_of(read, [asked for asked, _ in log])
    for (_, text), index in zip(log, found):
        if index is None:
            outside += 1
            continue
        entry, own, line = read[index]
        counts[shown_label(name, own, line)] += 1
        shown = entry_text(entry.version, entry.first, entry.last)
        which.append(f"{shown}\t{shown_label(name, own, line)}\t{text}" if labelled else f"{shown}\t{text}")
    tally = [f"{count} {label}" for label, count in sorted(counts.items(), key=lambda i: (-i[1], i[0].encode()))]
    if outside:
        tally.append(f"{outside} outside")
    checker.expect(f"{form}: tally --in --by-label", ["tally", "--in", path, "--by-label"] + options + [log_path],
                   lines_text(tally))
    checker.expect(f"{form}: sift --which", ["sift", "--which", "-f", path] + options + [log_path], lines_text(which))

    # info --in: the entry and the label of each address
    asked = log[:40]
    records = []
    for index in found[:40]:
        if index is None:
            records.append((None, None))
        else:
            entry, own, line = read[index]
            records.append((entry_text(entry.version, entry.first, entry.last), shown_label(name, own, line)))
    arguments = ["info", "--json", "--in", path] + options + [address_text(v, value) for (v, value), _ in asked]
    for jobs, environment in THREADS:
        checker.cases += 1
        got, code, errors = run(checker.netsift, [arguments[0], jobs] + arguments[1:], environment)
        try:
            answers = [(record["entry"], record["label"]) for record in map(json.loads, got.splitlines())]
        except (ValueError, KeyError) as error:
            answers = [str(error)]
        if answers != records or code != 0:
            checker.failures += 1
            print(f"FAIL {form}: info --in ({jobs}): exit {code} {errors[:300]!r}\n  got {answers[:3]!r}\n"
                  f"  expected {records[:3]!r}", file=sys.stderr)


def main():
    netsift = sys.argv[1]
    checker = Checker(netsift)
    with tempfile.TemporaryDirectory() as folder:
        for round_number in range(ROUNDS + 1):
            rng = random.Random(20260104 + round_number)
            big = round_number == ROUNDS
            entries = random_entries(rng, 70_000 if big else rng.choice([1, 40, 300]))
            log = []
            for form, lines, options, read in forms(entries, rng):
                if big and form not in ("start-end", "rir", "find"):
                    continue
                path = os.path.join(folder, f"{form}-{round_number}.txt")
                with open(path, "w", encoding="utf-8") as table:
                    table.write(lines_text(lines))
                log = [((version, value), log_line(rng, version, value))
                       for version, value in log_addresses(rng, read, 3000 if big else 200)]
                log_path = os.path.join(folder, f"{form}-{round_number}.log")
                with open(log_path, "w", encoding="utf-8") as text:
                    text.write(lines_text(line for _, line in log))
                check_form(checker, rng, form, path, options, read, log_path, log, big)
    print(f"{checker.cases} cases, {checker.failures} failed")
    sys.exit(1 if checker.failures else 0)


if __name__ == "__main__":
    main()
