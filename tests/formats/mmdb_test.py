#!/usr/bin/env python3
"""MaxMind DB files in and out of the real program, held to the readers people use.

Written by `merge --format mmdb` from random labelled lists of both families (entries
nested, overlapping, touching, at the edges of the space), each file is read back by
Python's maxminddb through its C extension (libmaxminddb) and its plain Python reader,
and by libmaxminddb's mmdblookup: at random addresses, at every entry's first and last
address and the ones just outside, and for IPv4 through the IPv4-mapped, 6to4 and
Teredo forms too. Each must answer with the label of the narrowest entry holding the
address (the fewest addresses; on a tie the entry given first), which a plain model in
this file works out by trying every entry. netsift reads its own files back, and files
of the plain writer of tests/mmdb/plain_writer.py, through every list reader, from a file
and from standard input.

Usage: mmdb_test.py NETSIFT [PYTHON...]: the first PYTHON that has maxminddb reads the
files; without one, or without mmdblookup, the test is skipped with the reason.
"""

import ipaddress
import json
import os
import pathlib
import pty
import random
import shutil
import subprocess
import sys
import tempfile

NETSIFT = ""
PYTHON = ""
ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "mmdb"))
import plain_writer  # noqa: E402

SEED = 2626
LABELS = ["AS13335", "DE", "b,c", '"quoted"', "caf\u00e9", "AS64500 Example, Inc."]

# Run in the Python that has maxminddb: the addresses and the file on the command line,
# one JSON answer a line, for the C extension and the plain reader.
LOOKUP = r'''
import json, sys
import maxminddb
path, addresses = sys.argv[1], sys.argv[2:]
for mode in (maxminddb.MODE_MMAP_EXT, maxminddb.MODE_FILE):
    with maxminddb.open_database(path, mode) as reader:
        meta = reader.metadata()
        print(json.dumps({"ip_version": meta.ip_version, "record_size": meta.record_size,
                          "database_type": meta.database_type, "node_count": meta.node_count}))
        for address in addresses:
            print(json.dumps(reader.get(address)))
'''


def run(arguments, stdin=None, check=True, env=None):
    result = subprocess.run([NETSIFT] + arguments, input=stdin, capture_output=True, env=env)
    if check and result.returncode != 0:
        raise AssertionError(f"{arguments}: exit {result.returncode}: {result.stderr.decode(errors='replace')}")
    return result


class Entry:
    def __init__(self, version, first, last, label, list_index, line):
        self.version, self.first, self.last = version, first, last
        self.label, self.list_index, self.line = label, list_index, line


def random_lists(rng, families):
    """Two lists of labelled entries in small corners of each family's space: for IPv6 the
    top, the documentation block and the places of the aliases into the IPv4 part (IPv6
    inside ::/96 is the IPv4 part's, and has a test of its own)."""
    lists = [[], []]
    for version in families:
        top = 2**32 - 1 if version == 4 else 2**128 - 1
        if version == 4:
            base = rng.choice([0, top - 4095, 0x0A000000])
        else:
            base = rng.choice([top - 4095, 0x20010DB8 << 96, 0xFFFF << 32, 0x2002 << 112, 0x20010000 << 96])
        for _ in range(rng.randrange(5, 40)):
            first = min(top, base + rng.randrange(4096))
            if rng.random() < 0.5:
                prefix_room = rng.randrange(0, 12)
                first = first >> prefix_room << prefix_room
                last = min(top, first + (1 << prefix_room) - 1)
            else:
                last = min(top, first + rng.randrange(300))
            lists[rng.randrange(2)].append((version, first, last, rng.choice(LABELS + [None])))
        if rng.random() < 0.3:
            lists[0].append((version, 0, top) if version == 4 else (version, 0x2000 << 112, (0x4000 << 112) - 1))
            lists[0][-1] += ("everything",)
    rng.shuffle(lists[0])
    rng.shuffle(lists[1])
    return lists


