// The capture reader on any bytes, read whole, fed in chunks and cut into pieces for
// threads (the chunk and piece sizes taken from the input's length and last byte),
// against a plain reference that reads the whole input from front to back by the same
// rules: what each way finds (headers, records with their addresses, problems) must be
// the reference's, in the same order. Every input is also read as the makings of a pcap
// and of a pcapng file (a link type, then records or blocks, each a kind and a length
// byte before its bytes), which are written out whole and checked the same way, so that
// records and blocks of sound lengths are as common as damaged ones.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "address/text.h"
#include "capture/capture_pieces.h"
#include "capture/capture_reader.h"
#include "capture/packet_addresses.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/input_bytes.h"
#include "tests/support/capture_builder.h"
#include "tests/support/chunks.h"

namespace {

using namespace netsift;
using netsift::testing::fed_in_chunks;
using netsift::fuzzing::InputBytes;
using netsift::fuzzing::require;
using Events = std::vector<std::string>;

// The reference and the Recorder both build their events here, so two equal strings mean that
// fault, packet number, offset, both details and the ending flag all agree. Packet 0 stands for a
// problem that belongs to no packet.
std::string problem_event(CaptureFault fault, std::uint64_t packet, std::uint64_t offset, std::uint64_t first,
                          std::uint64_t second, bool ends) {
    return "problem " + std::to_string(static_cast<int>(fault)) + " packet " + std::to_string(packet) + " at " +
           std::to_string(offset) + ": " + std::to_string(first) + " " + std::to_string(second) +
           (ends ? " ends" : "");
}

std::string address_pair(Address source, Address destination) {
    // The longest IPv6 text in groups is 39 characters, so two addresses and the '>' need 79 of
    // these 84 bytes. No terminator is written; the string is made from the end pointer.
    char text[2 * 40 + 4];
    char* end = netsift::write_address(text, source);
    *end++ = '>';
    end = netsift::write_address(end, destination);
    return std::string(text, end);
}

// Holds the place and size of the data within the record as well as the addresses, so a reader
// that finds the right packet but slices it wrongly still differs from the reference.
std::string packet_event(std::uint64_t number, std::uint64_t offset, std::size_t size, std::size_t data_at,
                         std::size_t data_size, std::uint32_t original, std::uint16_t link_type,
                         const std::string& addresses) {
    return "packet " + std::to_string(number) + " at " + std::to_string(offset) + " size " + std::to_string(size) +
           " data " + std::to_string(data_at) + "+" + std::to_string(data_size) + " of " + std::to_string(original) +
           " link " + std::to_string(link_type) + ": " + addresses;
}

// ---- The reference, written from the formats' rules for reading, not for speed.

std::uint32_t number_at(std::string_view bytes, std::size_t at, std::size_t width, bool big_endian) {
    // Goes from the most significant byte to the least: the bytes 01 02 give 0x0102 in big-endian
    // order and 0x0201 otherwise. Nothing here checks the bounds; callers make sure that at +
    // width lies within the bytes, and width is at most 4.
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        std::size_t index = big_endian ? at + i : at + width - 1 - i;
        value = value << 8 | static_cast<unsigned char>(bytes[index]);
    }
    return value;
}

std::uint32_t big16(std::string_view bytes, std::size_t at) { return number_at(bytes, at, 2, true); }

// The order of the tests decides the word. The version is judged as soon as one byte is there, so
// a single byte 0x60 read as version 4 is "other", while a single 0x45 is "cut".
std::string reference_ip(std::string_view data, std::size_t at, int version) {
    if (data.size() <= at) return "cut";
    unsigned first = static_cast<unsigned char>(data[at]);
    if (static_cast<int>(first >> 4) != version) return "other";
    if (version == 4) {
        // The low four bits count the header's length in 4-byte words, and 5 words are the 20
        // bytes of the fixed header. Options after it don't matter, as the addresses stand at 12
        // and 16.
        if ((first & 15) < 5) return "other";
        if (data.size() < at + 20) return "cut";
        return address_pair(Address::ipv4(number_at(data, at + 12, 4, true)),
                            Address::ipv4(number_at(data, at + 16, 4, true)));
    }
    // The fixed IPv6 header is 40 bytes: 8 bytes, then the source at 8 and the destination at 24,
    // 16 bytes each.
    if (data.size() < at + 40) return "cut";
    uint128 source = 0;
    uint128 destination = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        source = source << 8 | static_cast<unsigned char>(data[at + 8 + i]);
        destination = destination << 8 | static_cast<unsigned char>(data[at + 24 + i]);
    }
    return address_pair(Address::ipv6(source), Address::ipv6(destination));
}

