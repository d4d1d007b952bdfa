// Canonical text of addresses, networks, ranges, counts and reverse names.
#include "address/text.h"

#include <array>
#include <cstring>

namespace netsift {

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

char* write_group(char* out, unsigned group) {
    if (group >= 0x1000) *out++ = hex_digits[group >> 12];
    if (group >= 0x100) *out++ = hex_digits[(group >> 8) & 15];
    if (group >= 0x10) *out++ = hex_digits[(group >> 4) & 15];
    *out++ = hex_digits[group & 15];
    return out;
}

char* write_text(char* out, const char* text, std::size_t length) {
    std::memcpy(out, text, length);
    return out + length;
}

template <std::size_t size>
char* write_literal(char* out, const char (&text)[size]) {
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
    for (int i = 7; i >= 0; --i) {
        groups[i] = static_cast<unsigned>(value & 0xffff);
        value >>= 16;
    }
    // The longest run of two or more zero groups, the leftmost of equals.
    int best_start = -1;
    int best_length = 1;
    for (int i = 0; i < 8;) {
        if (groups[i] != 0) {
            ++i;
            continue;
        }
        int start = i;
        while (i < 8 && groups[i] == 0) ++i;
        if (i - start > best_length) {
            best_start = start;
            best_length = i - start;
        }
    }
    for (int i = 0; i < 8; ++i) {
        if (i == best_start) {
            *out++ = ':';
            *out++ = ':';
            i += best_length - 1;
            continue;
        }
        if (i != 0 && i != best_start + best_length) *out++ = ':';
        out = write_group(out, groups[i]);
    }
    return out;
}

char* write_address(char* out, Address address) {
    if (address.family == Family::ipv4) return write_ipv4(out, static_cast<std::uint32_t>(address.bits));
    return write_ipv6(out, address.bits);
}

char* write_network(char* out, Network network) {
    out = write_address(out, network_address(network));
    *out++ = '/';
    return write_decimal(out, static_cast<unsigned>(network.prefix));
}

char* write_range(char* out, AddressRange range) {
    out = write_address(out, {range.family, range.first});
    *out++ = '-';
    return write_address(out, {range.family, range.last});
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
            out = write_decimal(out, (value >> shift) & 0xff);
            *out++ = '.';
        }
        return write_literal(out, "in-addr.arpa");
    }
    uint128 value = address.bits;
    for (int nibble = 0; nibble < 32; ++nibble) {
        *out++ = hex_digits[static_cast<unsigned>(value) & 15];
        *out++ = '.';
        value >>= 4;
    }
    return write_literal(out, "ip6.arpa");
}

}  // namespace netsift
