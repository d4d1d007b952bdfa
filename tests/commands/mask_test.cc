// netsift mask in memory: what each option replaces, the key and map files, the messages
// and the exit codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/command_cases.h"
#include "tests/support/command_harness.h"

namespace netsift {
namespace {

using namespace testing;

// The sample key published with Crypto-PAn, raw and in hexadecimal.
const std::string sample_key(
    "\x15\x22\x17\x8d\x33\xa4\xcf\x80\x13\x0a\x5b\x16\x49\x90\x7d\x10\xd8\x98\x8f\x83\x79\x79\x65\x27\x62\x57\x4c\x2d\x2a\x84\x22\x02",
    32);
const std::string sample_key_hex = "1522178d33a4cf80130a5b1649907d10d8988f837979652762574c2d2a842202\n";

struct MaskCase {
    std::vector<std::string> arguments;
    std::string input;
    std::string output;
};

// Each case finds both key files in memory whether it names one or not, and must end with 0 and
// nothing on standard error. Cases with messages or other exit codes call expect_run themselves.
void expect_masks(const std::vector<MaskCase>& cases) {
    for (const MaskCase& c : cases) {
        expect_run(command_line("mask", c.arguments), c.input, {{"key", sample_key}, {"key.hex", sample_key_hex}},
                   {c.output, "", 0}, shown_arguments(c.arguments));
    }
}

TEST(Mask, ReplacesEachAddressAndKeepsEveryOtherByte) {
    // The text with a NUL is built with its length, 5 bytes and then the 8 of the address, since a
    // plain literal would end at the NUL and the case would lose its address.
    expect_masks({
        {{}, "from 203.0.113.77 port 22\n[2001:db8:aaaa:bbbb::1]:443\n", "from 203.0.113.0 port 22\n[2001:db8:aaaa::]:443\n"},
        // No line feed added at the end, carriage returns and NULs kept: the input's bytes.
        {{}, std::string("a\r\n\0 10.1.2.3", 13), std::string("a\r\n\0 10.1.2.0", 13)},
        {{}, "", ""},
        {{"--keep4", "/16", "--keep6", "32"}, "10.1.2.3 2001:db8:1::1\n", "10.1.0.0 2001:db8::\n"},
        // A length for one family leaves the other at its default.
        {{"--keep4", "/32"}, "10.1.2.3 2001:db8:1:2::1\n", "10.1.2.3 2001:db8:1::\n"},
        {{"--key-file", "key"}, "128.11.68.132 129.118.74.4 130.132.252.244\n",
         "135.242.180.132 134.136.186.123 133.68.164.234\n"},
        {{"--key-file", "key.hex"}, "::ffff:128.11.68.132 2001:db8::1\n",
         "::ffff:135.242.180.132 4401:2bc:603f:d91d:27f:ff8e:e6f1:dc1e\n"},
        // With a key, the lengths clear the host bits of the pseudonym.
        {{"--key-file", "key", "--keep4", "/24", "--keep6", "/32"}, "128.11.68.132 2001:db8::1\n",
         "135.242.180.0 4401:2bc::\n"},
        {{"--preserve", "192.0.2.0/24,2001:db8::/32", "--preserve", "10.0.0.1"},
         "192.0.2.7 198.51.100.7 2001:db8::7 10.0.0.1 10.0.0.2\n", "192.0.2.7 198.51.100.0 2001:db8::7 10.0.0.1 10.0.0.0\n"},
        {{"--only", "198.51.100.0/24"}, "192.0.2.7 198.51.100.7 ::ffff:198.51.100.8\n",
         "192.0.2.7 198.51.100.0 ::ffff:198.51.100.0\n"},
        {{"--only", "10.0.0.0/8", "--preserve", "10.1.0.0/16"}, "10.1.2.3 10.2.3.4 11.0.0.1\n", "10.1.2.3 10.2.3.0 11.0.0.1\n"},
        {{"-j", "3"}, "10.1.2.3\n", "10.1.2.0\n"},
    });
}

TEST(Mask, PreservesTheEntriesOfListsAsSiftReadsThem) {
    MemoryFiles files;
    files.files["own.txt"] = "# our networks\n192.0.2.0/24 ; office\n2001:db8::/32\n";
    files.files["own.csv"] = "name,network\nlab,198.51.100.0/24\n";
    files.standard_input = "192.0.2.9 198.51.100.9 203.0.113.9 2001:db8::9\n";
    CommandResult run = run_in_memory(files, {"mask", "-f", "own.txt"});
    EXPECT_EQ(run.standard_output, "192.0.2.9 198.51.100.0 203.0.113.0 2001:db8::9\n");
    EXPECT_EQ(run.exit_code, 0);
    // The next run uses the same MemoryFiles, so the first run's output is cleared before the
    // check that nothing was written.
    files.standard_output.clear();
    // Field 2 of the header line is the word network, which is no address. Unlike merge, which
    // skips a bad line and answers, mask stops: with an entry dropped, addresses meant to stay
    // would be masked.
    run = run_in_memory(files, {"mask", "-f", "own.txt", "--preserve-file", "own.csv", "--field", "2", "--delimiter", ","});
    // The header line is told and the run stops before any text.
    EXPECT_EQ(run.standard_output, "");
    EXPECT_EQ(run.exit_code, 2);
}

TEST(Mask, MapsEachDistinctAddressOnceInTheOrderFirstSeen) {
    MemoryFiles files;
    files.standard_input = "10.1.2.3 10.1.2.4\n::ffff:10.1.2.3 2001:db8:1:2::3 10.1.2.4\n";
    CommandResult run = run_in_memory(files, {"mask", "--map", "out.map"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.standard_error, "");
    EXPECT_EQ(files.files["out.map"], "10.1.2.3 10.1.2.0\n10.1.2.4 10.1.2.0\n2001:db8:1:2::3 2001:db8:1::\n");
    EXPECT_EQ(files.open_files, 0);

    // The map is as secret as the key: an existing file is never written over.
    files.standard_output.clear();
    // out.map is left over from the run above, which is what makes this one fail. It stops before
    // any text is masked.
    run = run_in_memory(files, {"mask", "--map", "out.map"});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.standard_output, "");
    EXPECT_EQ(run.standard_error, "netsift: out.map: File exists\n");

    MemoryFiles full;
    full.standard_input = "10.1.2.3\n";
    // A map that cannot be written ends with 1, as a failed output does, while one that already
    // exists ends with 2.
    full.write_errors["new.map"] = "No space left on device";
    run = run_in_memory(full, {"mask", "--map", "new.map"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.standard_error, "netsift: new.map: No space left on device\n");
}

TEST(Mask, TellsWhatIsWrongWithAKeyAndStopsBeforeAnyText) {
    // Length is judged first: 0123 is all hexadecimal digits but only 4 bytes. The optional line
    // feed belongs to the hexadecimal form alone, so a raw key with one has 33 bytes and is
    // refused. Bytes are numbered from 1 in the message.
    struct Case {
        std::string key;
        std::string message;
    } cases[] = {
        {"0123", "netsift: k: not a key: 4 bytes, where a key is 32 bytes or 64 hexadecimal digits and an optional "
                 "line feed\n"},
        {sample_key + "\n", "netsift: k: not a key: 33 bytes, where a key is 32 bytes or 64 hexadecimal digits and an "
                            "optional line feed\n"},
        {std::string(64, 'x'), "netsift: k: not a key: byte 1 of 64 is not a hexadecimal digit\n"},
    };
    for (const Case& c : cases) expect_run({"mask", "--key-file", "k"}, "10.1.2.3\n", {{"k", c.key}}, {"", c.message, 2}, c.key);
    CommandResult missing = run_in_memory({"mask", "--key-file", "none"}, "10.1.2.3\n");
    // A missing key file ends with 2, unlike a missing input file, which ends with 1.
    EXPECT_EQ(missing.exit_code, 2);
    EXPECT_EQ(missing.standard_error, "netsift: none: No such file or directory\n");

    // A key others may read still serves, with a warning.
    MemoryFiles files;
    files.files["k"] = sample_key;
    files.readable_by_all.insert("k");
    files.standard_input = "128.11.68.132\n";
    expect_run(files, {"mask", "--key-file", "k"},
               {"135.242.180.132\n", "netsift: k: warning: other users can read this key file\n", 0});
}

TEST(Mask, RefusesBadOptionsAndEntries) {
    // An option whose value cannot be read gets the hint about --help. A bad entry in a list of
    // networks is named by itself, without the good ones beside it and without the hint; for an
    // empty entry the name between the colons is empty.
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"--keep4", "/33"}, "netsift: mask: --keep4: prefix length 33 is above 32\nTry 'netsift mask --help'.\n"},
        {{"--keep6", "x"}, "netsift: mask: --keep6: unexpected character 'x'\nTry 'netsift mask --help'.\n"},
        {{"--keep4"}, "netsift: mask: option --keep4 needs a value\nTry 'netsift mask --help'.\n"},
        {{"--preserve", "10.0.0.0/8,300.1.1.1"}, "netsift: 300.1.1.1: 300 is above 255\n"},
        {{"--only", ""}, "netsift: : empty entry\n"},
    };
    for (const Case& c : cases) expect_run(command_line("mask", c.arguments), "10.1.2.3\n", {}, {"", c.message, 2}, c.message);
}

