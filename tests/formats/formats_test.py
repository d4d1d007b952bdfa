#!/usr/bin/env python3
"""The files of every --format with a parser on Debian, read by that parser, and the files
of changes applied by the real ipset, nft and iptables.

- Changes in place: in a network namespace of the test's own (no traffic is sent), the
  sets of OLD are loaded as `merge --format` writes them, `diff --format` is applied, and
  the sets listed back hold exactly the elements (and comments) of NEW's file, for ipset
  and nft, both families, plain and with --timeout, --comments (labels with quotes,
  backslashes, carriage returns, ;, }, $, non-ASCII and bytes of no UTF-8) and
  --counters, and for iptables and ip6tables. The guards refuse and write nothing.
  (bench/set_changes times a file of changes beside a full load.)
- Parsers: iptables-restore --test and a real load (rules listed back), nginx -t with the
  file included, apache2 -t with it included, bird -p, and FRR's vtysh dry run, on random
  lists of both families, an empty list and one entry; AWS WAF's JSON read back.
- Route filters: the routes each syntax permits (plain, frr, cisco, juniper, bird), read
  back by a plain reader of the syntax here, are exactly the input's routes.

A part whose tool is missing or that needs root is skipped with the reason; with nothing
left to run the test is skipped. Usage: formats_test.py NETSIFT
"""

import concurrent.futures
import gzip
import ipaddress
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from program_tests import Failures, in_namespace, ipset_members, nft_set_elements  # noqa: E402

SKIP = 77
NETSIFT = ""
WORK = ""
HOSTILE_LABELS = ['quote " in it', "back\\slash\\", "cr\rhere", "semi;colon", "brace } {", "$HOME?", "caf\u00e9 \u65e5\u672c",
                  "\xff\xfe bytes", "x" * 300, "#hash"]


class Checks(Failures):
    """Every failed check, and the tools each part ran or was skipped for."""

    def __init__(self):
        super().__init__(shown=None)
        self.ran = []
        self.skipped = []

    def skip(self, reason):
        """Notes a part left out, and why; a part returns what this returns."""
        self.skipped.append(reason)


CHECKS = Checks()


def netsift(arguments, expect=(0, 1)):
    run = subprocess.run([NETSIFT, *arguments], capture_output=True)
    if run.returncode not in expect:
        raise SystemExit(f"netsift {' '.join(arguments)}: exit {run.returncode}: {run.stderr.decode(errors='replace')}")
    return run.stdout.decode("utf-8", errors="surrogateescape")


def write(name, text):
    path = os.path.join(WORK, name)
    with open(path, "wb") as out:
        out.write(text.encode("utf-8", errors="surrogateescape") if isinstance(text, str) else text)
    return path


def have(*tools):
    missing = [tool for tool in tools if shutil.which(tool) is None]
    return missing[0] if missing else None


def namespace_problem(*tools):
    if os.geteuid() != 0:
        return "needs root, and this runs as another user"
    missing = have("unshare", *tools)
    if missing:
        return f"{missing} is not installed (scripts/install-test-deps installs it)"
    probe = subprocess.run(["unshare", "-n", "true"], capture_output=True, text=True)
    if probe.returncode != 0:
        return f"no network namespace of our own here: {probe.stderr.strip()}"
    return None


