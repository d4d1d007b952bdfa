"""A plain Crypto-PAn written from the published description, on python3-cryptography's AES:
the reference the tests and bench/mask compare netsift's pseudonyms with.

For an address of W bits (32 or 128), with E the AES-128 encryption under the key's first
16 bytes and the pad P = E(the key's last 16 bytes), bit i of the pseudonym (from the most
significant, i = 0 .. W-1) is bit i of the address xor the first bit of E(B_i), where B_i
is the 128-bit block of the address's first i bits followed by P's other 128 - i bits.
"""
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

# The sample key published with the algorithm, and three of its answers.
SAMPLE_KEY = bytes([21, 34, 23, 141, 51, 164, 207, 128, 19, 10, 91, 22, 73, 144, 125, 16,
                    216, 152, 143, 131, 121, 121, 101, 39, 98, 87, 76, 45, 42, 132, 34, 2])
SAMPLE_ANSWERS = [("128.11.68.132", "135.242.180.132"), ("129.118.74.4", "134.136.186.123"),
                  ("130.132.252.244", "133.68.164.234")]


class CryptoPan:
    def __init__(self, key):
        if len(key) != 32:
            raise ValueError("a key is 32 bytes")
        self.encryptor = Cipher(algorithms.AES(key[:16]), modes.ECB()).encryptor()
        self.pad = int.from_bytes(self.encryptor.update(key[16:]), "big")

    def pseudonym(self, address, width):
        """The pseudonym of the integer address of width bits (32 or 128)."""
        top = address << (128 - width)
        blocks = []
        for i in range(width):
            taken = ((1 << i) - 1) << (128 - i)
            blocks.append(((top & taken) | (self.pad & ~taken & ((1 << 128) - 1))).to_bytes(16, "big"))
        encrypted = self.encryptor.update(b"".join(blocks))
        flips = 0
        for i in range(width):
            flips = flips << 1 | encrypted[16 * i] >> 7
        return address ^ flips

    def ipv4(self, address):
        return self.pseudonym(address, 32)

    def ipv6(self, address):
        return self.pseudonym(address, 128)
