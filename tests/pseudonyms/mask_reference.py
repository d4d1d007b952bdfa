"""mask's rewriting of text written plainly from its rule, with Python's ipaddress reading
the addresses and crypto_pan_reference giving the pseudonyms: the reference of the tests
and of bench/mask.

Where the addresses are is sift's rule: a maximal run of hex digits, colons and dots, its
end dots left off, with two colons or more that reads as an IPv6 address (after a letter,
the part after a word's single colon first); else each maximal dotted run of digits in it
that reads as an IPv4 address. Each address found is replaced, unless --preserve or --only
leave it: an IPv4-mapped IPv6 address (::ffff:0:0/96), and an IPv4 address written dotted
after ::, ::ffff:0: or 64:ff9b::, as the IPv4 address it holds, the text before a dotted
IPv4 part kept; every replacement in canonical text (RFC 5952 for IPv6).
"""
import ipaddress
import re

from crypto_pan_reference import CryptoPan

HEX_RUN = re.compile(rb"[0-9A-Fa-f:.]+")
DOTTED_RUN = re.compile(rb"[0-9.]+")
WORD_COLON = re.compile(rb"[0-9A-Fa-f]{0,3}:(?!:)")
EMBEDDING = (0, 0xFFFF0000, 0x64FF9B << 64)


def trimmed(text, start):
    """The run less its end dots, and where it now starts."""
    stripped = text.lstrip(b".")
    start += len(text) - len(stripped)
    return stripped.rstrip(b"."), start


def ipv6_at(run, start):
    text, start = trimmed(run, start)
    if text.count(b":") < 2:
        return None
    try:
        return start, start + len(text), ipaddress.IPv6Address(text.decode())
    except ValueError:
        return None


def addresses_in(text):
    """(start, end, address) of each address of the text, in order."""
    for run in HEX_RUN.finditer(text):
        start = run.start()
        word = WORD_COLON.match(run.group()) if start > 0 and text[start - 1:start].isalpha() else None
        found = (word and ipv6_at(run.group()[word.end():], start + word.end())) or ipv6_at(run.group(), start)
        if found:
            yield found
            continue
        for dotted in DOTTED_RUN.finditer(run.group()):
            candidate, at = trimmed(dotted.group(), start + dotted.start())
            try:
                yield at, at + len(candidate), ipaddress.IPv4Address(candidate.decode())
            except ValueError:
                pass


def canonical(address):
    """RFC 5952, with an IPv4-mapped address's last 32 bits dotted."""
    if address.version == 6 and int(address) >> 32 == 0xFFFF:
        return "::ffff:" + str(ipaddress.IPv4Address(int(address) & 0xFFFFFFFF))
    return str(address)


class Masker:
    def __init__(self, key=None, keep4=None, keep6=None, preserve=(), only=None):
        keyed = key is not None
        self.pseudonyms = CryptoPan(key) if keyed else None
        self.keep4 = keep4 if keep4 is not None else (32 if keyed else 24)
        self.keep6 = keep6 if keep6 is not None else (128 if keyed else 48)
        self.preserve = list(preserve)
        self.only = None if only is None else list(only)

    def chosen(self, address):
        if self.only is not None and not any(address in network for network in self.only):
            return False
        return not any(address in network for network in self.preserve)

    def replacement(self, address):
        """What replaces the address, or None when it stays."""
        if not self.chosen(address):
            return None
        value = int(address)
        if address.version == 4:
            if self.pseudonyms:
                value = self.pseudonyms.ipv4(value)
            return ipaddress.IPv4Address(value >> (32 - self.keep4) << (32 - self.keep4) if self.keep4 else 0)
        if self.pseudonyms:
            value = self.pseudonyms.ipv6(value)
        return ipaddress.IPv6Address(value >> (128 - self.keep6) << (128 - self.keep6) if self.keep6 else 0)

    def rewrite(self, text):
        """The text with its addresses replaced, and the (original, replacement) pairs."""
        out = []
        pairs = []
        copied = 0
        for start, end, address in addresses_in(text):
            written = text[start:end]
            before = b""
            if address.version == 6:
                dotted = b"." in written
                if int(address) >> 32 == 0xFFFF or (dotted and int(address) >> 32 in EMBEDDING):
                    before = written[:written.rfind(b":") + 1] if dotted else b"::ffff:"
                    address = ipaddress.IPv4Address(int(address) & 0xFFFFFFFF)
            replaced = self.replacement(address)
            if replaced is None:
                continue
            pairs.append((address, replaced))
            out += [text[copied:start], before, canonical(replaced).encode()]
            copied = end
        out.append(text[copied:])
        return b"".join(out), pairs


def distinct_pairs(pairs):
    """Each original once, with its replacement, in the order first seen: --map's lines."""
    seen = {}
    for original, replaced in pairs:
        seen.setdefault(original, replaced)
    return "".join(f"{canonical(original)} {canonical(replaced)}\n" for original, replaced in seen.items()).encode()