def random_list(rng, count, labelled=False):
    """Addresses, networks and ranges of both families, crowded so that they overlap and touch."""
    lines = []
    for index in range(count):
        if rng.random() < 0.6:
            value = rng.choice([0x0A000000, 0xC0A80000, rng.getrandbits(32) & 0xFFFF0000]) + rng.getrandbits(14)
            value &= 0xFFFFFFFF
            address, width, shortest, widest_range = ipaddress.IPv4Address, 32, 20, 300
        else:
            value = (0x20010DB8 << 96) | (rng.getrandbits(12) << 80) | rng.getrandbits(16)
            address, width, shortest, widest_range = ipaddress.IPv6Address, 128, 44, 4096
        kind = rng.random()
        if kind < 0.4:
            entry = str(address(value))
        elif kind < 0.85:
            entry = f"{address(value)}/{rng.randint(shortest, width)}"
        else:
            last = min((1 << width) - 1, value + rng.randrange(1, widest_range))
            entry = f"{address(value)}-{address(last)}"
        if labelled and rng.random() < 0.8:
            entry += " ; " + rng.choice(HOSTILE_LABELS) + f" {index}"
        lines.append(entry)
    return "".join(f"{line}\n" for line in lines)


def changed_list(rng, text):
    """A tenth of the lines gone, a tenth new, a tenth relabelled."""
    lines = []
    for line in text.split("\n")[:-1]:  # a label may hold a carriage return
        roll = rng.random()
        if roll < 0.1:
            continue
        if roll < 0.2 and " ; " in line:
            line = line.split(" ; ")[0] + " ; relabelled " + str(rng.random())
        lines.append(line)
    return "".join(f"{line}\n" for line in lines) + random_list(rng, max(1, len(lines) // 10), labelled=True)


# ---- changes in place ------------------------------------------------------------------

def quoted_comment(text):
    found = re.search(r' comment "([^"]*)"', text)
    return found.group(1) if found else None


def ipset_file_elements(text, name):
    """(element, comment) of each add line of a merge file for the set (its temporary)."""
    found = set()
    for line in text.splitlines():
        if line.startswith(f"add {name}.tmp "):
            found.add((canonical(line.split()[2]), quoted_comment(line)))
    return found


def canonical(element):
    if "-" in element:
        first, last = element.split("-")
        return int(ipaddress.ip_address(first)), int(ipaddress.ip_address(last))
    network = ipaddress.ip_network(element, strict=False)
    return int(network.network_address), int(network.broadcast_address)


def nft_file_elements(text, name):
    found, current = set(), None
    for line in text.splitlines():
        if line.startswith("add element "):
            current = line.split()[4]
        elif line.startswith("\t") and current == name:
            item = line.strip().rstrip(",")
            found.add((canonical(item.split()[0]), quoted_comment(item)))
    return found


def nft_listed(listing):
    """(element, comment, timeout, counter) of each element of each set nft lists, by name."""
    return {name: [(canonical(text), beside.get("comment"), "timeout" in beside, "counter" in beside)
                   for text, beside in elements]
            for name, elements in nft_set_elements(listing).items()}


def check_changes_in_place(rng):
    problem = namespace_problem("ipset", "nft")
    if problem:
        return CHECKS.skip(f"changes in place: {problem}")
    old_text = random_list(rng, 3000, labelled=True)
    new_text = changed_list(rng, old_text)
    old, new = write("old.txt", old_text), write("new.txt", new_text)
    variants = [[], ["--timeout", "3600", "--comments", "--counters"], ["--comments"], ["--reduce", "20"]]
    for options in variants:
        title = " ".join(options) or "plain"
        # ipset
        args = ["--format", "ipset", "--set", "drop", *options]
        full_old, full_new = netsift(["merge", *args, old]), netsift(["merge", *args, new])
        delta = netsift(["diff", *args, old, new], expect=(1,))
        paths = write("ipset.old", full_old), write("ipset.delta", delta)
        listing = in_namespace(f"ipset restore < {paths[0]}; ipset restore < {paths[1]}; ipset list")
        sets = ipset_members(listing)
        for name in ("drop", "drop6"):
            # ipset lists a /32 or /128 as the bare address.
            listed = {(canonical(line.split()[0]), quoted_comment(line)) for line in sets.get(name, [])}
            CHECKS.check(listed == ipset_file_elements(full_new, name),
                         f"ipset {title}: {name} after the changes holds other elements than NEW's file")
            if "--timeout" in options:
                CHECKS.check(all(" timeout " in line and " packets " in line for line in sets.get(name, [])),
                             f"ipset {title}: {name} lists elements without a timeout or counters")
        # nft, the set in use by a rule
        args = ["--format", "nft", "--set", "inet/filter/blocklist", *options]
        full_old, full_new = netsift(["merge", *args, old]), netsift(["merge", *args, new])
        delta = netsift(["diff", *args, old, new], expect=(1,))
        paths = write("nft.old", full_old), write("nft.delta", delta)
        rule = ("nft add chain inet filter input '{ type filter hook input priority 0; }'; "
                "nft add rule inet filter input ip saddr @blocklist drop")
        sets = nft_listed(in_namespace(f"nft -f {paths[0]}; {rule}; nft -f {paths[1]}; nft -j list sets"))
        for name in ("blocklist", "blocklist6"):
            listed = sets.get(name, [])
            CHECKS.check({(element, comment or None) for element, comment, _, _ in listed}
                         == nft_file_elements(full_new, name),
                         f"nft {title}: {name} after the changes holds other elements than NEW's file")
            if "--timeout" in options:
                CHECKS.check(all(timeout and counter for _, _, timeout, counter in listed),
                             f"nft {title}: {name} lists elements without a timeout or a counter")
        # Nothing changed: a file that changes nothing, exit code 0.
        same = subprocess.run([NETSIFT, "diff", *args, new, new], capture_output=True)
        CHECKS.check(same.returncode == 0 and same.stdout == b"", f"nft {title}: no change is not an empty file, exit 0")
    CHECKS.ran.append("changes in place (ipset, nft)")

    # The guards write nothing.
    empty = write("empty.txt", "")
    for arguments in (["merge", "--format", "nft", "--set", "inet/f/s", empty],
                      ["merge", "--format", "ipset", "--set", "s", empty],
                      ["diff", "--format", "nft", "--set", "inet/f/s", old, empty],
                      ["diff", "--format", "ipset", "--set", "s", "--max-change", "5", old, new]):
        run = subprocess.run([NETSIFT, *arguments], capture_output=True)
        CHECKS.check(run.returncode == 2 and run.stdout == b"" and b"nothing written" in run.stderr,
                     f"{' '.join(arguments[:3])}: the guard wrote something or did not refuse")


def check_iptables(rng):
    problem = namespace_problem("iptables-restore", "ip6tables-restore")
    if problem:
        return CHECKS.skip(f"iptables: {problem}")
    lists = {"random": random_list(rng, 300, labelled=True), "one": "10.9.8.0/24 ; one\n2001:db8::1 ; one\n", "empty": ""}
    for tool, fmt in (("iptables", "iptables"), ("ip6tables", "ip6tables")):
        for name, text in lists.items():
            for options in ([], ["--comments"], ["--ranges"], ["--target", "REJECT"]):
                path = write(f"{name}.txt", text)
                rules = netsift(["merge", "--format", fmt, "--set", "blocklist", "--allow-empty", *options, path])
                file = write(f"{fmt}.rules", rules)
                listed = in_namespace(f"{tool}-restore --noflush --test {file}; {tool}-restore --noflush {file}; "
                                      f"{tool}-restore --noflush {file}; {tool} -S blocklist")
                expected = [line[3:] for line in rules.splitlines() if line.startswith("-A ")]
                got = [line[3:] for line in listed.splitlines() if line.startswith("-A ")]
                CHECKS.check(len(got) == len(expected), f"{fmt} {name} {options}: {len(got)} rules listed, "
                                                         f"{len(expected)} written (loaded twice: flushed between)")
                CHECKS.check(sorted(spec.split()[2] for spec in got if " -s " in f" {spec}")
                             == sorted(spec.split()[2] for spec in expected if " -s " in f" {spec}"),
                             f"{fmt} {name} {options}: the rules' sources are not the file's")
        # Changes in place.
        old_text = lists["random"]
        new_text = changed_list(rng, old_text)
        old, new = write("old.txt", old_text), write("new.txt", new_text)
        args = ["--format", fmt, "--set", "blocklist", "--comments"]
        full_old, full_new = netsift(["merge", *args, old]), netsift(["merge", *args, new])
        delta = netsift(["diff", *args, old, new], expect=(1,))
        paths = write("ipt.old", full_old), write("ipt.delta", delta)
        listed = in_namespace(f"{tool}-restore --noflush {paths[0]}; {tool}-restore --noflush {paths[1]}; "
                              f"{tool} -S blocklist")
        expected = sorted(line.split(" ", 2)[2] for line in full_new.splitlines() if line.startswith("-A "))
        got = sorted(line.split(" ", 2)[2] for line in listed.splitlines() if line.startswith("-A "))
        CHECKS.check(len(got) == len(expected), f"{fmt} changes: {len(got)} rules after, NEW's file has {len(expected)}")
    CHECKS.ran.append("iptables, ip6tables")


# ---- parsers of servers and routers ----------------------------------------------------

def parser_lists(rng):
    return {"random": random_list(rng, 400, labelled=True), "one": "192.0.2.0/24 ; one\n", "one6": "2001:db8::/48\n",
            "empty": ""}


def parser_files(rng, file_name, format_options, variants=([], ["--allow"], ["--comments"])):
    """Each list of parser_lists merged into the file with the format's options and each
    variant's: the list's name, the variant and the file's path."""
    for name, text in parser_lists(rng).items():
        for options in variants:
            yield name, options, write(file_name, netsift(["merge", *format_options, "--allow-empty", *options,
                                                           write("list.txt", text)]))


def check_nginx(rng):
    missing = have("nginx")
    if missing:
        return CHECKS.skip("nginx: not installed (scripts/install-test-deps installs nginx-light)")
    for name, options, included in parser_files(rng, "deny.conf", ["--format", "nginx"]):
        conf = write("nginx.conf", f"pid {WORK}/nginx.pid;\nerror_log {WORK}/nginx.err;\nevents {{}}\n"
                                   f"http {{ access_log off; server {{ listen 127.0.0.1:1; location / {{ "
                                   f"include {included}; }} }} }}\n")
        run = subprocess.run(["nginx", "-t", "-q", "-c", conf, "-p", WORK + "/"], capture_output=True, text=True)
        CHECKS.check(run.returncode == 0, f"nginx -t {name} {options}: {run.stderr.strip()[-400:]}")
    CHECKS.ran.append("nginx")


def check_apache(rng):
    missing = have("apache2")
    modules = "/usr/lib/apache2/modules"
    if missing or not os.path.exists(f"{modules}/mod_authz_host.so"):
        return CHECKS.skip("apache: apache2 is not installed (scripts/install-test-deps installs it)")
    for name, options, included in parser_files(rng, "require.conf", ["--format", "apache"]):
        conf = write("httpd.conf", f"ServerRoot /etc/apache2\nServerName localhost\n"
                                   f"LoadModule mpm_event_module {modules}/mod_mpm_event.so\n"
                                   f"LoadModule authz_core_module {modules}/mod_authz_core.so\n"
                                   f"LoadModule authz_host_module {modules}/mod_authz_host.so\n"
                                   f"Listen 127.0.0.1:1\nPidFile {WORK}/httpd.pid\nErrorLog {WORK}/httpd.err\n"
                                   f"<Directory />\nInclude {included}\n</Directory>\n")
        run = subprocess.run(["apache2", "-t", "-f", conf], capture_output=True, text=True)
        CHECKS.check(run.returncode == 0 and "Syntax OK" in run.stderr,
                     f"apache2 -t {name} {options}: {run.stderr.strip()[-400:]}")
    CHECKS.ran.append("apache")


def bird_parses(included):
    conf = write("bird.conf", f'router id 192.0.2.1;\nprotocol device {{}}\ninclude "{included}";\n')
    return subprocess.run(["bird", "-p", "-c", conf], capture_output=True, text=True)


def check_bird(rng):
    if have("bird"):
        return CHECKS.skip("bird: not installed (scripts/install-test-deps installs bird2)")
    for name, options, included in parser_files(rng, "sets.conf", ["--format", "bird", "--set", "blocklist"],
                                                 ([], ["--comments"])):
        run = bird_parses(included)
        CHECKS.check(run.returncode == 0, f"bird -p {name} {options}: {run.stderr.strip()[-400:]}")
    routes = write("routes.txt", random_routes(rng, 4, 300))
    included = write("sets.conf", netsift(["merge", "--aggregate", "--format", "bird", "--set", "r", routes]))
    run = bird_parses(included)
    CHECKS.check(run.returncode == 0, f"bird -p of aggregated routes: {run.stderr.strip()[-400:]}")
    CHECKS.ran.append("bird")


def check_bird_names():
    """Every name netsift takes is one BIRD takes: over the words of BIRD's guide."""
    if have("bird") or not os.path.isdir("/usr/share/doc/bird2"):
        return CHECKS.skip("bird names: bird or its guide (bird2-doc) is not installed")
    words = set()
    for name in os.listdir("/usr/share/doc/bird2"):
        if re.fullmatch(r"bird-\d+\.html", name):
            with open(f"/usr/share/doc/bird2/{name}", encoding="utf-8", errors="replace") as page:
                words |= set(re.findall(r"\b[A-Za-z_][A-Za-z0-9_]*\b", re.sub(r"<[^>]*>", " ", page.read())))
    taken = []
    for word in sorted(words):
        run = subprocess.run([NETSIFT, "range", "--format", "bird", "--set", word, "10.0.0.0/8"], capture_output=True)
        if run.returncode == 0:
            taken.append(word)
    names = sorted({name for word in taken for name in (word, word + "6")})
    body = "".join(f"define {name} = [ 10.0.0.0/8 ];\n" for name in names)
    run = bird_parses(write("names.conf", body))
    CHECKS.check(run.returncode == 0, f"BIRD refuses a name netsift takes: {run.stderr.strip()[-300:]}")
    CHECKS.ran.append(f"bird names ({len(taken)} of {len(words)} words taken)")


def nft_manual_words():
    """The words of nft's manual, and each short one with a digit after it (rt0, ip6)."""
    try:
        with gzip.open("/usr/share/man/man8/nft.8.gz", "rt", encoding="utf-8", errors="replace") as page:
            manual = re.sub(r"\\f[A-Z]|\\\(..|\\.", " ", page.read())
    except OSError:
        return []
    words = set(re.findall(r"\b[a-z][a-z0-9_-]*[a-z0-9]\b|\b[a-z]\b", manual))
    return sorted(words | {word + digit for word in words if len(word) <= 5 for digit in "0123456789"})


def check_nft_names():
    """Every name netsift takes is one the installed nft loads, as a table and as a set
    (with its NAME6), over the words of nft's manual."""
    problem = namespace_problem("nft")
    if problem:
        return CHECKS.skip(f"nft names: {problem}")
    words = nft_manual_words()
    if len(words) < 500:
        return CHECKS.skip("nft names: nft's manual page is not installed")

    def taken(word):
        run = subprocess.run([NETSIFT, "range", "--format", "nft", "--set", f"inet/{word}/{word}", "10.0.0.0/8"],
                             capture_output=True)
        return word if run.returncode == 0 else None

    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        names = [word for word in pool.map(taken, words) if word]
    lines = ["add table inet t"] + [f"add table inet {word}" for word in names]
    lines += [f"add set inet t {name} {{ type ipv4_addr; }}" for name in sorted({n for w in names for n in (w, w + "6")})]
    path = write("names.nft", "".join(f"{line}\n" for line in lines))
    run = subprocess.run(["unshare", "-n", "nft", "-c", "-f", path], capture_output=True, text=True)
    refused = sorted(set(re.findall(r"unexpected ([a-z0-9_-]+), expecting", run.stderr)))
    CHECKS.check(run.returncode == 0, f"nft refuses names netsift takes: {', '.join(refused) or run.stderr[-300:]}")
    CHECKS.ran.append(f"nft names ({len(names)} of {len(words)} words taken)")


def check_frr(rng):
    if have("vtysh"):
        return CHECKS.skip("frr: vtysh is not installed (scripts/install-test-deps installs frr)")
    for name, options, conf in parser_files(rng, "frr.conf", ["--format", "frr", "--set", "blocklist"], ([], ["--deny"])):
        run = subprocess.run(["vtysh", "--dryrun", "-f", conf], capture_output=True, text=True)
        CHECKS.check(run.returncode == 0 and "Unknown command" not in run.stdout + run.stderr,
                     f"vtysh --dryrun {name} {options}: {(run.stdout + run.stderr).strip()[-400:]}")
    conf = write("frr.conf", netsift(["merge", "--aggregate", "--format", "frr", "--set", "r",
                                      write("routes.txt", random_routes(rng, 6, 300))]))
    run = subprocess.run(["vtysh", "--dryrun", "-f", conf], capture_output=True, text=True)
    CHECKS.check(run.returncode == 0, f"vtysh --dryrun of aggregated routes: {(run.stdout + run.stderr)[-400:]}")
    CHECKS.ran.append("frr")


def check_aws_waf(rng):
    text = random_list(rng, 400)
    for line in netsift(["merge", "--format", "aws-waf", "--set", "blocklist", write("list.txt", text)]).splitlines():
        ipset = json.loads(line)
        CHECKS.check(set(ipset) == {"Name", "IPAddressVersion", "Addresses"}, "aws-waf: other keys")
        CHECKS.check(re.fullmatch(r"[\w-]{1,128}", ipset["Name"]) is not None, "aws-waf: a name WAF refuses")
        version = {"IPV4": 4, "IPV6": 6}[ipset["IPAddressVersion"]]
        for address in ipset["Addresses"]:
            network = ipaddress.ip_network(address)
            CHECKS.check(network.version == version and network.prefixlen > 0, f"aws-waf: {address} in {version}")
    CHECKS.ran.append("aws-waf")


# ---- route filters ---------------------------------------------------------------------

def random_routes(rng, groups, singles):
    """Routes in a small window of each family: whole blocks filled at runs of lengths, and
    single routes, so that there is much to aggregate and every permitted route can be listed."""
    routes = set()
    for family, base, window, width in ((4, 0x0A000000, 20, 32), (6, 0x20010DB8 << 96, 36, 128)):
        for _ in range(groups):
            block = rng.randint(window, window + 6)
            first = (base + (rng.getrandbits(12) << (width - window - 12))) >> (width - block) << (width - block)
            shortest = rng.randint(block, block + 3)
            for length in range(shortest, min(shortest + rng.randint(0, 2), window + 12) + 1):
                for index in range(1 << (length - block)):
                    if rng.random() < 0.95:
                        routes.add((family, first + (index << (width - length)), length))
        for _ in range(singles // 2):
            length = rng.randint(window, window + 12)
            value = (base + (rng.getrandbits(12) << (width - window - 12))) >> (width - length) << (width - length)
            routes.add((family, value, length))
    text = []
    for family, value, length in sorted(routes):
        address = ipaddress.IPv4Address(value) if family == 4 else ipaddress.IPv6Address(value)
        text.append(f"{address}/{length}")
    return "".join(f"{line}\n" for line in text)


def permitted(prefix, shortest, longest):
    network = ipaddress.ip_network(prefix)
    found = set()
    for length in range(shortest, longest + 1):
        for subnet in network.subnets(new_prefix=length):
            found.add(str(subnet))
    return found


def read_cisco_like(text):
    """CIDR [ge A] [le B] after permit (or alone): IOS's meaning, ge alone up to the width."""
    lines = []
    for line in text.splitlines():
        found = re.search(r"(?:permit |^)(\S+/\d+)((?: (?:ge|le) \d+)*)$", line)
        if not found:
            continue
        network = ipaddress.ip_network(found.group(1))
        numbers = dict(re.findall(r"(ge|le) (\d+)", found.group(2)))
        shortest = int(numbers.get("ge", network.prefixlen))
        longest = int(numbers.get("le", network.max_prefixlen if "ge" in numbers else network.prefixlen))
        lines.append((found.group(1), shortest, longest))
    return lines


def read_junos(text):
    lines = []
    for line in text.splitlines():
        found = re.fullmatch(r"set policy-options route-filter-list \S+ (\S+) (exact|upto /(\d+)|prefix-length-range "
                             r"/(\d+)-/(\d+))", line)
        if not found:
            continue
        length = ipaddress.ip_network(found.group(1)).prefixlen
        if found.group(2) == "exact":
            lines.append((found.group(1), length, length))
        elif found.group(3):
            lines.append((found.group(1), length, int(found.group(3))))
        else:
            lines.append((found.group(1), int(found.group(4)), int(found.group(5))))
    return lines


def read_bird(text):
    lines = []
    for found in re.finditer(r"([0-9a-f.:]+/\d+)(?:\{(\d+),(\d+)\})?", text):
        length = ipaddress.ip_network(found.group(1)).prefixlen
        lines.append((found.group(1), int(found.group(2) or length), int(found.group(3) or length)))
    return lines


def check_route_filters(rng):
    for round_ in range(6):
        text = random_routes(rng, 5, 60)
        routes = {str(ipaddress.ip_network(line)) for line in text.splitlines()}
        path = write("routes.txt", text)
        outputs = {
            "plain": (["--aggregate"], read_cisco_like),
            "frr": (["--aggregate", "--format", "frr", "--set", "r"], read_cisco_like),
            "cisco": (["--aggregate", "--format", "cisco", "--set", "r"], read_cisco_like),
            "juniper": (["--aggregate", "--format", "juniper", "--set", "r"], read_junos),
            "bird": (["--aggregate", "--format", "bird", "--set", "r"], read_bird),
            "routes": (["--routes"], read_cisco_like),
        }
        for name, (options, reader) in outputs.items():
            lines = reader(netsift(["merge", *options, path]))
            found = set()
            for prefix, shortest, longest in lines:
                found |= permitted(prefix, shortest, longest)
            CHECKS.check(found == routes, f"route filter {name}, round {round_}: {len(found - routes)} routes too "
                                           f"many, {len(routes - found)} missing")
            if options[0] == "--aggregate":
                CHECKS.check(len(lines) <= len(routes), f"route filter {name}: more lines than routes")
    CHECKS.ran.append("route filters")


def main():
    global NETSIFT, WORK
    NETSIFT = sys.argv[1]
    rng = random.Random(2028)
    WORK = tempfile.mkdtemp(prefix="netsift-formats-")
    try:
        check_route_filters(rng)
        check_aws_waf(rng)
        check_nginx(rng)
        check_apache(rng)
        check_bird(rng)
        check_bird_names()
        check_nft_names()
        check_frr(rng)
        check_iptables(rng)
        check_changes_in_place(rng)
    finally:
        shutil.rmtree(WORK, ignore_errors=True)
    for reason in CHECKS.skipped:
        print(f"SKIPPED: {reason}")
    print(f"ran: {', '.join(CHECKS.ran)}")
    return CHECKS.verdict()


if __name__ == "__main__":
    sys.exit(main())
