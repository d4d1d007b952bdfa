#!/usr/bin/env python3
"""The real program on a real terminal: most cases run it in a pane of a private tmux
server, read the visible screen and type at it; a few run it on a pseudo-terminal of
the test's own, whose every byte they see.

Usage: terminal_test.py NETSIFT WRAP_PROGRAM [unittest arguments]
"""

import os
import pty
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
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
# The command between two records of the terminal's modes, its exit code kept for the prompt.
KEEP_MODES = "stty -a > before.txt; {}; code=$?; stty -a > after.txt; (exit $code)"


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
        def clear(rows):
            return rows[0].rstrip() == PROMPT.replace("$?", "0").rstrip() and not any(rows[1:])
        # A screen already clear is left so: waiting for one after typing "clear" could end
        # before the shell had read it, and the command typed next would run below its prompt.
        if not clear(self.rows()):
            self.type("clear")
            self.press("Enter")
            self.wait_for(clear, "a clear screen")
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

    def program_pid(self):
        """The process id of the command the pane's shell is running."""
        shell = tmux("display-message", "-p", "-t", self.name, "#{pane_pid}").strip()
        with open(f"/proc/{shell}/task/{shell}/children") as children:
            return int(children.read().split()[0])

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

    def test_keys_typed_ahead_reach_the_shell(self):
        # They were read and dropped by a question to the terminal about its cursor.
        pane = self.pane()
        pane.run("sleep 1; netsift 192.168.10.77 /26")
        pane.type("echo hi")
        pane.press("Enter")
        rows = pane.wait_for(lambda rows: "hi" in [row.rstrip() for row in rows], "the typed command's output")
        self.assertIn(WORKED_EXAMPLE[-1], [row.rstrip() for row in rows])

    def test_a_pane_narrower_than_80_columns_shows_every_character(self):
        # At 20 columns values were cut; at 23 the prompt overwrote the last line.
        for width in (20, 23):
            with self.subTest(width=width):
                pane = self.pane(width, 40)
                pane.run("netsift 192.168.10.77 /26")
                prompt_row, exit_code = pane.wait_for_prompt()
                expected = []
                for index, line in enumerate(WORKED_EXAMPLE):
                    text = line + (" " if index else "")
                    expected += [text[start:start + width].rstrip() for start in range(0, len(text), width)]
                rows = [row.rstrip() for row in pane.rows()]
                # Below the command, which the shell wraps as it likes.
                first = rows.index("Class=C")
                self.assertEqual(rows[first:first + len(expected)], expected)
                self.assertEqual((prompt_row, exit_code), (first + len(expected), 0))

    def test_a_fault_at_the_pause_puts_the_terminal_modes_back(self):
        pane = self.pane()
        pane.run(KEEP_MODES.format("netsift 1.2.3.4.5 /24"))
        pane.wait_for_pause()
        time.sleep(0.3)  # into the key read, in raw mode
        os.kill(pane.program_pid(), signal.SIGSEGV)
        _, exit_code = pane.wait_for_prompt(6)
        self.assertEqual(exit_code, 255)
        self.assertEqual(pane.file("before.txt"), pane.file("after.txt"))

    def test_an_ignored_sigterm_stays_ignored_at_the_pause(self):
        # The pause replaced the inherited disposition, so netsift died under trap '' TERM.
        pane = self.pane()
        pane.run("trap '' TERM; " + KEEP_MODES.format("netsift 1.2.3.4.5 /24"))
        pane.wait_for_pause()
        time.sleep(0.3)
        os.kill(pane.program_pid(), signal.SIGTERM)
        time.sleep(0.5)
        self.assertNotRegex("\n".join(pane.rows()[2:]), r"rc=", "still at the pause")
        pane.press("Enter")
        _, exit_code = pane.wait_for_prompt(6)
        self.assertEqual(exit_code, 1)
        self.assertEqual(pane.file("before.txt"), pane.file("after.txt"))

    def test_sigterm_at_the_pause_ends_it_with_the_modes_put_back(self):
        pane = self.pane()
        pane.run(KEEP_MODES.format("netsift 1.2.3.4.5 /24"))
        pane.wait_for_pause()
        time.sleep(0.3)
        os.kill(pane.program_pid(), signal.SIGTERM)
        _, exit_code = pane.wait_for_prompt(6)
        self.assertEqual(exit_code, 128 + signal.SIGTERM)
        self.assertEqual(pane.file("before.txt"), pane.file("after.txt"))