// The IP header starts after the 4-byte family field. The three families of the second test all
// lead to IPv6, and an unlisted family is "other" even when nothing follows it.
std::string reference_family(std::uint32_t family, std::string_view data) {
    if (family == 2) return reference_ip(data, 4, 4);
    if (family == 24 || family == 28 || family == 30) return reference_ip(data, 4, 6);
    return "other";
}

// Link types with a protocol field set type and at, then go on to the tag loop below the switch;
// the others return from their case. An unlisted link type is "other link" whatever its data, even
// if empty.
std::string reference_addresses(std::uint16_t link_type, std::string_view data) {
    std::size_t at = 0;
    std::uint32_t type = 0;
    switch (link_type) {
    case 1:
        if (data.size() < 14) return "cut";
        type = big16(data, 12);
        at = 14;
        break;
    case 113:
        if (data.size() < 16) return "cut";
        type = big16(data, 14);
        at = 16;
        break;
    case 276:
        if (data.size() < 20) return "cut";
        type = big16(data, 0);
        at = 20;
        break;
    case 0: {
        if (data.size() < 4) return "cut";
        std::uint32_t family = number_at(data, 0, 4, false);
        // The family is in the byte order of the machine that captured it, which the packet
        // doesn't tell. Bytes 00 00 00 02 read little-endian give 33554432, which is not below
        // 65536, so they are read again big-endian and give 2.
        return reference_family(family < 65536 ? family : number_at(data, 0, 4, true), data);
    }
    case 108:
        if (data.size() < 4) return "cut";
        return reference_family(number_at(data, 0, 4, true), data);
    case 12:
    case 14:
    case 101:
        // An empty packet has no version bits to choose by, so it is "cut" before data[0] is
        // looked at.
        if (data.empty()) return "cut";
        if (static_cast<unsigned char>(data[0]) >> 4 == 4) return reference_ip(data, 0, 4);
        if (static_cast<unsigned char>(data[0]) >> 4 == 6) return reference_ip(data, 0, 6);
        return "other";
    case 228:
        return reference_ip(data, 0, 4);
    case 229:
        return reference_ip(data, 0, 6);
    default:
        return "other link";
    }
    // Each tag adds 4 bytes, the last two of which are the next type. After a 14-byte header with
    // one tag, the type is read at 16 and the IP header is sought at 18. Stacked tags repeat this,
    // and the size check ends the loop when the data runs out.
    while (type == 0x8100 || type == 0x88a8 || type == 0x9100) {
        if (data.size() < at + 4) return "cut";
        type = big16(data, at + 2);
        at += 4;
    }
    if (type == 0x0800) return reference_ip(data, at, 4);
    if (type == 0x86dd) return reference_ip(data, at, 6);
    return "other";
}

// Caps both the record length accepted in a pcap file and the length of a pcapng block whose
// contents are read.
constexpr std::uint64_t largest = 16 * 1024 * 1024;

