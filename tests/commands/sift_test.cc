// netsift sift in memory: what each option prints, the exit codes and the messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/command_cases.h"
#include "tests/support/command_harness.h"

namespace netsift {
namespace {

using namespace testing;

// Runs the sift command in memory and compares the printed text, the messages and the exit code.
// Most tests go through expect_runs, which puts "sift" in front of a row's arguments and demands
// an empty standard error; the others build a MemoryFiles for named files, short reads, lost
// output or a terminal. Exit code 0 means a line was selected, 1 that none was, and 2 that
// something went wrong. The shared sample text mixes real addresses with look-alikes that must not
// match.
const std::string text =
    "a 10.1.2.3:8080 b\n"
    "[2001:db8::1]:443\n"
    "from=10.1.2.3,\n"
    "host 1.2.3.4.\n"
    "1.2.3.4.5\n"
    "010.1.2.3\n"
    "00:11:22:33:44:55\n"
    "::ffff:1.2.3.4\n"
    "other 192.168.0.1\n"
    "no address\n";

// One quiet run. The arguments leave out the command name, which expect_runs adds, and exit_code
// may be 0 or 1, since finding nothing is a result and not an error.
struct Case {
    std::vector<std::string> arguments;
    std::string input;
    int exit_code;
    std::string output;
};

void expect_runs(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        expect_run(command_line("sift", c.arguments), c.input, {}, {c.output, "", c.exit_code},
                   shown_arguments(c.arguments));
    }
}

TEST(Sift, SelectsTheLinesEachOptionAsksFor) {
    expect_runs({
        {{"10.0.0.0/8,1.2.3.4"}, text, 0, "a 10.1.2.3:8080 b\nfrom=10.1.2.3,\nhost 1.2.3.4.\n"},
        {{"2001:db8::/32"}, text, 0, "[2001:db8::1]:443\n"},
        // The mapped address is IPv6 only; its dotted tail is no IPv4 address of its own.
        {{"1.2.3.0/24"}, "::ffff:1.2.3.4\n", 1, ""},
        {{"::ffff:0:0/96"}, text, 0, "::ffff:1.2.3.4\n"},
        // -v: lines without an address and lines whose addresses are all outside.
        {{"-v", "10.0.0.0/8,1.2.3.4,::/0"}, text, 0,
         "1.2.3.4.5\n010.1.2.3\n00:11:22:33:44:55\nother 192.168.0.1\nno address\n"},
        {{"-c", "10.0.0.0/8"}, text, 0, "2\n"},
        {{"-c", "-v", "0.0.0.0/0,::/0"}, text, 0, "4\n"},
        {{"-c", "192.0.2.0/24"}, text, 1, "0\n"},
        // -o: every matching address of a line, in the order of the text.
        {{"-o", "0.0.0.0/0"}, "x 1.1.1.1 y 9.9.9.9 [::1] 2.2.2.2\n", 0, "1.1.1.1\n9.9.9.9\n2.2.2.2\n"},
        {{"-o", "2001:db8::/32"}, "2001:DB8::A and 2001:db8:0::b\n", 0, "2001:DB8::A\n2001:db8:0::b\n"},
        {{"-o", "-c", "0.0.0.0/0"}, "1.1.1.1 2.2.2.2\n3.3.3.3\n", 0, "2\n"},  // -c counts lines
        {{"10.0.0.0/8"}, "", 1, ""},
        {{"10.0.0.0/8"}, "nothing here\n", 1, ""},
        // Blanks around an entry between the commas; the same entry twice.
        {{" 10.0.0.0/8 , 10.0.0.0/8"}, "10.0.0.1\n", 0, "10.0.0.1\n"},
    });
}

TEST(Sift, WhichNamesTheNarrowestEntryOfTheFirstMatch) {
    expect_runs({
        {{"--which", "10.0.0.0/8,10.1.0.0/16,10.1.2.3"}, "10.1.2.3\n10.1.9.9\n10.9.9.9\n", 0,
         "10.1.2.3/32\t10.1.2.3\n10.1.0.0/16\t10.1.9.9\n10.0.0.0/8\t10.9.9.9\n"},
        // On a tie, the entry given first; host bits dropped, a range that is no CIDR as is.
        {{"--which", "10.0.0.7/24,10.0.0.0-10.0.0.255,10.0.0.1-10.0.0.2"}, "10.0.0.1 10.0.0.9\n", 0,
         "10.0.0.1-10.0.0.2\t10.0.0.1 10.0.0.9\n"},
        {{"--which", "10.0.0.0-10.0.0.255,10.0.0.7/24"}, "10.0.0.9\n", 0, "10.0.0.0/24\t10.0.0.9\n"},
        // The first matching address decides, not the first address.
        {{"--which", "2001:db8::/32,::/0"}, "1.1.1.1 2001:db8::5\n", 0, "2001:db8::/32\t1.1.1.1 2001:db8::5\n"},
        // Overlapping ranges, neither inside the other: the narrower wins where both hold.
        {{"--which", "10.0.0.0-10.0.0.100,10.0.0.50-10.0.0.120"}, "10.0.0.49\n10.0.0.60\n10.0.0.110\n", 0,
         "10.0.0.0-10.0.0.100\t10.0.0.49\n10.0.0.50-10.0.0.120\t10.0.0.60\n10.0.0.50-10.0.0.120\t10.0.0.110\n"},
        {{"--which", "0.0.0.0/0,255.255.255.255"}, "255.255.255.255\n0.0.0.0\n", 0,
         "255.255.255.255/32\t255.255.255.255\n0.0.0.0/0\t0.0.0.0\n"},
        {{"--which", "::/0,ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"}, "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff\n::\n", 0,
         "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff/128\tffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff\n::/0\t::\n"},
        {{"-o", "--which", "10.0.0.0/8,10.1.0.0/16"}, "10.1.1.1 10.2.2.2 1.1.1.1\n", 0,
         "10.1.0.0/16\t10.1.1.1\n10.0.0.0/8\t10.2.2.2\n"},
        {{"-c", "--which", "10.0.0.0/8"}, "10.1.1.1\n", 0, "1\n"},
    });
}

TEST(Sift, LinesPassThroughByteForByte) {
    // The explicit length keeps the leading NUL. At 14 it also takes in the literal's closing NUL,
    // so the line ends in a carriage return and a NUL.
    std::string nul_line("\0 10.0.0.1 \xff\r", 14);
    // A lone carriage return is no line end, and "\r\n" goes out as it came in. The last row has
    // its match behind 300,000 other bytes, and the whole line must still be printed.
    expect_runs({
        {{"10.0.0.0/8"}, nul_line + "\n", 0, nul_line + "\n"},   // NUL, high bytes, CR kept
        {{"10.0.0.0/8"}, "x\n10.0.0.1", 0, "10.0.0.1\n"},        // a last line without LF gets one
        {{"10.0.0.0/8"}, "10.0.0.1\r\n", 0, "10.0.0.1\r\n"},
        {{"10.0.0.0/8"}, std::string(300000, 'x') + " 10.0.0.1\n", 0, std::string(300000, 'x') + " 10.0.0.1\n"},
    });
}

TEST(Sift, BadEntriesStopTheRunBeforeAnyText) {
    struct Refusal {
        std::vector<std::string> arguments;
        std::string message;
    } refusals[] = {
        {{"sift", "300.1.1.1/8"}, "netsift: 300.1.1.1/8: 300 is above 255\n"},
        {{"sift", "10.0.0.0/8,,1.2.3.4"}, "netsift: 10.0.0.0/8,,1.2.3.4: empty entry\n"},
        {{"sift", "10.0.0.0/33,x"},
         "netsift: 10.0.0.0/33: prefix length 33 is above 32\nnetsift: x: not an address\n"},
        {{"sift", "1.2.3.9-1.2.3.4"}, "netsift: 1.2.3.9-1.2.3.4: first address is above the last\n"},
        {{"sift", "-f", "list", "10.0.0.0/8"}, "netsift: list:3: not an address\n"},
        {{"sift", "-f", "missing"}, "netsift: missing: No such file or directory\n"},
    };
    for (const Refusal& refusal : refusals) {
        expect_run(refusal.arguments, "10.0.0.1\n", {{"list", "# a list\n10.0.0.0/8\nbad\n"}}, {"", refusal.message, 2},
                   refusal.message);
    }
}

TEST(Sift, EntryFilesAndTextFiles) {
    MemoryFiles files;
    files.files["list"] = "# blocked\n10.0.0.0/8\n\n2001:db8::/32  # documentation\n";
    files.files["more"] = "1.2.3.4";
    files.files["a.log"] = "10.0.0.1 a\n1.2.3.4 a\n";
    files.files["b.log"] = "2001:db8::1 b\n9.9.9.9 b";
    // The runs share one set of files, so both outputs are cleared first; otherwise text from an
    // earlier run would stay in the comparison.
    auto rerun = [&](const std::vector<std::string>& arguments) {
        files.standard_output.clear();
        files.standard_error.clear();
        return run_in_memory(files, arguments);
    };
    // With -f a first operand that reads as entries is NETWORKS, else it is a FILE.
    CommandResult run = rerun({"sift", "-f", "list", "a.log", "b.log"});
    EXPECT_EQ(run.standard_output, "10.0.0.1 a\n2001:db8::1 b\n");
    EXPECT_EQ(run.exit_code, 0);
    // Here the first operand does read as an entry. It adds to the list and does not replace it,
    // so both lines of a.log match.
    run = rerun({"sift", "-flist", "1.2.3.4", "a.log"});
    EXPECT_EQ(run.standard_output, "10.0.0.1 a\n1.2.3.4 a\n");
    // Entries from several -f options add up, and an entry file may end without a line feed, as
    // "more" does.
    run = rerun({"sift", "a.log", "-f", "list", "--file=more"});
    EXPECT_EQ(run.standard_output, "10.0.0.1 a\n1.2.3.4 a\n");
    // -c counts over every file together.
    run = rerun({"sift", "-c", "0.0.0.0/0", "a.log", "b.log"});
    EXPECT_EQ(run.standard_output, "3\n");
    // A missing file is reported, the others are read, and the exit code is 2.
    run = rerun({"sift", "10.0.0.0/8", "a.log", "gone", "b.log"});
    EXPECT_EQ(run.standard_output, "10.0.0.1 a\n");
    EXPECT_EQ(run.standard_error, "netsift: gone: No such file or directory\n");
    // Code 2 wins over the 0 that the match in a.log would give, so a script can tell that part of
    // the text was not read.
    EXPECT_EQ(run.exit_code, 2);
    // Standard input is empty in this test, so "-" is accepted among the files and adds no lines.
    run = rerun({"sift", "10.0.0.0/8", "-", "a.log"});
    EXPECT_EQ(run.standard_output, "10.0.0.1 a\n");
}

TEST(Sift, UsageErrors) {
    struct Usage {
        std::vector<std::string> arguments;
        std::string message;
    } usages[] = {
        {{"sift"}, "netsift: sift: missing operand NETWORKS\n"},
        {{"sift", "-x", "10.0.0.0/8"}, "netsift: sift: unknown option -x\n"},
        {{"sift", "-v", "-o", "10.0.0.0/8"}, "netsift: sift: -v and -o cannot go together\n"},
        {{"sift", "-v", "--which", "10.0.0.0/8"},
         "netsift: sift: -v and --which cannot go together\n"},
    };
    for (const Usage& usage : usages) {
        CommandResult run = run_in_memory(usage.arguments, "10.0.0.1\n");
        EXPECT_EQ(run.exit_code, 2) << usage.message;
        EXPECT_EQ(run.standard_output, "");
        EXPECT_EQ(run.standard_error, usage.message + "Try 'netsift sift --help'.\n");
    }
    MemoryFiles files;
    files.input_is_terminal = true;
    CommandResult run = run_in_memory(files, {"sift", "10.0.0.0/8"});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.standard_error.rfind("usage: netsift sift", 0), 0u);
}

