// Captures made byte by byte for the tests: pcap and pcapng files of either byte order,
// and the frames of each link layer around an IPv4 or IPv6 header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "address/reader.h"

namespace netsift::testing {

// Builds captures from the inside out: a packet function makes an IP header with filler after it,
// a frame function puts a link header before that, and PcapFile or PcapngFile wraps the result as
// a record or block. All of them append to a string through these put functions. Network headers
// are big-endian whatever the file's order, while file headers follow the order chosen for the
// file. The file classes return themselves so that calls chain, and bytes() gives the file so far.
// Lengths that disagree with the data can be written too, for damaged captures.
inline void put16(std::string& out, std::uint32_t value, bool big_endian) {
    // Only the low 16 bits of value are used: 0x0800 gives 08 00 in big-endian order and 00 08 in
    // little-endian.
    char first = static_cast<char>(value >> 8 & 0xff);
    char second = static_cast<char>(value & 0xff);
    out += big_endian ? first : second;
    out += big_endian ? second : first;
}

inline void put32(std::string& out, std::uint32_t value, bool big_endian) {
    // The halves are ordered here and the bytes of each half in put16, so both need the same flag.
    // 0x1A2B3C4D in little-endian order gives 4D 3C, then 2B 1A.
    put16(out, big_endian ? value >> 16 : value & 0xffff, big_endian);
    put16(out, big_endian ? value & 0xffff : value >> 16, big_endian);
}

// An IPv4 header (protocol UDP, no options) and `payload` bytes after it.
inline std::string ipv4_packet(std::string_view source, std::string_view destination, std::size_t payload = 8) {
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    // Throwing stops a mistyped address in a test from turning into a header with address zero.
    if (!read_ipv4(source, from) || !read_ipv4(destination, to)) throw std::invalid_argument("not IPv4");
    std::string out;
    // Version 4 and a header of five 32-bit words, 20 bytes.
    out += '\x45';
    out += '\0';
    // IPv4's total length counts the header too: 28 for the default payload.
    put16(out, static_cast<std::uint32_t>(20 + payload), true);
    // Identification, flags and fragment offset are all zero, so the packet is not a fragment.
    put32(out, 0, true);
    out += '\x40';
    out += '\x11';
    // The header checksum is left at zero, not computed.
    put16(out, 0, true);
    put32(out, from, true);
    put32(out, to, true);
    out.append(payload, 'p');
    return out;
}

inline void put128(std::string& out, uint128 value) {
    // Writes four words from the top down; the cast drops the bits above each word.
    for (int shift = 96; shift >= 0; shift -= 32) put32(out, static_cast<std::uint32_t>(value >> shift), true);
}

// An IPv6 header (next header UDP) and `payload` bytes after it.
inline std::string ipv6_packet(std::string_view source, std::string_view destination, std::size_t payload = 8) {
    uint128 from = 0;
    uint128 to = 0;
    if (!read_ipv6(source, from) || !read_ipv6(destination, to)) throw std::invalid_argument("not IPv6");
    std::string out;
    put32(out, 0x60000000, true);
    // Unlike IPv4's, this length leaves out the 40-byte header.
    put16(out, static_cast<std::uint32_t>(payload), true);
    // Next header comes before hop limit, the reverse of IPv4's order of time to live and
    // protocol.
    out += '\x11';
    out += '\x40';
    put128(out, from);
    put128(out, to);
    out.append(payload, 'p');
    return out;
}

inline constexpr std::uint16_t ethertype_ipv4 = 0x0800;
inline constexpr std::uint16_t ethertype_ipv6 = 0x86DD;
inline constexpr std::uint16_t ethertype_arp = 0x0806;

// Each tag is {TPID, TCI}, outermost first.
using VlanTags = std::initializer_list<std::pair<std::uint16_t, std::uint16_t>>;

inline std::string ethernet_frame(std::uint16_t type, std::string_view payload, VlanTags tags = {}) {
    // The length is given because the addresses hold NUL bytes, at which a view of the bare
    // literal would end.
    std::string out(std::string_view("\x02\x00\x00\x00\x00\x02\x02\x00\x00\x00\x00\x01", 12));
    // Tags stand between the addresses and the type, so each one moves the type and payload 4
    // bytes further on.
    for (auto [tpid, tci] : tags) {
        put16(out, tpid, true);
        put16(out, tci, true);
    }
    put16(out, type, true);
    out += payload;
    return out;
}

// The protocol is the last field of this 16-byte header, right before the payload.
inline std::string sll_frame(std::uint16_t protocol, std::string_view payload) {
    std::string out;
    put16(out, 0, true);  // sent to us
    put16(out, 1, true);  // ARPHRD_ETHER
    // Six bytes of address are in use; the field after it is always 8 bytes, filled up with zeros.
    put16(out, 6, true);
    out += std::string_view("\x02\x00\x00\x00\x00\x01\x00\x00", 8);
    put16(out, protocol, true);
    out += payload;
    return out;
}

// Here the protocol comes first, and the header is 20 bytes long.
inline std::string sll2_frame(std::uint16_t protocol, std::string_view payload) {
    std::string out;
    put16(out, protocol, true);
    put16(out, 0, true);
    put32(out, 2, true);  // interface index
    put16(out, 1, true);  // ARPHRD_ETHER
    out += '\0';          // sent to us
    out += '\x06';
    out += std::string_view("\x02\x00\x00\x00\x00\x01\x00\x00", 8);
    out += payload;
    return out;
}

// The 4-byte address family of a BSD loopback header, in the byte order given.
inline std::string loopback_frame(std::uint32_t family, bool big_endian, std::string_view payload) {
    std::string out;
    put32(out, family, big_endian);
    out += payload;
    return out;
}

// The constructor writes the file header, so a file without records is already complete; each
// record is appended after it.
class PcapFile {
public:
    // The link type's field holds `link_field` whole, upper half included.
    explicit PcapFile(std::uint32_t link_field, bool big_endian = false, bool nanoseconds = false,
                      std::uint32_t snapshot = 262144)
        : big_endian_(big_endian) {
        // The magic number tells a reader both the byte order and the unit of the fractions of a
        // second.
        put32(bytes_, nanoseconds ? 0xa1b23c4d : 0xa1b2c3d4, big_endian);
        put16(bytes_, 2, big_endian);
        put16(bytes_, 4, big_endian);
        put32(bytes_, 0, big_endian);
        put32(bytes_, 0, big_endian);
        put32(bytes_, snapshot, big_endian);
        put32(bytes_, link_field, big_endian);
    }