// Called only when reference_kind found a pcap magic. Every problem but captured_over_original
// ends the reading, since no later record can be found after it.
Events reference_pcap(std::string_view in) {
    Events events;
    if (in.size() < 24) {
        events.push_back(problem_event(CaptureFault::file_header_cut_short, 0, 0, in.size(), 0, true));
        return events;
    }
    // Of the four magics only the two big-endian ones begin with 0xa1.
    bool big = static_cast<unsigned char>(in[0]) == 0xa1;
    std::uint32_t major = number_at(in, 4, 2, big);
    if (major != 2) {
        events.push_back(problem_event(CaptureFault::pcap_version, 0, 0, major, number_at(in, 6, 2, big), true));
        return events;
    }
    std::uint64_t snapshot = number_at(in, 16, 4, big);
    // Only the low 16 bits are the link type; whatever the upper half holds is dropped.
    std::uint16_t link = static_cast<std::uint16_t>(number_at(in, 20, 4, big) & 0xffff);
    // The header's snapshot length is raised to 262144 and lowered to 16 MiB: 200 gives a limit of
    // 262144, and 0xffffffff gives 16777216.
    std::uint64_t limit = std::min(std::max<std::uint64_t>(snapshot, 262144), largest);
    events.push_back("header 0 at 0 size 24");
    std::size_t at = 24;
    std::uint64_t number = 0;
    while (at < in.size()) {
        ++number;
        std::size_t rest = in.size() - at;
        // Too little is left for the 16-byte record header, so the needed size is unknown and the
        // second detail is 0; when only the data is cut, it is the whole record's size.
        if (rest < 16) {
            events.push_back(problem_event(CaptureFault::cut_short, number, at, rest, 0, true));
            return events;
        }
        std::uint32_t captured = number_at(in, at + 8, 4, big);
        std::uint32_t original = number_at(in, at + 12, 4, big);
        // Tested before the cut check, so that an absurd length is reported as impossible and not
        // as a file cut short. It also keeps 16 + captured from overflowing 32 bits.
        if (captured > limit) {
            events.push_back(problem_event(CaptureFault::impossible_length, number, at, captured, 0, true));
            return events;
        }
        if (rest < 16 + std::size_t{captured}) {
            events.push_back(problem_event(CaptureFault::cut_short, number, at, rest, 16 + captured, true));
            return events;
        }
        // The record's extent is still known, so it gets a problem in place of a packet event,
        // keeps its number, and reading goes on behind it.
        if (captured > original) {
            events.push_back(problem_event(CaptureFault::captured_over_original, number, at, captured, original, false));
        } else {
            events.push_back(packet_event(number, at, 16 + captured, 16, captured, original, link,
                                          reference_addresses(link, in.substr(at + 16, captured))));
        }
        at += 16 + captured;
    }
    return events;
}

