// The output stream: when bytes reach the platform, line ends, and failed writes.
#include "io/output_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/memory_files.h"

namespace netsift {
namespace {

using testing::MemoryFiles;

// Each line is 8 + 1 + 1 + 1 = 11 bytes, so 1000 lines make 11,000. The test relies on the buffer
// holding more than that; a smaller capacity would cause a write before the flush.
TEST(OutputStream, CollectsSmallWritesIntoOne) {
    MemoryFiles files;
    OutputStream out(files, StreamTarget::standard_output, false);
    for (int i = 0; i < 1000; ++i) {
        out.write("10.0.0.1");
        out.put('/');
        out.write("8");
        out.end_line();
    }
    EXPECT_TRUE(files.output_writes.empty()) << "nothing is written before the buffer fills";
    EXPECT_TRUE(out.flush());
    EXPECT_EQ(files.output_writes.size(), 1u);
    EXPECT_EQ(files.standard_output.size(), 11'000u);
}

TEST(OutputStream, WritesAFullBufferAndKeepsTheOrder) {
    MemoryFiles files;
    std::string expected;
    {
        OutputStream out(files, StreamTarget::standard_output, false);
        for (int i = 0; i < 100'000; ++i) {
            std::string line = std::to_string(i);
            out.write(line);
            out.put('\n');
            expected += line + "\n";
        }
        // Larger than the buffer: passed on whole, after what was already collected.
        std::string large(3 * OutputStream::capacity + 1, 'x');
        // At three capacities plus one byte, this cannot fit whatever the buffer already holds, so
        // the collected lines have to go out first to keep the order.
        out.write(large);
        expected += large;
        out.write("end");
        expected += "end";
    }
    // The inner scope has ended the stream by now; without that, the tail still in the buffer
    // would be missing here.
    EXPECT_EQ(files.standard_output, expected) << "the stream is flushed when it ends";
    // The bound is 3 because the closing "end" may be all that is left for the last write.
    for (std::size_t size : files.output_writes) {
        EXPECT_GE(size, 3u) << "no write of a stray few bytes";
    }
}

TEST(OutputStream, WritesStraightIntoTheBuffer) {
    MemoryFiles files;
    OutputStream out(files, StreamTarget::standard_output, false);
    // One byte up front shifts the 8-byte records that follow, so they do not start at multiples
    // of 8 in the output.
    out.write("a");
    for (int i = 0; i < 20'000; ++i) {
        // Seven characters and a line feed fill the reserved 8 bytes exactly.
        char* p = out.reserve(8);
        for (char c : std::string_view("1.2.3.4")) *p++ = c;
        *p++ = '\n';
        // commit() takes the position just past the last byte written, which tells the stream how
        // much of the reservation was used.
        out.commit(p);
    }
    out.flush();
    std::string expected = "a";
    for (int i = 0; i < 20'000; ++i) expected += "1.2.3.4\n";
    EXPECT_EQ(files.standard_output, expected);
}

// With the last constructor argument true, a line feed triggers the handover, whichever call
// brings it: end_line(), write(), put() or commit(). Text without one waits, as "first" does.
TEST(OutputStream, OnATerminalWritesEachLineAsItEnds) {
    MemoryFiles files;
    OutputStream out(files, StreamTarget::standard_output, true);
    out.write("first");
    EXPECT_EQ(files.standard_output, "");
    out.end_line();
    EXPECT_EQ(files.standard_output, "first\n");
    out.write("a\nb");
    EXPECT_EQ(files.standard_output, "first\na\nb") << "a line feed inside a write hands over the write";
    out.put('\n');
    char* p = out.reserve(2);
    *p++ = 'c';
    *p++ = '\n';
    out.commit(p);
    EXPECT_EQ(files.standard_output, "first\na\nb\nc\n");
}

// end_line() and write_text() both use the platform's ending. Every line feed in the text is
// replaced separately, so the empty line in "b\n\nc" becomes two full endings in a row.
TEST(OutputStream, EndsLinesAsThePlatformDoes) {
    MemoryFiles files;
    files.line_ending = "\r\n";
    OutputStream out(files, StreamTarget::standard_error, false);
    out.write("a");
    out.end_line();
    out.write_text("b\n\nc\nd");
    out.flush();
    EXPECT_EQ(files.standard_error, "a\r\nb\r\n\r\nc\r\nd");
    // The target given at construction decides where the bytes go, so the other output stays
    // empty.
    EXPECT_EQ(files.standard_output, "");
}

TEST(OutputStream, RemembersTheFirstFailureAndWritesNothingMore) {
    MemoryFiles files;
    // Room for 5 of the 10 bytes: "01234" gets through, then the platform reports the failure.
    files.output_room = 5;
    OutputStream out(files, StreamTarget::standard_output, false);
    out.write("0123456789");
    EXPECT_FALSE(out.failed()) << "the failure shows once the bytes are handed over";
    EXPECT_FALSE(out.flush());
    EXPECT_TRUE(out.failed());
    EXPECT_FALSE(out.reader_gone());
    EXPECT_EQ(out.failure_reason(), "No space left on device");

    // Counted after the failed flush, so any later attempt, even an unsuccessful one, would change
    // the number.
    std::size_t writes = files.output_writes.size();
    // Larger than the buffer, this would normally be passed on at once, without waiting for a
    // flush.
    out.write(std::string(3 * OutputStream::capacity, 'x'));
    out.put('y');
    // reserve() must still return usable memory after a failure, since callers fill it before they
    // can learn of the error. The ten bytes are left unset here because they never reach the
    // output.
    out.commit(out.reserve(10) + 10);
    EXPECT_FALSE(out.flush());
    EXPECT_EQ(files.output_writes.size(), writes) << "no write is tried after a failure";
    EXPECT_EQ(files.standard_output, "01234");
}

// The flush fails as in the test before, but the platform's status sets reader_gone(), which
// stayed false for the full device. The reason text is passed through unchanged.
TEST(OutputStream, TellsAGoneReaderFromOtherFailures) {
    MemoryFiles files;
    files.output_room = 0;
    files.output_failure = IoStatus::reader_gone;
    files.output_failure_reason = "Broken pipe";
    OutputStream out(files, StreamTarget::standard_output, false);
    out.write("1.2.3.4");
    EXPECT_FALSE(out.flush());
    EXPECT_TRUE(out.reader_gone());
    EXPECT_EQ(out.failure_reason(), "Broken pipe");
}

}  // namespace
}  // namespace netsift
