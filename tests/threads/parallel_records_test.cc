// Captures worked on the engine: whatever the threads, block and read sizes, the pieces'
// records, read each by the reader it comes with and taken in order, are the records and
// problems of the capture read whole, a cut record's problem told once at the end.
#include "threads/parallel_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/packet_addresses.h"
#include "tests/capture/capture_events.h"
#include "tests/support/capture_builder.h"
#include "tests/support/memory_files.h"

namespace netsift {
namespace {

using namespace netsift::testing;
using Lines = std::vector<std::string>;

Lines run_records(const std::string& capture, unsigned threads, std::size_t block, std::size_t read_limit) {
    MemoryFiles files;
    files.standard_input = capture;
    files.read_limit = read_limit;
    LineReader reader(files, "-");
    EXPECT_TRUE(reader.open());
    std::string_view start;
    EXPECT_TRUE(reader.peek(capture_kind_bytes, start));
    ParallelRecords engine(threads, block);
    std::vector<EventLines> pieces(engine.slots());
    Lines taken;
    bool completed = engine.run(
        reader, capture_kind(start),
        [&](std::size_t slot, ParallelRecords::Piece piece) {
            pieces[slot].lines.clear();
            EXPECT_EQ(piece.reader.read(piece.bytes, piece.at_end, pieces[slot]), piece.bytes.size());
        },
        [&](std::size_t slot) {
            taken.insert(taken.end(), pieces[slot].lines.begin(), pieces[slot].lines.end());
            return true;
        });
    EXPECT_TRUE(completed);
    return taken;
}

TEST(ParallelRecords, GiveTheRecordsOfTheWhole) {
    std::string e4 = ethernet_frame(ethertype_ipv4, ipv4_packet("10.0.0.1", "10.0.0.2", 100));
    std::string e6 = ethernet_frame(ethertype_ipv6, ipv6_packet("2001:db8::1", "2001:db8::2", 300));
    PcapFile pcap(link_types::ethernet);
    PcapngFile pcapng(true);
    pcapng.interface(link_types::ethernet);
    for (int i = 0; i < 300; ++i) {
        pcap.record(i % 4 == 0 ? e6 : e4);
        pcapng.enhanced(0, i % 4 == 0 ? e6 : e4);
        if (i == 150) pcapng.section(false).interface(link_types::raw).interface(link_types::ethernet);
    }
    // A block passed over whose end never comes, cut where a read ends.
    std::string passed = PcapngFile().block(0x0BAD, std::string(5000, 'u')).bytes().substr(28, 3000);
    std::string cut_record = PcapFile(1).record(e4).bytes().substr(24, 40);
    for (const std::string& capture : {pcap.bytes(), pcap.bytes() + cut_record, pcapng.bytes(), pcapng.bytes() + passed}) {
        Lines whole = read_whole(capture);
        for (unsigned threads : {1u, 4u}) {
            // Blocks smaller than a record, about one and many records long.
            for (std::size_t block : {std::size_t{64}, std::size_t{1000}, std::size_t{1} << 16}) {
                for (std::size_t read_limit : {std::size_t{7}, std::size_t{3000}, SIZE_MAX}) {
                    EXPECT_EQ(run_records(capture, threads, block, read_limit), whole)
                        << threads << " threads, blocks of " << block << ", reads of " << read_limit;
                }
            }
        }
    }
}

}  // namespace
}  // namespace netsift