// Byte order, interfaces and the unread state belong to the current section and change with each
// section header. The packet number runs on through all sections.
Events reference_pcapng(std::string_view in) {
    Events events;
    struct Interface {
        std::uint16_t link;
        std::uint32_t snapshot;
    };
    std::vector<Interface> interfaces;
    bool big = false;
    // True within a section of a major version other than 1: its blocks are stepped over by their
    // lengths until the next section header.
    bool unread = false;
    std::uint64_t number = 0;
    std::size_t at = 0;
    // Uses at by reference, so a problem is placed at the start of the block being read; at must
    // not move on before it is reported.
    auto problem = [&](CaptureFault fault, std::uint64_t packet, std::uint64_t first, std::uint64_t second, bool ends) {
        events.push_back(problem_event(fault, packet, at, first, second, ends));
    };
    // A problem after which nothing more is read.
    auto stop = [&](CaptureFault fault, std::uint64_t packet, std::uint64_t first, std::uint64_t second) {
        problem(fault, packet, first, second, true);
        return events;
    };
    while (at < in.size()) {
        std::size_t rest = in.size() - at;
        // These four bytes are the same in both directions, so a section header is recognised
        // before its byte order is known.
        bool section = rest >= 4 && in.substr(at, 4) == "\x0a\x0d\x0d\x0a";
        if (section) {
            // The byte order magic ends at byte 12. It must be read first, because the length at
            // byte 4 is in the new section's order, not the previous one's.
            if (rest < 12) return stop(CaptureFault::cut_short, 0, rest, 0);
            std::string_view order = in.substr(at + 8, 4);
            if (order == "\x4d\x3c\x2b\x1a") {
                big = false;
            } else if (order == "\x1a\x2b\x3c\x4d") {
                big = true;
            } else {
                return stop(CaptureFault::no_byte_order_magic, 0, 0, 0);
            }
        } else if (rest < 8) {
            // With 4 to 7 bytes left the type can still be read, so a cut packet block is reported
            // under the number it would have had. With fewer, the problem belongs to no packet.
            bool packet = rest >= 4 && !unread &&
                          (number_at(in, at, 4, big) == 3 || number_at(in, at, 4, big) == 6);
            return stop(CaptureFault::cut_short, packet ? number + 1 : 0, rest, 0);
        }
        std::uint32_t type = number_at(in, at, 4, big);
        std::uint32_t length = number_at(in, at + 4, 4, big);
        bool packet_block = !section && !unread && (type == 3 || type == 6);
        std::uint64_t packet = packet_block ? number + 1 : 0;
        // 12 bytes are the type and the two lengths of an empty block. This also makes every step
        // go forward: a length of 0 would otherwise keep the loop at the same block.
        if (length < 12 || length % 4 != 0) return stop(CaptureFault::block_length, packet, length, 0);
        // Other blocks are skipped by the leading length alone; their trailing length is not
        // compared. A section header is always read, which is how an unread section ends.
        bool known = section || (!unread && (type == 1 || type == 3 || type == 6));
        if (!known) {
            if (rest < length) return stop(CaptureFault::cut_short, 0, rest, length);
            at += length;
            continue;
        }
        // An oversized packet block costs only that packet, while an oversized section or
        // interface block ends the reading, as later packets depend on it.
        if (length > largest) {
            if (!packet_block) return stop(CaptureFault::block_too_large, 0, length, 0);
            number = packet;
            problem(CaptureFault::block_too_large, packet, length, 0, false);
            // The block was already reported as too large, so its running past the end adds no
            // second problem.
            if (rest < length) return events;
            at += length;
            continue;
        }
        if (rest < length) return stop(CaptureFault::cut_short, packet, rest, length);
        std::uint32_t trailing = number_at(in, at + length - 4, 4, big);
        // The block repeats its length in its last 4 bytes. If the two differ, the start of the
        // next block is in doubt and reading stops.
        if (trailing != length) return stop(CaptureFault::lengths_differ, packet, length, trailing);
        std::string_view block = in.substr(at, length);
        if (section) {
            // The second detail tells which header was short: 1 for a section, 0 for an interface.
            if (length < 28) return stop(CaptureFault::header_block_short, 0, length, 1);
            // Interface numbers start from 0 again in each section, so those of the previous one
            // must not be found any more.
            interfaces.clear();
            std::uint32_t major = number_at(block, 12, 2, big);
            unread = major != 1;
            if (unread) {
                problem(CaptureFault::section_version, 0, major, number_at(block, 14, 2, big), false);
            } else {
                events.push_back("header 1 at " + std::to_string(at) + " size " + std::to_string(length));
            }
        } else if (type == 1) {
            if (length < 20) return stop(CaptureFault::header_block_short, 0, length, 0);
            interfaces.push_back({static_cast<std::uint16_t>(number_at(block, 8, 2, big)), number_at(block, 12, 4, big)});
            events.push_back("header 2 at " + std::to_string(at) + " size " + std::to_string(length));
        } else if (type == 6) {
            // The packet counts from here on, even if one of the checks below turns it into a
            // problem.
            number = packet;
            // 28 bytes stand before the data and 4 after it. The check also keeps length - 32
            // below from wrapping: a block of 36 has room for 4 captured bytes.
            if (length < 32) {
                problem(CaptureFault::packet_block_short, packet, length, 0, false);
            } else {
                std::uint32_t interface = number_at(block, 8, 4, big);
                std::uint32_t captured = number_at(block, 20, 4, big);
                std::uint32_t original = number_at(block, 24, 4, big);
                if (interface >= interfaces.size()) {
                    problem(CaptureFault::unknown_interface, packet, interface, 0, false);
                } else if (captured > length - 32) {
                    problem(CaptureFault::data_past_block, packet, captured, 0, false);
                } else if (captured > original) {
                    problem(CaptureFault::captured_over_original, packet, captured, original, false);
                } else {
                    std::uint16_t link = interfaces[interface].link;
                    events.push_back(packet_event(packet, at, length, 28, captured, original, link,
                                                  reference_addresses(link, block.substr(28, captured))));
                }
            }
        } else {
            number = packet;
            if (length < 16) {
                problem(CaptureFault::packet_block_short, packet, length, 0, false);
            } else if (interfaces.empty()) {
                // This block names no interface and belongs to the section's first one, so there
                // must be at least one.
                problem(CaptureFault::unknown_interface, packet, 0, 0, false);
            } else {
                std::uint32_t original = number_at(block, 8, 4, big);
                std::uint32_t snapshot = interfaces[0].snapshot;
                // The block stores no captured length, so it is the original length cut to the
                // interface's snapshot length, where 0 means no limit: 1500 with a snapshot of 100
                // gives 100. It can't exceed the original, so that check isn't needed here.
                std::uint32_t captured = snapshot != 0 && snapshot < original ? snapshot : original;
                // 12 bytes stand before the data and 4 after it. Data may end earlier than the
                // block allows, which leaves room for padding.
                if (captured > length - 16) {
                    problem(CaptureFault::data_past_block, packet, captured, 0, false);
                } else {
                    std::uint16_t link = interfaces[0].link;
                    events.push_back(packet_event(packet, at, length, 12, captured, original, link,
                                                  reference_addresses(link, block.substr(12, captured))));
                }
            }
        }
        at += length;
    }
    return events;
}

