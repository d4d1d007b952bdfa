// Captures of each kind and byte order, sound and damaged, each read whole and fed in
// chunks of a few sizes: the same records and problems must come out every way.
#include "capture/capture_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/packet_addresses.h"
#include "tests/capture/capture_events.h"
#include "tests/support/capture_builder.h"

namespace netsift {
namespace {

using namespace netsift::testing;
using Lines = std::vector<std::string>;

// Builds captures in memory with PcapFile and PcapngFile, reads them, and compares the lines the
// reader's events give with lists written out by hand. The tables of files go through expect_read,
// while the tests of size limits and of record bytes call the reading helpers or CaptureReader
// directly. Packets are numbered from 1, and one reported as damaged takes a number too, so the
// next sound packet's number shows whether the damaged one was counted. A new pcapng section
// starts the interface numbers again but lets the packet numbers run on.
const std::string e4 = ethernet_frame(ethertype_ipv4, ipv4_packet("10.0.0.1", "10.0.0.2"));  // 42 bytes
const std::string e6 = ethernet_frame(ethertype_ipv6, ipv6_packet("2001:db8::1", "2001:db8::2"));  // 62 bytes
// The two numbers are the bytes captured and the bytes the packet had on the wire. Here they
// agree: 14 bytes of Ethernet header with a 28-byte IPv4 packet make 42, and with a 48-byte IPv6
// packet 62.
constexpr std::string_view e4_line = "10.0.0.1 > 10.0.0.2, 42 of 42";
constexpr std::string_view e6_line = "2001:db8::1 > 2001:db8::2, 62 of 62";

// Numbers are passed by hand, so an expected list states which packets were counted. The text is
// either the addresses with the two lengths, or the reason there are no addresses with the same
// two lengths.
std::string packet(int number, std::string_view text) { return "packet " + std::to_string(number) + ": " + std::string(text); }

// One row of a table: the whole file as bytes, the lines it must give in order, and a label that
// is printed when the row fails.
struct Case {
    std::string bytes;
    Lines expected;
    const char* fault;
};

// Chunks of 1 byte put a boundary between every two bytes, so each header and length field is met
// half-arrived at some point. Chunks of 5 fall out of step with fields of 2 and 4 bytes, and
// chunks of 64 can hold several small blocks at once. The expected lines are the same for all of
// them, so a message must not depend on how much input had arrived.
void expect_read(const Case& c) {
    EXPECT_EQ(read_whole(c.bytes), c.expected) << c.fault;
    for (std::size_t chunk : {std::size_t{1}, std::size_t{5}, std::size_t{64}}) EXPECT_EQ(read_in_chunks(c.bytes, chunk).lines, c.expected) << c.fault << ", chunk " << chunk;
}

// Four bytes settle a pcap file, but pcapng needs twelve: its first word is also plain line-end
// characters, so the byte-order magic at bytes 8 to 11 has to be there as well.
TEST(CaptureKind, FromTheFirstBytes) {
    // Rows with zero bytes before their end give string_view an explicit length, since a literal
    // alone would stop at the first zero. The first row does stop there and holds five bytes,
    // which is still more than the magic needs.
    struct KindCase {
        std::string_view bytes;
        CaptureKind kind;
        const char* fault;
    } cases[] = {
        {"\xd4\xc3\xb2\xa1\x02\x00", CaptureKind::pcap, "little-endian microseconds"},
        {"\xa1\xb2\xc3\xd4", CaptureKind::pcap, "big-endian microseconds, the magic alone"},
        {"\x4d\x3c\xb2\xa1", CaptureKind::pcap, "little-endian nanoseconds"},
        {"\xa1\xb2\x3c\x4d", CaptureKind::pcap, "big-endian nanoseconds"},
        {"\xd4\xc3\xb2", CaptureKind::not_a_capture, "three bytes of a magic"},
        {"\xa1\xb2\xc3\xd5", CaptureKind::not_a_capture, "one bit off"},
        {std::string_view("\x0a\x0d\x0d\x0a\x1c\0\0\0\x4d\x3c\x2b\x1a", 12), CaptureKind::pcapng, "pcapng, little-endian"},
        {std::string_view("\x0a\x0d\x0d\x0a\0\0\0\x1c\x1a\x2b\x3c\x4d", 12), CaptureKind::pcapng, "pcapng, big-endian"},
        {std::string_view("\x0a\x0d\x0d\x0a\x1c\0\0\0\x4d\x3c\x2b", 11), CaptureKind::not_a_capture,
         "pcapng's magic not all there"},
        {"\n\r\r\nsome text!", CaptureKind::not_a_capture, "text with pcapng's first word"},
        {"10.0.0.1 10.0.0.2\n", CaptureKind::not_a_capture, "a line of text"},
        {"", CaptureKind::not_a_capture, "nothing"},
    };
    for (const KindCase& c : cases) EXPECT_EQ(capture_kind(c.bytes), c.kind) << c.fault;
}

// Two kinds of damage are told apart here. When only the packet's own lengths disagree, the next
// record can still be found and is read; when the captured length is past the limit, there is no
// trusting where the next record starts and reading stops.
TEST(CaptureReader, PcapFiles) {
    // The major version is a 16-bit field at byte 4, little-endian here, so changing its low byte
    // turns version 2.4 into 3.4. The sound record behind the header must then give no line.
    std::string three = PcapFile(1).record(e4).bytes();
    three[0x04] = 3;
    // Cut records count the 16-byte record header: a record that claims 100 bytes but has 30 is 46
    // of 116. The limit rows use lengths one past a power of two, 262145 being 2^18 + 1 and
    // 16777217 being 2^24 + 1. In the row cut to 20 bytes the snapshot length stops short of byte
    // 34, where the IPv4 addresses end, so the packet is counted but has no addresses.
    std::vector<Case> cases = {
        {PcapFile(1).record(e4).record(e6).bytes(),
         {"pcap file header 24", packet(1, e4_line), packet(2, e6_line)}, "little-endian microseconds"},
        {PcapFile(1, true).record(e4).record(e6).bytes(),
         {"pcap file header 24", packet(1, e4_line), packet(2, e6_line)}, "big-endian microseconds"},
        {PcapFile(1, false, true).record(e6).bytes(), {"pcap file header 24", packet(1, e6_line)},
         "little-endian nanoseconds"},
        {PcapFile(1, true, true).record(e6).bytes(), {"pcap file header 24", packet(1, e6_line)},
         "big-endian nanoseconds"},
        {PcapFile(0x50000000 | link_types::ethernet, true).record(e4).bytes(),
         {"pcap file header 24", packet(1, e4_line)}, "the frame check sequence's bits beside the link type"},
        {PcapFile(link_types::raw).record(ipv6_packet("::1", "::2")).bytes(),
         {"pcap file header 24", packet(1, "::1 > ::2, 48 of 48")}, "raw IP"},
        {PcapFile(1).bytes(), {"pcap file header 24"}, "a header and no records"},
        {PcapFile(1).record("").record("", 60).record(e4).bytes(),
         {"pcap file header 24", packet(1, "cut short, 0 of 0"), packet(2, "cut short, 0 of 60"), packet(3, e4_line)},
         "records of no bytes"},
        {PcapFile(1, false, false, 20).record(e4.substr(0, 20), 42).bytes(),
         {"pcap file header 24", packet(1, "cut short, 20 of 42")}, "a snapshot length that cuts the addresses"},
        {PcapFile(1).record(e4).record_header(42, 40).raw(e4).record(e6).bytes(),
         {"pcap file header 24", packet(1, e4_line), "packet 2: captured length 42 is more than the packet's length 40",
          packet(3, e6_line)},
         "a record longer captured than sent"},
        {PcapFile(1).record(e4).raw("123456789").bytes(),
         {"pcap file header 24", packet(1, e4_line), "packet 2: cut short at the end of the input (9 bytes of its header)"},
         "the last record's header cut"},
        {PcapFile(1).record(e4).record_header(100, 100).raw(std::string(30, 'x')).bytes(),
         {"pcap file header 24", packet(1, e4_line), "packet 2: cut short at the end of the input (46 of 116 bytes)"},
         "a record longer than the file"},
        {PcapFile(1).record(e4).record_header(262145, 262145).record(e4).bytes(),
         {"pcap file header 24", packet(1, e4_line),
          "packet 2: captured length 262145 is more than a record may hold; the rest of the input is not read"},
         "a length past any snapshot ends the file"},
        {PcapFile(1, false, false, 1 << 30).record_header(16777217, 16777217).bytes(),
         {"pcap file header 24",
          "packet 1: captured length 16777217 is more than a record may hold; the rest of the input is not read"},
         "a huge snapshot length still bounds a record at 16 MiB"},
        {PcapFile(1).bytes().substr(0, 10), {"pcap file header cut short: 10 of its 24 bytes"}, "the file header cut"},
        {three, {"pcap version 3.4 is not read"}, "a version not known"},
    };
    for (const Case& c : cases) expect_read(c);
}

// The limit on a record is the larger of the file's snapshot length and usual_largest_snapshot,
// which is 262144. These three files stand on both sides of it, one byte apart.
TEST(CaptureReader, PcapRecordsAtTheLimitOfTheirLength) {
    std::string largest(usual_largest_snapshot, 'x');
    std::string larger(usual_largest_snapshot + 1, 'x');
    // A snapshot length of 65535 is smaller than the record, yet the record is read, because a
    // small snapshot length does not lower the limit. The data is all 'x', so its Ethernet type is
    // neither IPv4 nor IPv6.
    EXPECT_EQ(read_whole(PcapFile(1, false, false, 65535).record(largest).bytes()),
              (Lines{"pcap file header 24", packet(1, "other protocol, 262144 of 262144")}));
    EXPECT_EQ(read_whole(PcapFile(1, false, false, 1 << 20).record(larger).bytes()),
              (Lines{"pcap file header 24", packet(1, "other protocol, 262145 of 262145")}))
        << "a larger snapshot length allows larger records";
    // The same record as the one just read under a snapshot length of 2^20 is now one byte over
    // the limit, which shows that the header's value decided it.
    EXPECT_EQ(read_whole(PcapFile(1, false, false, 65535).record(larger).bytes()),
              (Lines{"pcap file header 24",
                     "packet 1: captured length 262145 is more than a record may hold; the rest of the input is not read"}));
}

// One section of each byte order with two interfaces, packets on both, and the blocks
// that are passed over between them.
std::string two_interfaces(bool big_endian) {
    // Interface numbers follow the order of the descriptions, so 0 is Ethernet and 1 is raw IP.
    // The first packet is written on interface 1, and it would not give its addresses if it were
    // read with interface 0's link type. The simple packet names no interface and is read as
    // interface 0, so it has to be an Ethernet frame.
    PcapngFile file(big_endian);
    std::string names(12, 'n');
    file.interface(link_types::ethernet)
        .interface(link_types::raw)
        .enhanced(1, ipv4_packet("192.0.2.1", "192.0.2.2"))
        .block(PcapngFile::name_resolution_type, names)
        .enhanced(0, e6)
        .block(0x00000BAD, "unknown")
        .simple(e4, 42)
        .block(PcapngFile::interface_statistics_type, std::string(20, 's'));
    return file.bytes();
}

// The name resolution, unknown and statistics blocks give no line and take no packet number:
// packet 2 follows packet 1 although a block lies between them. One list serves both byte orders.
const Lines two_interfaces_lines = {"section header 28",      "interface description 20",
                                    "interface description 20", packet(1, "192.0.2.1 > 192.0.2.2, 28 of 28"),
                                    packet(2, e6_line),         packet(3, e4_line)};

TEST(CaptureReader, PcapngFiles) {
    // The options are built by hand: code 1, length 5, the five letters, three bytes of padding,
    // and a zero code and zero length to end them. Both numbers are little-endian to match the
    // file they go into.
    std::string comment;
    put16(comment, 1, false);
    put16(comment, 5, false);
    comment += std::string_view("hello\0\0\0\0\0\0\0", 12);  // padded to a word, then the end of options
    // The first section has interfaces 0 and 1, and the second, in big-endian order, has only 0.
    // The last packet names interface 1 again, which would be found if the first section's
    // interfaces were kept, so it must be reported instead. It is still packet 3.
    PcapngFile second_section;
    second_section.interface(link_types::ethernet).interface(link_types::ethernet).enhanced(1, e4);
    second_section.section(true).interface(link_types::linux_sll).enhanced(0, sll_frame(ethertype_ipv4, ipv4_packet("10.9.9.9", "10.8.8.8")));
    second_section.enhanced(1, e4);
    // With a snapshot length of 30 the second simple packet holds all 42 bytes, yet only 30 count,
    // short of the addresses. Without one, a length of 100 is taken as it stands and does not fit
    // the 44 bytes of padded data. The short enhanced block is 12 bytes of framing and 8 of body,
    // 20 in all. In the version 2 row the skipped section's packet takes no number, so the one
    // after it is packet 1.
    std::vector<Case> cases = {
        {two_interfaces(false), two_interfaces_lines, "little-endian"},
        {two_interfaces(true), two_interfaces_lines, "big-endian"},
        {second_section.bytes(),
         {"section header 28", "interface description 20", "interface description 20", packet(1, e4_line),
          "section header 28", "interface description 20", packet(2, "10.9.9.9 > 10.8.8.8, 44 of 44"),
          "packet 3: interface 1 is not described in its section"},
         "a new section of the other byte order has interfaces of its own"},
        {PcapngFile().interface(1).enhanced(0, e4, std::nullopt, comment).bytes(),
         {"section header 28", "interface description 20", packet(1, e4_line)}, "options after the padded data"},
        {PcapngFile().interface(1, 30).simple(e4.substr(0, 30), 42).simple(e4, 42).bytes(),
         {"section header 28", "interface description 20", packet(1, "cut short, 30 of 42"),
          packet(2, "cut short, 30 of 42")},
         "a simple packet is cut at its interface's snapshot length"},
        {PcapngFile().interface(1).simple(e4, 100).bytes(),
         {"section header 28", "interface description 20", "packet 1: captured length 100 runs past the end of its block"},
         "a simple packet's length with no snapshot length to cut it"},
        {PcapngFile().simple(e4, 42).interface(1).simple(e4, 42).bytes(),
         {"section header 28", "packet 1: interface 0 is not described in its section", "interface description 20",
          packet(2, e4_line)},
         "a simple packet before any interface"},
        {PcapngFile().interface(1).enhanced(0, e4, 40).enhanced(0, e4).bytes(),
         {"section header 28", "interface description 20", "packet 1: captured length 42 is more than the packet's length 40",
          packet(2, e4_line)},
         "captured longer than sent"},
        {PcapngFile().interface(1).block(PcapngFile::enhanced_packet_type, std::string(8, '\0')).enhanced(0, e4).bytes(),
         {"section header 28", "interface description 20", "packet 1: block of 20 bytes is shorter than its fields",
          packet(2, e4_line)},
         "an enhanced packet block too short for its fields"},
        {PcapngFile(true).section(false, 2).interface(1).enhanced(0, e4).section(true).interface(1).enhanced(0, e4).bytes(),
         {"section header 28", "block at byte 28: pcapng version 2.0 is not read; its section is skipped",
          "section header 28", "interface description 20", packet(1, e4_line)},
         "a section of another version is passed over"},
    };
    for (const Case& c : cases) expect_read(c);
}

// The blocks that cannot be read as they stand, each after a sound packet; where the
// format still finds the next block, the packet after them is read too.
TEST(CaptureReader, DamagedPcapngBlocks) {
    PcapngFile start;
    start.interface(link_types::ethernet).enhanced(0, e4);
    // The tail of each case starts at byte 124, and messages about blocks that are not packets
    // name that place.
    const std::size_t after = start.bytes().size();  // 28 + 20 + 76
    const Lines before = {"section header 28", "interface description 20", packet(1, e4_line)};
    auto with = [&](const std::string& tail) { return start.bytes() + tail; };
    // Takes its list by value and puts it after a copy of the lines the sound start gives, so a
    // case states only what its tail adds.
    auto lines = [&](Lines more) {
        Lines all = before;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    // Skips the 28-byte section header and the block's type and length, then takes the 64 bytes
    // before the closing length: 20 of fields and 44 of padded data.
    std::string body_of_e4 = PcapngFile().enhanced(0, e4).bytes().substr(28 + 8, 64);
    std::string past_block = body_of_e4;
    // The captured length follows the interface number and the two timestamp words, so its low
    // byte is at 12. Raising it from 42 to 80 goes past the 44 bytes of data there are, while the
    // block's own lengths stay right and the next block can be found.
    past_block[12] = 80;  // the captured length, little-endian
    // A whole enhanced block of 96 bytes: 12 of framing, 20 of fields and 62 of data padded to 64.
    // Placed after a damaged block, it shows by its line, or the lack of one, whether reading went
    // on.
    std::string epb = PcapngFile().enhanced(0, e6).bytes().substr(28);
    std::string unknown = PcapngFile().block(0x0BAD, std::string(40, 'u')).bytes().substr(28);
    std::string at = "block at byte " + std::to_string(after);
    // A packet block is named by its packet number and other blocks by their byte. The type takes
    // four bytes, so with 5 bytes left the block is known to be packet 2, but with 3 left only its
    // place can be told. A bad block length ends the reading, because it is what leads to the next
    // block.
    std::vector<Case> cases = {
        {with(PcapngFile().block(PcapngFile::enhanced_packet_type, past_block).bytes().substr(28) + epb),
         lines({"packet 2: captured length 80 runs past the end of its block", packet(3, e6_line)}),
         "an enhanced packet whose data runs past its block"},
        {with(PcapngFile().block_with_lengths(PcapngFile::enhanced_packet_type, body_of_e4, 30, 30).bytes().substr(28)),
         lines({"packet 2: block length 30 is not a multiple of 4 of at least 12; the rest of the input is not read"}),
         "a length not of whole words"},
        {with(PcapngFile().block_with_lengths(0x0BAD, "", 8, 8).bytes().substr(28) + epb),
         lines({at + ": block length 8 is not a multiple of 4 of at least 12; the rest of the input is not read"}),
         "a length shorter than a block"},
        {with(PcapngFile().block_with_lengths(PcapngFile::enhanced_packet_type, body_of_e4, 76, 80).bytes().substr(28) + epb),
         lines({"packet 2: block length 76 at its start but 80 at its end; the rest of the input is not read"}),
         "the lengths disagree"},
        {with(epb.substr(0, 50)), lines({"packet 2: cut short at the end of the input (50 of 96 bytes)"}),
         "a packet block cut at the end"},
        {with(unknown.substr(0, 30)), lines({at + ": cut short at the end of the input (30 of 52 bytes)"}),
         "a block passed over is cut at the end"},
        {with(epb.substr(0, 5)), lines({"packet 2: cut short at the end of the input (5 bytes of its header)"}),
         "a packet block's header cut"},
        {with(unknown.substr(0, 3)), lines({at + ": cut short at the end of the input (3 bytes of its header)"}),
         "three bytes left"},
        {with(PcapngFile().section(false).bytes().substr(0, 20)),
         lines({at + ": cut short at the end of the input (20 of 28 bytes)"}), "a section header cut"},
        {with(std::string("\x0a\x0d\x0d\x0a\x1c\0\0\0\x4d\x3c\x2b\x1b", 12) + std::string(16, '\0')),
         lines({at + ": section header without its byte-order magic; the rest of the input is not read"}),
         "a section header without its magic"},
        {with(PcapngFile().block(PcapngFile::interface_description_type, "").bytes().substr(28) + epb),
         lines({at + ": interface description of 12 bytes is shorter than its fields; the rest of the input is not read"}),
         "an interface description without its fields"},
        {with(PcapngFile().block(PcapngFile::section_header_type, "\x4d\x3c\x2b\x1a").bytes().substr(28) + epb),
         lines({at + ": section header of 16 bytes is shorter than its fields; the rest of the input is not read"}),
         "a section header without its fields"},
    };
    for (const Case& c : cases) expect_read(c);
}

// A packet block too large to hold is passed over as it streams by, where one just small
// enough is held whole.
TEST(CaptureReader, PacketBlocksAtTheLargestHeld) {
    // An enhanced block adds 32 bytes to its data, 12 of framing and 20 of fields. The first block
    // is thus exactly 16777216 bytes, the largest held, and the second is 16777220, the next size
    // that is a multiple of 4.
    std::string held_data(largest_capture_record - 32, 'x');
    std::string passed_data(largest_capture_record - 28, 'x');
    std::string held = PcapngFile().interface(1).enhanced(0, held_data).enhanced(0, e4).bytes();
    std::string passed = PcapngFile().interface(1).enhanced(0, passed_data).enhanced(0, e4).bytes();
    ChunkedRead read_held = read_in_chunks(held, 1 << 16);
    EXPECT_EQ(read_held.lines, (Lines{"section header 28", "interface description 20",
                                      packet(1, "other protocol, 16777184 of 16777184"), packet(2, e4_line)}));
    ChunkedRead read_passed = read_in_chunks(passed, 1 << 16);
    EXPECT_EQ(read_passed.lines, (Lines{"section header 28", "interface description 20",
                                        "packet 1: block of 16777220 bytes is larger than 16 MiB; skipped",
                                        packet(2, e4_line)}));
    // The bound is two chunks of 65536 bytes, far below the 16 MiB block.
    EXPECT_LT(read_passed.most_held, std::size_t{1} << 17) << "the block passed over is not held";
    // The small block at the end is 76 bytes, so taking off 1000 removes it and the last 924 bytes
    // of the large one. The input then ends while that block is being passed over.
    EXPECT_EQ(read_in_chunks(passed.substr(0, passed.size() - 1000), 1 << 16).lines,
              (Lines{"section header 28", "interface description 20",
                     "packet 1: block of 16777220 bytes is larger than 16 MiB; skipped"}))
        << "a packet told of once is not told of again for being cut";
}

// Looks at the raw bytes handed to the sink and at the reader's counters after the end, which the
// text lines do not show.
TEST(CaptureReader, RecordsKeepTheirBytes) {
    std::string file = two_interfaces(true);
    EventLines sink;
    CaptureReader reader(CaptureKind::pcapng);
    EXPECT_EQ(reader.read(file, true, sink), file.size());
    // An assertion that stops the test, since the lines below index into the records.
    ASSERT_EQ(sink.records.size(), 3U);
    // Each record's bytes are its whole block, found again at its place in the file.
    EXPECT_EQ(file.find(sink.records[0]), 28U + 20 + 20);
    // The 42 bytes of the frame are padded to 44, with 4 for the packet's length and 12 for the
    // block's type and two lengths, 60 in all.
    EXPECT_EQ(sink.records[2].size(), 12U + 44 + 4) << "a simple packet block with its padding";
    EXPECT_EQ(reader.packets(), 3U);
    EXPECT_EQ(reader.offset(), file.size());
    EXPECT_TRUE(reader.ended());
}

}  // namespace
}  // namespace netsift
