// Captures cut into pieces at record boundaries: the pieces, each read by the reader it
// comes with, give what the capture read whole gives, at every piece size, through a
// stream of chunks as well.
#include "capture/capture_pieces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/capture/capture_events.h"
#include "tests/support/capture_builder.h"

namespace netsift {
namespace {

using namespace netsift::testing;
using Lines = std::vector<std::string>;

// Cuts the capture as a command's engine would: chunks come in, the pieces of each are
// read one by one with their own readers, and what is left waits for the next chunk.
Lines read_in_pieces(std::string_view bytes, std::size_t chunk, std::size_t piece_size) {
    CaptureReader walk = reader_for(bytes);
    EventLines sink;
    std::string left = fed_in_chunks(bytes, chunk, [&](std::string_view held, bool at_end, std::size_t) {
        std::vector<CapturePiece> pieces;
        std::size_t taken = cut_capture(walk, held, at_end, piece_size, pieces);
        std::size_t expected_begin = 0;
        for (CapturePiece& piece : pieces) {
            EXPECT_EQ(piece.begin, expected_begin) << "the pieces follow each other";
            std::string_view text = held.substr(piece.begin, piece.end - piece.begin);
            EXPECT_EQ(piece.reader.read(text, piece.at_end, sink), text.size()) << "a piece is read to its end";
            expected_begin = piece.end;
        }
        EXPECT_EQ(expected_begin, taken);
        return taken;
    });
    EXPECT_TRUE(left.empty());
    return sink.lines;
}

TEST(CapturePieces, GiveWhatTheWholeGives) {
    std::string e4 = ethernet_frame(ethertype_ipv4, ipv4_packet("10.0.0.1", "10.0.0.2"));
    std::string e6 = ethernet_frame(ethertype_ipv6, ipv6_packet("2001:db8::1", "2001:db8::2"), {{0x8100, 7}});
    PcapFile pcap(link_types::ethernet, true);
    PcapngFile pcapng;
    pcapng.interface(link_types::raw).interface(link_types::ethernet);
    for (int i = 0; i < 40; ++i) {
        pcap.record(i % 3 == 0 ? e6 : e4);
        pcapng.enhanced(1, i % 3 == 0 ? e6 : e4);
        if (i == 10) pcapng.block(0x0BAD, std::string(300, 'u'));
        if (i == 20) pcapng.section(true).interface(link_types::ethernet).interface(link_types::ethernet);
        if (i % 7 == 0) pcapng.simple(ipv4_packet("192.0.2.1", "192.0.2.9"), 28);
    }
    std::string pcap_cut = pcap.bytes() + pcap.bytes().substr(24, 30);
    std::string pcapng_cut = pcapng.bytes() + PcapngFile().block(0x0BAD, std::string(100, 'u')).bytes().substr(28, 60);
    for (const std::string& file : {pcap.bytes(), pcapng.bytes(), pcap_cut, pcapng_cut}) {
        Lines whole = read_whole(file);
        for (std::size_t chunk : {std::size_t{7}, std::size_t{200}, file.size()}) {
            for (std::size_t piece_size : {std::size_t{1}, std::size_t{100}, std::size_t{1000}, file.size()}) {
                EXPECT_EQ(read_in_pieces(file, chunk, piece_size), whole)
                    << "chunk " << chunk << ", pieces of " << piece_size << ", " << file.size() << " bytes";
            }
        }
    }
}

TEST(CapturePieces, EndWhereRecordsEnd) {
    std::string e4 = ethernet_frame(ethertype_ipv4, ipv4_packet("10.0.0.1", "10.0.0.2"));
    PcapFile pcap(link_types::ethernet);
    for (int i = 0; i < 10; ++i) pcap.record(e4);
    CaptureReader walk(CaptureKind::pcap);
    std::vector<CapturePiece> pieces;
    // The file header and the first record are 24 + 58 bytes; pieces of 100 take two records.
    EXPECT_EQ(cut_capture(walk, pcap.bytes(), false, 100, pieces), pcap.bytes().size());
    ASSERT_EQ(pieces.size(), 5U);
    EXPECT_EQ(pieces[0].end, 24U + 2 * 58);
    EXPECT_EQ(pieces[1].end, 24U + 4 * 58);
    EXPECT_EQ(pieces[1].reader.packets(), 2U) << "a piece's reader numbers its packets on from the last piece's";
    EXPECT_EQ(pieces[1].reader.offset(), 24U + 2 * 58);
    EXPECT_EQ(pieces[4].end, pcap.bytes().size());
    EXPECT_FALSE(pieces[4].at_end);

    pieces.clear();
    CaptureReader second(CaptureKind::pcap);
    std::string cut = pcap.bytes().substr(0, 24 + 58 + 20);
    EXPECT_EQ(cut_capture(second, cut, false, 1, pieces), 24U + 58) << "a record not yet whole is left";
    EXPECT_EQ(cut_capture(second, std::string_view(cut).substr(24 + 58), true, 1, pieces), 20U)
        << "at the end, it is taken into the last piece";
    EXPECT_TRUE(pieces.back().at_end);
}

}  // namespace
}  // namespace netsift
