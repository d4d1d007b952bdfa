#!/usr/bin/env python3
"""The real program: the first words that start a command, and the rest left classic.

Usage: process_test.py NETSIFT VERSION [unittest arguments]
"""

import os
import pty
import subprocess
import sys
import unittest

NETSIFT = ""
VERSION = ""

BAD_ADDRESS = b"expected an IP address or mask nnn.nnn.nnn.nnn"
USAGE = b"usage netsift nnn.nnn.nnn.nnn /nn | nnn.nnn.nnn.nnn "


def run(arguments, stdout=subprocess.PIPE):
    return subprocess.run([NETSIFT, *arguments], stdin=subprocess.DEVNULL, stdout=stdout,
                          stderr=subprocess.PIPE, timeout=20, check=False)


class Commands(unittest.TestCase):
    def test_help_and_version_on_standard_output(self):
        for arguments in (["--help"], ["-h"], ["--version"], ["sift", "--help"]):
            with self.subTest(arguments=arguments):
                finished = run(arguments)
                self.assertEqual(finished.returncode, 0)
                self.assertEqual(finished.stderr, b"")
                self.assertTrue(finished.stdout.endswith(b"\n"))
        self.assertEqual(run(["--version"]).stdout, f"netsift {VERSION}\n".encode())
        self.assertTrue(run(["--help"]).stdout.startswith(b"usage: netsift ADDRESS /NN\n"))

    def test_no_input_on_a_terminal_is_the_usage_not_a_wait(self):
        # Each of these would read standard input; on a terminal it would wait for ever.
        for arguments in (["info"], ["merge"], ["sift", "10.0.0.0/8"], ["info", "--json"], ["map", "-o", "/dev/null"]):
            if arguments[0] == "map" and b"has no map" in run(["map", "-o", "/dev/null", "-"]).stderr:
                continue  # a build without map (NETSIFT_MAP=OFF) reads nothing
            with self.subTest(arguments=arguments):
                controller, terminal = pty.openpty()
                try:
                    finished = subprocess.run([NETSIFT, *arguments], stdin=terminal, stdout=subprocess.PIPE,
                                              stderr=subprocess.PIPE, timeout=20, check=False)
                finally:
                    os.close(terminal)
                    os.close(controller)
                self.assertEqual((finished.returncode, finished.stdout), (2, b""))
                self.assertTrue(finished.stderr.startswith(b"usage: netsift " + arguments[0].encode()), finished.stderr)
        # "-" always reads, a terminal or not.
        finished = subprocess.run([NETSIFT, "info", "-"], input=b"10.0.0.1/31\n", capture_output=True, timeout=20)
        self.assertEqual(finished.returncode, 0)

    def test_a_full_standard_output_is_exit_code_1(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full here")
        for arguments in (["--help"], ["--version"]):
            with self.subTest(arguments=arguments):
                with open("/dev/full", "wb") as full:
                    finished = run(arguments, stdout=full)
                self.assertEqual(finished.returncode, 1)
                self.assertEqual(finished.stderr,
                                 b"netsift: standard output: No space left on device\n")


class Classic(unittest.TestCase):
    def test_other_first_words_stay_classic(self):
        cases = [
            # Options of the commands are not commands; the classic reader refuses them.
            (["-x", "1"], BAD_ADDRESS),
            (["--json", "1.2.3.4", "/24"], BAD_ADDRESS),
            (["-v", "info"], BAD_ADDRESS),
            (["INFO", "/24"], BAD_ADDRESS),
            (["--help=yes"], USAGE),
            (["-help"], USAGE),
            ([], USAGE),
        ]
        for arguments, message in cases:
            with self.subTest(arguments=arguments):
                finished = run(arguments)
                self.assertEqual((finished.returncode, finished.stdout), (2, message))

    def test_a_report_is_unchanged(self):
        finished = run(["192.168.10.77", "/26"])
        self.assertEqual(finished.returncode, 0)
        self.assertTrue(finished.stdout.startswith(b"\r\nClass=C\r\nip   = 192.168. 10. 77 "))


if __name__ == "__main__":
    NETSIFT, VERSION = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]], verbosity=2)
