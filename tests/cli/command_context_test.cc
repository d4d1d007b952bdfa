// The messages and the end every command shares.
#include "cli/command_context.h"

#include <gtest/gtest.h>

#include "tests/support/memory_context.h"

namespace netsift {
namespace {

// Checks the exact text a command context sends to standard error and the exit code it hands back,
// with in-memory files in place of the real streams. The fixture builds the context for the word
// "info", so that word and its usage line turn up in the expected messages. The output tests set
// up the failure first, then write to out and call finish, which settles the exit code. The
// remaining tests cover how untrusted text is shown inside a message.
struct CommandContextTest : ::testing::Test, testing::MemoryContext {
    CommandContextTest() : MemoryContext("info", "usage: netsift info [--json | --kv] [INPUT...]\n") {}

    // With no room left, even the two bytes of "x\n" cannot be written. The status decides whether
    // finish may stay quiet, the reason is what it prints otherwise.
    void fail_output(IoStatus status, const char* reason) {
        files.output_room = 0;
        files.output_failure = status;
        files.output_failure_reason = reason;
    }
};

TEST_F(CommandContextTest, ReportsAnInputAndItsReason) {
    context.report("300.1.1.1/8", "300 is above 255");
    EXPECT_EQ(files.standard_error, "netsift: 300.1.1.1/8: 300 is above 255\n");
}

TEST_F(CommandContextTest, AUsageErrorPointsAtTheHelp) {
    EXPECT_EQ(context.usage_error("unknown option --foo"), 2);
    EXPECT_EQ(files.standard_error,
              "netsift: info: unknown option --foo\nTry 'netsift info --help'.\n");
}

TEST_F(CommandContextTest, WaitsOnlyForStandardInputThatIsNotATerminal) {
    // The argument is the number of named inputs. With 0 the command would read standard input,
    // which matters only when a person sits at it.
    EXPECT_FALSE(context.would_wait_on_terminal(0));
    files.input_is_terminal = true;
    EXPECT_TRUE(context.would_wait_on_terminal(0));
    EXPECT_FALSE(context.would_wait_on_terminal(1)) << "a named input is read, terminal or not";
    // The usage goes to standard error, so a pipeline never takes it for data.
    EXPECT_EQ(context.print_usage(), 2);
    EXPECT_EQ(files.standard_error,
              "usage: netsift info [--json | --kv] [INPUT...]\nTry 'netsift info --help'.\n");
}

TEST_F(CommandContextTest, FinishKeepsTheExitCodeWhenAllWasWritten) {
    out.write("x\n");
    EXPECT_EQ(context.finish(2), 2);
    // Looked at only after finish, since redirected output may wait in a buffer until then.
    EXPECT_EQ(files.standard_output, "x\n");
    EXPECT_EQ(files.standard_error, "");
}

TEST_F(CommandContextTest, AFailedOutputIsNeverExitCode0) {
    fail_output(IoStatus::failed, "No space left on device");
    out.write("x\n");
    EXPECT_EQ(context.finish(0), 1);
    EXPECT_EQ(files.standard_error, "netsift: standard output: No space left on device\n");
}

TEST_F(CommandContextTest, AGrepLikeCommandEndsAFailedOutputWith2) {
    fail_output(IoStatus::failed, "No space left on device");
    // In grep's convention 1 means that nothing matched, so a lost output needs a code of its own.
    context.set_output_failure_exit_code(2);
    out.write("x\n");
    EXPECT_EQ(context.finish(0), 2);
}

TEST_F(CommandContextTest, AGoneReaderEndsQuietlyWhenTheCommandAskedForIt) {
    fail_output(IoStatus::reader_gone, "Broken pipe");
    context.end_quietly_when_reader_gone();
    // On POSIX a write to a closed pipe kills the process by default. Only with that signal
    // ignored does the write return an error that finish can judge.
    EXPECT_TRUE(files.broken_pipe_ignored);
    out.write("x\n");
    EXPECT_EQ(context.finish(0), 0);
    EXPECT_EQ(files.standard_error, "");
}

TEST_F(CommandContextTest, OtherFailuresStillSpeakWhenTheCommandAskedForQuiet) {
    fail_output(IoStatus::failed, "Input/output error");
    context.end_quietly_when_reader_gone();
    out.write("x\n");
    // The request for quiet covers reader_gone alone; a failed status still turns 0 into 1 and
    // prints its reason.
    EXPECT_EQ(context.finish(0), 1);
    EXPECT_EQ(files.standard_error, "netsift: standard output: Input/output error\n");
}

}  // namespace
}  // namespace netsift

namespace netsift {
namespace {

// Input bytes once reached the terminal raw through messages: escape sequences set the
// window's title and cleared the screen, and a rejected line of 200 MB came back whole.
TEST(MessageText, ShowsWhatCouldSteerATerminalAsHexAndCutsALongText) {
    const struct {
        std::string text;
        // The limit falls back to a whole character: "abc\xc3\xa9" has 5 bytes, and 4 would split
        // the last character, so "abc" remains. Text of exactly the limit gets no dots.
        std::size_t longest;
        std::string shown;
    } cases[] = {
        {"10.0.0.1/8", 80, "10.0.0.1/8"},
        {"\x1b]0;owned\x07\x1b[2J", 80, "\\x1b]0;owned\\x07\\x1b[2J"},
        {std::string("a\0b\tc\r\n\x7f", 8), 80, "a\\x00b\\x09c\\x0d\\x0a\\x7f"},
        // Valid UTF-8 stays; a stray, cut or overlong byte and the C1 controls do not.
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", 80, "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"\xff\xc3(\xc0\xaf\xed\xa0\x80", 80, "\\xff\\xc3(\\xc0\\xaf\\xed\\xa0\\x80"},
        {"\xc2\x9b" "2J", 80, "\\xc2\\x9b2J"},
        {"\xc2\xa0", 80, "\xc2\xa0"},
        // A long text: its first bytes, never half a character, then "...".
        {std::string(200, 'x'), 80, std::string(80, 'x') + "..."},
        {std::string(80, 'y'), 80, std::string(80, 'y')},
        {"abc\xc3\xa9", 4, "abc..."},
        {"abc\x1b", 3, "abc..."},
    };
    for (const auto& row : cases) {
        testing::MemoryFiles files;
        {
            // The block ends the stream's life before the check, so text it still held has reached
            // the files.
            OutputStream out(files, StreamTarget::standard_output, false);
            write_message_text(out, row.text, row.longest);
        }
        EXPECT_EQ(files.standard_output, row.shown) << ::testing::PrintToString(row.text);
    }
}

TEST_F(CommandContextTest, MessagesQuoteTheInputTheLineAndTheReasonSafely) {
    context.report("\x1b[2Jx", "not an address");
    // The reason already spells the byte as \x1b, and its backslash must not be escaped a second
    // time.
    context.report_line("list\x1b.txt", 3, "unexpected character '\\x1b'");
    context.usage_error("unknown option --\x1b[31m");
    EXPECT_EQ(files.standard_error,
              "netsift: \\x1b[2Jx: not an address\n"
              "netsift: list\\x1b.txt:3: unexpected character '\\x1b'\n"
              "netsift: info: unknown option --\\x1b[31m\nTry 'netsift info --help'.\n");
}

}  // namespace
}  // namespace netsift
