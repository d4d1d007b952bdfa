#!/usr/bin/env python3
"""The bash completion and the manual page against the help: every command word of
`netsift --help`, every option of `netsift COMMAND --help`, each accepted by the command
and offered by the completion, the values after an option taking one, and each command's
options as the manual page names them.

Usage: completion_test.py NETSIFT COMPLETION MANUAL [unittest arguments]"""

import os
import re
import subprocess
import sys
import unittest

NETSIFT = ""
COMPLETION = ""
MANUAL = ""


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


def manual_flags(text):
    """The options an mdoc text names: each word after Fl up to the next macro, with the
    dash the macro adds ("Fl -min-prefix , -min-prefix6" names two, "Fl j" one)."""
    found = set()
    naming = False
    for word in text.split():
        if word in ("Fl", ".Fl"):
            naming = True
        elif re.fullmatch(r"\.?[A-Z][a-z]{1,2}", word):
            naming = False
        elif naming and word.strip(",|;:.()"):
            found.add("-" + word.strip(",|;:.()"))
    return found


def manual_section(lines, title):
    start = lines.index(title)
    end = next(at for at in range(start + 1, len(lines)) if lines[at].startswith((".Ss ", ".Sh ")))
    return lines[start + 1:end]


def manual_items(lines, first_item):
    """The .It lines of the .Bl list that holds the item starting first_item."""
    at = next(index for index, line in enumerate(lines) if line.startswith(first_item))
    begin = max(index for index in range(at) if lines[index].startswith(".Bl"))
    end = next(index for index in range(at, len(lines)) if lines[index].startswith(".El"))
    return [line for line in lines[begin:end] if line.startswith(".It")]


def flags_of_lines(lines):
    return set().union(*map(manual_flags, lines))


def manual_options():
    """Each command's options as the manual page names them: in its own synopsis and items
    (its section, or its item among the commands), the synopsis's stand-ins `shaping` and
    `lengths` for the options of prefix lengths (and firewall files), and the options the
    manual gives a group of commands it names: -j (Threads) and the options of tables."""
    with open(MANUAL, encoding="utf-8") as manual:
        lines = manual.read().split("\n")
    shaping = manual_items(lines, ".It Fl -min-prefix")
    firewall = next(index for index, line in enumerate(shaping) if line.startswith(".It Fl -format"))
    stand_ins = {"shaping": flags_of_lines(shaping), "lengths": flags_of_lines(shaping[:firewall])}

    def named_commands(part):
        return {line.split()[1].strip(",") for line in part if line.startswith(".Cm ")}

    threads = manual_section(lines, ".Ss Threads")
    take = next(index for index, line in enumerate(threads) if "Fl j" in line)
    files = lines.index("The files of")
    files_end = next(index for index in range(files, len(lines)) if "hold one entry a line" in lines[index])
    groups = [(named_commands(threads[:take]), manual_flags(" ".join(threads[take:take + 2]))),
              (named_commands(lines[files:files_end]), flags_of_lines(manual_items(lines, ".It Fl -field")))]
    options = {}
    for word in command_words():
        if ".Ss " + word in lines:
            own = manual_section(lines, ".Ss " + word)
            text = " ".join(own[:own.index(".Pp")] + [line for line in own if line.startswith(".It")])
        else:
            text = next(line for line in lines if line.startswith(".It Cm " + word + " "))
        found = manual_flags(text)
        for name, group in stand_ins.items():
            if "Ar " + name in text:
                found |= group
        for commands, group in groups:
            if word in commands:
                found |= group
        options[word] = found
    return options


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
        self.assertIn("--max-change", complete("diff", "--"))
        self.assertNotIn("--template", complete("diff", "--"))

    def test_a_value_is_not_an_option(self):
        # After an option that takes a value, options are no help: a file name or nothing.
        self.assertEqual(complete("sift", "-f", "-"), [])
        self.assertEqual(complete("sift", "--file", "-"), [])
        self.assertEqual(complete("split", "--hosts", "-"), [])
        self.assertEqual(complete("sift", "-v", "-c"), ["-c"])


class ManualPage(unittest.TestCase):
    def test_each_commands_help_names_the_options_of_its_manual_page(self):
        for word, options in manual_options().items():
            with self.subTest(command=word):
                self.assertEqual(sorted(options_of(word)), sorted(options))


if __name__ == "__main__":
    NETSIFT, COMPLETION, MANUAL = sys.argv[1], sys.argv[2], sys.argv[3]
    unittest.main(argv=[sys.argv[0], *sys.argv[4:]], verbosity=2)
