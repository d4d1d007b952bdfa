// The pcap and pcapng readers as one walk over records and blocks, each checked against
// the bytes that are there before a length or an index in it is followed.
#include "capture/capture_reader.h"

#include <algorithm>
#include <limits>

#include "capture/capture_bytes.h"

namespace netsift {
namespace {

// Turns the bytes of a capture into packets, headers and problems for a sink, one unit at a time.
// Both read and pass run advance, which calls step until too few bytes are left, the asked count
// is taken or the input ends; step picks the parser by stage_. A parser that returns 0 has either
// set wanted_ to wait for more bytes or ended the input. packets_ grows only once a packet's fate
// is settled, so a record given again is not counted twice. big_endian_, interfaces_ and
// section_unread_ carry over from a header to the records after it.
constexpr std::size_t pcap_file_header_size = 24;
constexpr std::size_t pcap_record_header_size = 16;

constexpr std::uint32_t section_header_type = 0x0A0D0D0A;  // the same in either byte order
constexpr std::uint32_t interface_description_type = 1;
constexpr std::uint32_t simple_packet_type = 3;
constexpr std::uint32_t enhanced_packet_type = 6;
constexpr std::uint32_t byte_order_magic = 0x1A2B3C4D;
constexpr std::uint32_t swapped_byte_order_magic = 0x4D3C2B1A;

constexpr std::size_t block_fixed_size = 8;  // type and length
// The smallest sizes include the length repeated at a block's end: 28 is 8 for type and length, 16
// of fields and 4 at the end. A packet block's size less its smallest is thus the room for data
// and padding.
constexpr std::size_t section_header_smallest = 28;
constexpr std::size_t interface_description_smallest = 20;
constexpr std::size_t enhanced_packet_smallest = 32;
constexpr std::size_t simple_packet_smallest = 16;

bool is_packet_block(std::uint32_t type) { return type == enhanced_packet_type || type == simple_packet_type; }

// Reports nothing: the sink of a walk that only finds where records end.
class NoSink final : public CaptureSink {
public:
    void packet(const PacketRecord&) override {}
    void problem(const CaptureProblem&) override {}
};

}  // namespace

CaptureKind capture_kind(std::string_view first_bytes) {
    if (first_bytes.size() >= 4) {
        std::string_view magic = first_bytes.substr(0, 4);
        // Microseconds and nanoseconds, each as little- and as big-endian writers put it.
        if (magic == "\xd4\xc3\xb2\xa1" || magic == "\xa1\xb2\xc3\xd4" || magic == "\x4d\x3c\xb2\xa1" ||
            magic == "\xa1\xb2\x3c\x4d") {
            return CaptureKind::pcap;
        }
    }
    // The type reads the same in either byte order, so the magic at byte 8 must confirm it; the
    // block length between them is not looked at. An input of fewer than 12 bytes is therefore no
    // pcapng capture.
    if (first_bytes.size() >= capture_kind_bytes && first_bytes.substr(0, 4) == "\x0a\x0d\x0d\x0a") {
        std::string_view order = first_bytes.substr(8, 4);
        if (order == "\x4d\x3c\x2b\x1a" || order == "\x1a\x2b\x3c\x4d") return CaptureKind::pcapng;
    }
    return CaptureKind::not_a_capture;
}

// Every text a problem is told in.
std::string describe(const CaptureProblem& problem) {
    auto number = [](std::uint64_t value) { return std::to_string(value); };
    // Packet numbers start at 1, so 0 is free to mean a block without a packet, which is named by
    // its offset instead.
    std::string where = problem.packet != 0 ? "packet " + number(problem.packet)
                                            : "block at byte " + number(problem.offset);
    std::string text;
    switch (problem.fault) {
    case CaptureFault::file_header_cut_short:
        return "pcap file header cut short: " + number(problem.first) + " of its 24 bytes";
    case CaptureFault::pcap_version:
        return "pcap version " + number(problem.first) + "." + number(problem.second) + " is not read";
    case CaptureFault::cut_short:
        return where + ": cut short at the end of the input (" + number(problem.first) +
               (problem.second != 0 ? " of " + number(problem.second) + " bytes)"
                                    : " bytes of its header)");
    case CaptureFault::impossible_length:
        text = where + ": captured length " + number(problem.first) + " is more than a record may hold";
        break;
    case CaptureFault::captured_over_original:
        text = where + ": captured length " + number(problem.first) + " is more than the packet's length " +
               number(problem.second);
        break;
    case CaptureFault::block_length:
        text = where + ": block length " + number(problem.first) + " is not a multiple of 4 of at least 12";
        break;
    case CaptureFault::lengths_differ:
        text = where + ": block length " + number(problem.first) + " at its start but " + number(problem.second) +
               " at its end";
        break;
    case CaptureFault::block_too_large:
        text = where + ": block of " + number(problem.first) + " bytes is larger than 16 MiB";
        if (!problem.ends_input) text += "; skipped";
        break;
    case CaptureFault::header_block_short:
        text = where + (problem.second != 0 ? ": section header of " : ": interface description of ") +
               number(problem.first) + " bytes is shorter than its fields";
        break;
    case CaptureFault::no_byte_order_magic:
        text = where + ": section header without its byte-order magic";
        break;
    case CaptureFault::section_version:
        text = where + ": pcapng version " + number(problem.first) + "." + number(problem.second) +
               " is not read; its section is skipped";
        break;
    case CaptureFault::packet_block_short:
        text = where + ": block of " + number(problem.first) + " bytes is shorter than its fields";
        break;
    case CaptureFault::unknown_interface:
        text = where + ": interface " + number(problem.first) + " is not described in its section";
        break;
    case CaptureFault::data_past_block:
        text = where + ": captured length " + number(problem.first) + " runs past the end of its block";
        break;
    }
    // The faults that return early above end the input too, but their texts say so themselves and
    // go without this suffix.
    if (problem.ends_input) text += "; the rest of the input is not read";
    return text;
}

// Eight bytes of 0xff are -1 in either byte order, so the block's own order need not be known. A
// block under 28 bytes is returned unchanged.
std::string section_header_for_part(std::string_view block) {
    std::string copy(block);
    // The 64-bit length after the type, the block's length, the byte-order magic and the version.
    if (copy.size() >= section_header_smallest) std::fill(copy.begin() + 16, copy.begin() + 24, '\xff');
    return copy;
}

// A kind that is not a capture starts out ended, so advance takes whatever it is given and hands
// nothing on.
CaptureReader::CaptureReader(CaptureKind kind)
    : stage_(kind == CaptureKind::pcap     ? Stage::pcap_header
             : kind == CaptureKind::pcapng ? Stage::pcapng_blocks
                                           : Stage::ended),
      wanted_(kind == CaptureKind::pcap ? pcap_file_header_size : capture_kind_bytes) {}

std::size_t CaptureReader::read(std::string_view bytes, bool at_end, CaptureSink& sink) {
    // Every step, an empty one at the end included: the end of the input may end a stage.
    return advance(bytes, at_end, sink, std::numeric_limits<std::size_t>::max());
}

// Runs the same steps as read, so byte order, interfaces and packet count come out as read would
// leave them. The count is tested between steps only: with at_least 100 and records of 76 bytes it
// takes 152. Problems go unheard here; a copy of the reader made before the pass tells them when
// it reads the same bytes.
std::size_t CaptureReader::pass(std::string_view bytes, bool at_end, std::size_t at_least) {
    NoSink sink;
    return advance(bytes, at_end, sink, at_least);
}

std::size_t CaptureReader::advance(std::string_view bytes, bool at_end, CaptureSink& sink, std::size_t at_least) {
    std::size_t taken = 0;
    while (stage_ != Stage::ended && taken < at_least) {
        std::size_t step_bytes = step(bytes.substr(taken), at_end, sink);
        if (step_bytes == 0) break;
        taken += step_bytes;
        // Moved only after the step returns, so that a record or problem handed on during the step
        // carries the offset where its unit starts.
        offset_ += step_bytes;
    }
    // What follows an end is not read, only taken.
    if (stage_ == Stage::ended) {
        // This also counts the bytes of the unit that ended the input, for which its parser
        // returned 0, and the whole of any later call.
        offset_ += bytes.size() - taken;
        taken = bytes.size();
    }
    return taken;
}

std::size_t CaptureReader::step(std::string_view bytes, bool at_end, CaptureSink& sink) {
    switch (stage_) {
    case Stage::pcap_header:
        return pcap_header(bytes, at_end, sink);
    case Stage::pcap_records:
        return pcap_record(bytes, at_end, sink);
    case Stage::pcapng_blocks:
        // With pass_left_ above 0 the next bytes are the inside of a block, and reading them as a
        // type and length would lose the block boundaries.
        return pass_left_ != 0 ? pass_over(bytes, at_end, sink) : pcapng_block(bytes, at_end, sink);
    case Stage::ended:
        break;
    }
    return 0;
}

void CaptureReader::report(CaptureSink& sink, CaptureProblem problem) {
    if (problem.ends_input) {
        stage_ = Stage::ended;
        wanted_ = 0;
    }
    sink.problem(problem);
}

std::size_t CaptureReader::cut_short(std::string_view bytes, std::uint64_t packet, std::size_t whole,
                                     CaptureSink& sink) {
    // Nothing left over means the input ended exactly after a record or header, which is no
    // problem to tell.
    if (bytes.empty()) {
        stage_ = Stage::ended;
        wanted_ = 0;
        return 0;
    }
    // The caller passes the number without counting it, so the packet is counted here and
    // packets() agrees with the number in the problem.
    if (packet != 0) packets_ = packet;
    report(sink, {CaptureFault::cut_short, packet, offset_, bytes.size(), whole, true});
    return bytes.size();
}

std::size_t CaptureReader::pcap_header(std::string_view bytes, bool at_end, CaptureSink& sink) {
    if (bytes.size() < pcap_file_header_size) {
        wanted_ = pcap_file_header_size;
        if (at_end) report(sink, {CaptureFault::file_header_cut_short, 0, offset_, bytes.size(), 0, true});
        return 0;
    }
    // Both big-endian magics start with 0xa1, the little-endian ones with 0xd4 or 0x4d, so one
    // byte settles the order for the whole file.
    big_endian_ = byte_at(bytes, 0) == 0xa1;
    std::uint16_t major = load16(bytes, 4, big_endian_);
    if (major != 2) {
        report(sink, {CaptureFault::pcap_version, 0, offset_, major, load16(bytes, 6, big_endian_), true});
        return 0;
    }
    std::uint32_t snapshot_length = load32(bytes, 16, big_endian_);
    // The upper half of the field tells of frame check sequences, which the packets'
    // addresses come before.
    link_type_ = load16(bytes, 20 + (big_endian_ ? 2 : 0), big_endian_);
    // The lower bound admits records longer than a small snapshot length, the upper one limits
    // what a caller must buffer: 65535 gives 262144, and 0xffffffff gives 16777216.
    largest_record_ = static_cast<std::uint32_t>(
        std::clamp<std::size_t>(snapshot_length, usual_largest_snapshot, largest_capture_record));
    sink.header(CaptureHeaderKind::pcap_file_header, bytes.substr(0, pcap_file_header_size));
    stage_ = Stage::pcap_records;
    return pcap_file_header_size;
}

std::size_t CaptureReader::pcap_record(std::string_view bytes, bool at_end, CaptureSink& sink) {
    if (bytes.size() < pcap_record_header_size) {
        wanted_ = pcap_record_header_size;
        return at_end ? cut_short(bytes, packets_ + 1, 0, sink) : 0;
    }
    std::uint32_t captured = load32(bytes, 8, big_endian_);
    std::uint32_t original = load32(bytes, 12, big_endian_);
    // A pcap record has no other length, so past one that cannot be true no record can be found.
    if (captured > largest_record_) {
        ++packets_;
        report(sink, {CaptureFault::impossible_length, packets_, offset_, captured, 0, true});
        return 0;
    }
    // The check above keeps this sum, and so wanted_, to 16 MiB and 16 bytes at most. A captured
    // length of 60 makes 76; if the input ends after 40 of them, the problem says 40 of 76.
    std::size_t whole = pcap_record_header_size + captured;
    if (bytes.size() < whole) {
        wanted_ = whole;
        return at_end ? cut_short(bytes, packets_ + 1, whole, sink) : 0;
    }
    ++packets_;
    // The captured length is still within bounds, so the next record can be found: this packet is
    // counted and told of, but not handed on, and reading continues.
    if (captured > original) {
        report(sink, {CaptureFault::captured_over_original, packets_, offset_, captured, original, false});
    } else {
        // Both views point into the caller's bytes and hold only as long as that buffer does.
        sink.packet({packets_, offset_, bytes.substr(0, whole), bytes.substr(pcap_record_header_size, captured),
                     original, link_type_});
    }
    return whole;
}

std::size_t CaptureReader::pcapng_block(std::string_view bytes, bool at_end, CaptureSink& sink) {
    // Read in a fixed order because a new section may differ in byte order from the one before it,
    // which big_endian_ still describes.
    bool is_section = bytes.size() >= 4 && load32(bytes, 0, false) == section_header_type;
    // A section header needs 12 bytes rather than 8, since its length cannot be read before the
    // magic behind it has told the byte order.
    std::size_t fixed = is_section ? capture_kind_bytes : block_fixed_size;
    if (bytes.size() < fixed) {
        wanted_ = fixed;
        if (!at_end) return 0;
        // Four bytes are enough to know the type, so even a block cut within its header can be
        // named as a packet. Packets of an unread section have no number.
        bool packet = bytes.size() >= 4 && !is_section && !section_unread_ &&
                      is_packet_block(load32(bytes, 0, big_endian_));
        return cut_short(bytes, packet ? packets_ + 1 : 0, 0, sink);
    }
    if (is_section) {
        std::uint32_t order = load32(bytes, 8, false);
        if (order != byte_order_magic && order != swapped_byte_order_magic) {
            report(sink, {CaptureFault::no_byte_order_magic, 0, offset_, 0, 0, true});
            return 0;
        }
        // Must be set before the length is read below, which is already in the new section's
        // order.
        big_endian_ = order != byte_order_magic;
    }
    std::uint32_t type = load32(bytes, 0, big_endian_);
    std::uint32_t length = load32(bytes, 4, big_endian_);
    bool holds_packet = !is_section && !section_unread_ && is_packet_block(type);
    // Only the number it would get: the block may still be incomplete and come again, and counting
    // it now would count it on each call.
    std::uint64_t packet = holds_packet ? packets_ + 1 : 0;
    // Type, length and repeated length alone make 12 bytes. With an impossible length the start of
    // the next block is unknown, so this ends the input even in an unread section.
    if (length < 12 || length % 4 != 0) {
        if (holds_packet) ++packets_;
        report(sink, {CaptureFault::block_length, packet, offset_, length, 0, true});
        return 0;
    }
    // Only blocks whose contents are used are waited for whole. Others, and all but section
    // headers in an unread section, are passed over without filling a buffer, so their trailing
    // length is not compared.
    bool held = is_section || (!section_unread_ && (type == interface_description_type || holds_packet));
    if (held && length > largest_capture_record) {
        // A packet too large to hold is passed over; a section or an interface that cannot
        // be read leaves the blocks after it without meaning.
        if (!holds_packet) {
            report(sink, {CaptureFault::block_too_large, 0, offset_, length, 0, true});
            return 0;
        }
        ++packets_;
        report(sink, {CaptureFault::block_too_large, packet, offset_, length, 0, false});
        pass_told_ = true;
        held = false;
    } else {
        // Reset for each new block, or an oversized packet earlier in the input would silence the
        // problem of a later block cut short.
        pass_told_ = false;
    }
    if (!held) {
        // At least 8 bytes are there, so pass_over takes some now and this header is not parsed
        // again. The start is kept apart because offset_ moves on with each stretch taken.
        pass_left_ = length;
        pass_offset_ = offset_;
        pass_packet_ = packet;
        pass_length_ = length;
        return pass_over(bytes, at_end, sink);
    }
    if (bytes.size() < length) {
        wanted_ = length;
        return at_end ? cut_short(bytes, packet, length, sink) : 0;
    }
    std::string_view block = bytes.substr(0, length);
    // The block ends with its length once more. If the two differ, neither can be relied on to
    // find the next block, so the input ends here.
    std::uint32_t trailing = load32(block, length - 4, big_endian_);
    if (trailing != length) {
        if (holds_packet) ++packets_;
        report(sink, {CaptureFault::lengths_differ, packet, offset_, length, trailing, true});
        return 0;
    }
    if (is_section) return section_header(block, sink);
    if (type == interface_description_type) return interface_description(block, sink);
    // Counted before the parsers below run, as they use packets_ for this packet's number.
    // Whatever they report, the block's length holds and the next block is found.
    ++packets_;
    if (type == enhanced_packet_type) {
        enhanced_packet(block, sink);
    } else {
        simple_packet(block, sink);
    }
    return length;
}

std::size_t CaptureReader::pass_over(std::string_view bytes, bool at_end, CaptureSink& sink) {
    if (bytes.empty()) {
        // One more byte is progress here, so the caller need not gather the rest of the block.
        wanted_ = 1;
        // A block already told of is not told of again for its end.
        if (at_end && pass_told_) {
            stage_ = Stage::ended;
            wanted_ = 0;
        } else if (at_end) {
            // Told with the offset and length saved at the block's start: one of 1000 bytes with
            // 600 passed reads as 600 of 1000.
            report(sink, {CaptureFault::cut_short, pass_packet_, pass_offset_, pass_length_ - pass_left_, pass_length_,
                          true});
        }
        return 0;
    }
    // Never takes more than the block has left: 1000 bytes met in buffers of 400 take 400, 400 and
    // 200, and the next step starts at a block header.
    std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), pass_left_));
    pass_left_ -= taken;
    return taken;
}

