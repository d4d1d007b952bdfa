#!/usr/bin/env python3
"""netsift map: where chosen addresses light, decided by a reference of the textbook Hilbert
d2xy in Python and read back from netsift's PNG (Pillow); nothing else may light.

Usage: map_test.py NETSIFT [unittest arguments]. Needs a Python with PIL (Debian's
python3-pil); the picture's layout (the map's top-left pixel at 8, 32) is the manual's.
"""

import ipaddress
import os
import pathlib
import random
import subprocess
import sys
import tempfile
import unittest

from PIL import Image

NETSIFT = ""
ROOT = pathlib.Path(__file__).resolve().parents[3]
MAP_LEFT, MAP_TOP = 8, 32
BACKGROUND = (17, 17, 17)
DARKEST, BRIGHTEST = (0x44, 0x01, 0x54), (0xFD, 0xE7, 0x25)
ONLY_NEW, ONLY_OLD, BOTH = (240, 130, 40), (70, 140, 230), (200, 200, 200)


def d2xy(n, d):
    """The textbook mapping from a position on the curve to (x, y) in an n x n square."""
    x = y = 0
    s = 1
    t = d
    while s < n:
        rx = 1 & (t // 2)
        ry = 1 & (t ^ rx)
        if ry == 0:
            if rx == 1:
                x, y = s - 1 - x, s - 1 - y
            x, y = y, x
        x += s * rx
        y += s * ry
        t //= 4
        s *= 2
    return x, y


def block_of(network, size, address):
    shift = network.max_prefixlen - network.prefixlen - 2 * (size.bit_length() - 1)
    return (int(address) - int(network.network_address)) >> shift


def draw(arguments, inputs, directory, cwd=None):
    """Runs netsift map on the named input texts and returns the picture."""
    paths = []
    for name, text in inputs.items():
        path = os.path.join(directory, name)
        pathlib.Path(path).write_text(text)
        paths.append(path)
    out = os.path.join(directory, "map.png")
    if os.path.exists(out):
        os.remove(out)
    finished = subprocess.run([NETSIFT, "map", *arguments, "-o", out, *paths], stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=60, check=False, cwd=cwd)
    if finished.returncode != 0:
        raise AssertionError(f"exit {finished.returncode}: {finished.stderr!r}")
    return Image.open(out).convert("RGB")


def lit_cells(image, size):
    """{(x, y): colour} of every map cell not in the background colour."""
    data = image.tobytes()
    width = image.size[0]
    empty_row = bytes(BACKGROUND) * size
    lit = {}
    for y in range(size):
        start = ((MAP_TOP + y) * width + MAP_LEFT) * 3
        row = data[start:start + size * 3]
        if row == empty_row:
            continue
        for x in range(size):
            colour = tuple(row[3 * x:3 * x + 3])
            if colour != BACKGROUND:
                lit[(x, y)] = colour
    return lit


class Placement(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.mkdtemp()

    def check_addresses(self, net, sizes, addresses):
        network = ipaddress.ip_network(net)
        text = "".join(f"seen {a} here\n" for a in addresses)
        for size in sizes:
            with self.subTest(net=net, size=size):
                image = draw(["--net", net, "--size", str(size), "--grid", "none"], {"in.log": text},
                             self.directory)
                counts = {}
                for address in addresses:
                    if address.version == network.version and address in network:
                        cell = d2xy(size, block_of(network, size, address))
                        counts[cell] = counts.get(cell, 0) + 1
                lit = lit_cells(image, size)
                self.assertEqual(set(lit), set(counts), "the lit cells")
                top = max(counts.values())
                for cell, count in counts.items():
                    if count == top:
                        self.assertEqual(lit[cell], BRIGHTEST, f"the largest count at {cell}")
                    elif count == 1:
                        self.assertEqual(lit[cell], DARKEST, f"a single address at {cell}")

    def test_whole_ipv4_space(self):
        rng = random.Random(1)
        addresses = [ipaddress.IPv4Address(v) for v in (0, 1, 2**32 - 1, 0x0A000001, 0x0A000001, 0xC0A80101)]
        addresses += [ipaddress.IPv4Address(rng.getrandbits(32)) for _ in range(300)]
        addresses += [ipaddress.IPv6Address("2001:db8::1")]  # the other family: not on the map
        self.check_addresses("0.0.0.0/0", [16, 64, 256, 1024], addresses)

    def test_an_ipv4_slash_8(self):
        rng = random.Random(2)
        base = 10 << 24
        addresses = [ipaddress.IPv4Address(base + v) for v in (0, 2**24 - 1, 5, 5, 5)]
        addresses += [ipaddress.IPv4Address(base + rng.getrandbits(24)) for _ in range(300)]
        addresses += [ipaddress.IPv4Address(v) for v in (base - 1, base + 2**24)]  # just outside
        self.check_addresses("10.0.0.0/8", [16, 128, 4096], addresses)

    def test_an_ipv6_slash_32(self):
        rng = random.Random(3)
        base = int(ipaddress.IPv6Address("2001:db8::"))
        addresses = [ipaddress.IPv6Address(base + v) for v in (0, 2**96 - 1, 7 << 80, 7 << 80)]
        addresses += [ipaddress.IPv6Address(base + rng.getrandbits(96)) for _ in range(300)]
        addresses += [ipaddress.IPv6Address(base - 1), ipaddress.IPv6Address(base + 2**96),
                      ipaddress.IPv4Address("10.0.0.1")]
        self.check_addresses("2001:db8::/32", [16, 256, 1024], addresses)

    def test_the_first_row_of_the_wall_map(self):
        # The orientation people know, written out rather than worked out by the reference.
        first_row = [0, 1, 14, 15, 16, 19, 20, 21, 234, 235, 236, 239, 240, 241, 254, 255]
        for x, octet in enumerate(first_row):
            with self.subTest(octet=octet):
                image = draw(["--size", "16", "--grid", "none"], {"in.log": f"{octet}.1.2.3\n"}, self.directory)
                self.assertEqual(set(lit_cells(image, 16)), {(x, 0)})

    def test_list_entries_fill_their_blocks(self):
        entries = ["10.0.0.0/8", "192.168.0.0/16", "1.2.3.4", "100.64.0.0-100.127.255.255", "200.0.0.0/7"]
        network = ipaddress.ip_network("0.0.0.0/0")
        for size in [16, 64, 512]:
            with self.subTest(size=size):
                image = draw(["--lists", "--size", str(size), "--grid", "none"], {"list.txt": "\n".join(entries) + "\n"},
                             self.directory)
                shift = 32 - 2 * (size.bit_length() - 1)
                expected = set()
                for entry in entries:
                    if "-" in entry:
                        first, last = (int(ipaddress.IPv4Address(p)) for p in entry.split("-"))
                    else:
                        block = ipaddress.ip_network(entry)
                        first, last = int(block.network_address), int(block.broadcast_address)
                    expected |= {d2xy(size, d) for d in range(first >> shift, (last >> shift) + 1)}
                lit = lit_cells(image, size)
                self.assertEqual(set(lit), expected)
                # A block the union fills whole has the most addresses a pixel can hold.
                self.assertEqual(lit[d2xy(size, block_of(network, size, ipaddress.IPv4Address("10.1.0.0")))],
                                 BRIGHTEST)

    def test_max_fixes_the_top_of_the_scale(self):
        size = 16
        text = "1.0.0.1\n" * 8 + "2.0.0.1\n" * 4 + "3.0.0.1\n" * 2 + "4.0.0.1\n"
        fixed = lit_cells(draw(["--size", str(size), "--grid", "none", "--max", "4"], {"in.log": text},
                               self.directory), size)
        self.assertEqual(fixed[d2xy(size, 1)], BRIGHTEST, "above the top: the brightest")
        self.assertEqual(fixed[d2xy(size, 2)], BRIGHTEST, "at the top")
        self.assertNotIn(fixed[d2xy(size, 3)], (BRIGHTEST, DARKEST), "between")
        self.assertEqual(fixed[d2xy(size, 4)], DARKEST)
        free = lit_cells(draw(["--size", str(size), "--grid", "none"], {"in.log": text}, self.directory), size)
        self.assertNotEqual(free[d2xy(size, 2)], BRIGHTEST, "without --max the top is the largest count, 8")

    def test_the_scale_is_logarithmic_with_its_legend_below(self):
        size = 16
        text = "1.0.0.1\n" + "2.0.0.1\n" * 10 + "3.0.0.1\n" * 100
        image = draw(["--size", str(size), "--grid", "none"], {"in.log": text}, self.directory)
        lit = lit_cells(image, size)
        self.assertEqual(lit[d2xy(size, 1)], DARKEST)
        self.assertEqual(lit[d2xy(size, 3)], BRIGHTEST)
        # 10 of a top of 100 lies half way: viridis at 0.5, a blue green.
        middle = lit[d2xy(size, 2)]
        self.assertTrue(all(abs(a - b) <= 6 for a, b in zip(middle, (33, 145, 140))), middle)
        # The legend strip runs from the darkest to the brightest below the map, and the
        # colour of 10 stands at its middle.
        row = MAP_TOP + size + 10 + 6
        strip = []
        x = MAP_LEFT
        while image.getpixel((x, row)) != BACKGROUND:
            strip.append(image.getpixel((x, row)))
            x += 1
        self.assertGreater(len(strip), 100)
        self.assertEqual((strip[0], strip[-1]), (DARKEST, BRIGHTEST))
        self.assertIn(middle, strip[len(strip) // 2 - 1:len(strip) // 2 + 2])
        # Text above the map (the title) and below the strip (the scale's counts).
        def has_text(top, bottom):
            return any(image.getpixel((x, y)) != BACKGROUND for y in range(top, bottom)
                       for x in range(image.size[0]))
        self.assertTrue(has_text(0, MAP_TOP - 2), "a title line")
        self.assertTrue(has_text(MAP_TOP + size + 10 + 15, image.size[1]), "the counts of the scale")

    def test_diff_in_three_colours(self):
        size = 16
        old = os.path.join(self.directory, "old.log")
        pathlib.Path(old).write_text("1.0.0.1\n3.0.0.1\n")
        image = draw(["--size", str(size), "--grid", "none", "--diff", old], {"new.log": "2.0.0.1\n3.0.0.9\n"},
                     self.directory)
        self.assertEqual(lit_cells(image, size), {d2xy(size, 2): ONLY_NEW, d2xy(size, 1): ONLY_OLD,
                                                  d2xy(size, 3): BOTH})
        # With --lists both sides are lists, each entry filling its blocks.
        pathlib.Path(old).write_text("0.0.0.0/7\n")
        image = draw(["--lists", "--size", str(size), "--grid", "none", "--diff", old], {"new.txt": "1.0.0.0/8\n2.0.0.0/8\n"},
                     self.directory)
        self.assertEqual(lit_cells(image, size), {d2xy(size, 0): ONLY_OLD, d2xy(size, 1): BOTH, d2xy(size, 2): ONLY_NEW})

    def test_outlines_are_the_borders_of_their_cells(self):
        size = 64
        shift = 32 - 12
        entries = ["10.0.0.0/8", "100.0.0.0-100.255.255.255", "200.0.0.0/7", "64.0.0.0/6 # ten"]
        outline = os.path.join(self.directory, "outline.txt")
        pathlib.Path(outline).write_text("\n".join(entries) + "\n")
        image = draw(["--size", str(size), "--grid", "none", "--outline", outline], {"empty.txt": ""}, self.directory)
        expected = set()
        for entry in entries:
            entry = entry.split("#")[0].strip()
            if "-" in entry:
                first, last = (int(ipaddress.IPv4Address(p)) for p in entry.split("-"))
            else:
                block = ipaddress.ip_network(entry)
                first, last = int(block.network_address), int(block.broadcast_address)
            cells = {d2xy(size, d) for d in range(first >> shift, (last >> shift) + 1)}
            expected |= {(x, y) for x, y in cells
                         if any((x + dx, y + dy) not in cells for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))}
        lit = lit_cells(image, size)
        # The /6's label, drawn inside its 8 x 8 square, lights a few cells of its own.
        labelled = {cell for cell in set(lit) - expected}
        corner = d2xy(size, (64 << 24) >> shift)
        self.assertTrue(all(corner[0] <= x < corner[0] + 8 and corner[1] <= y < corner[1] + 8 for x, y in labelled),
                        labelled)
        self.assertTrue(expected <= set(lit), expected - set(lit))

    def test_outline_labels_are_the_lists_labels(self):
        # The same label however the list gives it draws the same picture; another label,
        # or none, another. Without one, the label is FILE:LINE.
        def picture(name, text, *options):
            path = os.path.join(self.directory, name)
            pathlib.Path(path).write_text(text)
            image = draw(["--size", "256", "--grid", "none", *options, "--outline", name], {"empty.txt": ""},
                         self.directory, cwd=self.directory)
            return image.tobytes()
        comment = picture("a.txt", "16.0.0.0/4 # scanners\n")
        self.assertEqual(picture("b.txt", "16.0.0.0/4 ; scanners\n"), comment)
        self.assertEqual(picture("c.txt", "scanners:16.0.0.0-31.255.255.255\n"), comment)
        self.assertEqual(picture("d.csv", '7,16.0.0.0/4,scanners\n', "--delimiter", ",", "--field", "2",
                                 "--label-field", "3"), comment)
        self.assertNotEqual(picture("e.txt", "16.0.0.0/4 # scanner\n"), comment)
        self.assertEqual(picture("f.txt", "\n16.0.0.0/4\n"), picture("g.txt", "16.0.0.0/4 # f.txt:2\n"))
        self.assertNotEqual(picture("f.txt", "\n16.0.0.0/4\n"), picture("h.txt", "16.0.0.0/4\n"))
        # With several lists, the list's name comes first, as sift --which writes it.
        self.assertEqual(picture("i.txt", "", "--outline", "a.txt"), picture("j.txt", "16.0.0.0/4 # a.txt:scanners\n"))

    def test_the_grid_draws_one_line_between_neighbours(self):
        # (size, options, cells a block, labelled): without --grid, the 256 blocks of the
        # network, as the /8s of the whole IPv4 space on the wall maps. Every block carries
        # its number or none does: at 16 x 16 pixels "255" (or "15") does not fit, and a
        # grid labelled only 0 to 9 read as a fault.
        for size, options, block_cells, labelled in [
                (64, ["--grid", "/6"], 64, False), (256, [], 256, False), (256, ["--net", "10.0.0.0/8"], 256, False),
                (64, ["--grid", "/4"], 256, False), (512, [], 1024, True), (512, ["--grid", "/4"], 16384, True),
                (128, ["--net", "2001:db8::/32", "--grid", "/36"], 1024, True)]:
            with self.subTest(size=size, options=options):
                image = draw(["--size", str(size), *options], {"empty.txt": ""}, self.directory)
                block = {d2xy(size, d): d // block_cells for d in range(size * size)}
                expected = {(x, y) for (x, y), b in block.items()
                            if x == 0 or y == 0 or x == size - 1 or y == size - 1
                            or block[(x - 1, y)] != b or block[(x, y - 1)] != b}
                lit = lit_cells(image, size)
                labels = set(lit) - expected
                self.assertTrue(expected <= set(lit), expected - set(lit))
                self.assertLess(len(labels), size * size // 8, "labels, where they fit, and nothing else")
                blocks_labelled = {block[cell] for cell in labels}
                self.assertEqual(len(blocks_labelled), size * size // block_cells if labelled else 0)

    def test_the_default_grid_is_left_out_below_8_pixels_a_block(self):
        # The 256 blocks of the network are drawn from 8 x 8 pixels up (a map of 128).
        for size, net, drawn in [(16, "0.0.0.0/0", False), (64, "10.0.0.0/8", False), (64, "2001:db8::/32", False),
                                 (128, "10.0.0.0/8", True), (256, "0.0.0.0/0", True)]:
            with self.subTest(size=size, net=net):
                image = draw(["--size", str(size), "--net", net], {"empty.txt": ""}, self.directory)
                self.assertEqual(bool(lit_cells(image, size)), drawn)

    def test_lit_pixels_stay_visible(self):
        # The grid lies beneath the data, and an outline's label goes where it hides no lit
        # pixel when the block has such a place: every lit pixel but those on an outline's
        # border has the colour it has on a map with neither.
        rng = random.Random(5)
        slash8 = "".join(f"seen {ipaddress.IPv4Address((10 << 24) + rng.getrandbits(24))}\n" for _ in range(3000))
        whole = "".join(f"seen {ipaddress.IPv4Address(rng.getrandbits(32))}\n" for _ in range(3000))
        sparse = whole[:len(whole) // 10]
        # Addresses in the top-left corner of 16.0.0.0/4, where its label would go.
        corner = "".join(f"seen 16.{b}.{c}.1\n" for b in range(0, 256, 4) for c in range(0, 256, 64))
        outline = os.path.join(self.directory, "outline.txt")
        pathlib.Path(outline).write_text("16.0.0.0/4 # scanners\n")
        for text, net, size, options in [
                (slash8, "10.0.0.0/8", 64, []), (slash8, "10.0.0.0/8", 16, []), (slash8, "10.0.0.0/8", 128, []),
                (slash8, "10.0.0.0/8", 256, ["--grid", "/14"]), (slash8, "10.0.0.0/8", 512, []),
                (whole, "0.0.0.0/0", 1024, []), (whole, "0.0.0.0/0", 64, ["--grid", "/4"]),
                (sparse + corner, "0.0.0.0/0", 256, ["--outline", outline, "--grid", "none"]),
                (sparse + corner, "0.0.0.0/0", 1024, ["--outline", outline, "--grid", "/12"])]:
            with self.subTest(net=net, size=size, options=options):
                common = ["--net", net, "--size", str(size)]
                plain = lit_cells(draw(common + ["--grid", "none"], {"in.log": text}, self.directory), size)
                shown = lit_cells(draw(common + options, {"in.log": text}, self.directory), size)
                border = set()
                if "--outline" in options:
                    cells = {d2xy(size, d) for d in range((16 << 24) >> (32 - 2 * (size.bit_length() - 1)),
                                                          (32 << 24) >> (32 - 2 * (size.bit_length() - 1)))}
                    border = {(x, y) for x, y in cells
                              if any((x + dx, y + dy) not in cells for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))}
                hidden = {cell for cell, colour in plain.items() if cell not in border and shown.get(cell) != colour}
                self.assertEqual(hidden, set(), f"{len(hidden)} of {len(plain)} lit pixels hidden")
                if "--outline" in options:
                    self.assertTrue(set(shown) - set(plain) - border, "the outline's label is drawn")

    def test_the_title_is_never_cut(self):
        # A title wider than the picture's least width widens the picture: its last pixels
        # stand a margin before the right edge, as its first stand after the left.
        old = os.path.join(self.directory, "old.log")
        pathlib.Path(old).write_text("10.0.0.1\n")
        outside = "".join(f"192.168.0.{i}\n" for i in range(50))
        for size, options, text in [(64, ["--net", "10.0.0.0/8"], "10.0.0.1\n" * 1234 + outside),
                                    (256, ["--net", "10.0.0.0/8"], "10.0.0.1\n" * 1234 + outside),
                                    (16, ["--net", "2001:db8:1234:5678::/64"], "2001:db8:1234:5678::1\n" * 99999),
                                    (64, ["--net", "2001:db8::/32", "--diff", old], "2001:db8::1\n" * 123456),
                                    (1024, [], "10.0.0.1\n" + outside)]:
            with self.subTest(size=size, options=options):
                image = draw(["--size", str(size), *options], {"in.log": text}, self.directory)
                width = image.size[0]
                inked = [x for x in range(width) for y in range(MAP_TOP - 4) if image.getpixel((x, y)) != BACKGROUND]
                self.assertGreaterEqual(min(inked), MAP_LEFT, "the title starts at the map's left edge")
                self.assertLessEqual(max(inked), width - MAP_LEFT, "the title ends a margin before the right edge")
                self.assertGreater(max(inked), 240, "the whole title")

    def test_empty_input_is_a_valid_empty_picture(self):
        for arguments in ([], ["--lists"], ["--size", "16", "--net", "2001:db8::/32"]):
            with self.subTest(arguments=arguments):
                image = draw(arguments + ["--grid", "none"], {"empty.txt": ""}, self.directory)
                self.assertEqual(lit_cells(image, 16 if "16" in arguments else 1024), {})


class Output(unittest.TestCase):
    """The picture replaces the file named by -o whole, or leaves it as it was."""

    def setUp(self):
        self.directory = tempfile.mkdtemp()
        self.log = os.path.join(self.directory, "in.log")
        rng = random.Random(9)
        pathlib.Path(self.log).write_text("".join(f"{ipaddress.IPv4Address(rng.getrandbits(32))}\n"
                                                  for _ in range(2000)))

    def test_a_full_file_system_keeps_the_old_picture(self):
        # A small file system of its own, filled up, with an old picture on it: the new
        # one cannot be written, and the old one must be there, whole, with nothing beside it.
        if os.geteuid() != 0:
            self.skipTest("skipped: mounting a small file system needs root")
        mount = os.path.join(self.directory, "small")
        os.mkdir(mount)
        old = os.path.join(self.directory, "old.png")
        subprocess.run([NETSIFT, "map", "--size", "16", "-o", old, self.log], check=True)
        script = f"""
            mount -t tmpfs -o size=64k tmpfs "$1" || exit 99
            cp "$2" "$1/map.png"
            head -c 1000000 /dev/zero > "$1/filler" 2>/dev/null
            "$3" map --size 256 -o "$1/map.png" "$4"
            echo "exit $?"
            cmp -s "$2" "$1/map.png" && echo "old picture kept"
            ls "$1"
        """
        finished = subprocess.run(["unshare", "-m", "--propagation", "private", "sh", "-c", script, "sh", mount, old,
                                   NETSIFT, self.log], capture_output=True, text=True, timeout=60, check=False)
        if finished.returncode != 0 or "exit" not in finished.stdout:
            self.skipTest(f"skipped: no mount namespace with a tmpfs here: {finished.stderr.strip()}")
        self.assertEqual(finished.stdout.split("\n")[:4], ["exit 1", "old picture kept", "filler", "map.png"])
        self.assertEqual(finished.stderr, f"netsift: {mount}/map.png: No space left on device\n")

    def test_a_device_is_written_in_place(self):
        # /dev/full cannot be replaced: the write goes to it, fails, and says so.
        finished = subprocess.run([NETSIFT, "map", "-o", "/dev/full", self.log], capture_output=True, text=True,
                                  timeout=60, check=False)
        self.assertEqual((finished.returncode, finished.stderr),
                         (1, "netsift: /dev/full: No space left on device\n"))

    def test_a_replaced_picture_keeps_its_mode_and_its_link(self):
        picture = os.path.join(self.directory, "map.png")
        link = os.path.join(self.directory, "latest.png")
        pathlib.Path(picture).write_bytes(b"old")
        os.chmod(picture, 0o640)
        os.symlink("map.png", link)
        subprocess.run([NETSIFT, "map", "--size", "16", "-o", link, self.log], check=True)
        self.assertTrue(os.path.islink(link), "the link stays a link")
        self.assertEqual(pathlib.Path(picture).read_bytes()[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(os.stat(picture).st_mode & 0o777, 0o640)
        self.assertEqual(sorted(os.listdir(self.directory)), ["in.log", "latest.png", "map.png"])


class ReadmePicture(unittest.TestCase):
    def test_the_readme_picture_is_what_the_program_draws(self):
        """docs/map-example draws the README's picture again; it may differ only in a few pixels."""
        with tempfile.TemporaryDirectory() as directory:
            drawn = os.path.join(directory, "map-example.png")
            subprocess.run([sys.executable, str(ROOT / "docs/map-example"), NETSIFT, directory, drawn], check=True,
                           timeout=120)
            ours = Image.open(drawn).convert("RGB")
            shown = Image.open(ROOT / "docs/map-example.png").convert("RGB")
            self.assertEqual(ours.size, shown.size)
            a, b = ours.tobytes(), shown.tobytes()
            differing = sum(1 for i in range(0, len(a), 3) if max(abs(a[i + k] - b[i + k]) for k in range(3)) > 24)
            self.assertLess(differing / (len(a) // 3), 0.005, "docs/map-example.png is out of date: run docs/map-example")


if __name__ == "__main__":
    NETSIFT = sys.argv.pop(1)
    unittest.main()
