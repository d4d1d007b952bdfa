// The commands on several threads against one: inputs of a few blocks, with bad lines next
// to the blocks' edges, a full disk, a reader gone and a failed read, through a named file
// (read at offsets) and through standard input (read block after block).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "capture/packet_addresses.h"
#include "tests/support/capture_builder.h"
#include "tests/support/command_harness.h"
#include "threads/parallel_for.h"

namespace netsift {
namespace {

using namespace testing;

constexpr std::size_t block = 1024 * 1024;

// About three and a half blocks of lines that hold addresses, each after a count of 0 to 4
// when `counted` (tally's own output, read back), and a bad line on, just before and just
// after each block edge.
std::string lines_with_bad_ones(const std::string& bad, bool counted = false) {
    std::mt19937 random(21);
    std::string text;
    std::size_t next_edge = block;
    while (text.size() < 3 * block + block / 2) {
        if (text.size() + 40 >= next_edge) {
            // The bad lines straddle the edge: one ends just before it, one holds it, one follows.
            text.append(next_edge - text.size() - 1, ' ');
            text += "\n" + bad + "\n" + bad + "\n";
            next_edge += block;
            continue;
        }
        if (counted) text += std::to_string(random() % 5) + " ";
        text += "10." + std::to_string(random() % 256) + "." + std::to_string(random() % 256) + ".1";
        text += counted ? "\n" : " #" + std::to_string(random() % 1000) + "\n";
    }
    return text;
}

using Prepare = std::function<void(MemoryFiles&)>;

CommandResult run_with(const Prepare& setup, std::vector<std::string> arguments, const std::string& jobs) {
    MemoryFiles files;
    setup(files);
    arguments.insert(arguments.begin() + 1, jobs);
    return run_in_memory(files, arguments);
}

void expect_as_one_thread(const Prepare& setup, const std::vector<std::string>& arguments, const char* fault) {
    CommandResult one = run_with(setup, arguments, "-j1");
    for (const char* jobs : {"-j2", "-j7", "-j64"}) {
        CommandResult many = run_with(setup, arguments, jobs);
        EXPECT_EQ(many.exit_code, one.exit_code) << fault << " " << jobs;
        EXPECT_EQ(many.standard_error, one.standard_error) << fault << " " << jobs;
        EXPECT_TRUE(many.standard_output == one.standard_output) << fault << " " << jobs << ": "
                                                                << many.standard_output.size() << " bytes, not "
                                                                << one.standard_output.size();
    }
}

TEST(Threads, EveryAnswerAndMessageAsOnOneThread) {
    const std::string list = lines_with_bad_ones("10.0.0.300");
    const std::string text = lines_with_bad_ones("from 10.9.9.9 and ::1 and 300.1.1.1");
    // Each entry labelled by its comment, blank lines at the edges; and the same entries
    // without comments, labelled by their line numbers.
    const std::string labelled = lines_with_bad_ones("");
    std::string unlabelled;
    for (std::size_t start = 0; start < labelled.size();) {
        std::size_t end = labelled.find('\n', start);
        std::string line = labelled.substr(start, end - start);
        unlabelled += line.substr(0, line.find(" #")) + "\n";
        start = end + 1;
    }
    // The bad lines of counts: the words before the address, a network wider than counted,
    // and at the end a count that takes the sum past 2^64 - 1, then another line after it.
    const std::string counts = lines_with_bad_ones("3 10.2.0.0/15", true) + "\n4 from 10.1.1.1\n" +
                               "18446744073709551615 10.0.0.9\n1 10.0.0.9\n2 ::1";
    struct Case {
        Prepare setup;
        std::vector<std::string> arguments;
        const char* fault;
    } cases[] = {
        {[&](MemoryFiles& f) { f.files["list"] = list; }, {"merge", "list"}, "bad lines of a named list"},
        {[&](MemoryFiles& f) { f.standard_input = list; }, {"merge"}, "bad lines on standard input"},
        {[&](MemoryFiles& f) { f.files["list"] = list; }, {"merge", "--ranges", "list", "list"}, "a list twice"},
        {[&](MemoryFiles& f) { f.files["list"] = list; f.files["small"] = "10.0.0.0/9\n"; },
         {"except", "list", "small"}, "except of a long list"},
        {[&](MemoryFiles& f) { f.files["list"] = list; f.files["small"] = "10.0.0.0/9\n"; },
         {"common", "small", "list"}, "common with a long list"},
        {[&](MemoryFiles& f) { f.files["list"] = list; f.files["small"] = "10.0.0.0/12\n"; },
         {"compare", "--json", "list", "small", "list"}, "compare of a long list"},
        {[&](MemoryFiles& f) { f.files["list"] = list; f.files["text"] = text; }, {"sift", "-f", "list", "text"},
         "bad entries stop sift before its text"},
        {[&](MemoryFiles& f) { f.files["text"] = text; }, {"sift", "10.0.0.0/9", "text"}, "sift of a named file"},
        {[&](MemoryFiles& f) { f.standard_input = text; }, {"sift", "-v", "10.0.0.0/9"}, "sift -v of standard input"},
        {[&](MemoryFiles& f) { f.files["text"] = text; }, {"sift", "-o", "--which", "10.0.0.0/9,10.0.0.0/12", "text"},
         "sift -o --which"},
        {[&](MemoryFiles& f) {
             f.files["labelled"] = labelled;
             f.files["other"] = "10.0.0.0/8 # wide\n" + unlabelled;
             f.files["text"] = text;
         },
         {"sift", "--which", "10.9.0.0/16", "-f", "other", "-f", "labelled", "text"},
         "sift --which with labelled lists of several blocks"},
        {[&](MemoryFiles& f) { f.files["list"] = list; f.files["text"] = text; },
         {"sift", "--which", "-f", "list", "text"}, "bad entries stop sift --which before its text"},
        {[&](MemoryFiles& f) { f.files["text"] = text; f.output_room = 1234567; }, {"sift", "10.0.0.0/9", "text"},
         "a full disk part-way"},
        {[&](MemoryFiles& f) {
             f.files["text"] = text;
             f.output_room = 99999;
             f.output_failure = IoStatus::reader_gone;
         },
         {"sift", "10.0.0.0/9", "text"}, "a reader gone part-way"},
        {[&](MemoryFiles& f) { f.files["list"] = list; f.output_room = 4000; }, {"merge", "list"},
         "a full disk under merge"},
        {[&](MemoryFiles& f) { f.standard_input = list; }, {"info", "--kv"}, "info of rejected inputs"},
        {[&](MemoryFiles& f) { f.standard_input = list; f.output_room = 654321; }, {"info", "--json"},
         "a full disk under info"},
        {[&](MemoryFiles& f) { f.standard_input = list; f.standard_input_error = "Input/output error"; },
         {"merge"}, "standard input whose read fails"},
        {[&](MemoryFiles& f) { f.files["list"] = list; f.read_errors["list"] = "Input/output error"; },
         {"merge", "list"}, "a list whose read fails gives no answer"},
        {[&](MemoryFiles& f) { f.files["text"] = text; f.read_errors["text"] = "Input/output error"; },
         {"sift", "10.0.0.0/9", "text"}, "a text whose read fails"},
        {[&](MemoryFiles& f) { f.files["text"] = text; }, {"tally", "text", "missing", "text"},
         "tally of a named file twice and one unreadable"},
        {[&](MemoryFiles& f) { f.standard_input = text; }, {"tally", "--lines", "--by4", "/20", "--by6", "/64"},
         "tally --lines of standard input"},
        {[&](MemoryFiles& f) { f.files["text"] = text; }, {"tally", "--distinct", "--by4", "/16", "text"},
         "tally --distinct"},
        {[&](MemoryFiles& f) { f.standard_input = text; }, {"tally", "--hhh", "0.5", "--top", "20"}, "tally --hhh"},
        {[&](MemoryFiles& f) { f.files["text"] = text; f.files["list"] = "10.0.0.0/9\n10.1.0.0/16 # one\n::/0\n"; },
         {"tally", "--lines", "--in", "list", "text"}, "tally --in"},
        {[&](MemoryFiles& f) { f.files["list"] = list; f.files["text"] = text; }, {"tally", "--in", "list", "text"},
         "bad entries stop tally before its text"},
        {[&](MemoryFiles& f) { f.files["text"] = text; f.read_errors["text"] = "Input/output error"; },
         {"tally", "--by4", "/24", "text"}, "a tally whose read fails counts what was read"},
        {[&](MemoryFiles& f) { f.standard_input = text; f.standard_input_error = "Input/output error"; },
         {"tally"}, "a tally of standard input whose read fails"},
        {[&](MemoryFiles& f) { f.files["counts"] = counts; }, {"tally", "--counts", "--by4", "/16", "counts"},
         "tally --counts with bad lines and a sum past 2^64 - 1"},
        {[&](MemoryFiles& f) { f.standard_input = counts; }, {"tally", "--counts", "--hhh", "2"},
         "tally --counts of standard input"},
        {[&](MemoryFiles& f) { f.files["counts"] = counts; f.read_errors["counts"] = "Input/output error"; },
         {"tally", "--counts", "counts"}, "tally --counts whose read fails"},
    };
    for (const Case& c : cases) expect_as_one_thread(c.setup, c.arguments, c.fault);
}

// Captures of a few blocks: packets of both families with VLAN tags and packets of no
// address among them, a pcapng of several sections with a damaged block at a block edge,
// and records cut at the end; read from a named file and from standard input.
TEST(Threads, CapturesAsOnOneThread) {
    using namespace netsift::testing;
    std::mt19937 random(29);
    PcapFile pcap(link_types::ethernet);
    PcapngFile pcapng;
    pcapng.interface(link_types::ethernet).interface(link_types::raw);
    auto host = [&](int net) {
        return "10." + std::to_string(net) + "." + std::to_string(random() % 16) + "." + std::to_string(random() % 256);
    };
    while (pcap.bytes().size() < 3 * block + block / 2) {
        std::size_t payload = random() % 200;
        std::string frame;
        switch (random() % 5) {
            case 0: frame = ethernet_frame(ethertype_arp, std::string(28, 'a')); break;
            case 1:
                frame = ethernet_frame(ethertype_ipv6, ipv6_packet("2001:db8::" + std::to_string(random() % 9 + 1),
                                                                   "2001:db8:1::1", payload));
                break;
            case 2: frame = ethernet_frame(ethertype_ipv4, ipv4_packet(host(1), host(2), payload), {{0x8100, 5}}); break;
            default: frame = ethernet_frame(ethertype_ipv4, ipv4_packet(host(static_cast<int>(random() % 3)), host(9), payload)); break;
        }
        pcap.record(frame);
        pcapng.enhanced(random() % 7 == 0 ? 1 : 0, random() % 7 == 0 ? frame.substr(14) : frame);
        if (pcapng.bytes().size() / block != (pcapng.bytes().size() + 200) / block) {
            pcapng.enhanced(5, frame).section(random() % 2 == 0).interface(link_types::ethernet).interface(link_types::raw);
        }
    }
    const std::string cut_pcap = pcap.bytes() + pcap.bytes().substr(24, 30);
    const std::string cut_pcapng = pcapng.bytes() + PcapngFile().block(0x0BAD, std::string(9000, 'u')).bytes().substr(28, 5000);
    const std::string list = "10.1.0.0/16 # one\n10.2.3.0/24\n2001:db8::5\n";
    struct Case {
        Prepare setup;
        std::vector<std::string> arguments;
        const char* fault;
    } cases[] = {
        {[&](MemoryFiles& f) { f.files["cap"] = cut_pcap; }, {"tally", "cap"}, "tally of a pcap cut at its end"},
        {[&](MemoryFiles& f) { f.standard_input = cut_pcapng; }, {"tally", "--bytes", "--by4", "/24"},
         "tally --bytes of pcapng on standard input"},
        {[&](MemoryFiles& f) { f.files["cap"] = cut_pcapng; }, {"tally", "--pairs", "--by4", "/16", "cap"},
         "tally --pairs"},
        {[&](MemoryFiles& f) { f.files["cap"] = cut_pcap; }, {"tally", "--hhh", "1", "--bytes", "--src", "cap"},
         "tally --hhh by bytes"},
        {[&](MemoryFiles& f) { f.files["cap"] = cut_pcapng; f.files["list"] = list; },
         {"tally", "--in", "list", "--lines", "cap"}, "tally --in"},
        {[&](MemoryFiles& f) { f.files["cap"] = cut_pcap; }, {"sift", "10.1.0.0/16,2001:db8::/120", "cap"},
         "sift of a pcap"},
        {[&](MemoryFiles& f) { f.standard_input = cut_pcapng; }, {"sift", "-v", "10.1.0.0/16"}, "sift -v of pcapng"},
        {[&](MemoryFiles& f) { f.files["cap"] = cut_pcapng; f.files["list"] = list; },
         {"sift", "--which", "-f", "list", "cap"}, "sift --which"},
        {[&](MemoryFiles& f) { f.files["cap"] = cut_pcap; f.output_room = 777777; }, {"sift", "10.0.0.0/8", "cap"},
         "a full disk under sift of a capture"},
    };
    for (const Case& c : cases) expect_as_one_thread(c.setup, c.arguments, c.fault);
}

// Lines past the 512 bytes an entry keeps: short ones at the blocks' edges, one of several
// blocks, one whose comment begins within the kept bytes, and a last line without a line
// feed. On threads each is told too long on its own line, and costs no more than its start.
TEST(Threads, LongLinesAsOnOneThread) {
    const std::string list = lines_with_bad_ones(std::string(600, '7')) + std::string(block * 5 / 2, '1') +
                             "\n10.0.0.1 # " + std::string(block, 'c') + "\n10.0.0.3\n" + std::string(3000, '9');
    struct Case {
        Prepare setup;
        std::vector<std::string> arguments;
        const char* fault;
    } cases[] = {
        {[&](MemoryFiles& f) { f.files["list"] = list; }, {"merge", "list"}, "long lines of a named list"},
        {[&](MemoryFiles& f) { f.standard_input = list; }, {"merge"}, "long lines on standard input"},
        {[&](MemoryFiles& f) { f.standard_input = list; }, {"info", "--json"}, "long lines under info"},
        {[&](MemoryFiles& f) { f.files["list"] = list; f.files["text"] = "10.0.0.1\n"; },
         {"sift", "-f", "list", "text"}, "long lines in sift's list"},
    };
    for (const Case& c : cases) expect_as_one_thread(c.setup, c.arguments, c.fault);
}

// The threads kept between runs: every task once in every run, a run inside a task and
// runs from several threads at once (each done when it returns, whoever served it), and a
// task's exception thrown again on the calling thread, after which the threads still serve.
TEST(Threads, TasksRunOnceEachOnTheThreadsKeptBetweenRuns) {
    for (unsigned threads : {1u, 2u, 7u, 64u}) {
        for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{300}}) {
            std::vector<std::atomic<int>> runs(count);
            run_in_parallel(threads, count, [&](std::size_t task) { ++runs[task]; });
            for (std::size_t task = 0; task < count; ++task) {
                EXPECT_EQ(runs[task].load(), 1) << threads << " threads, task " << task << " of " << count;
            }
        }
    }
    std::atomic<int> inner{0};
    run_in_parallel(4, 4, [&](std::size_t) { run_in_parallel(3, 10, [&](std::size_t) { ++inner; }); });
    EXPECT_EQ(inner.load(), 40);
    std::vector<std::thread> callers;
    std::vector<int> done_on_return(6, 0);
    for (std::size_t caller = 0; caller < done_on_return.size(); ++caller) {
        callers.emplace_back([&, caller] {
            for (int round = 0; round < 20; ++round) {
                std::atomic<int> tasks{0};
                run_in_parallel(4, 50, [&](std::size_t) {
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                    ++tasks;
                });
                if (tasks.load() == 50) ++done_on_return[caller];
            }
        });
    }
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(done_on_return, std::vector<int>(done_on_return.size(), 20));
    EXPECT_THROW(run_in_parallel(4, 100,
                                 [](std::size_t task) {
                                     if (task == 50) throw std::runtime_error("task 50");
                                 }),
                 std::runtime_error);
    std::atomic<int> after{0};
    run_in_parallel(4, 100, [&](std::size_t) { ++after; });
    EXPECT_EQ(after.load(), 100);
}

}  // namespace
}  // namespace netsift
