// The address readers and writers on any text. A plain reference reader, written from the
// rules for readability rather than speed, must accept exactly what the fast one accepts,
// with the same value; what is read prints back as text that reads as the same address;
// IPv6 text matches inet_ntop's outside ::/96, where inet_ntop dots IPv4-compatible
// addresses that netsift writes in hex.
#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "address/reader.h"
#include "address/text.h"
#include "fuzz/fuzz_check.h"

namespace {

using netsift::uint128;
using netsift::fuzzing::require;

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : text) {
        if (c == separator) {
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    pieces.push_back(piece);
    return pieces;
}

// Four groups of 1 to 3 decimal digits, 0-255, no leading zero.
std::optional<std::uint32_t> reference_ipv4(std::string_view text) {
    std::vector<std::string> groups = split(text, '.');
    if (groups.size() != 4) return std::nullopt;
    std::uint32_t value = 0;
    for (const std::string& group : groups) {
        if (group.empty() || group.size() > 3) return std::nullopt;
        if (group.size() > 1 && group[0] == '0') return std::nullopt;
        std::uint32_t number = 0;
        for (char c : group) {
            if (c < '0' || c > '9') return std::nullopt;
            number = number * 10 + static_cast<std::uint32_t>(c - '0');
        }
        if (number > 255) return std::nullopt;
        value = value << 8 | number;
    }
    return value;
}

// The groups of one side of "::" (or of the whole text without it); a dotted IPv4 part
// only where the side is the end of the address and only as its last piece.
std::optional<std::vector<std::uint16_t>> reference_side(std::string_view text, bool ends_address) {
    std::vector<std::uint16_t> groups;
    if (text.empty()) return groups;
    std::vector<std::string> pieces = split(text, ':');
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::string& piece = pieces[i];
        if (piece.find('.') != std::string::npos) {
            if (!ends_address || i + 1 != pieces.size()) return std::nullopt;
            std::optional<std::uint32_t> ipv4 = reference_ipv4(piece);
            if (!ipv4) return std::nullopt;
            groups.push_back(static_cast<std::uint16_t>(*ipv4 >> 16));
            groups.push_back(static_cast<std::uint16_t>(*ipv4));
            continue;
        }
        if (piece.empty() || piece.size() > 4) return std::nullopt;
        unsigned number = 0;
        for (char c : piece) {
            unsigned digit;
            if (c >= '0' && c <= '9') {
                digit = static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                digit = static_cast<unsigned>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                digit = static_cast<unsigned>(c - 'A' + 10);
            } else {
                return std::nullopt;
            }
            number = number * 16 + digit;
        }
        groups.push_back(static_cast<std::uint16_t>(number));
    }
    return groups;
}

// Eight groups, or fewer around one "::" that stands for at least one zero group.
std::optional<uint128> reference_ipv6(std::string_view text) {
    std::size_t gap = text.find("::");
    if (gap != std::string_view::npos && text.find("::", gap + 1) != std::string_view::npos) return std::nullopt;
    std::string_view head = gap == std::string_view::npos ? text : text.substr(0, gap);
    std::string_view tail = gap == std::string_view::npos ? std::string_view{} : text.substr(gap + 2);
    auto high = reference_side(head, gap == std::string_view::npos);
    auto low = reference_side(tail, true);
    if (!high || !low) return std::nullopt;
    std::size_t count = high->size() + low->size();
    if (gap == std::string_view::npos ? count != 8 : count > 7) return std::nullopt;
    uint128 value = 0;
    for (std::uint16_t group : *high) value = value << 16 | group;
    if (count != 0) value <<= 16 * (8 - count);
    for (std::uint16_t group : *low) value = value << 16 | group;
    return value;
}

std::string hex128(uint128 value) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(32, '0');
    for (int i = 31; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = digits[static_cast<unsigned>(value) & 15];
        value >>= 4;
    }
    return text;
}

std::string written_ipv6(uint128 value) {
    char text[netsift::address_text_capacity];
    return std::string(text, netsift::write_ipv6(text, value));
}