// check_capture compares these with CaptureKind as integers, so the values must keep the same
// order as that enum's.
enum class ReferenceKind { text, pcap, pcapng };

ReferenceKind reference_kind(std::string_view in) {
    std::string_view magic = in.substr(0, std::min<std::size_t>(4, in.size()));
    // None of these bytes is zero, so each literal becomes a view of all four.
    for (std::string_view pcap : {"\xd4\xc3\xb2\xa1", "\xa1\xb2\xc3\xd4", "\x4d\x3c\xb2\xa1", "\xa1\xb2\x3c\x4d"}) {
        if (magic == pcap) return ReferenceKind::pcap;
    }
    // A section header counts as pcapng only with a byte order magic after it, so 11 bytes of one
    // are still text. Four bytes are enough for pcap.
    if (in.size() >= 12 && magic == "\x0a\x0d\x0d\x0a" &&
        (in.substr(8, 4) == "\x4d\x3c\x2b\x1a" || in.substr(8, 4) == "\x1a\x2b\x3c\x4d")) {
        return ReferenceKind::pcapng;
    }
    return ReferenceKind::text;
}

// ---- The reader under test, in the three ways a command uses it.

class Recorder final : public netsift::CaptureSink {
public:
    void header(netsift::CaptureHeaderKind kind, std::string_view bytes) override {
        events.push_back("header " + std::to_string(static_cast<int>(kind)) + " at " + std::to_string(position(bytes)) +
                         " size " + std::to_string(bytes.size()));
    }
    void packet(const netsift::PacketRecord& record) override {
        // The offset that the reader counts is compared with the one found from the pointers, so a
        // miscount shows even before the events are compared.
        require(record.offset == position(record.record), "a record's offset is where its bytes stand");
        // The reader only delivers the data; the addresses come from packet_addresses, so this one
        // event tests both. The kinds are put into the words that reference_addresses uses.
        netsift::PacketAddresses addresses = netsift::packet_addresses(record.link_type, record.data);
        std::string text = addresses.kind == netsift::PacketKind::ip ? address_pair(addresses.source, addresses.destination)
                           : addresses.kind == netsift::PacketKind::cut_short ? "cut"
                           : addresses.kind == netsift::PacketKind::other_protocol ? "other"
                                                                                   : "other link";
        // The place of the data is the distance between two pointers, so record.data must be a
        // view into record.record.
        events.push_back(packet_event(record.number, record.offset, record.record.size(),
                                      static_cast<std::size_t>(record.data.data() - record.record.data()),
                                      record.data.size(), record.original_length, record.link_type, text));
    }
    void problem(const netsift::CaptureProblem& problem) override {
        events.push_back(problem_event(problem.fault, problem.packet, problem.offset, problem.first, problem.second,
                                       problem.ends_input));
    }

    // Where the bytes given stand in the input: the buffer holds the input from `base` on.
    std::size_t position(std::string_view bytes) const {
        // With base 100, bytes that start 24 into the buffer stand at 124. The bytes must lie in
        // the buffer, not in a copy.
        return base + static_cast<std::size_t>(bytes.data() - buffer);
    }

    // Both must be set before each read, to match the text handed to the reader.
    const char* buffer = nullptr;
    std::size_t base = 0;
    Events events;
};

