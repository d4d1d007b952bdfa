#!/usr/bin/env python3
"""The commands in real shell pipelines, as careless scripts write them: closed standard
streams, an output file that is also an input, a memory limit in a subshell, a reader that
has gone away. Each row names the fault it guards against.

Usage: pipeline_test.py NETSIFT plain|sanitized [unittest arguments]
(a sanitized build reserves far more address space than any `ulimit -v` here allows)."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

NETSIFT = ""
SANITIZED = False

BAD_DESCRIPTOR = "Bad file descriptor"


def write(path, text):
    with open(path, "w", encoding="ascii") as file:
        file.write(text)


def read(path):
    with open(path, "rb") as file:
        return file.read()


class Pipelines(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.mkdtemp(prefix="netsift-pipeline-")
        self.addCleanup(shutil.rmtree, self.directory)
        write(os.path.join(self.directory, "a.txt"), "10.0.0.1\n10.0.0.2\n")
        # Distinct IPv6 addresses none of which joins another: 400,000 ranges to hold.
        write(os.path.join(self.directory, "spread.txt"),
              "".join(f"2001:db8::{i >> 15:x}:{(i * 2) & 0xffff:x}\n" for i in range(400_000)))

    def shell(self, script):
        write(os.path.join(self.directory, "f.txt"), "host 10.0.0.7 up\n")
        return subprocess.run(["bash", "-c", "set -o pipefail\n" + script], cwd=self.directory,
                              env={**os.environ, "N": NETSIFT}, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=60, check=False)

    def check_rows(self, rows):
        for script, code, error, output in rows:
            with self.subTest(script=script):
                finished = self.shell(script)
                self.assertEqual(finished.returncode, code, finished.stderr)
                self.assertEqual(finished.stderr.decode(), error)
                if output is not None:
                    self.assertEqual(finished.stdout.decode(), output)

    def test_an_input_that_is_the_output_is_refused(self):
        # sift once read its own output for ever and filled the disk.
        refused = "netsift: f.txt: input file is also the output\n"
        self.check_rows([
            ("$N sift 10.0.0.0/8 f.txt >> f.txt; s=$?; cat f.txt; exit $s", 2, refused, "host 10.0.0.7 up\n"),
            # The other inputs are still read.
            ("$N sift 10.0.0.0/8 a.txt f.txt >> f.txt; s=$?; cat f.txt; exit $s", 2, refused,
             "host 10.0.0.7 up\n10.0.0.1\n10.0.0.2\n"),
            ("$N sift -c 10.0.0.0/8 - < f.txt >> f.txt", 2,
             "netsift: standard input: input file is also the output\n", None),
            ("$N info < f.txt >> f.txt", 2, "netsift: standard input: input file is also the output\n", None),
            ("$N info --json - 10.0.0.1 < f.txt >> f.txt; s=$?; tail -n 1 f.txt | grep -c 1.0.0.10.in-addr; exit $s",
             2, "netsift: standard input: input file is also the output\n", "1\n"),
            # tally writes only at the end, yet reads text as sift does, refusal included.
            ("$N tally a.txt f.txt >> f.txt; s=$?; cat f.txt; exit $s", 2, refused,
             "host 10.0.0.7 up\n1 10.0.0.1\n1 10.0.0.2\n"),
            ("$N tally --counts - < f.txt >> f.txt", 2, "netsift: standard input: input file is also the output\n",
             None),
            # mask writes as it reads, as sift does: its own output would grow for ever.
            ("$N mask a.txt f.txt >> f.txt; s=$?; cat f.txt; exit $s", 2, refused,
             "host 10.0.0.7 up\n10.0.0.0\n10.0.0.0\n"),
            # Another file, a device and a pipe as standard output are read as before.
            ("$N sift 10.0.0.0/8 f.txt >> g.txt && cat g.txt", 0, "", "host 10.0.0.7 up\n"),
            ("$N sift 10.0.0.0/8 f.txt > /dev/null", 0, "", ""),
            ("$N sift 10.0.0.0/8 f.txt | cat", 0, "", "host 10.0.0.7 up\n"),
        ])

    def test_a_list_that_is_the_output_is_refused(self):
        # `merge l.txt > l.txt`: the shell empties the list before netsift starts, and an
        # empty answer with exit code 0 once replaced it without a word.
        refused = "netsift: l.txt: input file is also the output\n"
        write(os.path.join(self.directory, "l.txt"), "10.0.0.0/24\n")
        rows = [
            ("merge l.txt", ""),
            ("merge a.txt l.txt", "10.0.0.1/32\n10.0.0.2/32\n"),
            ("common l.txt a.txt", None),
            ("except a.txt l.txt", None),
            ("diff a.txt l.txt", None),
            ("compare a.txt l.txt", None),
            ("overlaps l.txt", ""),
            ("sift -f l.txt a.txt", ""),
            ("tally --in l.txt a.txt", ""),
            ("map -o m.png --lists l.txt a.txt", ""),
        ]
        self.check_rows([(f"cp l.txt k.txt; $N {command} > l.txt; s=$?; cat l.txt; cp k.txt l.txt; exit $s",
                          2, refused, output) for command, output in rows] + [
            # Appending to it is refused as well: the list would be read with the answer after it.
            ("$N merge l.txt >> l.txt; s=$?; cat l.txt; exit $s", 2, refused, "10.0.0.0/24\n"),
            ("$N merge l.txt > m.txt && cat m.txt", 0, "", "10.0.0.0/24\n"),
        ])

    def test_a_closed_standard_stream_is_never_another_file(self):
        # The first file opened once got descriptor 0, and `-` read it at its end.
        no_input = f"netsift: standard input: {BAD_DESCRIPTOR}\n"
        self.check_rows([
            ("$N except a.txt - <&-", 1, no_input, ""),
            ("$N common a.txt - <&-", 1, no_input, ""),
            ("$N merge a.txt - <&-", 1, no_input, ""),
            ("$N merge <&-", 1, no_input, ""),
            ("$N sift -f a.txt 10.1.2.3 - <&-", 2, no_input, ""),
            ("$N sift 10.0.0.0/8 <&-", 2, no_input, ""),
            ("$N info <&-", 1, no_input, ""),
            ("$N info 10.0.0.1 >&-", 1, f"netsift: standard output: {BAD_DESCRIPTOR}\n", ""),
            ("$N sift 10.0.0.0/8 a.txt >&-", 2, f"netsift: standard output: {BAD_DESCRIPTOR}\n", ""),
            # With standard error closed the messages are lost, never written into a file.
            ("$N merge a.txt 2>&-", 0, "", "10.0.0.1/32\n10.0.0.2/32\n"),
            ("$N merge a.txt nothing.txt 2>&-; s=$?; cat a.txt; exit $s", 1, "", "10.0.0.1\n10.0.0.2\n"),
        ])

    def test_messages_show_outside_text_safely(self):
        # Escape sequences in an input or a file name once reached the terminal raw.
        self.check_rows([
            ("printf '\\033]0;owned\\007\\033[2J\\n' | $N info", 2,
             "netsift: \\x1b]0;owned\\x07\\x1b[2J: not an address\n", ""),
            ("$N merge $'\\e[2Jx'", 1, "netsift: \\x1b[2Jx: No such file or directory\n", ""),
            ("$N info --json $'\\e[31m'", 2, "netsift: \\x1b[31m: not an address\n",
             '{"input": "\\u001b[31m", "error": "not an address"}\n'),
            ("$N info $(printf 'x%.0s' $(seq 300))", 2, "netsift: " + "x" * 80 + "...: not an address\n", ""),
        ])

    def test_out_of_memory_is_a_message_and_the_commands_failure_code(self):
        if SANITIZED:
            self.skipTest("the sanitizers' shadow memory does not fit a ulimit -v")
        self.check_rows([
            # sift's 1 means "no line selected": out of memory is trouble, 2.
            ("(ulimit -v 200000; $N sift 10.0.0.0/8 /dev/zero)", 2, "netsift: sift: out of memory\n", ""),
            ("(ulimit -v 8000; $N merge spread.txt)", 1, "netsift: merge: out of memory\n", ""),
            ("(ulimit -v 8000; $N tally --distinct spread.txt)", 2, "netsift: tally: out of memory\n", ""),
        ])
        # At a tiny limit, the streams themselves cannot be made: once `terminate`, 134.
        tiny = self.smallest_limit_that_starts()
        self.check_rows([
            (f"(ulimit -v {tiny}; $N --help)", 1, "netsift: --help: out of memory\n", ""),
            (f"(ulimit -v {tiny}; $N sift --help)", 2, "netsift: sift: out of memory\n", ""),
            (f"(ulimit -v {tiny}; $N info 10.0.0.1)", 1, "netsift: info: out of memory\n", ""),
            (f"(ulimit -v {tiny}; $N tally 10.0.0.1)", 2, "netsift: tally: out of memory\n", ""),
        ])

    def test_threads_reserve_no_more_than_a_limit_leaves_them(self):
        # Each thread once reserved a 64 MB allocator arena and an 8 MB stack where 64 MB
        # a thread was allowed: a 3 MB list that merged on one thread under 250 MB ran out
        # of memory on 15 threads between 300 MB and 1 GB of limit.
        if SANITIZED:
            self.skipTest("the sanitizers' shadow memory does not fit a ulimit -v")
        write(os.path.join(self.directory, "many.txt"),
              "".join(f"{(i * 2654435761) >> 24 & 255}.{i >> 16 & 255}.{i >> 8 & 255}.{i & 255}\n"
                      for i in range(0, 40_000_000, 200)))
        rows = []
        for command in ("merge --count many.txt", "sift -c 0.0.0.0/1 many.txt"):
            alone = self.shell(f"(ulimit -v 250000; $N {command} -j 1)")
            self.assertEqual(alone.returncode, 0, alone.stderr)
            rows += [(f"(ulimit -v {kib}; $N {command})", 0, "", alone.stdout.decode())
                     for kib in (250_000, 400_000, 600_000, 800_000, 1_000_000, 1_200_000)]
        self.check_rows(rows)

    def smallest_limit_that_starts(self):
        """The smallest `ulimit -v` (KiB, in steps of 16) under which the program gets as far
        as its own code, so that what fails next is its own allocation: below it, loading
        the program fails. It grows with the program's size, so it is found, not fixed: by
        halves, since the file holds symbols that are never loaded, so that its size says
        little of where the limit lies."""
        def starts(kib):
            # 0 or, out of memory, 1; the loader and the C library end otherwise (127, a signal).
            return self.shell(f"(ulimit -v {kib}; $N --help) 2>/dev/null >/dev/null").returncode in (0, 1)
        low, high = 0, (os.path.getsize(NETSIFT) // 1024 + 8192) // 16
        if not starts(high * 16):
            self.fail("the program never started under a limit")
        while high - low > 1:
            middle = (low + high) // 2
            if starts(middle * 16):
                high = middle
            else:
                low = middle
        return high * 16

    def test_a_line_with_no_end_is_too_long_and_costs_no_memory(self):
        # A line with no line feed once grew the line buffer until memory ran out.
        limit = "" if SANITIZED else "ulimit -v 30000; "
        too_long = "netsift: standard input:1: line too long\n"
        self.check_rows([
            (f"head -c 100000000 /dev/zero | ({limit}$N merge)", 2, too_long, ""),
            (f"head -c 50000000 /dev/zero | ({limit}$N common - a.txt)", 2, too_long, ""),
            (f"head -c 50000000 /dev/zero | ({limit}$N except a.txt -)", 2, too_long, "10.0.0.1/32\n10.0.0.2/32\n"),
            (f"head -c 50000000 /dev/zero | ({limit}$N sift -f - 10.0.0.0/8 a.txt)", 2, too_long, ""),
            (f"head -c 100000000 /dev/zero | ({limit}$N info)", 2, too_long, ""),
            # sift keeps a text line whole: a long one is still searched.
            ("(head -c 3000000 /dev/zero | tr '\\0' x; echo ' 10.0.0.7') | $N sift -c 10.0.0.0/8", 0, "", "1\n"),
            # The lines after a long one are read; a long comment is no long entry.
            ("(printf '10.0.0.1\\n'; head -c 5000 /dev/zero; printf '\\n10.0.0.9 # '; head -c 5000 /dev/zero | tr '\\0' c;"
             " printf '\\n10.0.0.3\\n') | $N merge", 2, "netsift: standard input:2: line too long\n",
             "10.0.0.1/32\n10.0.0.3/32\n10.0.0.9/32\n"),
        ])

    def test_merge_holds_distinct_ranges_not_lines(self):
        # merge once kept every line, duplicates included: 90 MB more each second. 20 MB
        # of address space bound its peak memory.
        if SANITIZED:
            self.skipTest("the sanitizers' shadow memory does not fit a ulimit -v")
        self.check_rows([
            ("(ulimit -v 20000; $N merge) < <(yes 10.0.0.1 | head -n 20000000)", 0, "", "10.0.0.1/32\n"),
            ("(ulimit -v 20000; $N merge --count) < <(yes 2001:db8::1 | head -n 5000000)", 0, "", "ipv4 0\nipv6 1\n"),
            # tally's counts follow the distinct addresses too.
            ("(ulimit -v 20000; $N tally --hhh 50) < <(yes '10.0.0.1 - - [x] GET / 2001:db8::1' | head -n 5000000)", 0,
             "", "5000000 5000000 10.0.0.1/32\n5000000 5000000 2001:db8::1/128\n"),
            ("(ulimit -v 20000; $N except - a.txt) < <(yes 10.0.0.0/8 | head -n 5000000)", 0, "",
             "10.0.0.0/32\n10.0.0.3/32\n10.0.0.4/30\n10.0.0.8/29\n10.0.0.16/28\n10.0.0.32/27\n10.0.0.64/26\n"
             "10.0.0.128/25\n10.0.1.0/24\n10.0.2.0/23\n10.0.4.0/22\n10.0.8.0/21\n10.0.16.0/20\n10.0.32.0/19\n"
             "10.0.64.0/18\n10.0.128.0/17\n10.1.0.0/16\n10.2.0.0/15\n10.4.0.0/14\n10.8.0.0/13\n10.16.0.0/12\n"
             "10.32.0.0/11\n10.64.0.0/10\n10.128.0.0/9\n"),
        ])

    def test_a_shaped_answer_streams_out_on_every_thread_count(self):
        # On several threads a chunk of ranges was written into memory whole before any of
        # it went out: 0.0.0.0/0 as /32s grew to 17.8 GB and printed nothing. 100 MB of
        # address space and a reader that takes one line bound it on every thread count.
        if SANITIZED:
            self.skipTest("the sanitizers' shadow memory does not fit a ulimit -v")
        write(os.path.join(self.directory, "all.txt"), "0.0.0.0/0\n::/0\n")
        rows = []
        for jobs in (1, 2, 4):
            for command, first in [("merge --min-prefix 32 all.txt", "0.0.0.0/32"),
                                   ("merge --min-prefix6 128 --min-prefix 32 all.txt", "0.0.0.0/32"),
                                   ("merge --min-prefix6 30 -", "::/30"),
                                   ("common --min-prefix 32 all.txt all.txt", "0.0.0.0/32"),
                                   ("except --min-prefix 32 all.txt a.txt", "0.0.0.0/32")]:
                # A here-string, not a pipe from printf: a command that reads only its file
                # may be done before printf writes, and printf's SIGPIPE failed the pipeline.
                rows.append((f"(ulimit -v 100000; timeout 20 $N {command} -j {jobs} | head -n 1) <<< '::/0'",
                             0, "", first + "\n"))
        self.check_rows(rows)
        # The same bytes whatever the thread count, ranges that a chunk holds beside ranges
        # of more blocks than it holds.
        write(os.path.join(self.directory, "mixed.txt"),
              "".join(f"10.{i}.0.0/16\n10.{i}.1.{i}-10.{i}.200.7\n" for i in range(0, 250, 3)) +
              "".join(f"192.168.{i}.{i}\n" for i in range(200)) + "2001:db8::/100\n2001:db9::5-2001:db9::ff:1\n")
        one = self.shell("$N merge -j 1 --min-prefix 28 --min-prefix6 116 mixed.txt | md5sum")
        self.assertEqual(one.returncode, 0, one.stderr)
        self.check_rows([(f"$N merge -j {jobs} --min-prefix 28 --min-prefix6 116 mixed.txt | md5sum", 0, "",
                          one.stdout.decode()) for jobs in (2, 3, 8)])

    def test_pairs_of_overlaps_stream_out_in_bounded_memory(self):
        # overlaps once kept every pair before printing: 200,000 copies of one network are
        # 2 * 10^10 pairs, and the first line came never, after all memory. 100 MB of address
        # space and a reader that takes a line or two bound it now; 1 is "some overlap".
        if SANITIZED:
            self.skipTest("the sanitizers' shadow memory does not fit a ulimit -v")
        write(os.path.join(self.directory, "same.txt"), "10.0.0.0/8\n" * 200_000)
        write(os.path.join(self.directory, "nested.txt"), "".join(f"10.0.0.0/{8 + i % 25}\n" for i in range(200_000)))
        self.check_rows([
            ("(ulimit -v 100000; $N overlaps same.txt | head -n 2)", 1, "",
             "same.txt:1\t10.0.0.0/8\tsame.txt:2\t10.0.0.0/8\t10.0.0.0-10.255.255.255\n"
             "same.txt:1\t10.0.0.0/8\tsame.txt:3\t10.0.0.0/8\t10.0.0.0-10.255.255.255\n"),
            ("(ulimit -v 100000; $N overlaps --json nested.txt a.txt | sed -n '199999{p;q}')", 1, "",
             '{"first": {"file": "nested.txt", "line": 1, "entry": "10.0.0.0/8"}, "second": {"file": "nested.txt", '
             '"line": 200000, "entry": "10.0.0.0/32"}, "shared": "10.0.0.0-10.0.0.0"}\n'),
        ])

    def test_a_reader_that_went_away_ends_every_command_quietly(self):
        # info and the list commands once died of SIGPIPE (141), unlike split and hosts.
        long_list = os.path.join(self.directory, "spread.txt")
        rows = [
            (["--help"], 0),
            (["info", "10.0.0.1"], 0),
            (["info", "10.0.0.1", "300.1.1.1"], 2),
            (["merge", long_list], 0),
            (["range", "10.0.0.1", "10.0.0.6"], 0),
            (["common", long_list, long_list], 0),
            (["except", long_list, "/dev/null"], 0),
            (["sift", "::/0", long_list], 0),
            (["tally", long_list], 0),
            (["mask", long_list], 0),
            (["mask", "-j4", long_list], 0),
            (["split", "10.0.0.0/8", "/32"], 0),
            (["hosts", "::/0"], 0),
        ]
        for ignored in (False, True):
            for arguments, code in rows:
                with self.subTest(arguments=arguments, sigpipe_ignored=ignored):
                    reading, writing = os.pipe()
                    os.close(reading)
                    try:
                        finished = subprocess.run(
                            [NETSIFT, *arguments], stdin=subprocess.DEVNULL, stdout=writing,
                            stderr=subprocess.PIPE, timeout=60, check=False,
                            preexec_fn=(lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN)) if ignored else None)
                    finally:
                        os.close(writing)
                    self.assertEqual(finished.returncode, code)
                    self.assertNotIn(b"Broken pipe", finished.stderr)


if __name__ == "__main__":
    NETSIFT, mode = sys.argv[1], sys.argv[2]
    SANITIZED = mode == "sanitized"
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]], verbosity=2)