void check_ipv6_text(uint128 value) {
    std::string text = written_ipv6(value);
    uint128 back = 0;
    netsift::ReadProblem problem;
    require(netsift::read_ipv6(text, back, problem) && back == value, "written IPv6 reads back", text);
    if (value >> 32 == 0) return;
    unsigned char bytes[16];
    for (int i = 15; i >= 0; --i) {
        bytes[i] = static_cast<unsigned char>(value);
        value >>= 8;
    }
    char expected[INET6_ADDRSTRLEN];
    require(inet_ntop(AF_INET6, bytes, expected, sizeof expected) != nullptr, "inet_ntop writes");
    require(text == expected, "IPv6 text as inet_ntop's", text + " != " + expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    netsift::ReadProblem problem;

    std::uint32_t ipv4 = 0;
    bool ipv4_read = netsift::read_ipv4(text, ipv4, problem);
    std::optional<std::uint32_t> ipv4_expected = reference_ipv4(text);
    require(ipv4_read == ipv4_expected.has_value(), "IPv4 accepted as the reference accepts", text);
    require(ipv4_read || !problem.text().empty(), "an IPv4 refusal says why", text);
    if (ipv4_read) {
        require(ipv4 == *ipv4_expected, "IPv4 value as the reference's", text);
        char written[netsift::address_text_capacity];
        std::string_view again(written, static_cast<std::size_t>(netsift::write_ipv4(written, ipv4) - written));
        std::uint32_t back = 0;
        require(netsift::read_ipv4(again, back, problem) && back == ipv4, "written IPv4 reads back", again);
    }

    uint128 ipv6 = 0;
    bool ipv6_read = netsift::read_ipv6(text, ipv6, problem);
    std::optional<uint128> ipv6_expected = reference_ipv6(text);
    require(ipv6_read == ipv6_expected.has_value(), "IPv6 accepted as the reference accepts", text);
    require(ipv6_read || !problem.text().empty(), "an IPv6 refusal says why", text);
    if (ipv6_read) {
        require(ipv6 == *ipv6_expected, "IPv6 value as the reference's", hex128(ipv6) + " " + hex128(*ipv6_expected));
        check_ipv6_text(ipv6);
    }

    // Networks and entries: a refusal always says why, a network prints as one that
    // reads as its own network, an entry's range is never upside down.
    netsift::Network network;
    if (netsift::read_network(text, network, problem)) {
        char written[netsift::network_text_capacity];
        std::string_view again(written, static_cast<std::size_t>(netsift::write_network(written, network) - written));
        netsift::Network back;
        require(netsift::read_network(again, back, problem), "written network reads", again);
        require(back.prefix == network.prefix && back.address == netsift::network_address(network),
                "written network reads as itself", again);
    } else {
        require(!problem.text().empty(), "a network refusal says why", text);
    }
    // The list's fast form: the reference's address with one or two digits of prefix; what
    // it takes, the full network reader takes as the same range.
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    bool plain_read = netsift::read_plain_ipv4_entry(text, first, last);
    std::size_t slash = text.find('/');
    std::optional<std::uint32_t> plain_address = reference_ipv4(text.substr(0, slash));
    int plain_prefix = 32;
    if (slash != std::string_view::npos) {
        std::string_view digits = text.substr(slash + 1);
        bool digits_ok = !digits.empty() && digits.size() <= 2 && digits.find_first_not_of("0123456789") == std::string_view::npos;
        plain_prefix = digits_ok ? std::stoi(std::string(digits)) : 33;
    }
    require(plain_read == (plain_address.has_value() && plain_prefix <= 32), "the fast entry form as the reference's",
            text);
    if (plain_read) {
        std::uint64_t block = std::uint64_t{1} << (32 - plain_prefix);
        std::uint64_t expected_first = *plain_address / block * block;
        require(first == expected_first && last == expected_first + block - 1, "the fast entry's range", text);
        require(netsift::read_network(text, network, problem) && network.address.family == netsift::Family::ipv4 &&
                    netsift::network_address(network).bits == first && netsift::last_address(network).bits == last,
                "the fast entry read as the network reader reads it", text);
    }

    netsift::AddressRange range;
    if (netsift::read_entry(text, range, problem)) {
        require(range.first <= range.last, "an entry is a range first to last", text);
    } else {
        require(!problem.text().empty(), "an entry refusal says why", text);
    }

    // The first sixteen bytes as an address, so that the writer meets every value.
    if (size >= 16) {
        uint128 value = 0;
        for (std::size_t i = 0; i < 16; ++i) value = value << 8 | data[i];
        check_ipv6_text(value);
    }
    return 0;
}
