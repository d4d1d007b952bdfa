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
    """The options on the help's option lines: "  -f, --file FILE   ..."."""
    found = []
    for line in help_of(word).splitlines():
        match = re.match(r"  (-[^ ,]+)(?:, (--[^ ]+))?", line)
        if match:
            found.extend(option for option in match.groups() if option)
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

    def test_a_value_is_not_an_option(self):
        # After an option that takes a value, options are no help: a file name or nothing.
        self.assertEqual(complete("sift", "-f", "-"), [])
        self.assertEqual(complete("sift", "--file", "-"), [])
        self.assertEqual(complete("split", "--hosts", "-"), [])
        self.assertEqual(complete("sift", "-v", "-c"), ["-c"])


if __name__ == "__main__":
    NETSIFT, COMPLETION = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]], verbosity=2)
