#!/usr/bin/env python3
"""A plain MaxMind DB writer, written from the published format for the tests and the
benchmarks: another writer than netsift's, whose files netsift must read, and whose file
sizes stand beside its own. It keeps a tree of Python objects, one record a map of one
key, each distinct label written once; it aims at clarity, not at speed or size.

write(entries, ...) takes (network, label) pairs, networks as ipaddress networks that do
not overlap, and gives the bytes of the file. Any IPv6 network makes an IPv6 tree, the
IPv4 networks under ::/96 and ::ffff:0:0/96 pointing there too.
"""

import collections
import ipaddress
import struct
import sys
import time

MARKER = b"\xab\xcd\xefMaxMind.com"


def control(type_number, size):
    """The control byte (and the extended type byte) and the size's bytes."""
    first = (type_number << 5) if type_number <= 7 else 0
    extended = bytes([type_number - 7]) if type_number > 7 else b""
    if size < 29:
        return bytes([first | size]) + extended
    if size < 29 + 256:
        return bytes([first | 29]) + extended + bytes([size - 29])
    if size < 285 + 65536:
        return bytes([first | 30]) + extended + (size - 285).to_bytes(2, "big")
    return bytes([first | 31]) + extended + (size - 65821).to_bytes(3, "big")


def utf8(text):
    data = text.encode("utf-8", "surrogateescape") if isinstance(text, str) else text
    return control(2, len(data)) + data


def unsigned(type_number, value):
    data = value.to_bytes((value.bit_length() + 7) // 8, "big") if value else b""
    return control(type_number, len(data)) + data


def encode(value):
    """A Python value as a field: str, bool, int (as uint32 or uint64), float, dict, list."""
    if isinstance(value, str):
        return utf8(value)
    if isinstance(value, bool):
        return control(14, 1 if value else 0)
    if isinstance(value, int):
        return unsigned(6 if value < 2**32 else 9, value)
    if isinstance(value, float):
        return control(3, 8) + struct.pack(">d", value)
    if isinstance(value, dict):
        return control(7, len(value)) + b"".join(utf8(k) + encode(v) for k, v in value.items())
    if isinstance(value, list):
        return control(11, len(value)) + b"".join(encode(v) for v in value)
    raise TypeError(value)


class Node:
    __slots__ = ("children",)

    def __init__(self):
        self.children = [None, None]  # None, a Node, or ("data", offset)


def insert(root, bits, length, width, leaf):
    node = root
    for depth in range(length):
        side = (bits >> (width - 1 - depth)) & 1
        if depth == length - 1:
            node.children[side] = leaf
            return
        child = node.children[side]
        if not isinstance(child, Node):
            child = Node()
            node.children[side] = child
        node = child


def write(entries, record_size=None, key="label", database_type="plain", description="plain writer",
          value_of=None):
    """The file's bytes. value_of(label) gives a record other than {key: label}."""
    entries = list(entries)
    ipv6 = any(network.version == 6 for network, _ in entries)
    width = 128 if ipv6 else 32
    data = bytearray()
    offsets = {}
    root = Node()
    for network, label in entries:
        if label not in offsets:
            offsets[label] = len(data)
            data += encode(value_of(label) if value_of else {key: label})
        bits = int(network.network_address)
        length = network.prefixlen
        if ipv6 and network.version == 4:
            length += 96
        insert(root, bits, length, width, ("data", offsets[label]))
    if ipv6:
        # ::ffff:0:0/96 points at the node of ::/96, made if the IPv4 part is empty.
        ipv4_node = root
        for _ in range(96):
            if not isinstance(ipv4_node.children[0], Node):
                ipv4_node.children[0] = Node()
            ipv4_node = ipv4_node.children[0]
        insert(root, 0xFFFF << 32, 96, 128, ipv4_node)

    # Nodes numbered breadth first, each once.
    order = []
    numbers = {}
    queue = collections.deque([root])
    while queue:
        node = queue.popleft()
        if id(node) in numbers:
            continue
        numbers[id(node)] = len(order)
        order.append(node)
        queue.extend(child for child in node.children if isinstance(child, Node))
    node_count = len(order)

    def value(child):
        if child is None:
            return node_count
        if isinstance(child, Node):
            return numbers[id(child)]
        return node_count + 16 + child[1]

    largest = node_count + 16 + max(offsets.values(), default=0)
    if record_size is None:
        record_size = 24 if largest < 2**24 else 28 if largest < 2**28 else 32
    tree = bytearray()
    for node in order:
        left, right = value(node.children[0]), value(node.children[1])
        if record_size == 24:
            tree += left.to_bytes(3, "big") + right.to_bytes(3, "big")
        elif record_size == 28:
            tree += (left & 0xFFFFFF).to_bytes(3, "big")
            tree += bytes([((left >> 24) << 4) | (right >> 24)])
            tree += (right & 0xFFFFFF).to_bytes(3, "big")
        else:
            tree += left.to_bytes(4, "big") + right.to_bytes(4, "big")

    metadata = {
        "node_count": ("uint32", node_count),
        "record_size": ("uint16", record_size),
        "ip_version": ("uint16", 6 if ipv6 else 4),
        "database_type": database_type,
        "languages": ["en"],
        "binary_format_major_version": ("uint16", 2),
        "binary_format_minor_version": ("uint16", 0),
        "build_epoch": ("uint64", int(time.time())),
        "description": {"en": description},
    }
    meta = control(7, len(metadata))
    types = {"uint16": 5, "uint32": 6, "uint64": 9}
    for name, item in metadata.items():
        meta += utf8(name)
        meta += unsigned(types[item[0]], item[1]) if isinstance(item, tuple) else encode(item)
    return bytes(tree) + bytes(16) + bytes(data) + MARKER + meta


def main():
    """plain_writer.py OUT [--record-size N]: `CIDR LABEL` lines on standard input."""
    record_size = None
    if len(sys.argv) > 3 and sys.argv[2] == "--record-size":
        record_size = int(sys.argv[3])
    entries = []
    for line in sys.stdin:
        network, _, label = line.rstrip("\n").partition(" ")
        entries.append((ipaddress.ip_network(network), label))
    with open(sys.argv[1], "wb") as out:
        out.write(write(entries, record_size=record_size))


if __name__ == "__main__":
    main()