TEST(Mask, ReadsEveryInputItCanAndTellsTheOthers) {
    MemoryFiles files;
    files.files["a.log"] = "10.1.2.3\n";
    files.files["b.log"] = "10.4.5.6";
    // out.log is both an input and the file that standard output goes to. Reading it would feed
    // the command its own output, so it is told and passed over.
    files.files["out.log"] = "";
    files.output_path = "out.log";
    CommandResult run = run_in_memory(files, {"mask", "a.log", "missing.log", "out.log", "b.log"});
    // The files before and after the failing ones are both masked, in the order named, and b.log
    // gets no line feed at its end because it had none.
    EXPECT_EQ(run.standard_output, "10.1.2.0\n10.4.5.0");
    EXPECT_EQ(run.standard_error,
              "netsift: missing.log: No such file or directory\nnetsift: out.log: input file is also the output\n");
    // A missing file alone ends with 1, as the last run on these files shows; the input that is
    // also the output raises the code to 2.
    EXPECT_EQ(run.exit_code, 2);
    files.standard_output.clear();
    files.standard_error.clear();
    EXPECT_EQ(run_in_memory(files, {"mask", "a.log", "missing.log"}).exit_code, 1);

    MemoryFiles full;
    // 20000 lines of 9 bytes make 180000 bytes of output against room for 1000, so the write fails
    // well before the end.
    for (int i = 0; i < 20000; ++i) full.standard_input += "10.1.2.3\n";
    full.output_room = 1000;
    run = run_in_memory(full, {"mask"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.standard_error, "netsift: standard output: No space left on device\n");
}

}  // namespace
}  // namespace netsift
