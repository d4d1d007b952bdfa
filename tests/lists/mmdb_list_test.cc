// MaxMind DB files as lists: which inputs are taken for one (a regular file by its end, a
// stream by its first bytes), and the entries and labels a file gives.
#include "lists/mmdb_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mmdb/writer.h"
#include "tests/support/memory_context.h"

namespace netsift {
namespace {

using testing::MemoryFiles;

struct StringSink final : mmdb::ByteSink {
    std::string bytes;
    void write(std::string_view part) override { bytes += part; }
};

// A file of three networks: two with a map as their record, one IPv6.
std::string three_networks() {
    mmdb::WriterOptions options;
    options.key = "country";
    mmdb::Writer writer(options);
    EXPECT_FALSE(writer.add({Family::ipv4, 0x0a000000u, 0x0affffffu}, "DE"));
    EXPECT_FALSE(writer.add({Family::ipv4, 0xc0a80100u, 0xc0a801ffu}, "FR"));
    EXPECT_FALSE(writer.add({Family::ipv6, make_uint128(0x20010db800000000u, 0), make_uint128(0x20010db8ffffffffu, ~0ull)},
                            "DE"));
    StringSink sink;
    EXPECT_FALSE(writer.write(sink));
    return sink.bytes;
}

// A command's context over in-memory files, for one reading each.
struct Reading : testing::MemoryContext {
    Reading() : MemoryContext("merge", "usage: netsift merge [FILE...]\n") {}

    MmdbCheck check(const std::string& path, std::string& bytes) {
        LineReader reader(files, path);
        EXPECT_TRUE(reader.open());
        MmdbCheck checked = check_for_mmdb(context, reader, bytes);
        if (checked == MmdbCheck::list) {
            // The list is read from its start still.
            std::string_view line;
            std::string lines;
            while (reader.next(line)) lines += std::string(line) + "\n";
            bytes = lines;
        }
        err.flush();
        return checked;
    }

    std::vector<std::string> entries(const std::string& bytes, std::string_view path) {
        std::vector<std::string> lines;
        bool read = read_mmdb_entries(context, "db", bytes, path, [&](const MmdbEntry& entry) {
            lines.push_back(std::to_string(entry.number) + " " + std::string(entry.text) + " " + std::string(entry.label));
        });
        err.flush();
        if (!read) lines.push_back("refused");
        return lines;
    }
};

TEST(MmdbList, TakesAFileByItsMarkerWhateverItsName) {
    Reading reading;
    MemoryFiles& files = reading.files;
    auto check = [&](const std::string& path, std::string& bytes) { return reading.check(path, bytes); };
    std::string file = three_networks();
    files.files["countries.csv"] = file;
    files.files["list"] = "10.0.0.0/8\n\\xab\n";
    std::string bytes;
    EXPECT_EQ(check("countries.csv", bytes), MmdbCheck::mmdb);
    EXPECT_EQ(bytes, file);
    EXPECT_EQ(check("list", bytes), MmdbCheck::list);
    EXPECT_EQ(bytes, "10.0.0.0/8\n\\xab\n");
    // A list that quotes the marker in its last line stays a list: no tree starts it. It was
    // once read as a broken database ("a data field runs past the end of its section").
    std::string quoting = "10.0.0.0/8 # \xab\xcd\xefMaxMind.com\n";
    files.files["quoting"] = quoting;
    EXPECT_EQ(check("quoting", bytes), MmdbCheck::list);
    EXPECT_EQ(bytes, quoting);

    // A stream: by a NUL byte in its first bytes, the rest read whole.
    struct Stream {
        std::string input;
        MmdbCheck checked;
        std::string bytes;
        std::string error;
    } streams[] = {
        {file, MmdbCheck::mmdb, file, ""},
        {"1.2.3.4\n5.6.7.8", MmdbCheck::list, "1.2.3.4\n5.6.7.8\n", ""},
        // Read whole for a file that is none after all, then as lines from its start.
        {std::string("\0\0\x01" "binary\n1.2.3.4", 17), MmdbCheck::list, std::string("\0\0\x01" "binary\n1.2.3.4\n", 18),
         ""},
        // A NUL byte after the first line, or a first record of zero (a node leading to
        // itself, as /dev/zero's bytes are), is a list's, looked at no further.
        {std::string("1.2.3.4\n\0\0\x01", 11), MmdbCheck::list, std::string("1.2.3.4\n\0\0\x01\n", 12), ""},
        {std::string(10000, '\0'), MmdbCheck::list, std::string(10000, '\0') + "\n", ""},
    };
    for (const Stream& stream : streams) {
        Reading fresh;
        fresh.files.standard_input = stream.input;
        fresh.files.read_limit = 7;
        std::string read;
        EXPECT_EQ(fresh.check("-", read), stream.checked);
        EXPECT_EQ(read, stream.bytes);
        EXPECT_EQ(fresh.files.standard_error, stream.error);
    }
}

TEST(MmdbList, EntriesAndTheirLabels) {
    Reading reading;
    MemoryFiles& files = reading.files;
    auto entries = [&](const std::string& bytes, std::string_view path) { return reading.entries(bytes, path); };
    std::string file = three_networks();
    EXPECT_EQ(entries(file, "country"),
              (std::vector<std::string>{"1 10.0.0.0/8 DE", "2 192.168.1.0/24 FR", "3 2001:db8::/32 DE"}));
    EXPECT_EQ(entries(file, ""), (std::vector<std::string>{"1 10.0.0.0/8 {\"country\":\"DE\"}",
                                                           "2 192.168.1.0/24 {\"country\":\"FR\"}",
                                                           "3 2001:db8::/32 {\"country\":\"DE\"}"}));
    // A path that leads nowhere leaves the entries without a label.
    EXPECT_EQ(entries(file, "asn"),
              (std::vector<std::string>{"1 10.0.0.0/8 ", "2 192.168.1.0/24 ", "3 2001:db8::/32 "}));
    EXPECT_EQ(files.standard_error, "");

    EXPECT_EQ(entries(file.substr(0, 30), ""), (std::vector<std::string>{"refused"}));
    EXPECT_EQ(files.standard_error, "netsift: db: not a MaxMind DB file: no metadata marker in its last 128 KiB\n");
}

}  // namespace
}  // namespace netsift