def address_text(version, value):
    return str(ipaddress.IPv4Address(value) if version == 4 else ipaddress.IPv6Address(value))


def write_lists(directory, lists):
    """The lists as files, each entry FIRST-LAST # LABEL; the model's entries in order."""
    entries = []
    paths = []
    for index, items in enumerate(lists):
        path = os.path.join(directory, f"list{index}.txt")
        with open(path, "w", encoding="utf-8") as out:
            for line, (version, first, last, label) in enumerate(items, 1):
                comment = f" # {label}" if label else ""
                out.write(f"{address_text(version, first)}-{address_text(version, last)}{comment}\n")
                entries.append(Entry(version, first, last, label, index, line))
        paths.append(path)
    return paths, entries


def shown_label(entry, paths):
    """The label sift --which shows: the own label after the list's name with two lists."""
    name = paths[entry.list_index]
    if entry.label is None:
        return f"{name}:{entry.line}"
    return f"{name}:{entry.label}" if len(paths) > 1 else entry.label


def narrowest(entries, version, value):
    best = None
    for entry in entries:
        if entry.version == version and entry.first <= value <= entry.last:
            if best is None or entry.last - entry.first < best.last - best.first:
                best = entry
    return best


def probes(rng, entries, families):
    """(version, value) pairs: every entry's edges and just outside, and random ones."""
    found = set()
    for entry in entries:
        top = 2**32 - 1 if entry.version == 4 else 2**128 - 1
        for value in (entry.first, entry.last, entry.first - 1, entry.last + 1):
            if 0 <= value <= top:
                found.add((entry.version, value))
    for version in families:
        top = 2**32 - 1 if version == 4 else 2**128 - 1
        for _ in range(50):
            found.add((version, rng.randrange(top + 1)))
    return sorted(found)


ALIASES = [(0xFFFF << 32, 96, lambda value: (0xFFFF << 32) | value),
           (0x2002 << 112, 16, lambda value: (0x2002 << 112) | (value << 80)),
           (0x20010000 << 96, 32, lambda value: (0x20010000 << 96) | (value << 64))]


def expected_answers(entries, version, value, tree_version):
    """(address, entry or None) for the forms a reader is asked for one probe: an IPv4
    address also through each alias of an IPv6 tree, which stands aside where the input
    has IPv6 of its own; an IPv6 address inside ::/96 not at all (the IPv4 part holds it)."""
    if version == 6:
        return [] if value < 2**32 else [(str(ipaddress.IPv6Address(value)), narrowest(entries, 6, value))]
    ipv4 = narrowest(entries, 4, value)
    answers = [(str(ipaddress.IPv4Address(value)), ipv4)]
    if tree_version == 6:
        for base, depth, form in ALIASES:
            last = base | ((1 << (128 - depth)) - 1)
            own = any(e.version == 6 and e.first <= last and e.last >= base for e in entries)
            at = form(value)
            answers.append((str(ipaddress.IPv6Address(at)), narrowest(entries, 6, at) if own else ipv4))
    return answers


