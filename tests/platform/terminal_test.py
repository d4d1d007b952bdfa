#!/usr/bin/env python3
"""The real program on a real terminal: each case runs it in a pane of a private tmux
server, reads the visible screen and types at it.

Usage: terminal_test.py NETSIFT WRAP_PROGRAM [unittest arguments]
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

NETSIFT = ""
WRAP_PROGRAM = ""
SERVER = f"netsift-terminal-test-{os.getpid()}"
WAIT_SECONDS = 10

WORKED_EXAMPLE = [
    "Class=C",
    "ip   = 192.168. 10. 77",
    "sm   = 255.255.255.192 / 26",
    "net  = 192.168. 10. 64",
    "first= 192.168. 10. 65",
    "last = 192.168. 10.126",
    "bcast= 192.168. 10.127",
    "available hosts=    62",
]
FATAL_REPORT = [
    "Fatal run-time error:",
    "sequence lengths are not the same (5 != 4)",
    "",
    "",
    "",
    "Press Enter...",
]
# The shell's prompt tells the exit code of the command before it.
PROMPT = "rc=$? $ "


def tmux(*arguments):
    return subprocess.run(
        ["tmux", "-L", SERVER, "-f", "/dev/null", *arguments],
        check=True, capture_output=True, text=True,
    ).stdout


class Pane:
    """A shell in a pane of the given size, in its own directory."""

    count = 0

    def __init__(self, width, height):
        Pane.count += 1
        self.name = f"pane{Pane.count}"
        self.height = height
        self.directory = tempfile.mkdtemp(prefix="netsift-terminal-")
        # The programs under test come first on the path, so that commands stay short.
        path = ":".join([os.path.dirname(NETSIFT), os.path.dirname(WRAP_PROGRAM),
                         os.environ.get("PATH", "/usr/bin:/bin")])
        environment = {"PATH": path, "LANG": "C.UTF-8",
                       "TERM": "screen", "HOME": self.directory, "PS1": PROMPT}
        command = "env -i " + " ".join(f"'{key}={value}'" for key, value in environment.items())
        tmux("new-session", "-d", "-s", self.name, "-x", str(width), "-y", str(height),
             "-c", self.directory, f"{command} bash --norc --noprofile")
        self.wait_for(lambda rows: rows[0].startswith("rc=0 $"), "the first prompt")

    def rows(self):
        text = tmux("capture-pane", "-p", "-t", self.name)
        rows = text.split("\n")[: self.height]
        return rows + [""] * (self.height - len(rows))

    def wait_for(self, condition, what):
        deadline = time.monotonic() + WAIT_SECONDS
        while True:
            rows = self.rows()
            if condition(rows):
                return rows
            if time.monotonic() > deadline:
                raise AssertionError(f"gave up waiting for {what}; the pane shows:\n" + "\n".join(rows))
            time.sleep(0.05)

    def type(self, text):
        tmux("send-keys", "-t", self.name, "-l", text)

    def press(self, *keys):
        tmux("send-keys", "-t", self.name, *keys)

    def run(self, command):
        """Clears the screen, then runs the command as the pane's top line."""
        self.type("clear")
        self.press("Enter")
        self.wait_for(lambda rows: rows[0].startswith("rc=0 $") and not any(rows[1:]), "a clear screen")
        self.type(command)
        self.press("Enter")

    def wait_for_prompt(self, after_row=0):
        """Waits for the next prompt below after_row; returns its row and the exit code."""
        rows = self.wait_for(
            lambda rows: any(row.startswith("rc=") for row in rows[after_row + 1:]), "the prompt")
        for index in range(after_row + 1, len(rows)):
            if rows[index].startswith("rc="):
                return index, int(rows[index].split()[0][3:])
        raise AssertionError("no prompt")

    def wait_for_pause(self):
        return self.wait_for(lambda rows: any(row == "Press Enter..." for row in rows), "the pause")

    def cursor(self):
        x, y = tmux("display-message", "-p", "-t", self.name, "#{cursor_x} #{cursor_y}").split()
        return int(y), int(x)

    def file(self, name):
        with open(os.path.join(self.directory, name), "rb") as opened:
            return opened.read()

    def close(self):
        tmux("kill-session", "-t", self.name)
        shutil.rmtree(self.directory, ignore_errors=True)