    // A record of the data captured, of the packet's length (the data's unless given).
    PcapFile& record(std::string_view data, std::optional<std::uint32_t> original = std::nullopt) {
        return record_header(static_cast<std::uint32_t>(data.size()),
                             original.value_or(static_cast<std::uint32_t>(data.size())))
            .raw(data);
    }
    // A record header alone, with any lengths.
    PcapFile& record_header(std::uint32_t captured, std::uint32_t original) {
        // Each record is stamped one second after the one before: 1700000000, then 1700000001.
        put32(bytes_, 1700000000 + records_, big_endian_);
        put32(bytes_, 500, big_endian_);
        put32(bytes_, captured, big_endian_);
        put32(bytes_, original, big_endian_);
        ++records_;
        return *this;
    }
    // Appends bytes as they are. After record_header it supplies the data, which may be shorter
    // than the header says.
    PcapFile& raw(std::string_view bytes) {
        bytes_ += bytes;
        return *this;
    }
    const std::string& bytes() const { return bytes_; }

private:
    bool big_endian_;
    std::uint32_t records_ = 0;
    std::string bytes_;
};

// Starts with a section header, then appends blocks in the byte order of the latest section.
class PcapngFile {
public:
    // The bytes 0A 0D 0D 0A read the same in both orders, so a reader knows this block before it
    // knows the section's order.
    static constexpr std::uint32_t section_header_type = 0x0A0D0D0A;
    static constexpr std::uint32_t interface_description_type = 1;
    static constexpr std::uint32_t simple_packet_type = 3;
    static constexpr std::uint32_t name_resolution_type = 4;
    static constexpr std::uint32_t interface_statistics_type = 5;
    static constexpr std::uint32_t enhanced_packet_type = 6;