def check_written_file(rng, directory, lists, case):
    families = sorted({version for items in lists for version, *_ in items}) or [4]
    paths, entries = write_lists(directory, lists)
    database = os.path.join(directory, f"case{case}.mmdb")
    key = rng.choice(["label", "asn"])
    options = ["--mmdb-key", key] if key != "label" else []
    run(["merge", "--format", "mmdb", "-o", database, "--mmdb-type", "netsift-test"] + options + paths)
    # The same bytes on any number of threads, to a file or to standard output, once the
    # build time is fixed.
    fixed = dict(os.environ, SOURCE_DATE_EPOCH="1700000000", NETSIFT_BLOCK_BYTES="256")
    files = [run(["merge", "--format", "mmdb", "-j", jobs] + options + paths, env=fixed).stdout for jobs in ("1", "3")]
    assert files[0] == files[1], case
    tree_version = 6 if any(e.version == 6 for e in entries) else 4
    asked = []
    expected = []
    for version, value in probes(rng, entries, families):
        for address, entry in expected_answers(entries, version, value, tree_version):
            asked.append(address)
            expected.append(None if entry is None else {key: shown_label(entry, paths)})
    lines = subprocess.run([PYTHON, "-c", LOOKUP, database] + asked, capture_output=True, check=True,
                           text=True).stdout.splitlines()
    for mode in range(2):
        part = lines[mode * (len(asked) + 1):(mode + 1) * (len(asked) + 1)]
        meta = json.loads(part[0])
        assert meta["ip_version"] == tree_version, (case, meta)
        assert meta["database_type"] == "netsift-test", meta
        assert meta["record_size"] == 24, meta
        for address, answer, want in zip(asked, part[1:], expected):
            got = json.loads(answer)
            assert got == want, f"case {case} mode {mode}: {address}: {got} != {want}"
    # mmdblookup, a process a lookup: a sample of the addresses.
    for index in rng.sample(range(len(asked)), min(40, len(asked))):
        result = subprocess.run(["mmdblookup", "--file", database, "--ip", asked[index], key],
                                capture_output=True, text=True)
        want = expected[index]
        if want is None:
            assert "Could not find an entry" in result.stdout + result.stderr, (asked[index], result.stdout)
        else:
            text = json.dumps(want[key], ensure_ascii=False)
            got = result.stdout.strip().rsplit(" <utf8_string>", 1)[0].strip()
            assert got == text.replace('\\"', '"'), (asked[index], got, text)
    return paths, entries, database, key


def check_read_back(paths, database, directory):
    """netsift's list readers take the file as the lists it was written from."""
    want = run(["merge"] + paths).stdout
    got = run(["merge", database]).stdout
    assert got == want, (database, got[:400], want[:400])
    with open(database, "rb") as data:
        assert run(["merge", "-"], stdin=data.read()).stdout == want
    renamed = os.path.join(directory, "list.txt")
    shutil.copyfile(database, renamed)
    assert run(["merge", renamed]).stdout == want
    # The other list readers take the file as the text of its networks: a name of the
    # same length keeps compare's columns alike.
    merged = database[:-len(".mmdb")] + ".list"
    with open(merged, "wb") as out:
        out.write(want)
    for command in (["common"], ["except"], ["diff"], ["compare"]):
        plain = run(command + [paths[0], merged], check=False)
        via = run(command + [paths[0], database], check=False)
        assert via.stdout.replace(b".mmdb", b".list") == plain.stdout, (command, via.stdout[:300], plain.stdout[:300])
        assert via.returncode == plain.returncode, (command, via.returncode, plain.returncode)
    # overlaps names the file's networks, each an entry of its own.
    result = run(["overlaps", database, database], check=False)
    assert result.returncode in (0, 1) and result.stderr == b"", result.stderr


def check_labels_read_back(rng, paths, entries, database, key):
    """sift --which with the file as its list names the label the file holds."""
    lines = []
    want = []
    for version, value in probes(rng, entries, [4, 6]):
        entry = narrowest(entries, version, value)
        if version == 6 and value < 2**32:
            continue
        lines.append(f"from {address_text(version, value)} x")
        if entry is not None:
            want.append(shown_label(entry, paths))
    result = run(["sift", "--which", "-f", database, "--mmdb-label", key], stdin="\n".join(lines).encode() + b"\n",
                 check=False)
    got = [line.split("\t")[1] for line in result.stdout.decode().splitlines()]
    assert got == want, (got[:5], want[:5])