class PseudoTerminalTest(unittest.TestCase):
    """The program on a pseudo-terminal whose other end is the test: every byte sent to
    the terminal is seen, and nothing answers a question."""

    def run_on_terminal(self, command, environment, typed=b"", keys=(), wait_for=b""):
        """Runs the shell command with the pseudo-terminal as its controlling terminal;
        typed goes into the terminal's input at once, keys once wait_for has been seen.
        Returns every byte the terminal received and the exit status."""
        child, terminal = pty.fork()
        if child == 0:
            os.execve("/bin/sh", ["sh", "-c", command], environment)
        self.addCleanup(os.close, terminal)
        if typed:
            os.write(terminal, typed)
        received = b""
        deadline = time.monotonic() + WAIT_SECONDS
        pending_keys = list(keys)
        while time.monotonic() < deadline:
            ready, _, _ = select.select([terminal], [], [], 0.05)
            if ready:
                try:
                    chunk = os.read(terminal, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                received += chunk
            if pending_keys and wait_for in received:
                time.sleep(0.3)
                os.write(terminal, pending_keys.pop(0))
        else:
            os.kill(child, signal.SIGKILL)
            os.waitpid(child, 0)
            self.fail("the program did not end; the terminal got:\n" + repr(received))
        _, status = os.waitpid(child, 0)
        return received, status

    def environment(self, term):
        path = ":".join([os.path.dirname(NETSIFT), os.environ.get("PATH", "/usr/bin:/bin")])
        return {"PATH": path, "LANG": "C.UTF-8", "TERM": term}

    def test_the_terminal_is_never_asked_and_typed_keys_stay_for_the_shell(self):
        # A question about the cursor read the typed keys and dropped them, waited 0.2 s
        # for an answer that never came, and read the digits of an answer without bound.
        long_answer = b"\x1b[" + b"9" * 40 + b";1R"
        received, status = self.run_on_terminal(
            "sleep 0.5; netsift 192.168.10.77 /26; read line; echo \"got:$line\"",
            self.environment("xterm"), typed=long_answer + b"typed ahead\n")
        self.assertNotIn(b"\x1b[6n", received)
        self.assertIn(b"got:\x1b[" + b"9" * 40 + b";1Rtyped ahead", received)
        self.assertIn(WORKED_EXAMPLE[-1].encode(), received)
        self.assertEqual(os.waitstatus_to_exitcode(status), 0)

    def test_a_dumb_terminal_gets_plain_text(self):
        # TERM=dumb, and a terminal of unknown kind, got escape sequences.
        for term in ("dumb", "unknown-terminal"):
            with self.subTest(term=term):
                received, status = self.run_on_terminal("netsift 192.168.10.77 /26", self.environment(term))
                self.assertNotIn(b"\x1b", received)
                for line in WORKED_EXAMPLE:
                    self.assertIn(line.encode(), received)
                self.assertEqual(os.waitstatus_to_exitcode(status), 0)
        received, status = self.run_on_terminal(
            "netsift 1.2.3.4.5 /24", self.environment("dumb"),
            keys=[b"abc\x7f", b"\r"], wait_for=b"Press Enter...")
        self.assertNotIn(b"\x1b", received)
        self.assertIn(b"abc\b \b", received)
        self.assertEqual(os.waitstatus_to_exitcode(status), 1)


def main():
    global NETSIFT, WRAP_PROGRAM
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    NETSIFT, WRAP_PROGRAM = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if shutil.which("tmux") is None:
        sys.exit("tmux is not installed: the terminal tests need it (apt-get install tmux)")
    try:
        # A session that stays for the whole run keeps the server up: a server that ends
        # with a case's last pane can take the next case's new pane down with it.
        tmux("new-session", "-d", "-s", "keeper")
        unittest.main(argv=[sys.argv[0], *sys.argv[3:]], verbosity=2)
    finally:
        subprocess.run(["tmux", "-L", SERVER, "kill-server"], capture_output=True)


if __name__ == "__main__":
    main()
