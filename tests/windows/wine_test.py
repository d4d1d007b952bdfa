#!/usr/bin/env python3
"""netsift.exe under Wine: redirected output byte for byte, and the console in a tmux pane."""

import argparse
import os
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

NETSIFT = ""
FAULT_PROGRAM = ""
WRAP_PROGRAM = ""
RUN_SECONDS = 30   # the limit `timeout` puts on one Wine run
WAIT_SECONDS = 20  # the longest wait for the pane to show something

USAGE = "usage netsift nnn.nnn.nnn.nnn /nn | nnn.nnn.nnn.nnn "
BAD_ADDRESS = "expected an IP address or mask nnn.nnn.nnn.nnn"
LONG_LIST = "expected an IP address nnn.nnn.nnn.nnn /nn "
BAD_PREFIX = " /nn prefix must be 30 or less"
BAD_MASK_VALUE = "valid mask values are 0,128,192,224,240,248,252,254,255"
HOLES_IN_MASK = "mask bits must be contiguous ones from the left"

WORKED_EXAMPLE_LINES = [
    "Class=C",
    "ip   = 192.168. 10. 77 ",
    "sm   = 255.255.255.192 / 26 ",
    "net  = 192.168. 10. 64 ",
    "first= 192.168. 10. 65 ",
    "last = 192.168. 10.126 ",
    "bcast= 192.168. 10.127 ",
    "available hosts=    62 ",
]
WORKED_EXAMPLE = "".join("\r\n" + line for line in WORKED_EXAMPLE_LINES)
# The pane shows a row without its trailing blanks; the report's first line feed leaves
# the top row empty.
WORKED_EXAMPLE_ON_SCREEN = [""] + [line.rstrip() for line in WORKED_EXAMPLE_LINES]


def require_tool(name):
    if shutil.which(name) is None:
        sys.exit(f"wine_test: '{name}' is not installed; scripts/test-windows installs it")


def wine_environment():
    # Without a display Wine gives a process that has no terminal no console either.
    environment = dict(os.environ)
    environment.pop("DISPLAY", None)
    environment.pop("WAYLAND_DISPLAY", None)
    environment.setdefault("WINEDEBUG", "-all")
    return environment