    explicit PcapngFile(bool big_endian = false) { section(big_endian); }

    PcapngFile& section(bool big_endian, std::uint16_t major = 1) {
        // Set before block is called, which writes the type and lengths in this order. A later
        // section may thus differ from the first.
        big_endian_ = big_endian;
        std::string body;
        put32(body, 0x1A2B3C4D, big_endian);
        put16(body, major, big_endian);
        put16(body, 0, big_endian);
        put32(body, 0xffffffff, big_endian);  // the section's length is not given
        put32(body, 0xffffffff, big_endian);
        return block(section_header_type, body);
    }
    // Enhanced packets name an interface by its place in the section, counted from 0, so this is
    // called before them. A snapshot of 0 means no limit.
    PcapngFile& interface(std::uint16_t link_type, std::uint32_t snapshot = 0) {
        std::string body;
        put16(body, link_type, big_endian_);
        put16(body, 0, big_endian_);
        put32(body, snapshot, big_endian_);
        return block(interface_description_type, body);
    }
    // An enhanced packet block with its data padded to a word, then any options.
    PcapngFile& enhanced(std::uint32_t interface, std::string_view data,
                         std::optional<std::uint32_t> original = std::nullopt, std::string_view options = {}) {
        std::string body;
        put32(body, interface, big_endian_);
        // The timestamp goes out as two words, the upper one first in either byte order.
        put32(body, 0x00060000, big_endian_);
        put32(body, 0x12345678, big_endian_);
        put32(body, static_cast<std::uint32_t>(data.size()), big_endian_);
        put32(body, original.value_or(static_cast<std::uint32_t>(data.size())), big_endian_);
        body += data;
        // The data is padded here because options may follow it; block pads only the end of the
        // whole body. The captured length above stays without the padding.
        body.append(padding(data.size()), '\0');
        body += options;
        return block(enhanced_packet_type, body);
    }
    // This block has no field for the captured length, so a reader must work it out from the
    // original length and the interface's snapshot.
    PcapngFile& simple(std::string_view data, std::uint32_t original) {
        std::string body;
        put32(body, original, big_endian_);
        body += data;
        body.append(padding(data.size()), '\0');
        return block(simple_packet_type, body);
    }
    // Any block: its type, its body padded to a word, and both lengths.
    PcapngFile& block(std::uint32_t type, std::string_view body) {
        // The 12 bytes are the type and the two lengths. A body of 5 bytes gets 3 of padding, for
        // a length of 20.
        std::uint32_t length = static_cast<std::uint32_t>(12 + body.size() + padding(body.size()));
        return block_with_lengths(type, body, length, length);
    }
    // Writes both lengths as given, so they can contradict the body or each other; the body is
    // padded all the same.
    PcapngFile& block_with_lengths(std::uint32_t type, std::string_view body, std::uint32_t length,
                                   std::uint32_t trailing) {
        put32(bytes_, type, big_endian_);
        put32(bytes_, length, big_endian_);
        bytes_ += body;
        bytes_.append(padding(body.size()), '\0');
        put32(bytes_, trailing, big_endian_);
        return *this;
    }
    PcapngFile& raw(std::string_view bytes) {
        bytes_ += bytes;
        return *this;
    }
    bool big_endian() const { return big_endian_; }
    const std::string& bytes() const { return bytes_; }

    // The outer remainder turns 4 into 0 for sizes that already fill a word: 8 gives 0, 5 gives 3.
    static std::size_t padding(std::size_t size) { return (4 - size % 4) % 4; }

private:
    bool big_endian_ = false;
    std::string bytes_;
};

}  // namespace netsift::testing