TEST(Sift, ChunkBoundariesAnywhere) {
    MemoryFiles files;
    // Three bytes at a time cut the text into "x 1", "0.0", ".0.", "1\n2" and so on, so both
    // addresses and line ends fall across reads.
    files.read_limit = 3;
    files.standard_input = "x 10.0.0.1\n2001:db8::1\n10.0.0.2";
    CommandResult run = run_in_memory(files, {"sift", "10.0.0.0/8"});
    EXPECT_EQ(run.standard_output, "x 10.0.0.1\n10.0.0.2\n");
}

TEST(Sift, LostOutputEndsWithTwo) {
    MemoryFiles files;
    files.standard_input = "10.0.0.1\n";
    // With no room at all the one selected line is lost. The code must be 2, because 1 would tell
    // the caller that nothing matched.
    files.output_room = 0;
    CommandResult run = run_in_memory(files, {"sift", "10.0.0.0/8"});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.standard_error, "netsift: standard output: No space left on device\n");
}

TEST(Sift, OwnRecordsTakeThePlatformLineEnd) {
    // The input ends in a bare line feed, so a carriage return in the output must come from sift
    // itself.
    auto on_windows = [](const std::vector<std::string>& arguments) {
        MemoryFiles files;
        files.line_ending = "\r\n";
        files.standard_input = "10.0.0.1 10.0.0.2\n";
        return run_in_memory(files, arguments).standard_output;
    };
    EXPECT_EQ(on_windows({"sift", "-o", "10.0.0.0/8"}), "10.0.0.1\r\n10.0.0.2\r\n");
    EXPECT_EQ(on_windows({"sift", "-c", "10.0.0.0/8"}), "1\r\n");
    // A line passes through with the bytes it had.
    EXPECT_EQ(on_windows({"sift", "10.0.0.0/8"}), "10.0.0.1 10.0.0.2\n");
}

}  // namespace
}  // namespace netsift
