// Canonical text of addresses, networks, ranges, counts and reverse names.
#include "address/text.h"

#include <array>
#include <bit>
#include <cstring>
#include <optional>

#include "address/range_set.h"

#include "address/characters.h"

namespace netsift {

namespace {

char* write_text(char* out, const char* text, std::size_t length) {
    std::memcpy(out, text, length);
    return out + length;
}

template <std::size_t size>
char* write_literal(char* out, const char (&text)[size]) {
    // The array size counts the terminating null, which must not reach the output.
    return write_text(out, text, size - 1);
}

}  // namespace

namespace {

// Each octet's digits padded to three, and how many count: an octet is one copy of three
// bytes, the next character written over the padding. Nothing lands past the fifteenth
// byte, the longest address's length.
struct OctetText {
    char digits[3];
    std::uint8_t length;
};

constexpr auto octet_texts = [] {
    std::array<OctetText, 256> texts{};
    for (unsigned octet = 0; octet < 256; ++octet) {
        OctetText& text = texts[octet];
        if (octet >= 100) text.digits[text.length++] = static_cast<char>('0' + octet / 100);
        if (octet >= 10) text.digits[text.length++] = static_cast<char>('0' + octet / 10 % 10);
        text.digits[text.length++] = static_cast<char>('0' + octet % 10);
    }
    return texts;
}();

char* write_octet(char* out, std::uint32_t octet) {
    const OctetText& text = octet_texts[octet];
    std::memcpy(out, text.digits, 3);
    return out + text.length;
}

// The two hex digits of each byte, high nibble first.
constexpr auto byte_hex = [] {
    std::array<std::array<char, 2>, 256> texts{};
    for (unsigned byte = 0; byte < 256; ++byte) texts[byte] = {hex_digits[byte >> 4], hex_digits[byte & 15]};
    return texts;
}();

// A group without leading zeros, then a colon. The four digits and the colon are put
// together in a register, in the machine's byte order, and stored in one copy past the
// leading zeros: nothing lands past where a group of four digits would end plus four.
char* write_group_and_colon(char* out, unsigned group) {
    std::uint16_t high;
    std::uint16_t low;
    std::memcpy(&high, byte_hex[group >> 8].data(), 2);
    std::memcpy(&low, byte_hex[group & 0xff].data(), 2);
    unsigned digits = (static_cast<unsigned>(std::bit_width(group | 1u)) + 3) / 4;
    unsigned skipped_bits = 8 * (4 - digits);
    std::uint64_t text;
    if constexpr (std::endian::native == std::endian::little) {
        text = (std::uint64_t{high} | std::uint64_t{low} << 16 | std::uint64_t{':'} << 32) >> skipped_bits;
    } else {
        text = (std::uint64_t{high} << 48 | std::uint64_t{low} << 32 | std::uint64_t{':'} << 24) << skipped_bits;
    }
    std::memcpy(out, &text, 8);
    return out + digits + 1;
}

// The longest run of two or more zero groups (the leftmost of equals) for each set of
// zero groups, group i as bit i; a length of 0 when there is none.
struct ZeroRun {
    std::uint8_t start;
    std::uint8_t length;
};

constexpr auto zero_runs = [] {
    std::array<ZeroRun, 256> runs{};
    for (unsigned zeros = 0; zeros < 256; ++zeros) {
        ZeroRun best{0, 0};
        for (unsigned i = 0; i < 8;) {
            if ((zeros >> i & 1) == 0) {
                ++i;
                continue;
            }
            unsigned start = i;
            while (i < 8 && (zeros >> i & 1) != 0) ++i;
            if (i - start >= 2 && i - start > best.length) {
                best = {static_cast<std::uint8_t>(start), static_cast<std::uint8_t>(i - start)};
            }
        }
        runs[zeros] = best;
    }
    return runs;
}();

// The reverse name's part for one byte: its low nibble, a dot, its high nibble, a dot.
constexpr auto reverse_nibbles = [] {
    std::array<std::array<char, 4>, 256> texts{};
    for (unsigned byte = 0; byte < 256; ++byte) texts[byte] = {hex_digits[byte & 15], '.', hex_digits[byte >> 4], '.'};
    return texts;
}();

}  // namespace

char* write_ipv4(char* out, std::uint32_t value) {
    out = write_octet(out, value >> 24);
    *out++ = '.';
    out = write_octet(out, (value >> 16) & 0xff);
    *out++ = '.';
    out = write_octet(out, (value >> 8) & 0xff);
    *out++ = '.';
    return write_octet(out, value & 0xff);
}

char* write_ipv6(char* out, uint128 value) {
    if (value >> 32 == 0xffff) {
        out = write_literal(out, "::ffff:");
        return write_ipv4(out, static_cast<std::uint32_t>(value));
    }
    unsigned groups[8];
    unsigned zero_groups = 0;
    for (int i = 7; i >= 0; --i) {
        groups[i] = static_cast<unsigned>(value & 0xffff);
        zero_groups |= unsigned{groups[i] == 0} << i;
        value >>= 16;
    }
    // Every group is followed by a colon and the last one taken back: the colon after
    // the groups before the run and one more make its "::".
    ZeroRun run = zero_runs[zero_groups];
    int i = 0;
    for (; i < run.start; ++i) out = write_group_and_colon(out, groups[i]);
    if (run.length != 0) {
        if (run.start == 0) *out++ = ':';
        *out++ = ':';
        i += run.length;
        if (i == 8) return out;
    }
    for (; i < 8; ++i) out = write_group_and_colon(out, groups[i]);
    return out - 1;
}

char* write_range(char* out, AddressRange range) {
    out = write_address(out, {range.family, range.first});
    *out++ = '-';
    return write_address(out, {range.family, range.last});
}

char* write_canonical_entry(char* out, AddressRange range) {
    std::optional<Network> block = single_block(range);
    return block ? write_network(out, *block) : write_range(out, range);
}

char* write_count(char* out, AddressCount count) {
    if (count.spaces == 0 && high_half(count.value) == 0) return write_decimal(out, low_half(count.value));
    // Three 64-bit limbs divided by 10^19 until nothing is left, nineteen digits a step.
    constexpr std::uint64_t chunk = 10'000'000'000'000'000'000u;
    std::uint64_t limbs[3] = {count.spaces, high_half(count.value), low_half(count.value)};
    char digits[64];
    std::size_t length = 0;
    bool more = true;
    while (more) {
        std::uint64_t remainder = 0;
        for (std::uint64_t& limb : limbs) {
            uint128 part = (uint128{remainder} << 64) | limb;
            limb = static_cast<std::uint64_t>(part / chunk);
            remainder = static_cast<std::uint64_t>(part % chunk);
        }
        more = (limbs[0] | limbs[1] | limbs[2]) != 0;
        for (int i = 0; i < 19 && (remainder != 0 || more); ++i) {
            digits[length++] = static_cast<char>('0' + remainder % 10);
            remainder /= 10;
        }
    }
    while (length > 0) *out++ = digits[--length];
    return out;
}

char* write_reverse_pointer(char* out, Address address) {
    if (address.family == Family::ipv4) {
        std::uint32_t value = static_cast<std::uint32_t>(address.bits);
        for (int shift = 0; shift < 32; shift += 8) {
            out = write_octet(out, (value >> shift) & 0xff);
            *out++ = '.';
        }
        return write_literal(out, "in-addr.arpa");
    }
    for (std::uint64_t half : {low_half(address.bits), high_half(address.bits)}) {
        for (int byte = 0; byte < 8; ++byte) {
            std::memcpy(out, reverse_nibbles[half & 0xff].data(), 4);
            out += 4;
            half >>= 8;
        }
    }
    return write_literal(out, "ip6.arpa");
}

}  // namespace netsift
