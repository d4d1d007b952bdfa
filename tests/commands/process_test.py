#!/usr/bin/env python3
"""The real program: the first words that start a command, and the rest left classic.

Usage: process_test.py NETSIFT VERSION [unittest arguments]
"""

import os
import pty
import shutil
import subprocess
import sys
import tempfile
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


def run_on_terminal(arguments, cwd):
    """Runs netsift with standard output on a pseudo-terminal; the bytes it showed there,
    the terminal's own CR LF line ends back to LF."""
    controller, terminal = pty.openpty()
    try:
        process = subprocess.Popen([NETSIFT, *arguments], stdin=subprocess.DEVNULL, stdout=terminal,
                                   stderr=subprocess.PIPE, cwd=cwd)
        os.close(terminal)
        shown = b""
        while True:
            try:
                chunk = os.read(controller, 65536)
            except OSError:  # the terminal is closed once netsift has ended
                break
            if not chunk:
                break
            shown += chunk
        process.wait(timeout=20)
    finally:
        os.close(controller)
    return process.returncode, shown.replace(b"\r\n", b"\n")


class OutsideTextOnATerminal(unittest.TestCase):
    # File names and labels once reached the terminal raw: an OSC title, a C1 CSI, a CR.
    HOSTILE_NAME = b"x\x1b]0;PWN\x1b\\.txt"
    HOSTILE_LABEL = b"evil\x1b[2J\x9bX\rY"

    def setUp(self):
        self.directory = tempfile.mkdtemp(prefix="netsift-terminal-")
        self.addCleanup(shutil.rmtree, self.directory)
        with open(os.path.join(self.directory.encode(), self.HOSTILE_NAME), "wb") as file:
            file.write(b"10.0.0.0/24 ; " + self.HOSTILE_LABEL + b"\n")
        with open(os.path.join(self.directory, "b.txt"), "wb") as file:
            file.write(b"10.0.0.0/25\n")
        with open(os.path.join(self.directory, "log.txt"), "wb") as file:
            file.write(b"from 10.0.0.9\n")

    def test_names_and_labels_are_shown_escaped(self):
        name = os.fsdecode(self.HOSTILE_NAME)
        shown_name = b"x\\x1b]0;PWN\\x1b\\.txt"
        shown_label = b"evil\\x1b[2J\\x9bX\\x0dY"
        for arguments, expected in [
            (["compare", name, "b.txt"], shown_name),
            (["compare", "--csv", name, "b.txt"], shown_name),
            (["overlaps", name, "b.txt"], shown_name),
            (["tally", "--in", name, "log.txt"], shown_label),
            (["sift", "--which", "-f", name, "log.txt"], shown_label),
            (["info", "--in", name, "10.0.0.9"], shown_label),
            (["merge", "--by-label", name], shown_label),
        ]:
            with self.subTest(arguments=arguments[0:2]):
                code, shown = run_on_terminal(arguments, self.directory)
                self.assertIn(code, (0, 1))
                self.assertIn(expected, shown)
                for raw in (b"\x1b", b"\x9b", b"\r"):
                    self.assertNotIn(raw, shown)

    def test_a_pipe_gets_the_bytes(self):
        finished = subprocess.run([NETSIFT, "tally", "--in", os.fsdecode(self.HOSTILE_NAME), "log.txt"],
                                  cwd=self.directory, capture_output=True, timeout=20, check=False)
        self.assertEqual(finished.stdout, b"1 10.0.0.0/24 " + self.HOSTILE_LABEL + b"\n")


class CompareCsv(unittest.TestCase):
    def test_a_name_with_a_line_break_is_one_quoted_field(self):
        # A name holding LF or CR left unquoted would cut the row in two.
        directory = tempfile.mkdtemp(prefix="netsift-csv-")
        self.addCleanup(shutil.rmtree, directory)
        for name in ("a\nb.txt", "c\rd.txt", "e\"f.txt"):
            with open(os.path.join(directory, name), "w", encoding="ascii") as file:
                file.write("10.0.0.0/24\n")
        finished = subprocess.run([NETSIFT, "compare", "--csv", "a\nb.txt", "c\rd.txt", "e\"f.txt"], cwd=directory,
                                  capture_output=True, timeout=20, check=False)
        self.assertEqual(finished.stdout.decode(),
                         "name1,name2,addresses1,addresses2,common,union\n"
                         "\"a\nb.txt\",\"c\rd.txt\",256,256,256,256\n"
                         "\"a\nb.txt\",\"e\"\"f.txt\",256,256,256,256\n"
                         "\"c\rd.txt\",\"e\"\"f.txt\",256,256,256,256\n")


class EmptyFileName(unittest.TestCase):
    def test_an_empty_file_name_is_shown_as_two_quotes(self):
        # `-o ''` once gave "netsift: : No such file or directory".
        cases = [(["merge", ""], 1, b"netsift: '': No such file or directory\n")]
        if b"has no map" not in run(["map", "-o", "/dev/null", "-"]).stderr:
            cases.append((["map", "-o", "", "/dev/null"], 1, b"netsift: '': No such file or directory\n"))
        for arguments, code, error in cases:
            with self.subTest(arguments=arguments):
                finished = subprocess.run([NETSIFT, *arguments], stdin=subprocess.DEVNULL, capture_output=True,
                                          timeout=20, check=False)
                self.assertEqual((finished.returncode, finished.stderr), (code, error))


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
