// tally, sift and map of packet captures in memory: the addresses, pairs and weights of
// each packet, the capture sift writes, the refusals and the problems of damaged records;
// and tally of a capture beside tally of the same packets written as lines of text.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "capture/packet_addresses.h"
#include "tests/support/capture_builder.h"
#include "tests/support/command_cases.h"
#include "tests/support/command_harness.h"

namespace netsift {
namespace {

using namespace netsift::testing;

// Ethernet frames of 100 bytes (104 with a VLAN tag).
std::string frame4(std::string_view source, std::string_view destination, VlanTags tags = {}) {
    // 14 bytes of Ethernet header, 20 of IPv4 and 66 of payload make the 100 that the --bytes
    // cases count on.
    return ethernet_frame(ethertype_ipv4, ipv4_packet(source, destination, 66), tags);
}
std::string frame6(std::string_view source, std::string_view destination) {
    // The IPv6 header is 40 bytes, 20 more than that of IPv4, so a payload of 46 gives the same
    // 100.
    return ethernet_frame(ethertype_ipv6, ipv6_packet(source, destination, 46));
}

// The packets behind most of the expected results here. Messages and --which number them from 1,
// so frames[3], the ARP frame without IP addresses to count, is packet 4. The last one carries a
// VLAN tag and is 104 bytes long. This must stay above inputs, which is built from it: within a
// file such constants are initialized in the order they are written.
const std::vector<std::string> frames = {
    frame4("10.0.0.1", "10.0.1.5"),
    frame4("10.0.1.5", "10.0.0.1"),
    frame4("10.0.0.1", "192.0.2.9"),
    ethernet_frame(ethertype_arp, std::string(28, 'a')),
    frame6("2001:db8::1", "2001:db8::2"),
    frame4("10.0.0.2", "10.0.1.5", {{0x8100, 7}}),
};

// A capture of Ethernet packets in the order given: the 24-byte file header, then for each packet
// a 16-byte record header and its bytes. records_of relies on these sizes to cut records out
// again.
std::string pcap_of(const std::vector<std::string>& packets) {
    PcapFile file(link_types::ethernet);
    for (const std::string& packet : packets) file.record(packet);
    return file.bytes();
}

// The same packets in pcapng, the last two on an interface of Linux cooked captures, with
// blocks that are passed over between them.
std::string pcapng_of_frames() {
    PcapngFile file;
    // The order gives the interfaces their numbers, 0 for Ethernet and 1 for Linux cooked, which
    // the packet blocks below refer to.
    file.interface(link_types::ethernet).interface(link_types::linux_sll2);
    for (std::size_t at = 0; at < frames.size(); ++at) {
        if (at < 4) {
            file.enhanced(0, frames[at]);
        } else {
            // A cooked frame has its own header with the EtherType, so the Ethernet header is cut
            // off first: 14 bytes for the IPv6 frame, 18 for the tagged IPv4 frame, whose VLAN tag
            // adds 4. Cutting 14 from the tagged frame would leave part of the tag before the IP
            // header.
            file.enhanced(1, sll2_frame(at == 4 ? ethertype_ipv6 : ethertype_ipv4,
                                        std::string_view(frames[at]).substr(at == 4 ? 14 : 18)));
        }
        // A block that holds no packet, placed between the second and third, so the reader has to
        // step over it without losing or counting anything.
        if (at == 1) file.block(PcapngFile::name_resolution_type, "names");
    }
    // The section's length given, as a writer that knows it gives it.
    std::string bytes = file.bytes();
    bytes.replace(16, 8, std::string("\x40\x02\0\0\0\0\0\0", 8));
    return bytes;
}

// Files the runs open by name. In cut.pcap a seventh record follows the six whole ones: substr(24,
// 46) skips the builder's file header and keeps the 16-byte record header with 30 of the 100
// packet bytes, hence the "46 of 116 bytes" in the messages. In nets the first entry has a label
// and the second none, so it shows as nets:2.
const std::map<std::string, std::string> inputs = {
    {"mixed.pcap", pcap_of(frames)},
    {"mixed.pcapng", pcapng_of_frames()},
    {"cut.pcap", pcap_of(frames) + PcapFile(1).record(frames[0]).bytes().substr(24, 46)},
    {"nets", "10.0.1.0/24 # servers\n2001:db8::2\n"},
    {"text", "10.0.0.1 10.0.1.5\n"},
};

// What tally says of the ARP frame in mixed.pcap. It is a note and not a failure: runs whose only
// message is this one end with exit code 0.
const std::string passed_over =
    "netsift: mixed.pcap: 1 packet not counted: not IPv4 or IPv6, or captured too short for their addresses\n";

// One run and its expected output, errors and exit code. The arguments begin with the command's
// name, since these cases run several commands.
struct Case {
    const char* fault;
    std::vector<std::string> arguments;
    ExpectedRun expected;
};

void expect_runs(const std::vector<Case>& cases) {
    // Standard input is empty for each of these cases; a case that needs it calls expect_run
    // directly.
    for (const Case& c : cases) expect_run(c.arguments, "", inputs, c.expected, c.fault);
}

TEST(Traffic, TallyCountsEachPacketsAddresses) {
    expect_runs({
        {"the source and the destination of each packet",
         {"tally", "mixed.pcap"},
         {"3 10.0.0.1\n3 10.0.1.5\n1 10.0.0.2\n1 192.0.2.9\n1 2001:db8::1\n1 2001:db8::2\n", passed_over, 0}},
        {"a packet's bytes, a tagged frame's four more",
         {"tally", "--bytes", "mixed.pcap"},
         {"304 10.0.1.5\n300 10.0.0.1\n104 10.0.0.2\n100 192.0.2.9\n100 2001:db8::1\n100 2001:db8::2\n",
          passed_over, 0}},
        {"sources alone", {"tally", "--src", "mixed.pcap"},
         {"2 10.0.0.1\n1 10.0.0.2\n1 10.0.1.5\n1 2001:db8::1\n", passed_over, 0}},
        {"destinations by bytes", {"tally", "--dst", "--bytes", "mixed.pcap"},
         {"204 10.0.1.5\n100 10.0.0.1\n100 192.0.2.9\n100 2001:db8::2\n", passed_over, 0}},
        {"by network", {"tally", "--by4", "/24", "mixed.pcap"},
         {"4 10.0.0.0/24\n3 10.0.1.0/24\n1 192.0.2.0/24\n1 2001:db8::1\n1 2001:db8::2\n", passed_over, 0}},
        {"each direction of a conversation apart, ties by source then destination",
         {"tally", "--pairs", "mixed.pcap"},
         {"1 10.0.0.1 10.0.1.5\n1 10.0.0.1 192.0.2.9\n1 10.0.0.2 10.0.1.5\n1 10.0.1.5 10.0.0.1\n"
          "1 2001:db8::1 2001:db8::2\n",
          passed_over, 0}},
        {"pairs of networks by bytes", {"tally", "--pairs", "--by4", "/24", "--bytes", "mixed.pcap"},
         {"204 10.0.0.0/24 10.0.1.0/24\n100 10.0.0.0/24 192.0.2.0/24\n100 10.0.1.0/24 10.0.0.0/24\n"
          "100 2001:db8::1 2001:db8::2\n",
          passed_over, 0}},
        {"a pair in JSON", {"tally", "--pairs", "--json", "--top", "1", "mixed.pcap"},
         {"{\"source\": \"10.0.0.1\", \"destination\": \"10.0.1.5\", \"count\": \"1\"}\n", passed_over, 0}},
        {"the entries of a list by bytes", {"tally", "--in", "nets", "--bytes", "mixed.pcap"},
         {"304 10.0.1.0/24 servers\n100 2001:db8::2 nets:2\n604 outside\n", passed_over, 0}},
        {"the same packets in pcapng, some on a cooked interface",
         {"tally", "mixed.pcapng"},
         {"3 10.0.0.1\n3 10.0.1.5\n1 10.0.0.2\n1 192.0.2.9\n1 2001:db8::1\n1 2001:db8::2\n",
          "netsift: mixed.pcapng: 1 packet not counted: not IPv4 or IPv6, or captured too short for their "
          "addresses\n",
          0}},
        {"a record cut at the end is told with its number, the rest counted",
         {"tally", "--src", "cut.pcap"},
         {"2 10.0.0.1\n1 10.0.0.2\n1 10.0.1.5\n1 2001:db8::1\n",
          "netsift: cut.pcap: packet 7: cut short at the end of the input (46 of 116 bytes)\n"
          "netsift: cut.pcap: 1 packet not counted: not IPv4 or IPv6, or captured too short for their addresses\n",
          2}},
    });
}

// Two kinds of refusal. Options that exclude each other stop the run with the hint to --help. An
// input of the wrong kind is told by its name without that hint, and the other inputs still count:
// with --bytes the text file is refused while mixed.pcap gives its full answer, and the exit code
// is 2.
TEST(Traffic, OptionsAndInputsThatDoNotFit) {
    expect_runs({
        {"--src and --dst", {"tally", "--src", "--dst", "mixed.pcap"},
         {"", "netsift: tally: --src and --dst cannot go together\nTry 'netsift tally --help'.\n", 2}},
        {"--bytes and --packets", {"tally", "--bytes", "--packets", "mixed.pcap"},
         {"", "netsift: tally: --bytes and --packets cannot go together\nTry 'netsift tally --help'.\n", 2}},
        {"pairs have no heavy hitters", {"tally", "--pairs", "--hhh", "5", "mixed.pcap"},
         {"", "netsift: tally: --pairs and --hhh cannot go together\nTry 'netsift tally --help'.\n", 2}},
        {"pairs of text", {"tally", "--pairs", "text"},
         {"", "netsift: text: not a capture, and --pairs counts the packets of captures\n", 2}},
        {"bytes of text", {"tally", "--bytes", "text", "mixed.pcap"},
         {"304 10.0.1.5\n300 10.0.0.1\n104 10.0.0.2\n100 192.0.2.9\n100 2001:db8::1\n100 2001:db8::2\n",
          "netsift: text: not a capture, and --bytes counts the packets of captures\n" + passed_over, 2}},
        {"a capture of counts", {"tally", "--counts", "mixed.pcap"},
         {"", "netsift: mixed.pcap: a capture, and --counts reads lines of text\n", 2}},
        {"sift -o of a capture", {"sift", "-o", "10.0.0.0/8", "mixed.pcap"},
         {"", "netsift: mixed.pcap: a capture, and -o reads lines of text\n", 2}},
    });
}

// A build without PNG support (netsift.exe) has no map to run.
constexpr bool map_built = NETSIFT_MAP_BUILT;

TEST(Traffic, ACaptureIsNoList) {
    // A capture read as a list was a list of bad lines, one told for each record's bytes.
    const ExpectedRun refused{"", "netsift: mixed.pcap: a packet capture, not a list\n", 2};
    // Both formats are tried, as pcap and pcapng files begin with different bytes and each has to
    // be recognized by its own.
    const ExpectedRun refused_ng{"", "netsift: mixed.pcapng: a packet capture, not a list\n", 2};
    expect_runs({
        {"merge", {"merge", "mixed.pcap"}, refused},
        {"merge of pcapng", {"merge", "mixed.pcapng"}, refused_ng},
        {"sift -f", {"sift", "-f", "mixed.pcap", "text"}, refused},
        {"tally --in", {"tally", "--in", "mixed.pcapng", "text"}, refused_ng},
    });
    // An ordinary condition, so the map cases are compiled in each build and only run where map
    // exists.
    if (map_built) {
        expect_runs({
            {"map --lists", {"map", "-o", "m.png", "--lists", "mixed.pcap"}, refused},
            {"map --outline", {"map", "-o", "m.png", "--outline", "mixed.pcap", "text"}, refused},
        });
    }
    // Here the capture comes in on standard input, which expect_runs leaves empty, and the message
    // has to name it so in place of a file.
    expect_run({"info", "--in", "-", "10.0.0.1"}, pcap_of(frames), inputs,
               {"", "netsift: standard input: a packet capture, not a list\n", 2}, "a list on standard input");
}

// The bytes of each record as the capture holds them, header after header.
std::string records_of(const std::vector<std::string>& packets, const std::vector<int>& chosen) {
    // Builds the expected output of sift by walking the whole capture and copying the records
    // whose numbers, counted from 1, are in chosen. The records come out in the capture's order,
    // whatever the order of chosen, and an empty chosen leaves the file header alone.
    std::string whole = pcap_of(packets);
    // The 24 bytes of the file header, which sift writes even when no packet is selected.
    std::string records = whole.substr(0, 24);
    std::size_t at = 24;
    for (std::size_t number = 1; number <= packets.size(); ++number) {
        // The record header of 16 bytes plus the packet: the first of frames takes 116 bytes, so
        // the second record starts at 24 + 116 = 140.
        std::size_t size = 16 + packets[number - 1].size();
        for (int wanted : chosen) {
            if (static_cast<std::size_t>(wanted) == number) records += whole.substr(at, size);
        }
        // Moves on past skipped records too; otherwise each later record would be cut from the
        // wrong place.
        at += size;
    }
    return records;
}

TEST(Traffic, SiftWritesTheSelectedRecords) {
    // The messages are part of each case: sift says nothing of the ARP frame, where tally reports
    // it as not counted. A bare address in nets is shown by --which as a network, 2001:db8::2/128.
    expect_runs({
        {"a packet is in when its source or its destination is", {"sift", "10.0.1.0/24", "mixed.pcap"},
         {records_of(frames, {1, 2, 6}), "", 0}},
        {"-v: every other packet, those of no addresses too", {"sift", "-v", "10.0.1.0/24", "mixed.pcap"},
         {records_of(frames, {3, 4, 5}), "", 0}},
        {"the source alone", {"sift", "--src", "10.0.1.0/24", "mixed.pcap"}, {records_of(frames, {2}), "", 0}},
        {"-c counts packets", {"sift", "-c", "-f", "nets", "mixed.pcap"}, {"4\n", "", 0}},
        {"--which: the entry and label, then the packet's number",
         {"sift", "--which", "-f", "nets", "mixed.pcap"},
         {"10.0.1.0/24\tservers\t1\n10.0.1.0/24\tservers\t2\n2001:db8::2/128\tnets:2\t5\n10.0.1.0/24\tservers\t6\n", "",
          0}},
        {"none selected: the file header alone", {"sift", "203.0.113.0/24", "mixed.pcap"},
         {records_of(frames, {}), "", 1}},
        {"a capture after text", {"sift", "10.0.0.0/8", "text", "mixed.pcap"},
         {"10.0.0.1 10.0.1.5\n", "netsift: mixed.pcap: a capture, and sift writes lines of text from the inputs before it\n",
          2}},
        {"a damaged record is told and not written", {"sift", "10.0.0.0/8", "cut.pcap"},
         {records_of(frames, {1, 2, 3, 6}), "netsift: cut.pcap: packet 7: cut short at the end of the input (46 of 116 bytes)\n",
          2}},
    });
}

TEST(Traffic, SiftOfPcapngKeepsTheSectionAndInterfaces) {
    // The expected capture is cut from this one. Its section header block is 28 bytes: 16 up to
    // the section length, 8 for that length, and 4 for the block's closing length. The two
    // interface blocks follow with 20 bytes each, which is the 4 + 40 taken from offset 24. A
    // length of all one bits means unknown in pcapng.
    std::string source = pcapng_of_frames();
    CommandResult run = run_in_memory({"sift", "2001:db8::/32", "mixed.pcapng"}, "", inputs);
    EXPECT_EQ(run.exit_code, 0) << run.standard_error;
    // The section header with its length unknown, both interfaces, the one packet block.
    std::string expected = source.substr(0, 16) + std::string(8, '\xff') + source.substr(24, 4 + 40);
    // A second builder, used only for its packet block. The block refers to interface 1, so both
    // interface blocks have to be kept in the output, in their order, even though no packet of
    // interface 0 is selected.
    PcapngFile packet;
    packet.enhanced(1, sll2_frame(ethertype_ipv6, std::string_view(frames[4]).substr(14)));
    // Drops the builder's own 28-byte section header and leaves the packet block. The name block
    // of the source is not expected in the output.
    expected += packet.bytes().substr(28);
    // Compared inside EXPECT_TRUE so that a failure prints the size and not the binary bytes.
    EXPECT_TRUE(run.standard_output == expected) << run.standard_output.size() << " bytes";
}

// With the output marked as a terminal, sift must refuse before it writes any of the capture, and
// say so once although two captures are named. With -c the same terminal gets its count, 4 for
// packets 1, 2, 3 and 6.
TEST(Traffic, SiftWritesNoCaptureToATerminal) {
    MemoryFiles files;
    files.files = {inputs.begin(), inputs.end()};
    files.output_is_terminal = true;
    CommandResult run = run_in_memory(files, {"sift", "10.0.0.0/8", "mixed.pcap", "mixed.pcapng"});
    EXPECT_EQ(run.standard_output, "");
    EXPECT_EQ(run.standard_error, "netsift: sift: a capture is not written to a terminal\n");
    EXPECT_EQ(run.exit_code, 2);
    run = run_in_memory(files, {"sift", "-c", "10.0.0.0/8", "mixed.pcap"});
    EXPECT_EQ(run.standard_output, "4\n") << "a count is text";
}

// Checks the packet path against the text path without fixed numbers: the same 300 packets are
// counted once from a capture and once from lines, and each view must print the same. A packet
// stands for a line, so --lines has to agree as well.
TEST(Traffic, EveryViewOfACaptureIsThatOfItsPacketsAsLines) {
    // Each packet also as a line of text: SOURCE DESTINATION BYTES.
    std::vector<std::string> packets;
    std::string lines;
    // Each fifth packet is IPv6. The remainders by 3, 7 and 11 spread the IPv4 sources over many
    // networks with uneven counts, while the few destinations repeat often, which gives --top,
    // --min and --hhh something to tell apart.
    for (int i = 0; i < 300; ++i) {
        std::string source = i % 5 == 0 ? "2001:db8::" + std::to_string(i % 4 + 1)
                                        : "10." + std::to_string(i % 3) + "." + std::to_string(i % 7) + "." +
                                              std::to_string(i % 11);
        std::string destination = i % 5 == 0 ? "2001:db8:1::1" : "192.0.2." + std::to_string(i % 2);
        // IPv4 payloads run from 1 to 49 bytes, as multiples of 50 fall to the IPv6 branch, so the
        // weights differ from packet to packet. The IPv6 frames stay at 100 bytes.
        packets.push_back(i % 5 == 0 ? frame6(source, destination)
                                     : ethernet_frame(ethertype_ipv4, ipv4_packet(source, destination, static_cast<std::size_t>(i % 50))));
        // The frame's full length, Ethernet header included, is the third field, matching what
        // --bytes counts. As a bare number it is not taken for an address in the views without
        // weights.
        lines += source + " " + destination + " " + std::to_string(packets.back().size()) + "\n";
    }
    std::map<std::string, std::string> files = {{"capture", pcap_of(packets)}, {"lines", lines},
                                                {"list", "10.0.0.0/16\n10.1.0.0/16 # one\n2001:db8::/120\n"}};
    // The list named in one view has an entry inside another and one of IPv6, so narrowest match,
    // labels and outside are compared too.
    const std::vector<std::vector<std::string>> views = {
        {}, {"--by4", "/20", "--by6", "/64"}, {"--distinct", "--by4", "/16"}, {"--hhh", "7.5"}, {"--in", "list"},
        {"--lines"}, {"--lines", "--by4", "/8"}, {"--top", "3", "--min", "2"}, {"--json", "--distinct"},
    };
    // Puts together tally, the view's options and then the extra options with the input's name, so
    // both sides of a comparison differ only in that last part.
    auto run = [&](const std::vector<std::string>& view, std::vector<std::string> more) {
        std::vector<std::string> arguments = {"tally"};
        arguments.insert(arguments.end(), view.begin(), view.end());
        arguments.insert(arguments.end(), more.begin(), more.end());
        return run_in_memory(arguments, "", files);
    };
    for (const std::vector<std::string>& view : views) {
        std::string shown = shown_arguments(view);
        CommandResult by_packets = run(view, {"capture"});
        EXPECT_EQ(by_packets.exit_code, 0) << shown << by_packets.standard_error;
        EXPECT_EQ(by_packets.standard_output, run(view, {"lines"}).standard_output) << shown;
        // The weighted comparison: packet lengths from the capture against the third field of the
        // lines.
        CommandResult by_bytes = run(view, {"--bytes", "capture"});
        EXPECT_EQ(by_bytes.exit_code, 0) << shown << by_bytes.standard_error;
        EXPECT_EQ(by_bytes.standard_output, run(view, {"--weight-field", "3", "lines"}).standard_output) << shown;
    }
}

TEST(Traffic, WeightFieldsOfText) {
    std::map<std::string, std::string> files = {
        {"flows.csv", "src,dst,bytes\n10.0.0.1,10.0.0.2,1500\n\"10.0.0.1\",10.0.0.3,\"40\"\n"
                      "10.0.0.1,10.0.0.4,abc\n10.0.0.9,10.0.0.4\nno address,here,x\n"},
        {"huge", "10.0.0.1 18446744073709551615\n10.0.0.2 1\n10.0.0.3 0\n"},
    };
    // Uses this test's own files in place of the shared inputs.
    auto expect = [&](std::vector<std::string> arguments, const ExpectedRun& expected, const char* fault) {
        expect_run(arguments, "", files, expected, fault);
    };
    expect({"tally", "--weight-field", "3", "--delimiter", ",", "flows.csv"},
           {"1540 10.0.0.1\n1500 10.0.0.2\n40 10.0.0.3\n",
            "netsift: flows.csv:4: field 3: 'abc' is not a whole number from 0 to 18446744073709551615\n"
            "netsift: flows.csv:5: no field 3, the line has 2\n",
            2},
           "a number for each line with addresses; a header and a line of no address are not read");
    expect({"tally", "--weight-field", "2", "huge"},
           {"18446744073709551615 10.0.0.1\n1 10.0.0.2\n", "", 0},
           "a total past 2^64 - 1 drops no line; a weight of 0 adds no key");
    // The conflict of options is the only message, so the bad lines of flows.csv are not reported
    // here.
    expect({"tally", "--weight-field", "3", "--counts", "flows.csv"},
           {"", "netsift: tally: --weight-field and --counts cannot go together\nTry 'netsift tally --help'.\n", 2},
           "counts are weights already");
}

}  // namespace
}  // namespace netsift
