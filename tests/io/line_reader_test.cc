// The line reader: lines across chunk and read boundaries, line ends, failures.
#include "io/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/memory_files.h"

namespace netsift {
namespace {

using testing::MemoryFiles;

struct Lines {
    std::vector<std::string> lines;  // each with "\n" when it ended with a line feed
    std::vector<std::uint64_t> numbers;
    bool failed = false;
    std::string reason;
};

Lines read_lines(MemoryFiles& files, std::string_view path,
                 std::size_t chunk = LineReader::default_chunk) {
    LineReader reader(files, path, chunk);
    Lines read;
    if (!reader.open()) {
        read.failed = true;
        read.reason = reader.reason();
        return read;
    }
    std::string_view line;
    while (reader.next(line)) {
        read.lines.push_back(std::string(line) + (reader.ended_with_line_feed() ? "\n" : ""));
        read.numbers.push_back(reader.line_number());
    }
    read.failed = reader.failed();
    read.reason = reader.reason();
    return read;
}

Lines read_input(std::string input, std::size_t chunk = LineReader::default_chunk,
                 std::size_t read_limit = static_cast<std::size_t>(-1)) {
    MemoryFiles files;
    files.standard_input = std::move(input);
    files.read_limit = read_limit;
    return read_lines(files, "-", chunk);
}

using Texts = std::vector<std::string>;

TEST(LineReader, GivesEveryByteBackInItsLine) {
    const struct {
        std::string input;
        Texts lines;
    } cases[] = {
        {"", {}},
        {"\n", {"\n"}},
        {"\n\n", {"\n", "\n"}},
        {"a\nbc\n", {"a\n", "bc\n"}},
        // A last line without a line feed is still a line.
        {"a\nbc", {"a\n", "bc"}},
        // A carriage return belongs to the line: the bytes pass through unchanged.
        {"a\r\nb\r\n\r", {"a\r\n", "b\r\n", "\r"}},
        // Any byte value, NUL included.
        {std::string("x\0y\n\xff\n", 6), {std::string("x\0y\n", 4), "\xff\n"}},
    };
    // Every chunk size and read size puts the boundaries somewhere else.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5},
                              LineReader::default_chunk}) {
        for (std::size_t limit : {std::size_t{1}, std::size_t{2}, static_cast<std::size_t>(-1)}) {
            for (const auto& row : cases) {
                Lines read = read_input(row.input, chunk, limit);
                EXPECT_EQ(read.lines, row.lines)
                    << ::testing::PrintToString(row.input) << " chunk " << chunk << " limit " << limit;
                EXPECT_FALSE(read.failed);
            }
        }
    }
}

// The blocks next_lines gives out, each as it came.
struct Blocks {
    Texts blocks;
    std::vector<bool> line_feeds;  // ended_with_line_feed() after each block
    bool failed = false;
};

Blocks read_blocks(MemoryFiles& files, std::string_view path, std::size_t chunk, std::size_t read_limit) {
    files.read_limit = read_limit;
    LineReader reader(files, path, chunk);
    Blocks read;
    if (!reader.open()) return read;
    std::string_view lines;
    while (reader.next_lines(lines)) {
        read.blocks.emplace_back(lines);
        read.line_feeds.push_back(reader.ended_with_line_feed());
    }
    read.failed = reader.failed();
    return read;
}

Blocks read_input_blocks(std::string input, std::size_t chunk, std::size_t read_limit) {
    MemoryFiles files;
    files.standard_input = std::move(input);
    return read_blocks(files, "-", chunk, read_limit);
}

constexpr std::size_t whole = static_cast<std::size_t>(-1);  // reads as large as asked

