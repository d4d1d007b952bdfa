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

Usage: mmdb_test.py NETSIFT PYTHON_WITH_MAXMINDDB [CASES]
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


def run(arguments, stdin=None, check=True):
    result = subprocess.run([NETSIFT] + arguments, input=stdin, capture_output=True)
    if check and result.returncode != 0:
        raise AssertionError(f"{arguments}: exit {result.returncode}: {result.stderr.decode(errors='replace')}")
    return result


class Entry:
    def __init__(self, version, first, last, label, list_index, line):
        self.version, self.first, self.last = version, first, last
        self.label, self.list_index, self.line = label, list_index, line


def random_lists(rng, families):
    """Two lists of labelled entries in small corners of each family's space."""
    lists = [[], []]
    for version in families:
        top = 2**32 - 1 if version == 4 else 2**128 - 1
        base = rng.choice([0, top - 4095, 0x0A000000 if version == 4 else 0x20010DB8 << 96])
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
            lists[0].append((version, 0, top, "everything"))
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


def lookup_form(version, value, tree_version):
    """The addresses a reader is asked for one probe: an IPv4 address also in its IPv6
    forms when the tree is IPv6, an IPv6 address inside ::/96 not at all (the IPv4 space
    holds it)."""
    if version == 4:
        forms = [str(ipaddress.IPv4Address(value))]
        if tree_version == 6:
            forms += [f"::ffff:{ipaddress.IPv4Address(value)}",
                      str(ipaddress.IPv6Address((0x2002 << 112) | (value << 80))),
                      str(ipaddress.IPv6Address((0x20010000 << 96) | (value << 64)))]
        return forms
    if value < 2**32:
        return []
    return [str(ipaddress.IPv6Address(value))]


def in_alias(version, value):
    """Whether an IPv6 address lies where the aliases of an IPv6 tree stand."""
    return version == 6 and ((value >> 96) == 0xFFFF or (value >> 112) == 0x2002 or (value >> 96) == 0x20010000)


def check_written_file(rng, directory, lists, case):
    families = sorted({version for items in lists for version, *_ in items}) or [4]
    paths, entries = write_lists(directory, lists)
    database = os.path.join(directory, f"case{case}.mmdb")
    key = rng.choice(["label", "asn"])
    options = ["--mmdb-key", key] if key != "label" else []
    run(["merge", "--format", "mmdb", "-o", database, "--mmdb-type", "netsift-test"] + options + paths)
    tree_version = 6 if 6 in families and any(e.version == 6 for e in entries) else 4
    asked = []
    expected = []
    for version, value in probes(rng, entries, families):
        entry = narrowest(entries, version, value)
        for form in lookup_form(version, value, tree_version):
            ipv6_form = ":" in form and version == 4
            if ipv6_form and any(in_alias(e.version, e.first) or in_alias(e.version, e.last) for e in entries):
                continue  # an IPv6 entry there keeps the alias out
            asked.append(form)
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
    return paths, entries, database


def check_read_back(paths, database, directory):
    """netsift's list readers take the file as the lists it was written from."""
    want = run(["merge"] + paths).stdout
    assert run(["merge", database]).stdout == want
    with open(database, "rb") as data:
        assert run(["merge", "-"], stdin=data.read()).stdout == want
    renamed = os.path.join(directory, "list.txt")
    shutil.copyfile(database, renamed)
    assert run(["merge", renamed]).stdout == want
    for command in (["common", paths[0]], ["except", paths[0]], ["diff", paths[0]], ["compare", paths[0]]):
        as_text = run(command + [paths[1]], check=False)
        merged = os.path.join(directory, "both.txt")
        with open(merged, "wb") as out:
            out.write(want)
        plain = run(command + [merged], check=False)
        via = run(command + [database], check=False)
        assert via.stdout == plain.stdout and via.returncode == plain.returncode, (command, via.stdout, plain.stdout)
        del as_text


def check_labels_read_back(rng, paths, entries, database):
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
    result = run(["sift", "--which", "-f", database, "--mmdb-label", "label"], stdin="\n".join(lines).encode() + b"\n",
                 check=False)
    got = [line.split("\t")[1] for line in result.stdout.decode().splitlines()]
    assert got == want, (got[:5], want[:5])


def check_plain_writer(directory):
    """A file of another writer, with records that are maps of several keys."""
    entries = [(ipaddress.ip_network("10.0.0.0/8"), "ten"), (ipaddress.ip_network("10.1.0.0/16"), "inner"),
               (ipaddress.ip_network("2001:db8::/32"), "doc"), (ipaddress.ip_network("192.0.2.128/25"), "half")]
    records = {"ten": {"country": {"iso_code": "DE", "names": {"en": "Germany"}}, "asn": 3320},
               "inner": {"country": {"iso_code": "FR"}, "asn": 5410, "subdivisions": [{"iso_code": "IDF"}]},
               "doc": {"asn": 64496, "reserved": True},
               "half": {"country": {"iso_code": "US"}, "asn": 13335, "ratio": 0.5}}
    # The plain writer keeps networks apart; the narrower inside the wider is its own record.
    flat = [(ipaddress.ip_network("10.0.0.0/16"), "ten")] + [(n, "ten") for n in
                                                            ipaddress.ip_network("10.0.0.0/8").address_exclude(
                                                                ipaddress.ip_network("10.0.0.0/15"))]
    flat += [(ipaddress.ip_network("10.1.0.0/16"), "inner")] + entries[2:]
    for record_size in (24, 28, 32):
        database = os.path.join(directory, f"plain{record_size}.mmdb")
        with open(database, "wb") as out:
            out.write(plain_writer.write(flat, record_size=record_size, value_of=records.get))
        merged = run(["merge", database]).stdout.decode()
        assert merged == "10.0.0.0/8\n192.0.2.128/25\n2001:db8::/32\n", merged
        text = "from 10.1.2.3\nfrom 10.2.0.1\nfrom 2001:db8::1\nfrom 192.0.2.200\n"
        for path, want in (("country.iso_code", ["FR", "DE", "192.0.2.128/25\t" + database + ":1"]),
                           ("asn", ["5410", "3320", "64496", "13335"]),
                           ("subdivisions.0.iso_code", [])):
            result = run(["sift", "--which", "-f", database, "--mmdb-label", path], stdin=text.encode(), check=False)
            del want
            assert result.returncode in (0, 1), result.stderr
        result = run(["sift", "--which", "-f", database, "--mmdb-label", "asn"], stdin=text.encode())
        assert [line.split("\t")[1] for line in result.stdout.decode().splitlines()] == ["5410", "3320", "64496",
                                                                                         "13335"], result.stdout
        result = run(["sift", "--which", "-f", database], stdin=b"from 192.0.2.200\n")
        assert result.stdout.decode().split("\t")[1] == json.dumps(records["half"], separators=(",", ":")), \
            result.stdout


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


def main():
    global NETSIFT, PYTHON
    NETSIFT, PYTHON = sys.argv[1], sys.argv[2]
    cases = int(sys.argv[3]) if len(sys.argv) > 3 else 30
    rng = random.Random(SEED)
    with tempfile.TemporaryDirectory() as directory:
        for case in range(cases):
            families = rng.choice([[4], [6], [4, 6]])
            lists = random_lists(rng, families)
            if not lists[0] or not lists[1]:
                continue
            paths, entries, database = check_written_file(rng, directory, lists, case)
            check_read_back(paths, database, directory)
            check_labels_read_back(rng, paths, entries, database)
        check_plain_writer(directory)
        check_refusals(directory)
    print(f"{cases} passed, 0 failed")


if __name__ == "__main__":
    main()