Events read_whole(std::string_view in, netsift::CaptureKind kind) {
    netsift::CaptureReader reader(kind);
    Recorder recorder;
    recorder.buffer = in.data();
    std::size_t taken = reader.read(in, true, recorder);
    // Must hold for damaged input too: after a problem that ends the reading, the rest still
    // counts as taken.
    require(taken == in.size() && reader.ended(), "a read at the end takes the whole input and ends");
    require(reader.offset() == in.size(), "the offset is the bytes taken");
    return recorder.events;
}

Events read_in_chunks(std::string_view in, netsift::CaptureKind kind, std::size_t chunk) {
    netsift::CaptureReader reader(kind);
    Recorder recorder;
    std::string left = fed_in_chunks(in, chunk, [&](std::string_view held, bool at_end, std::size_t base) {
        // Set anew on every call, as the held bytes may have moved and may start further into the
        // input.
        recorder.base = base;
        recorder.buffer = held.data();
        std::size_t taken = reader.read(held, at_end, recorder);
        // Unless it has ended, the reader may leave only less than it says it wants. Without this
        // check, a reader that kept putting off whole records until the end would pass.
        if (!at_end) require(reader.ended() || held.size() - taken < reader.wanted(), "a read takes all it can");
        return taken;
    });
    require(left.empty() && reader.offset() == in.size(), "fed in chunks, the whole input is taken");
    return recorder.events;
}

// The walk only finds the cuts; each piece carries a reader of its own that then reads it. One
// recorder takes the pieces in order, so their events form a single list that can be compared with
// the reference's.
Events read_in_pieces(std::string_view in, netsift::CaptureKind kind, std::size_t chunk, std::size_t piece_size) {
    netsift::CaptureReader walk(kind);
    Recorder recorder;
    std::string left = fed_in_chunks(in, chunk, [&](std::string_view held, bool at_end, std::size_t base) {
        std::vector<netsift::CapturePiece> pieces;
        std::size_t taken = netsift::cut_capture(walk, held, at_end, piece_size, pieces);
        std::size_t next = 0;
        for (netsift::CapturePiece& piece : pieces) {
            // No gap, no overlap and no empty piece: each starts where the one before it ended.
            require(piece.begin == next && piece.end > piece.begin, "the pieces follow each other");
            // A piece's reader must already know its place in the whole input, or its records
            // would get offsets counted from the piece.
            require(piece.reader.offset() == base + piece.begin, "a piece's reader stands where the piece starts");
            recorder.buffer = held.data() + piece.begin;
            recorder.base = base + piece.begin;
            std::string_view text = held.substr(piece.begin, piece.end - piece.begin);
            require(piece.reader.read(text, piece.at_end, recorder) == text.size(), "a piece is read to its end");
            next = piece.end;
        }
        // Bytes that the walk took but put in no piece would be lost without any event.
        require(next == taken, "the pieces hold what the walk took");
        return taken;
    });
    require(left.empty(), "cut into pieces, the whole input is taken");
    return recorder.events;
}

std::string joined(const Events& events) {
    std::string text;
    for (const std::string& event : events) text += event + "\n";
    return text;
}

// ---- Captures made of any bytes.

constexpr std::uint16_t composed_link_types[] = {0, 1, 12, 14, 101, 108, 113, 228, 229, 276, 105};

// One of the link types above.
std::uint16_t composed_link_type(InputBytes& taker) {
    // Every byte value picks one of the 11 types: 13 gives index 2, which is link type 12. The
    // last type has no case in reference_addresses and so gives "other link".
    return composed_link_types[taker.byte() % (sizeof composed_link_types / sizeof composed_link_types[0])];
}

// A packet's length: its bytes, or now and then more, as a snapshot length leaves it.
std::uint32_t original_length(InputBytes& taker, std::size_t captured) {
    // Byte values below 192 add nothing, 192 adds 1 and 255 adds 64, so about a quarter of the
    // packets are cut. The result is never below the captured length.
    std::uint8_t more = taker.byte();
    return static_cast<std::uint32_t>(captured + (more < 192 ? 0 : more - 191));
}