TEST(LineReader, NextLinesGivesWholeLinesAsTheBufferHoldsThem) {
    const struct {
        std::string input;
        std::size_t chunk;
        std::size_t read_limit;
        Texts blocks;
    } cases[] = {
        {"", 4, whole, {}},
        {"\n\n", LineReader::default_chunk, whole, {"\n\n"}},
        // The final line without a line feed comes on its own after the whole lines.
        {"a\nbc", LineReader::default_chunk, whole, {"a\n", "bc"}},
        {"abc", LineReader::default_chunk, whole, {"abc"}},
        // The line feed is the chunk's last byte: the block ends there.
        {"abc\ndefg\n", 4, whole, {"abc\n", "defg\n"}},
        // The line feed is the byte after the chunk: the buffer grows and the block takes
        // every line it then holds.
        {"abcd\nef\n", 4, whole, {"abcd\nef\n"}},
        // A line that starts in one chunk and ends in the next, then a final part.
        {"ab\ncd\nef", 4, whole, {"ab\n", "cd\n", "ef"}},
        // Short reads: a block ends at the last line feed read so far.
        {"ab\ncd\n", LineReader::default_chunk, 1, {"ab\n", "cd\n"}},
        {"ab\ncd\n", LineReader::default_chunk, 4, {"ab\n", "cd\n"}},
        // A carriage return stays with its line, also when the chunk ends between it and
        // the line feed.
        {"a\r\nb\r\n", LineReader::default_chunk, whole, {"a\r\nb\r\n"}},
        {"a\r\nb\r\n", 2, whole, {"a\r\n", "b\r\n"}},
        {"a\r\nb\r", 2, whole, {"a\r\n", "b\r"}},
    };
    for (const auto& row : cases) {
        Blocks read = read_input_blocks(row.input, row.chunk, row.read_limit);
        EXPECT_EQ(read.blocks, row.blocks)
            << ::testing::PrintToString(row.input) << " chunk " << row.chunk << " limit " << row.read_limit;
        EXPECT_FALSE(read.failed);
    }
}

TEST(LineReader, NextLinesGivesEveryByteOnceWhereverTheChunksAndReadsEnd) {
    const std::string inputs[] = {
        "",
        "\n",
        "a\nbc\n",
        "a\nbc",
        "abcdefgh\n\n\nij\n",
        "a\r\nb\r\n\r",
        "12345678\n1234567\n123456789",
        std::string("x\0y\n\xff", 5),
    };
    for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4}, std::size_t{7},
                              std::size_t{8}, std::size_t{9}, LineReader::default_chunk}) {
        for (std::size_t limit : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}, whole}) {
            for (const std::string& input : inputs) {
                const std::string where = ::testing::PrintToString(input) + " chunk " + std::to_string(chunk) +
                                          " limit " + std::to_string(limit);
                Blocks read = read_input_blocks(input, chunk, limit);
                std::string joined;
                for (std::size_t index = 0; index < read.blocks.size(); ++index) {
                    const std::string& block = read.blocks[index];
                    ASSERT_FALSE(block.empty()) << where;
                    const bool last = index + 1 == read.blocks.size();
                    // Only the input's final line may end a block without a line feed.
                    EXPECT_TRUE(block.back() == '\n' || last) << where << " block " << index;
                    EXPECT_EQ(read.line_feeds[index], block.back() == '\n') << where << " block " << index;
                    joined += block;
                }
                EXPECT_EQ(joined, input) << where;
                EXPECT_FALSE(read.failed) << where;
            }
        }
    }
}

TEST(LineReader, NextLinesStopsAtAReadFailureWithoutTheUnfinishedLine) {
    for (std::size_t chunk : {std::size_t{3}, LineReader::default_chunk}) {
        MemoryFiles files;
        files.files["disk"] = "a\nb\npartial";
        files.read_errors["disk"] = "Input/output error";
        Blocks read = read_blocks(files, "disk", chunk, whole);
        std::string joined;
        for (const std::string& block : read.blocks) joined += block;
        EXPECT_EQ(joined, "a\nb\n") << "chunk " << chunk;
        EXPECT_TRUE(read.failed) << "chunk " << chunk;
    }
}

TEST(LineReader, ReadsALineLongerThanTheChunk) {
    std::string long_line(1'000'003, 'x');
    Lines read = read_input("a\n" + long_line + "\nb", 4096);
    EXPECT_EQ(read.lines, (Texts{"a\n", long_line + "\n", "b"}));
}