class TerminalTest(unittest.TestCase):
    def pane(self, width=80, height=24):
        pane = Pane(width, height)
        self.addCleanup(pane.close)
        return pane

    def test_report_rows_and_the_prompt_after_it(self):
        for width, height in ((80, 24), (120, 40)):
            with self.subTest(size=f"{width}x{height}"):
                pane = self.pane(width, height)
                pane.run("netsift 192.168.10.77 /26")
                prompt_row, exit_code = pane.wait_for_prompt()
                rows = pane.rows()
                # The command's row, the row its Enter moved to, which the report's leading
                # line break ends, then the eight lines.
                self.assertEqual([row.rstrip() for row in rows[2:10]], WORKED_EXAMPLE)
                self.assertEqual(prompt_row, 10, "the prompt starts a line of its own")
                self.assertEqual(exit_code, 0)

    def test_usage_and_an_input_message(self):
        pane = self.pane()
        cases = (
            ("", "usage netsift nnn.nnn.nnn.nnn /nn | nnn.nnn.nnn.nnn"),
            ("10.1.2.3 /31", " /nn prefix must be 30 or less"),
        )
        for arguments, message in cases:
            with self.subTest(arguments=arguments):
                pane.run(f"netsift {arguments}")
                prompt_row, exit_code = pane.wait_for_prompt()
                self.assertEqual(pane.rows()[1].rstrip(), message.rstrip())
                self.assertEqual((prompt_row, exit_code), (2, 2))

    def test_redirected_output_leaves_the_pane_alone(self):
        pane = self.pane()
        pane.run("netsift 192.168.10.77 /26 > report.txt")
        prompt_row, exit_code = pane.wait_for_prompt()
        self.assertEqual((prompt_row, exit_code), (1, 0))
        self.assertEqual(pane.file("report.txt"),
                         b"".join(b"\r\n" + line.encode() + (b" " if index else b"")
                                  for index, line in enumerate(WORKED_EXAMPLE)))
        self.assertFalse(any("Class=" in row for row in pane.rows()))

    def check_pause(self, pane, top):
        """The fatal report from row top on, then the line editing of the pause."""
        rows = pane.wait_for_pause()
        self.assertEqual([row.rstrip() for row in rows[top:top + 6]], FATAL_REPORT)
        echo_row = top + 6
        time.sleep(1)
        self.assertNotRegex("\n".join(pane.rows()), r"rc=1", "the pause waits")

        def echo_is(expected):
            pane.wait_for(lambda rows: rows[echo_row].rstrip() == expected, f"the echo {expected!r}")
            self.assertEqual(pane.cursor(), (echo_row, len(expected)))

        pane.type("abc")
        echo_is("abc")
        pane.press("BSpace")
        echo_is("ab")
        pane.press("Left")
        echo_is("a")
        pane.press("Escape")
        echo_is("a←")
        pane.press("C-z")
        echo_is("a←→")
        pane.press("C-c")
        pane.press("Tab")
        pane.type("z")
        echo_is("a←→z")
        pane.type("x" * 90)
        echo_is("a←→z" + "x" * 74)  # nothing past column 78
        pane.press("Enter")
        prompt_row, exit_code = pane.wait_for_prompt(echo_row)
        self.assertEqual(exit_code, 1)
        self.assertEqual(pane.file("qv.err"),
                         b"Fatal run-time error:\r\nsequence lengths are not the same (5 != 4)\r\n")

    def test_fatal_error_pauses_and_edits_the_typed_line(self):
        pane = self.pane()
        pane.run("netsift 1.2.3.4.5 /24")
        self.check_pause(pane, top=2)

    def test_the_pause_reads_the_terminal_whatever_is_redirected(self):
        pane = self.pane()
        pane.run("netsift 1.2.3.4.5 /24 > out.txt 2> err.txt < /dev/null")
        self.check_pause(pane, top=2)
        self.assertEqual(pane.file("out.txt"), b"")
        self.assertEqual(pane.file("err.txt"), b"")

    def test_an_enter_typed_during_start_up_ends_the_pause_at_once(self):
        pane = self.pane()
        pane.run("sleep 1; netsift 1.2.3.4.5 /24")
        pane.press("Enter")
        _, exit_code = pane.wait_for_prompt()
        self.assertEqual(exit_code, 1)
        self.assertIn("Press Enter...", pane.rows())

    def test_a_fatal_error_in_a_background_job_does_not_wait(self):
        pane = self.pane()
        pane.run("netsift 1.2.3.4.5 /24 & wait $!")
        # A job in the background may not read the terminal, nor change its modes.
        _, exit_code = pane.wait_for_prompt()
        self.assertEqual(exit_code, 1)

    def test_a_long_line_wraps_at_column_80_on_a_wider_pane(self):
        pane = self.pane(120, 40)
        pane.run("wrap_program")
        prompt_row, exit_code = pane.wait_for_prompt()
        rows = pane.rows()
        self.assertEqual(rows[2].rstrip(), ("0123456789abcdefghij" * 4))
        self.assertEqual(rows[3].rstrip(), "KLMNOPQRST")
        self.assertEqual((prompt_row, exit_code), (4, 0))

    def test_the_terminal_modes_are_as_they_were(self):
        pane = self.pane()
        pane.run("stty -a > before.txt; netsift 1.2.3.4.5 /24; stty -a > after.txt")
        pane.wait_for_pause()
        pane.type("abc")
        pane.press("Enter")
        pane.wait_for_prompt()
        self.assertEqual(pane.file("before.txt"), pane.file("after.txt"))


def main():
    global NETSIFT, WRAP_PROGRAM
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    NETSIFT, WRAP_PROGRAM = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if shutil.which("tmux") is None:
        sys.exit("tmux is not installed: the terminal tests need it (apt-get install tmux)")
    try:
        unittest.main(argv=[sys.argv[0], *sys.argv[3:]], verbosity=2)
    finally:
        subprocess.run(["tmux", "-L", SERVER, "kill-server"], capture_output=True)


if __name__ == "__main__":
    main()