// The first byte gives the byte order and the next the link type. Then each record takes a length
// byte, its data and one byte for the original length.
std::string composed_pcap(std::string_view in) {
    InputBytes taker(in);
    bool big_endian = (taker.byte() & 1) != 0;
    netsift::testing::PcapFile file(composed_link_type(taker), big_endian, false, 200);
    while (!taker.empty()) {
        std::string_view data = taker.text(taker.byte());
        file.record(data, original_length(taker, data.size()));
    }
    return file.bytes();
}

// Six choices from one byte: an enhanced packet block has two of them, every other kind one.
// Blocks come in any order, so packets may stand before any interface.
std::string composed_pcapng(std::string_view in) {
    InputBytes taker(in);
    netsift::testing::PcapngFile file((taker.byte() & 1) != 0);
    while (!taker.empty()) {
        switch (taker.byte() % 6) {
        case 0:
            // Each new section picks its byte order again, so the order can change in the middle
            // of a file.
            file.section((taker.byte() & 1) != 0);
            break;
        case 1: {
            std::uint16_t link_type = composed_link_type(taker);
            file.interface(link_type, taker.byte());
            break;
        }
        case 2:
        case 3: {
            // 0 to 2, whether or not that many interfaces were declared, so that packets of an
            // unknown interface occur as well.
            std::uint32_t interface = taker.byte() % 3;
            std::string_view data = taker.text(taker.byte());
            file.enhanced(interface, data, original_length(taker, data.size()));
            break;
        }
        case 4: {
            std::string_view data = taker.text(taker.byte());
            file.simple(data, original_length(taker, data.size()));
            break;
        }
        default:
            // A type that reference_pcapng doesn't know, so it is skipped by its length and must
            // leave no event.
            file.block(0x0BAD, taker.text(taker.byte()));
            break;
        }
    }
    return file.bytes();
}

void check_capture(std::string_view in) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(in.data());
    std::size_t size = in.size();
    netsift::CaptureKind kind = netsift::capture_kind(in.substr(0, std::min(size, netsift::capture_kind_bytes)));
    ReferenceKind expected_kind = reference_kind(in);
    // Compared before the return below, so that ordinary text also tests that the two agree on
    // what is no capture.
    require(static_cast<int>(kind) == static_cast<int>(expected_kind), "the kind of input is the reference's");
    if (kind == netsift::CaptureKind::not_a_capture) return;

    Events expected = expected_kind == ReferenceKind::pcap ? reference_pcap(in) : reference_pcapng(in);
    Events whole = read_whole(in, kind);
    require(whole == expected, "read whole, the events are the reference's",
            [&] { return "reader:\n" + joined(whole) + "reference:\n" + joined(expected); });

    // The sizes depend on the input alone, so a failing input fails the same way when run again. A
    // size of 100 with the last byte 7 gives a choice of 3107, and from it chunks of 58 bytes.
    std::size_t choice = size * 31 + (size != 0 ? data[size - 1] : 0);
    std::size_t chunk = 1 + choice % 61;
    Events chunked = read_in_chunks(in, kind, chunk);
    require(chunked == expected, "fed in chunks, the events are the reference's", [&] {
        return "chunk " + std::to_string(chunk) + "\nreader:\n" + joined(chunked) + "reference:\n" + joined(expected);
    });

    // Divided by 61 first, so that the piece size doesn't follow the chunk size above: 3107 gives
    // 50 and so pieces of 51. The range is 1 to 257.
    std::size_t piece_size = 1 + choice / 61 % 257;
    // 1 to 509 bytes, often more than a piece, so that one chunk can be cut into several: 3107
    // gives 54.
    std::size_t piece_chunk = 1 + choice % 509;
    Events pieces = read_in_pieces(in, kind, piece_chunk, piece_size);
    require(pieces == expected, "cut into pieces, the events are the reference's", [&] {
        return "chunk " + std::to_string(piece_chunk) + ", pieces of " + std::to_string(piece_size) +
               "\nreader:\n" + joined(pieces) + "reference:\n" + joined(expected);
    });
}

}  // namespace

// The same bytes are used three times: as they stand, which reaches damaged headers and the choice
// of kind, then as the makings of each format, which reaches the handling of packets.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    check_capture(in);
    check_capture(composed_pcap(in));
    check_capture(composed_pcapng(in));
    return 0;
}