std::size_t CaptureReader::section_header(std::string_view block, CaptureSink& sink) {
    if (block.size() < section_header_smallest) {
        report(sink, {CaptureFault::header_block_short, 0, offset_, block.size(), 1, true});
        return 0;
    }
    // Interface numbers start again at 0 in each section, so one kept from the last section would
    // give packets the wrong link type.
    interfaces_.clear();
    std::uint16_t major = load16(block, 12, big_endian_);
    // Another major version does not end the input: this flag has the blocks up to the next
    // section header passed over by their lengths, uncounted.
    section_unread_ = major != 1;
    if (section_unread_) {
        report(sink, {CaptureFault::section_version, 0, offset_, major, load16(block, 14, big_endian_), false});
    } else {
        sink.header(CaptureHeaderKind::section_header, block);
    }
    return block.size();
}

std::size_t CaptureReader::interface_description(std::string_view block, CaptureSink& sink) {
    if (block.size() < interface_description_smallest) {
        report(sink, {CaptureFault::header_block_short, 0, offset_, block.size(), 0, true});
        return 0;
    }
    // An interface's place in this vector is the number packets refer to it by, so descriptions
    // must be added in input order with none left out.
    interfaces_.push_back({load16(block, 8, big_endian_), load32(block, 12, big_endian_)});
    sink.header(CaptureHeaderKind::interface_description, block);
    return block.size();
}