def check_plain_writer(directory):
    """Files of another writer, in each record size, with records of several keys: read
    as lists with their labels at paths, or whole as JSON."""
    records = {"ten": {"country": {"iso_code": "DE", "names": {"en": "Germany"}}, "asn": 3320},
               "inner": {"country": {"iso_code": "FR"}, "asn": 5410, "subdivisions": [{"iso_code": "IDF"}]},
               "doc": {"asn": 64496, "reserved": True},
               "half": {"country": {"iso_code": "US"}, "asn": 13335, "ratio": 0.5, "names": ["a", "b\"c"]}}
    networks = [("10.0.0.0/16", "ten"), ("10.1.0.0/16", "inner"), ("2001:db8::/32", "doc"),
                ("192.0.2.128/25", "half")]
    text = b"from 10.1.2.3\nfrom 10.0.0.1\nfrom 2001:db8::1\nfrom 192.0.2.200\n"
    for record_size in (24, 28, 32):
        database = os.path.join(directory, f"plain{record_size}.mmdb")
        with open(database, "wb") as out:
            out.write(plain_writer.write([(ipaddress.ip_network(n), label) for n, label in networks],
                                         record_size=record_size, value_of=records.get))
        merged = run(["merge", database]).stdout.decode()
        assert merged == "10.0.0.0/15\n192.0.2.128/25\n2001:db8::/32\n", merged
        for path, want in (("asn", ["5410", "3320", "64496", "13335"]),
                           ("country.iso_code", ["FR", "DE", f"{database}:4", "US"]),
                           ("subdivisions.0.iso_code", ["IDF", f"{database}:1", f"{database}:4", f"{database}:3"]),
                           ("names.1", [f"{database}:2", f"{database}:1", f"{database}:4", 'b"c']),
                           ("", [json.dumps(records[label], separators=(",", ":"))
                                 for label in ("inner", "ten", "doc", "half")])):
            options = ["--mmdb-label", path] if path else []
            result = run(["sift", "--which", "-f", database] + options, stdin=text)
            got = [line.split("\t")[1] for line in result.stdout.decode().splitlines()]
            assert got == want, (record_size, path, got, want)


def check_refusals(directory):
    database = os.path.join(directory, "one.mmdb")
    list_path = os.path.join(directory, "one.txt")
    with open(list_path, "w") as out:
        out.write("10.0.0.0/8\n")
    # A terminal is no place for a binary file.
    primary, secondary = pty.openpty()
    result = subprocess.run([NETSIFT, "merge", "--format", "mmdb", list_path], stdout=secondary,
                            stderr=subprocess.PIPE)
    os.close(secondary)
    os.close(primary)
    assert result.returncode == 2, result
    assert b"MaxMind DB" in result.stderr, result.stderr
    run(["merge", "--format", "mmdb", "-o", database, list_path])
    with open(database, "rb") as data:
        damaged = data.read()[:-3]
    broken = os.path.join(directory, "broken.mmdb")
    with open(broken, "wb") as out:
        out.write(damaged)
    result = run(["merge", broken], check=False)
    assert result.returncode == 1 and result.stderr.decode().startswith(f"netsift: {broken}: "), result.stderr


SKIP = 77


def main():
    global NETSIFT, PYTHON
    NETSIFT = sys.argv[1]
    for candidate in sys.argv[2:] or [sys.executable]:
        if subprocess.run([candidate, "-c", "import maxminddb"], capture_output=True).returncode == 0:
            PYTHON = candidate
            break
    if not PYTHON:
        print("skipped: no Python with maxminddb (Debian's python3-maxminddb; scripts/install-test-deps)")
        sys.exit(SKIP)
    if shutil.which("mmdblookup") is None:
        print("skipped: no mmdblookup (Debian's mmdb-bin; scripts/install-test-deps)")
        sys.exit(SKIP)
    cases = int(os.environ.get("NETSIFT_MMDB_CASES", "30"))
    rng = random.Random(SEED)
    with tempfile.TemporaryDirectory() as directory:
        for case in range(cases):
            families = rng.choice([[4], [6], [4, 6]])
            lists = random_lists(rng, families)
            if not lists[0] or not lists[1]:
                continue
            paths, entries, database, key = check_written_file(rng, directory, lists, case)
            check_read_back(paths, database, directory)
            check_labels_read_back(rng, paths, entries, database, key)
        check_plain_writer(directory)
        check_refusals(directory)
    print(f"{cases} passed, 0 failed")


if __name__ == "__main__":
    main()
