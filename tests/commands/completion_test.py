#!/usr/bin/env python3
"""The bash completion against the help: every command word of `netsift --help`, every
option of `netsift COMMAND --help`, each accepted by the command, and the values after an
option taking one.

Usage: completion_test.py NETSIFT COMPLETION [unittest arguments]"""

import os
import re
import subprocess
import sys
import unittest

NETSIFT = ""
COMPLETION = ""


def help_of(*arguments):
    return subprocess.run([NETSIFT, *arguments, "--help"], capture_output=True, check=True, timeout=20).stdout.decode()


def command_words():
    help_text = help_of()
    listed = help_text.split("Commands:\n", 1)[1].split("\n\n", 1)[0]
    return [line.split()[0] for line in listed.splitlines()]


def options_of(word):
    """Every option on the help's option lines, once, in order: a line names one or more
    before its text ("  -f, --file FILE   ...", "  --min-prefix N, --min-prefix6 N")."""
    found = []
    for line in help_of(word).splitlines():
        if not line.startswith("  -"):
            continue
        named = line[2:].split("  ", 1)[0]
        for piece in re.split(r", (?=-)", named):
            option = piece.split(" ", 1)[0]
            if option not in found:
                found.append(option)
    return found


def complete(*words):
    """What the completion offers for the command line, the last word being completed."""
    script = (f"source {COMPLETION!r}\n"
              f"COMP_WORDS=({' '.join(repr(word) for word in ('netsift', *words))})\n"
              f"COMP_CWORD={len(words)}\n"
              "_netsift\n"
              "printf '%s\\n' \"${COMPREPLY[@]}\"\n")
    environment = {**os.environ, "PATH": os.path.dirname(NETSIFT) + os.pathsep + os.environ["PATH"]}
    finished = subprocess.run(["bash", "-c", script], capture_output=True, check=True, timeout=20, env=environment)
    return [word for word in finished.stdout.decode().splitlines() if word]


class Completion(unittest.TestCase):
    def test_the_first_word_is_a_command_or_a_program_option(self):
        words = command_words()
        self.assertIn("sift", words)
        self.assertEqual(complete(""), [*words, "-h", "--help", "--version"])
        self.assertEqual(complete("s"), [word for word in words if word.startswith("s")])

    def test_each_command_offers_the_options_of_its_help(self):
        for word in command_words():
            with self.subTest(command=word):
                options = options_of(word)
                self.assertEqual(complete(word, "-"), [*options, "--help"])
                self.assertEqual(complete(word, "--"), [option for option in [*options, "--help"]
                                                        if option.startswith("--")])
                for option in options:
                    finished = subprocess.run([NETSIFT, word, option], stdin=subprocess.DEVNULL,
                                              capture_output=True, timeout=20, check=False)
                    self.assertNotIn(b"unknown option", finished.stderr, option)

    def test_options_that_share_a_help_line(self):
        # The IPv6 twins stand after the IPv4 options on their lines.
        for word in ("merge", "range", "diff"):
            with self.subTest(command=word):
                self.assertEqual([option for option in complete(word, "--min-prefix") if option != "--help"],
                                 ["--min-prefix", "--min-prefix6"])
                self.assertIn("--prefixes6", complete(word, "--prefixes"))
                self.assertEqual(complete(word, "--min-prefix6", "-"), [])
                self.assertEqual(complete(word, "--prefixes6", "-"), [])
        self.assertNotIn("--format", complete("diff", "--"))

    def test_a_value_is_not_an_option(self):
        # After an option that takes a value, options are no help: a file name or nothing.
        self.assertEqual(complete("sift", "-f", "-"), [])
        self.assertEqual(complete("sift", "--file", "-"), [])
        self.assertEqual(complete("split", "--hosts", "-"), [])
        self.assertEqual(complete("sift", "-v", "-c"), ["-c"])


if __name__ == "__main__":
    NETSIFT, COMPLETION = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]], verbosity=2)