def stop_wine_server():
    subprocess.run(["wineserver", "-k"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60, check=False)


class Finished:
    def __init__(self, exit_code, standard_output, standard_error):
        self.exit_code = exit_code
        self.standard_output = standard_output
        self.standard_error = standard_error


def run_without_terminal(program, arguments, directory):
    """Runs the program with standard input from /dev/null and both outputs in files:
    a Wine program must never find them closed."""
    with tempfile.TemporaryFile() as output, tempfile.TemporaryFile() as error:
        completed = subprocess.run(["timeout", str(RUN_SECONDS), "wine", program, *arguments],
                                   stdin=subprocess.DEVNULL, stdout=output, stderr=error,
                                   cwd=directory, env=wine_environment(), check=False)
        if completed.returncode == 124:
            stop_wine_server()
            raise AssertionError(f"{program} {arguments} did not end within {RUN_SECONDS} s")
        output.seek(0)
        error.seek(0)
        return Finished(completed.returncode, output.read(), error.read())


class Pane:
    """One tmux pane on a private server of its own, whose first command is the one given."""

    opened = 0

    def __init__(self, command, directory, rows=30):
        Pane.opened += 1
        # The server's socket lives in the test's directory and goes with it.
        self.server = os.path.join(directory, f"tmux-{Pane.opened}")
        self.directory = directory
        self.exit_file = os.path.join(directory, "exit-code")
        if os.path.exists(self.exit_file):
            os.remove(self.exit_file)
        config = os.path.join(directory, "tmux.conf")
        with open(config, "w", encoding="ascii") as settings:
            # A dead pane keeps its screen for reading; no status line takes a row.
            settings.write("set -g remain-on-exit on\nset -g status off\n")
        # --foreground: the program stays in the pane's foreground group and may read
        # the terminal.
        shell = (f"timeout --foreground {RUN_SECONDS} {command}; "
                 f"echo $? > {shlex.quote(self.exit_file)}")
        self.tmux("-f", config, "new-session", "-d", "-s", "netsift", "-x", "100", "-y", str(rows),
                  "-c", directory, shell)

    def tmux(self, *arguments):
        completed = subprocess.run(["tmux", "-S", self.server, *arguments], stdin=subprocess.DEVNULL,
                                   capture_output=True, text=True, env=wine_environment(),
                                   timeout=30, check=False)
        if completed.returncode != 0:
            raise AssertionError(f"tmux {' '.join(arguments)}: {completed.stderr.strip()}")
        return completed.stdout

    def close(self):
        subprocess.run(["tmux", "-S", self.server, "kill-server"], stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=30, check=False)

    def rows(self):
        # From the pane's first row on, history included: Wine's console may scroll the
        # pane by a row as the program ends. The dead pane's notice is tmux's own.
        rows = self.tmux("capture-pane", "-p", "-S", "-", "-t", "netsift").split("\n")
        return [row for row in rows if not row.startswith("Pane is dead")]

    def cursor(self):
        column, row = self.tmux("display-message", "-p", "-t", "netsift", "#{cursor_x} #{cursor_y}").split()
        return int(row), int(column)

    def send(self, key):
        self.tmux("send-keys", "-t", "netsift", key)

    def type_literally(self, text):
        self.tmux("send-keys", "-t", "netsift", "-l", text)

    def wait_for(self, condition, what):
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            rows = self.rows()
            if condition(rows):
                return rows
            time.sleep(0.05)
        raise AssertionError(f"the pane never showed {what}; it shows:\n" + "\n".join(self.rows()))

    def exit_code(self):
        deadline = time.monotonic() + RUN_SECONDS + 10
        while time.monotonic() < deadline:
            if os.path.exists(self.exit_file):
                with open(self.exit_file, encoding="ascii") as written:
                    text = written.read().strip()
                if text:
                    code = int(text)
                    if code == 124:
                        stop_wine_server()
                        raise AssertionError("the run in the pane did not end in time")
                    return code
            time.sleep(0.05)
        stop_wine_server()
        raise AssertionError("the pane's command never ended")


def wine_command(program, arguments, redirections=""):
    words = ["wine", program, *arguments]
    return " ".join(shlex.quote(word) for word in words) + (" " + redirections if redirections else "")


class WorkingDirectory(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.mkdtemp(prefix="netsift-wine-")
        self.addCleanup(shutil.rmtree, self.directory, True)

    def pane(self, command, rows=30):
        pane = Pane(command, self.directory, rows)
        self.addCleanup(pane.close)
        return pane

    def file_bytes(self, name):
        path = os.path.join(self.directory, name)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as opened:
            return opened.read()


class Redirected(WorkingDirectory):
    """Standard output in a file and no terminal: the bytes and exit codes of Linux."""

    def expect_runs(self, cases):
        for arguments, standard_output, exit_code in cases:
            with self.subTest(arguments=arguments):
                finished = run_without_terminal(NETSIFT, arguments, self.directory)
                self.assertEqual(finished.standard_output, standard_output.encode("latin-1"))
                self.assertEqual(finished.exit_code, exit_code)

    def test_reports(self):
        self.expect_runs([
            (["192.168.10.77", "/26"], WORKED_EXAMPLE, 0),
            (["192.168.10.77", "255.255.255.192"], WORKED_EXAMPLE, 0),
            (["192.168.10.77", "/26", "ignored"], WORKED_EXAMPLE, 0),
            (["10.1.2.3", "/00"],
             "\r\nClass=A\r\nip   =  10.  1.  2.  3 \r\nsm   =   0.  0.  0.  0 /  0 "
             "\r\nnet  =   0.  0.  0.  0 \r\nfirst=   0.  0.  0.  1 \r\nlast = 255.255.255.254 "
             "\r\nbcast= 255.255.255.255 \r\navailable hosts= 4294967294 ", 0),
            (["127.0.0.1", "/08"],
             "\r\nClass=loop\r\nip   = 127.  0.  0.  1 \r\nsm   = 255.  0.  0.  0 /  8 "
             "\r\nnet  = 127.  0.  0.  0 \r\nfirst= 127.  0.  0.  1 \r\nlast = 127.255.255.254 "
             "\r\nbcast= 127.255.255.255 \r\navailable hosts= 16777214 ", 0),
            (["172.16.5.6", "255.255.255.252"],
             "\r\nClass=B\r\nip   = 172. 16.  5.  6 \r\nsm   = 255.255.255.252 / 30 "
             "\r\nnet  = 172. 16.  5.  4 \r\nfirst= 172. 16.  5.  5 \r\nlast = 172. 16.  5.  6 "
             "\r\nbcast= 172. 16.  5.  7 \r\navailable hosts=     2 ", 0),
            (["240.1.2.3", "/16"],
             "\r\nClass=none\r\nip   = 240.  1.  2.  3 \r\nsm   = 255.255.  0.  0 / 16 "
             "\r\nnet  = 240.  1.  0.  0 \r\nfirst= 240.  1.  0.  1 \r\nlast = 240.  1.255.254 "
             "\r\nbcast= 240.  1.255.255 \r\navailable hosts= 65534 ", 0),
        ])

    def test_every_message_ends_with_exit_code_two(self):
        self.expect_runs([
            ([], USAGE, 2),
            (["192.168.10.77"], USAGE, 2),
            (["1.2.3", "/24"], BAD_ADDRESS, 2),
            # Wine hands the empty argument on as a pair of quotes.
            (["", "/24"], BAD_ADDRESS, 2),
            (["10000.1.1.1", "/24"], LONG_LIST, 2),
            (["1.2.3.4", "/31"], BAD_PREFIX, 2),
            (["1.2.3.4", "/8"], BAD_ADDRESS, 2),
            (["1.2.3.4", "255.255.255.1"], BAD_MASK_VALUE, 2),
            (["10.1.5.9", "255.0.255.0"], HOLES_IN_MASK, 2),
            (["256.1.1.1", "/24"], BAD_ADDRESS, 2),
            (["1.2.3.4.5", "255.255.255.0.0"], LONG_LIST, 2),
        ])

    def test_help_and_version_of_the_commands(self):
        # The commands write plain text whose lines end as Windows tools expect.
        version = run_without_terminal(NETSIFT, ["--version"], self.directory)
        self.assertEqual(version.exit_code, 0)
        self.assertRegex(version.standard_output, rb"^netsift [0-9]+\.[0-9]+\.[0-9]+\r\n$")
        self.assertEqual(version.standard_error, b"")
        help_text = run_without_terminal(NETSIFT, ["--help"], self.directory)
        self.assertEqual(help_text.exit_code, 0)
        self.assertTrue(help_text.standard_output.startswith(b"usage: netsift ADDRESS /NN\r\n"))
        self.assertEqual(help_text.standard_output.count(b"\n"), help_text.standard_output.count(b"\r\n"))
        self.assertEqual(help_text.standard_error, b"")

    def test_info_in_every_view(self):
        # The same records as on Linux, each line ended by 13 10.
        record = ("192.168.10.77/26", "4", "192.168.10.77", "26", "255.255.255.192", "0.0.0.63",
                  "192.168.10.64/26", "192.168.10.127", "192.168.10.65", "192.168.10.126", "62", "64",
                  "private", "77.10.168.192.in-addr.arpa")
        keys = ("input", "version", "address", "prefix", "netmask", "wildcard", "network", "broadcast",
                "first", "last", "hosts", "addresses", "type", "reverse_pointer")
        human = "".join(f"{key:<17}{value}\r\n" for key, value in zip(keys, record))
        kv = "".join(f"{key.upper()}={value}\r\n" for key, value in zip(keys, record))
        json_line = ("{" + ", ".join(f'"{key}": {value}' if key in ("version", "prefix") else f'"{key}": "{value}"'
                                     for key, value in zip(keys, record)) + "}\r\n")
        self.expect_runs([
            (["info", "192.168.10.77/26"], human, 0),
            (["info", "192.168.10.77", "255.255.255.192", "--kv"],
             kv.replace("INPUT=192.168.10.77/26", "INPUT='192.168.10.77 255.255.255.192'"), 0),
            (["info", "--json", "192.168.10.77/26", "300.1.1.1/8"],
             json_line + '{"input": "300.1.1.1/8", "error": "300 is above 255"}\r\n', 2),
        ])
        finished = run_without_terminal(NETSIFT, ["info", "300.1.1.1/8"], self.directory)
        self.assertEqual(finished.standard_error, b"netsift: 300.1.1.1/8: 300 is above 255\r\n")

    def test_split_and_hosts(self):
        # Lines end in CR LF; a plan that does not fit is a message and exit code 2.
        for arguments, standard_output, standard_error, exit_code in [
            (["split", "10.0.255.0/23", "/24"], b"10.0.254.0/24\r\n10.0.255.0/24\r\n", b"", 0),
            (["split", "--json", "2001:db8::/32", "/33"],
             b'{"network": "2001:db8::/33"}\r\n{"network": "2001:db8:8000::/33"}\r\n', b"", 0),
            (["split", "10.0.0.0/24", "--hosts", "100,50"],
             b"10.0.0.0/25 100\r\n10.0.0.128/26 50\r\n10.0.0.192/26 free\r\n", b"", 0),
            (["split", "10.0.0.0/30", "--hosts", "2,1,1,1"], b"",
             b"netsift: 10.0.0.0/30: does not fit: the subnets need 5 addresses, 1 more than the network's 4\r\n", 2),
            (["hosts", "10.0.0.0/30"], b"10.0.0.1\r\n10.0.0.2\r\n", b"", 0),
            (["hosts", "--all", "2001:db8::/127"], b"2001:db8::\r\n2001:db8::1\r\n", b"", 0),
        ]:
            with self.subTest(arguments=arguments):
                finished = run_without_terminal(NETSIFT, arguments, self.directory)
                self.assertEqual((finished.exit_code, finished.standard_output, finished.standard_error),
                                 (exit_code, standard_output, standard_error))
        # A long run arrives whole: 65536 lines, the last one the /16's last address.
        finished = run_without_terminal(NETSIFT, ["hosts", "--all", "10.1.0.0/16"], self.directory)
        self.assertEqual(finished.exit_code, 0)
        self.assertEqual(finished.standard_output.count(b"\r\n"), 65536)
        self.assertTrue(finished.standard_output.endswith(b"\r\n10.1.255.255\r\n"))

    def test_map_is_not_in_this_build(self):
        # netsift.exe is built without PNG support: map is known, says so and draws nothing.
        finished = run_without_terminal(NETSIFT, ["map", "-o", "map.png"], self.directory)
        self.assertEqual((finished.exit_code, finished.standard_output, finished.standard_error),
                         (2, b"", b"netsift: map: this build of netsift has no map: it was built without PNG support "
                                  b"(NETSIFT_MAP=OFF)\r\n"))
        self.assertFalse(os.path.exists(os.path.join(self.directory, "map.png")))

    def expect_list_runs(self, files, cases):
        """Writes the files, then runs each case; a message of None is the system's reason
        that missing.txt cannot be read."""
        for name, text in files:
            with open(os.path.join(self.directory, name), "wb") as out:
                out.write(text)
        for arguments, standard_output, standard_error, exit_code in cases:
            with self.subTest(arguments=arguments):
                finished = run_without_terminal(NETSIFT, arguments, self.directory)
                self.assertEqual(finished.standard_output, standard_output)
                if standard_error is not None:
                    self.assertEqual(finished.standard_error, standard_error)
                else:
                    self.assertTrue(finished.standard_error.startswith(b"netsift: missing.txt: "))
                self.assertEqual(finished.exit_code, exit_code)

    def test_list_commands(self):
        # Lists written on Windows end their lines with CR LF; the answers end theirs so too.
        files = (("a.txt", b"10.0.0.0/25\r\n10.0.0.128/25\r\n# note\r\n2001:db8::/32\r\n"),
                 ("b.txt", b"10.0.0.64-10.0.0.255\r\nbad\r\n"))
        cases = [
            (["merge", "a.txt"], b"10.0.0.0/24\r\n2001:db8::/32\r\n", b"", 0),
            (["merge", "--count", "a.txt"], b"ipv4 256\r\nipv6 79228162514264337593543950336\r\n", b"", 0),
            (["common", "a.txt", "b.txt"], b"10.0.0.64/26\r\n10.0.0.128/25\r\n",
             b"netsift: b.txt:2: not an address\r\n", 2),
            (["except", "--ranges", "a.txt", "b.txt"],
             b"10.0.0.0-10.0.0.63\r\n2001:db8::-2001:db8:ffff:ffff:ffff:ffff:ffff:ffff\r\n",
             b"netsift: b.txt:2: not an address\r\n", 2),
            (["range", "10.0.0.1", "10.0.0.6"], b"10.0.0.1/32\r\n10.0.0.2/31\r\n10.0.0.4/31\r\n10.0.0.6/32\r\n",
             b"", 0),
            (["range", "--json", "::-::1"], b'{"network": "::/127", "first": "::", "last": "::1"}\r\n', b"", 0),
            (["merge", "missing.txt"], b"", None, 1),
            (["merge", "--min-prefix", "26", "a.txt"],
             b"10.0.0.0/26\r\n10.0.0.64/26\r\n10.0.0.128/26\r\n10.0.0.192/26\r\n2001:db8::/32\r\n", b"", 0),
            # The loaders are Linux's: their files end lines with a line feed alone.
            (["merge", "--format", "nft", "--set", "inet/filter/blocklist", "--reduce", "10", "a.txt"],
             b"add table inet filter\nadd set inet filter blocklist { type ipv4_addr; flags interval; }\n"
             b"add set inet filter blocklist6 { type ipv6_addr; flags interval; }\n"
             b"flush set inet filter blocklist\nflush set inet filter blocklist6\n"
             b"add element inet filter blocklist {\n\t10.0.0.0/24\n}\n"
             b"add element inet filter blocklist6 {\n\t2001:db8::/32\n}\n", b"", 0),
            (["merge", "--format", "ipset", "--set", "a;b", "a.txt"], b"",
             b"netsift: merge: --set: the set name holds ';': names hold letters, digits, _ and - only\r\n"
             b"Try 'netsift merge --help'.\r\n", 2),
        ]
        self.expect_list_runs(files, cases)

    def test_mmdb_files_written_and_read_back(self):
        # The reader and the writer are netsift's own over bytes, so netsift.exe has them:
        # a file written from a CRLF list, then read back as a list of its networks (the
        # pieces of 10.0.0.0/8 around 10.1.0.0/16), by its records' labels.
        files = (("nets.txt", b"10.0.0.0/8 # corp\r\n10.1.0.0/16 # lab\r\n2001:db8::/32 # corp\r\n"),
                 ("log.txt", b"a 10.1.2.3\r\nb 10.9.9.9\r\nc 192.0.2.1\r\n"))
        cases = [
            (["merge", "--format", "mmdb", "-o", "nets.mmdb", "nets.txt"], b"", b"", 0),
            (["merge", "nets.mmdb"], b"10.0.0.0/8\r\n2001:db8::/32\r\n", b"", 0),
            (["sift", "--which", "-f", "nets.mmdb", "--mmdb-label", "label", "log.txt"],
             b"10.1.0.0/16\tlab\ta 10.1.2.3\r\n10.8.0.0/13\tcorp\tb 10.9.9.9\r\n", b"", 0),
            (["tally", "--in", "nets.mmdb", "--mmdb-label", "label", "log.txt"],
             b"1 10.1.0.0/16 lab\r\n1 10.8.0.0/13 corp\r\n1 outside\r\n", b"", 0),
        ]
        self.expect_list_runs(files, cases)
        self.assertIn(b"\xab\xcd\xefMaxMind.com", self.file_bytes("nets.mmdb"))

    def test_list_changes(self):
        # A Windows export: a byte order mark, CR LF, CSV quoting, P2P and ; comments.
        files = (("old.txt", b"\xef\xbb\xbf10.0.0.0/24 ; SBL1\r\n2001:db8::/48\r\n"),
                 ("new.txt", b"Some Org:10.0.0.0-10.0.0.127\r\n10.0.1.0/24 - 10.0.1.0/24\r\n2001:db8::/48\r\n"),
                 ("vpc.csv", b'"10.0.0.0/16","eu-west","vpc-a"\r\n"10.0.1.0/24","eu","vpc-b"\r\n'))
        cases = [
            (["diff", "old.txt", "new.txt"], b"- 10.0.0.128/25\r\n+ 10.0.1.0/24\r\n", b"", 1),
            (["diff", "--count", "old.txt", "old.txt"],
             b"ipv4 added 0\r\nipv4 removed 0\r\nipv6 added 0\r\nipv6 removed 0\r\n", b"", 0),
            (["compare", "--csv", "old.txt", "new.txt"],
             b"name1,name2,addresses1,addresses2,common,union\r\n"
             b"old.txt,new.txt,1208925819614629174706432,1208925819614629174706560,"
             b"1208925819614629174706304,1208925819614629174706688\r\n", b"", 0),
            (["overlaps", "--field", "1", "--delimiter", ",", "vpc.csv"],
             b"vpc.csv:1\t10.0.0.0/16\tvpc.csv:2\t10.0.1.0/24\t10.0.1.0-10.0.1.255\r\n", b"", 1),
            (["diff", "old.txt", "missing.txt"], b"", None, 2),
            (["diff", "--min-prefix", "25", "--reduce", "50", "old.txt", "new.txt"],
             b"- 10.0.0.128/25\r\n+ 10.0.1.0/25\r\n+ 10.0.1.128/25\r\n", b"", 1),
            # The file that turns the set of old.txt into new.txt's, lines ended for nft.
            (["diff", "--format", "nft", "--set", "inet/filter/blocklist", "old.txt", "new.txt"],
             b"delete element inet filter blocklist {\n\t10.0.0.0/24\n}\n"
             b"add element inet filter blocklist {\n\t10.0.0.0/25,\n\t10.0.1.0/24\n}\n", b"", 1),
        ]
        self.expect_list_runs(files, cases)

    def test_set_files(self):
        # The files of other targets, a label of a CR LF list among them; their lines end
        # with a line feed alone, as their loaders read them.
        files = (("old.txt", b"\xef\xbb\xbf10.0.0.0/24 ; SBL1\r\n2001:db8::/48\r\n"), ("empty.txt", b""))
        cases = [
            (["merge", "--format", "windows", "--set", "blocklist", "old.txt"],
             b"Get-NetFirewallRule -DisplayName 'blocklist-*' -ErrorAction SilentlyContinue | Where-Object { "
             b"$_.DisplayName -match '^blocklist-[0-9]+$' } | Remove-NetFirewallRule\n"
             b"New-NetFirewallRule -DisplayName 'blocklist-1' -Direction Inbound -Action Block -RemoteAddress "
             b"'10.0.0.0/24','2001:db8::/48' | Out-Null\n", b"", 0),
            (["merge", "--format", "mikrotik", "--set", "bl", "--comments", "old.txt"],
             b"/ip firewall address-list\nremove [find list=bl]\nadd list=bl address=10.0.0.0/24 comment=\"SBL1\"\n"
             b"/ipv6 firewall address-list\nremove [find list=bl]\nadd list=bl address=2001:db8::/48\n", b"", 0),
            (["merge", "--template", "%n %c [%L]", "old.txt"], b"1 10.0.0.0/24 [SBL1]\n2 2001:db8::/48 []\n", b"", 0),
            (["merge", "--format", "nginx", "empty.txt"], b"",
             b"netsift: merge: the answer is empty, and a file of it would empty the nginx set: nothing written "
             b"(--allow-empty writes it)\r\n", 2),
        ]
        self.expect_list_runs(files, cases)

    def test_sift_passes_lines_through_and_counts(self):
        # A CRLF text keeps its bytes; the command's own records take the Windows line end.
        with open(os.path.join(self.directory, "access.log"), "wb") as log:
            log.write(b"a 10.1.2.3:8080\r\nb [2001:db8::1]:443\r\nc 192.0.2.1\r\nd none")
        with open(os.path.join(self.directory, "list.txt"), "wb") as entries:
            entries.write(b"# blocked\r\n10.0.0.0/8\r\n")
        self.expect_runs([
            (["sift", "10.0.0.0/8,2001:db8::/32", "access.log"], "a 10.1.2.3:8080\r\nb [2001:db8::1]:443\r\n", 0),
            (["sift", "-f", "list.txt", "access.log"], "a 10.1.2.3:8080\r\n", 0),
            (["sift", "-c", "-v", "10.0.0.0/8", "access.log"], "3\r\n", 0),
            (["sift", "-o", "--which", "10.0.0.0/8,10.1.0.0/16", "access.log"], "10.1.0.0/16\t10.1.2.3\r\n", 0),
            (["sift", "198.51.100.0/24", "access.log"], "", 1),
            (["sift", "10.0.0.0/33", "access.log"], "", 2),
        ])

    def test_tally_counts_a_crlf_log_and_reads_its_counts_back(self):
        # The carriage return ends no address; counts and lists read back from CRLF files.
        with open(os.path.join(self.directory, "access.log"), "wb") as log:
            log.write(b"a 10.1.2.3:8080\r\nb [2001:db8::1]:443 10.1.2.3\r\nc 10.1.9.1\r\nd none")
        with open(os.path.join(self.directory, "list.txt"), "wb") as entries:
            entries.write(b"10.0.0.0/8 # office\r\n10.1.2.3\r\n")
        with open(os.path.join(self.directory, "counts.txt"), "wb") as counts:
            counts.write(b"2 10.1.2.3\r\n1 10.1.9.1\r\n")
        self.expect_runs([
            (["tally", "access.log"], "2 10.1.2.3\r\n1 10.1.9.1\r\n1 2001:db8::1\r\n", 0),
            (["tally", "--by4", "/16", "--lines", "access.log"], "3 10.1.0.0/16\r\n1 2001:db8::1\r\n", 0),
            (["tally", "--hhh", "50", "access.log"], "2 2 10.1.2.3/32\r\n", 0),
            (["tally", "--in", "list.txt", "access.log"], "2 10.1.2.3 list.txt:2\r\n1 10.0.0.0/8 office\r\n1 outside\r\n", 0),
            (["tally", "--counts", "--by4", "/8", "counts.txt"], "3 10.0.0.0/8\r\n", 0),
            (["tally", "--top", "x", "access.log"], "", 2),
        ])

    def test_tally_on_threads_as_on_one(self):
        # A log of several blocks is read by the threads at their offsets; a missing file
        # among the inputs is told as on one thread.
        lines = [f"{n} GET from 10.{n % 7}.{n % 251}.{n % 13} and [2001:db8::{n % 97:x}]:443\r\n"
                 for n in range(60000)]
        with open(os.path.join(self.directory, "big.log"), "wb") as log:
            log.write("".join(lines).encode("ascii"))
        for options in (["--by4", "/24"], ["--lines", "--distinct"], ["--hhh", "1"]):
            with self.subTest(options=options):
                arguments = ["tally", *options, "big.log", "missing.log"]
                one = run_without_terminal(NETSIFT, [*arguments, "-j1"], self.directory)
                many = run_without_terminal(NETSIFT, [*arguments, "-j4"], self.directory)
                self.assertEqual(one.exit_code, 2)
                self.assertGreater(len(one.standard_output), 0)
                self.assertEqual((many.exit_code, many.standard_output, many.standard_error),
                                 (one.exit_code, one.standard_output, one.standard_error))

    def test_mask_truncates_and_gives_pseudonyms_through_libgcrypt(self):
        # The Windows build's AES is libgcrypt's: the published answers of the sample key,
        # on one thread and many; the text keeps its CRLF, the map takes the Windows line end.
        sample_key = bytes([21, 34, 23, 141, 51, 164, 207, 128, 19, 10, 91, 22, 73, 144, 125, 16,
                            216, 152, 143, 131, 121, 121, 101, 39, 98, 87, 76, 45, 42, 132, 34, 2])
        with open(os.path.join(self.directory, "sample.key"), "wb") as key:
            key.write(sample_key.hex().encode() + b"\n")
        with open(os.path.join(self.directory, "access.log"), "wb") as log:
            log.write(b"128.11.68.132 GET /\r\n[2001:db8:aaaa:1::25]:443 ::ffff:129.118.74.4\r\n130.132.252.244")
        lines = [f"{n} from 10.{n % 7}.{n % 251}.{n % 13} to [2001:db8::{n % 97:x}]:443\r\n" for n in range(60000)]
        with open(os.path.join(self.directory, "big.log"), "wb") as log:
            log.write("".join(lines).encode("ascii"))
        self.expect_runs([
            (["mask", "access.log"], "128.11.68.0 GET /\r\n[2001:db8:aaaa::]:443 ::ffff:129.118.74.0\r\n130.132.252.0", 0),
            (["mask", "--key-file", "sample.key", "access.log"],
             "135.242.180.132 GET /\r\n[4401:2bc:ad6d:ffe2:8380:5e0f:808:3ed5]:443 ::ffff:134.136.186.123\r\n"
             "133.68.164.234", 0),
            (["mask", "--key-file", "sample.key", "--preserve", "130.132.0.0/16", "--keep4", "/16", "access.log"],
             "135.242.0.0 GET /\r\n[4401:2bc:ad6d:ffe2:8380:5e0f:808:3ed5]:443 ::ffff:134.136.0.0\r\n"
             "130.132.252.244", 0),
            (["mask", "--key-file", "access.log", "access.log"], "", 2),
        ])
        finished = run_without_terminal(NETSIFT, ["mask", "--map", "out.map", "--keep4", "/8", "access.log"],
                                        self.directory)
        self.assertEqual(finished.exit_code, 0)
        self.assertEqual(self.file_bytes("out.map"),
                         b"128.11.68.132 128.0.0.0\r\n2001:db8:aaaa:1::25 2001:db8:aaaa::\r\n"
                         b"129.118.74.4 129.0.0.0\r\n130.132.252.244 130.0.0.0\r\n")
        again = run_without_terminal(NETSIFT, ["mask", "--map", "out.map", "access.log"], self.directory)
        self.assertEqual(again.exit_code, 2)
        self.assertTrue(again.standard_error.startswith(b"netsift: out.map: "))
        one = run_without_terminal(NETSIFT, ["mask", "-j1", "--key-file", "sample.key", "big.log"], self.directory)
        many = run_without_terminal(NETSIFT, ["mask", "-j4", "--key-file", "sample.key", "big.log"], self.directory)
        self.assertEqual(one.exit_code, 0)
        self.assertEqual(len(one.standard_output.split(b"\r\n")), 60001)
        self.assertEqual((many.exit_code, many.standard_output), (one.exit_code, one.standard_output))

    def test_captures_in_and_out(self):
        # A capture read from a file and from standard input, whose bytes hold carriage
        # returns and line feeds (pcapng's first word is CR LF LF CR): they must reach the
        # reader, and sift's capture the output, unchanged, on threads as on one.
        def frame(source, destination, size):
            ip = struct.pack(">BBHIBBHII", 0x45, 0, 20 + size, 0, 64, 17, 0, source, destination) + b"\r\n" * (size // 2)
            return b"\x02\x00\x00\x00\x00\x02\x02\x00\x00\x00\x00\x01\x08\x00" + ip
        frames = [frame(0x0A010203, 0xC6336407, 40), frame(0xC6336407, 0x0A010203, 100), frame(0x0A010209, 0xC0000201, 10)]
        records = [struct.pack("<IIII", 1700000000, n, len(f), len(f)) + f for n, f in enumerate(frames)]
        header = struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 262144, 1)
        with open(os.path.join(self.directory, "burst.pcap"), "wb") as capture:
            capture.write(header + b"".join(records))
        body = struct.pack("<IHHq", 0x1A2B3C4D, 1, 0, -1)
        section = struct.pack("<II", 0x0A0D0D0A, 12 + len(body)) + body + struct.pack("<I", 12 + len(body))
        interface = struct.pack("<IIHHII", 1, 20, 1, 0, 0, 20)
        blocks = b""
        for f in frames:
            padded = f + b"\0" * (-len(f) % 4)
            blocks += struct.pack("<IIIIIII", 6, 32 + len(padded), 0, 0, 0, len(f), len(f)) + padded + struct.pack("<I", 32 + len(padded))
        with open(os.path.join(self.directory, "burst.pcapng"), "wb") as capture:
            capture.write(section + interface + blocks)
        self.expect_runs([
            (["tally", "burst.pcap"], "2 10.1.2.3\r\n2 198.51.100.7\r\n1 10.1.2.9\r\n1 192.0.2.1\r\n", 0),
            (["tally", "--bytes", "--by4", "/24", "burst.pcapng"],
             "252 10.1.2.0/24\r\n208 198.51.100.0/24\r\n44 192.0.2.0/24\r\n", 0),
            (["tally", "--pairs", "burst.pcap"],
             "1 10.1.2.3 198.51.100.7\r\n1 10.1.2.9 192.0.2.1\r\n1 198.51.100.7 10.1.2.3\r\n", 0),
            (["sift", "-c", "198.51.100.0/24", "burst.pcapng"], "2\r\n", 0),
        ])
        for jobs in ("-j1", "-j4"):
            with self.subTest(jobs=jobs):
                written = run_without_terminal(NETSIFT, ["sift", jobs, "198.51.100.0/24", "burst.pcap"], self.directory)
                self.assertEqual((written.exit_code, written.standard_output), (0, header + records[0] + records[1]))
        with open(os.path.join(self.directory, "burst.pcapng"), "rb") as capture:
            piped = subprocess.run(["timeout", str(RUN_SECONDS), "wine", NETSIFT, "tally", "--src"], stdin=capture,
                                   cwd=self.directory, env=wine_environment(), capture_output=True, check=False)
        self.assertEqual(piped.stdout, b"1 10.1.2.3\r\n1 10.1.2.9\r\n1 198.51.100.7\r\n")

    def test_fatal_error_without_a_console(self):
        # A process that Wine starts without a terminal gets no console: the report goes
        # to standard error and nothing waits, as on Linux.
        for address, mask, message in [
            ("1.2.3.4.5", "/24", "sequence lengths are not the same (5 != 4)"),
            ("1.2.3.4", "255.255.255.0.7", "sequence lengths are not the same (4 != 5)"),
        ]:
            with self.subTest(address=address, mask=mask):
                finished = run_without_terminal(NETSIFT, [address, mask], self.directory)
                self.assertEqual(finished.exit_code, 1)
                self.assertEqual(finished.standard_output, b"")
                self.assertIn(b"Fatal run-time error:", finished.standard_error)
                self.assertIn(message.encode(), finished.standard_error)
                self.assertEqual(self.file_bytes("qv.err"), f"Fatal run-time error:\r\n{message}\r\n".encode())

    def test_error_file_refuses_a_link(self):
        # A symbolic link in place of the error file would carry the report elsewhere.
        target = os.path.join(self.directory, "elsewhere.txt")
        with open(target, "wb") as existing:
            existing.write(b"untouched")
        os.symlink(target, os.path.join(self.directory, "qv.err"))
        finished = run_without_terminal(NETSIFT, ["1.2.3.4.5", "/24"], self.directory)
        self.assertEqual(finished.exit_code, 1)
        self.assertIn(b"Fatal run-time error:", finished.standard_error)
        self.assertEqual(self.file_bytes("elsewhere.txt"), b"untouched")


class Console(WorkingDirectory):
    """The Wine console in a tmux pane, with netsift as the pane's first command."""

    def expect_screen(self, arguments, screen, exit_code, redirections="", rows=30, program=None):
        pane = self.pane(wine_command(program or NETSIFT, arguments, redirections), rows)
        self.assertEqual(pane.exit_code(), exit_code)
        rows = [row.rstrip() for row in pane.rows()]
        self.assertEqual(rows[:len(screen)], screen)
        self.assertEqual([row for row in rows[len(screen):] if row], [], "nothing below")

    def test_texts_on_the_screen(self):
        for arguments, screen, exit_code in [
            (["192.168.10.77", "/26"], WORKED_EXAMPLE_ON_SCREEN, 0),
            ([], [USAGE.rstrip()], 2),
            (["1.2.3", "/24"], [BAD_ADDRESS], 2),
        ]:
            with self.subTest(arguments=arguments):
                self.expect_screen(arguments, screen, exit_code)

    def test_rows_wrap_at_80_columns_on_a_wider_console(self):
        # The pane is 100 columns wide; the writer keeps to its own 80.
        self.expect_screen([], ["", "0123456789abcdefghij" * 4, "KLMNOPQRST"], 0, program=WRAP_PROGRAM)

    def test_line_feeds_on_the_last_row_scroll(self):
        # Five rows hold the last five lines of the nine-row report.
        self.expect_screen(["192.168.10.77", "/26"], WORKED_EXAMPLE_ON_SCREEN[-5:], 0, rows=5)

    def test_redirected_report_leaves_the_screen_empty(self):
        self.expect_screen(["192.168.10.77", "/26"], [], 0, "> out.txt")
        self.assertEqual(self.file_bytes("out.txt"), WORKED_EXAMPLE.encode())

    def paused_pane(self, redirections=""):
        pane = self.pane(wine_command(NETSIFT, ["1.2.3.4.5", "/24"], redirections))
        rows = pane.wait_for(lambda rows: "Press Enter..." in rows, "the pause prompt")
        self.assertEqual([row.rstrip() for row in rows[:8]],
                         ["", "Fatal run-time error:", "sequence lengths are not the same (5 != 4)",
                          "", "", "", "Press Enter...", ""])
        return pane

    def type_and_see(self, pane, key, echo_row, echo):
        pane.send(key)
        pane.wait_for(lambda rows: rows[echo_row].rstrip() == echo, f"the echo {echo!r} after {key}")

    def test_pause_echoes_and_erases_until_enter(self):
        pane = self.paused_pane()
        echo_row = 7
        self.assertEqual(pane.cursor(), (echo_row, 0))
        # Each key waits for the one before it to show: keys typed ahead of the reader
        # reach it changed.
        for key, echo in [("a", "a"), ("b", "ab"), ("c", "abc"), ("BSpace", "ab"), ("Left", "a"),
                          ("x", "ax"), ("BSpace", "a"), ("BSpace", ""), ("BSpace", ""), ("z", "z")]:
            with self.subTest(key=key):
                self.type_and_see(pane, key, echo_row, echo)
        self.assertEqual(pane.cursor(), (echo_row, 1))
        pane.send("Enter")
        self.assertEqual(pane.exit_code(), 1)
        self.assertEqual(self.file_bytes("qv.err"),
                         b"Fatal run-time error:\r\nsequence lengths are not the same (5 != 4)\r\n")

    def test_pause_reads_the_keyboard_whatever_is_redirected(self):
        # Wine's console takes the terminal's keys only through its standard input and
        # draws on the terminal only through standard output or error, so those stay.
        for redirections in ["2> err.txt", "> out.txt"]:
            with self.subTest(redirections=redirections):
                if os.path.exists(os.path.join(self.directory, "qv.err")):
                    os.remove(os.path.join(self.directory, "qv.err"))
                pane = self.paused_pane(redirections)
                self.type_and_see(pane, "q", 7, "q")
                pane.send("Enter")
                self.assertEqual(pane.exit_code(), 1)
                pane.close()
                self.assertNotEqual(self.file_bytes("qv.err"), None)
        self.assertEqual(self.file_bytes("out.txt"), b"", "the report is not in the redirected output")

    def test_fault_report_on_standard_error(self):
        pane = self.pane(wine_command(FAULT_PROGRAM, ["null"], "2> err.txt"))
        self.assertEqual(pane.exit_code(), 255)  # 0xFFFFFFFF, as its low 8 bits
        report = self.file_bytes("err.txt").decode("latin-1")
        for item in ["machine-level fault: invalid memory access (EXCEPTION_ACCESS_VIOLATION)",
                     "exception code: 0xc0000005", "fault address: 0x0000000000000000 (write)",
                     "rip=0x", "top of stack:"]:
            self.assertIn(item, report)
        self.assertNotIn("Press Enter", "\n".join(pane.rows()))
        self.assertIsNone(self.file_bytes("qv.err"), "no error file for a fault")


class CommandLine(WorkingDirectory):
    """Command lines typed at Wine's own shell, which hands them over unsplit."""

    def run_typed(self, command_line):
        shutil.copy(NETSIFT, os.path.join(self.directory, "netsift.exe"))
        pane = self.pane("wine cmd")
        rows = pane.wait_for(lambda rows: any(row.rstrip().endswith(">") for row in rows), "the shell's prompt")
        prompt = next(row.rstrip() for row in rows if row.rstrip().endswith(">"))
        pane.type_literally(command_line)
        typed_row = pane.wait_for(lambda rows: prompt + command_line in rows, "the typed command").index(
            prompt + command_line)
        pane.send("Enter")
        rows = pane.wait_for(lambda rows: any(row.startswith(prompt) for row in rows[typed_row + 1:]),
                             "the prompt after the run")
        shown = [row.rstrip() for row in rows[typed_row + 1:]]
        shown = shown[:next(index for index, row in enumerate(shown) if row.startswith(prompt))]
        pane.type_literally("echo exit=%ERRORLEVEL%")
        pane.send("Enter")
        rows = pane.wait_for(lambda rows: any(row.startswith("exit=") for row in rows), "the exit code")
        exit_code = int(next(row for row in rows if row.startswith("exit=")).split("=")[1])
        pane.type_literally("exit")
        pane.send("Enter")
        pane.exit_code()
        return shown, exit_code

    def test_quotes_group_and_end_arguments(self):
        for command_line, shown, exit_code in [
            ('netsift.exe "192.168.10.77" "/26"', WORKED_EXAMPLE_ON_SCREEN, 0),
            # A quoted argument followed at once by text: two arguments.
            ('netsift.exe "192.168.10.77"/26', WORKED_EXAMPLE_ON_SCREEN, 0),
            # An unterminated quote runs to the end of the line, blank included: one argument.
            ('netsift.exe "192.168.10.77 /26', [USAGE.rstrip()], 2),
            ('netsift.exe 192.168.10.77 "/26', WORKED_EXAMPLE_ON_SCREEN, 0),
            # A quote inside an unquoted argument is kept and groups nothing.
            ('netsift.exe 192.168.10.77" /26', [BAD_ADDRESS], 2),
        ]:
            with self.subTest(command_line=command_line):
                self.assertEqual(self.run_typed(command_line), (shown, exit_code))


def main():
    global NETSIFT, FAULT_PROGRAM, WRAP_PROGRAM
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("netsift")
    parser.add_argument("fault_program")
    parser.add_argument("wrap_program")
    parser.add_argument("tests", nargs="*", help="test classes or methods, all when none")
    options = parser.parse_args()
    NETSIFT = os.path.abspath(options.netsift)
    FAULT_PROGRAM = os.path.abspath(options.fault_program)
    WRAP_PROGRAM = os.path.abspath(options.wrap_program)
    for tool in ["wine", "wineserver", "timeout", "tmux"]:
        require_tool(tool)

    loader = unittest.defaultTestLoader
    module = sys.modules[__name__]
    suite = (loader.loadTestsFromNames(options.tests, module) if options.tests
             else loader.loadTestsFromModule(module))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    # A failing row of a table counts once for its test.
    failed = len({getattr(test, "test_case", test).id() for test, _ in result.failures + result.errors})
    print(f"wine: {result.testsRun - failed} passed, {failed} failed")
    return 0 if result.wasSuccessful() and result.testsRun > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
