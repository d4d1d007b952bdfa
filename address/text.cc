// Canonical text of addresses, networks, ranges, counts and reverse names.
#include "address/text.h"

#include <cstring>
#include <string_view>

namespace netsift {

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

char* write_octet(char* out, unsigned octet) {
    if (octet >= 100) {
        *out++ = static_cast<char>('0' + octet / 100);
        octet %= 100;
        *out++ = static_cast<char>('0' + octet / 10);
    } else if (octet >= 10) {
        *out++ = static_cast<char>('0' + octet / 10);
    }
    *out++ = static_cast<char>('0' + octet % 10);
    return out;
}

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

char* write_decimal(char* out, unsigned value) {
    char digits[12];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) *out++ = digits[--count];
    return out;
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
    // Nineteen digits at a time, each in 64-bit arithmetic; past 2^128 (both families
    // together), the digits of 2^128 are added to those of the rest.
    constexpr std::uint64_t chunk = 10'000'000'000'000'000'000u;
    char digits[48];
    std::size_t length = 0;
    uint128 value = count.value;
    do {
        std::uint64_t part = static_cast<std::uint64_t>(value % chunk);
        value /= chunk;
        for (int i = 0; i < 19 && (part != 0 || value != 0); ++i) {
            digits[length++] = static_cast<char>('0' + part % 10);
            part /= 10;
        }
    } while (value != 0);
    if (length == 0) digits[length++] = '0';
    if (count.beyond) {
        constexpr std::string_view power = "340282366920938463463374607431768211456";
        int carry = 0;
        std::size_t place = 0;
        for (; place < power.size(); ++place) {
            int sum = (power[power.size() - 1 - place] - '0') + carry + (place < length ? digits[place] - '0' : 0);
            digits[place] = static_cast<char>('0' + sum % 10);
            carry = sum / 10;
        }
        length = place;
        if (carry != 0) digits[length++] = '1';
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
    uint128 value = address.bits;
    for (int nibble = 0; nibble < 32; ++nibble) {
        *out++ = hex_digits[static_cast<unsigned>(value) & 15];
        *out++ = '.';
        value >>= 4;
    }
    return write_literal(out, "ip6.arpa");
}

}  // namespace netsift