void CaptureReader::enhanced_packet(std::string_view block, CaptureSink& sink) {
    if (block.size() < enhanced_packet_smallest) {
        report(sink, {CaptureFault::packet_block_short, packets_, offset_, block.size(), 0, false});
        return;
    }
    std::uint32_t interface = load32(block, 8, big_endian_);
    // The timestamp in bytes 12 to 19 is not read. The size check above keeps the subtraction
    // below from wrapping: a block of 96 bytes has room for 64 captured ones.
    std::uint32_t captured = load32(block, 20, big_endian_);
    std::uint32_t original = load32(block, 24, big_endian_);
    if (interface >= interfaces_.size()) {
        report(sink, {CaptureFault::unknown_interface, packets_, offset_, interface, 0, false});
    } else if (captured > block.size() - enhanced_packet_smallest) {
        report(sink, {CaptureFault::data_past_block, packets_, offset_, captured, 0, false});
    } else if (captured > original) {
        report(sink, {CaptureFault::captured_over_original, packets_, offset_, captured, original, false});
    } else {
        sink.packet({packets_, offset_, block, block.substr(28, captured), original, interfaces_[interface].link_type});
    }
}

void CaptureReader::simple_packet(std::string_view block, CaptureSink& sink) {
    if (block.size() < simple_packet_smallest) {
        report(sink, {CaptureFault::packet_block_short, packets_, offset_, block.size(), 0, false});
        return;
    }
    // A simple packet block names no interface and belongs to the section's first, so without one
    // neither its link type nor its captured length can be known.
    if (interfaces_.empty()) {
        report(sink, {CaptureFault::unknown_interface, packets_, offset_, 0, 0, false});
        return;
    }
    // The block has no captured length: the packet's, unless the interface's snapshot
    // length (0: none) cut it.
    std::uint32_t original = load32(block, 8, big_endian_);
    std::uint32_t snapshot = interfaces_[0].snapshot_length;
    // With 1500 original bytes, a snapshot length of 96 gives 96 and one of 0 gives 1500. The
    // result cannot exceed the original length, so that check of the enhanced block is not needed
    // here.
    std::uint32_t captured = snapshot != 0 ? std::min(original, snapshot) : original;
    if (captured > block.size() - simple_packet_smallest) {
        report(sink, {CaptureFault::data_past_block, packets_, offset_, captured, 0, false});
        return;
    }
    sink.packet({packets_, offset_, block, block.substr(12, captured), original, interfaces_[0].link_type});
}

}  // namespace netsift