TEST(LineReader, ReadsManyChunks) {
    std::string input;
    Texts expected;
    for (int i = 0; i < 100'000; ++i) {
        expected.push_back(std::to_string(i) + "\n");
        input += expected.back();
    }
    Lines read = read_input(input, 1000, 777);
    EXPECT_EQ(read.lines, expected);
    EXPECT_EQ(read.numbers.back(), 100'000u);
}

TEST(LineReader, CountsLinesFromOne) {
    Lines read = read_input("a\n\nb");
    EXPECT_EQ(read.numbers, (std::vector<std::uint64_t>{1, 2, 3}));
}

TEST(LineReader, ReadsANamedFile) {
    MemoryFiles files;
    files.files["list.txt"] = "10.0.0.0/8\n";
    Lines read = read_lines(files, "list.txt");
    EXPECT_EQ(read.lines, (Texts{"10.0.0.0/8\n"}));
    EXPECT_EQ(files.open_files, 0) << "the file is closed with its reader";
}

TEST(LineReader, TellsWhyAFileCannotBeOpened) {
    MemoryFiles files;
    Lines read = read_lines(files, "missing.txt");
    EXPECT_TRUE(read.failed);
    EXPECT_EQ(read.reason, "No such file or directory");
}

TEST(LineReader, StopsAtAReadFailureWithItsReason) {
    MemoryFiles files;
    files.files["disk"] = "a\nb\npartial";
    files.read_errors["disk"] = "Input/output error";
    Lines read = read_lines(files, "disk");
    // The lines before the failure came through; the unfinished one is not a line.
    EXPECT_EQ(read.lines, (Texts{"a\n", "b\n"}));
    EXPECT_TRUE(read.failed);
    EXPECT_EQ(read.reason, "Input/output error");
}

TEST(LineReader, NamesStandardInputInWords) {
    MemoryFiles files;
    EXPECT_EQ(LineReader(files, "-").name(), "standard input");
    EXPECT_EQ(LineReader(files, "a.txt").name(), "a.txt");
}

}  // namespace
}  // namespace netsift

namespace netsift {
namespace {

// A line with no end in sight once made the buffer grow until memory ran out.
TEST(LineReader, KeepsAtMostALimitOfALongLineAndDropsTheRestAsItReads) {
    const struct {
        std::string input;
        Texts lines;  // the kept part, "+" after a cut line, "\n" after one with its line feed
    } cases[] = {
        {"abc\n", {"abc\n"}},
        {"abcd\n", {"abcd\n"}},
        {"abcde\nxy\n", {"abcd+\n", "xy\n"}},
        {"abcde", {"abcd+"}},
        {"abcd", {"abcd"}},
        {std::string(100, 'x') + "\n" + std::string(50, 'y') + "\nz", {"xxxx+\n", "yyyy+\n", "z"}},
        {std::string(10000, '0'), {"0000+"}},
        {"\n" + std::string(9000, 'q') + "\n\nlast\n", {"\n", "qqqq+\n", "\n", "last\n"}},
    };
    for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{16}, LineReader::default_chunk}) {
        for (std::size_t read_limit : {std::size_t{1}, std::size_t{7}, whole}) {
            for (const auto& row : cases) {
                MemoryFiles files;
                files.standard_input = row.input;
                files.read_limit = read_limit;
                LineReader reader(files, "-", chunk);
                reader.keep_at_most(4);
                ASSERT_TRUE(reader.open());
                Texts lines;
                std::string_view line;
                std::uint64_t number = 0;
                while (reader.next(line)) {
                    lines.push_back(std::string(line) + (reader.cut() ? "+" : "") +
                                    (reader.ended_with_line_feed() ? "\n" : ""));
                    EXPECT_EQ(reader.line_number(), ++number);
                }
                EXPECT_EQ(lines, row.lines) << row.input.substr(0, 20) << " chunk " << chunk << " read " << read_limit;
                EXPECT_FALSE(reader.failed());
            }
        }
    }
}

// What peek() reads stays for the reader that comes after it, line by line or raw, a
// peek past the chunk included.
TEST(LineReader, PeekedBytesComeBackFirst) {
    const std::string input = "first line\nsecond\n" + std::string(5000, 'x') + "\nlast";
    for (std::size_t read_limit : {1u, 3u, 4096u, 100000u}) {
        for (std::size_t peeked : {0u, 5u, 4096u, 10000u}) {
            SCOPED_TRACE(std::to_string(read_limit) + " " + std::to_string(peeked));
            for (bool raw : {false, true}) {
                MemoryFiles files;
                files.standard_input = input;
                files.read_limit = read_limit;
                LineReader reader(files, "-", 64);
                ASSERT_TRUE(reader.open());
                std::string_view start;
                ASSERT_TRUE(reader.peek(peeked, start));
                EXPECT_TRUE(start == std::string_view(input).substr(0, peeked)) << start.size();
                std::string again;
                if (raw) {
                    char buffer[700];
                    std::size_t got = 0;
                    do {
                        ASSERT_TRUE(reader.read_raw(buffer, sizeof buffer, got));
                        again.append(buffer, got);
                    } while (got != 0);
                } else {
                    std::string_view line;
                    while (reader.next(line)) again += std::string(line) + (reader.ended_with_line_feed() ? "\n" : "");
                }
                EXPECT_TRUE(again == input) << again.size();
            }
        }
    }
}

}  // namespace
}  // namespace netsift
