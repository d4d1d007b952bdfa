// The dispatcher in-process: which words start a command, the help, the version, the
// not-built commands, and how a run ends when standard output fails.
#include "commands/dispatch.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "tests/support/command_harness.h"

namespace netsift {
namespace {

using namespace testing;

// Runs whole command lines against in-memory files and checks what the dispatcher promises for
// every command. This list of words is the yardstick: the command table must have the same size
// and hold each word, and the general help must list them all. A new command therefore fails here
// until it joins the list. The help tests compare the printed text with the usage, summary and
// details kept in the table. The last tests make standard output fail, lose its reader or act as a
// terminal, and look at the exit code, the messages and the number of writes.
const char* const command_words[] = {"info",    "merge",    "range", "common", "except", "diff",  "compare",
                                     "overlaps", "sift", "split", "hosts",  "tally",  "mask", "map"};

TEST(Dispatch, OnlyTheseFirstWordsStartACommand) {
    // Written out in full because the three option words count as first words too, though they are
    // no commands in the table.
    for (const char* word : {"-h", "--help", "--version", "info", "merge", "range", "common", "except", "diff",
                             "compare", "overlaps", "sift", "split", "hosts", "tally", "mask", "map"}) {
        EXPECT_TRUE(is_command_word(word)) << word;
    }
    // Everything else belongs to the classic program, options of the commands included.
    for (const char* word : {"", "-", "--", "-x", "--json", "-v", "-help", "--hel", "--help=1",
                             "INFO", "info ", "infos", "192.168.10.77", "/24", "-V"}) {
        // Words match whole and by case: "--hel", "INFO", "info " and "infos" are each one small
        // step from a real word and still do not count.
        EXPECT_FALSE(is_command_word(word)) << word;
    }
}

TEST(Dispatch, EveryCommandIsInTheTableWithItsHelp) {
    // Equal sizes, with every word found below, leave no room for a command in the table that the
    // list lacks.
    ASSERT_EQ(commands().size(), std::size(command_words));
    for (const char* word : command_words) {
        const Command* command = find_command(word);
        ASSERT_NE(command, nullptr) << word;
        // "usage: netsift " is 15 characters long, so for "info" the first 19 are compared. The
        // rest of the usage line is free to change.
        EXPECT_EQ(command->usage.substr(0, 15 + command->word.size()),
                  "usage: netsift " + std::string(word)) << word;
        // The usage is printed as it stands with more text right after it, so it has to bring its
        // own line feed.
        EXPECT_EQ(command->usage.back(), '\n') << word;
        EXPECT_FALSE(command->summary.empty()) << word;
    }
}

// The help's words are held to the manual page by tests/commands/completion_test.py.
TEST(Dispatch, HelpListsEveryCommandAndIgnoresWhatFollows) {
    for (const char* word : {"--help", "-h"}) {
        CommandResult run = run_in_memory({word});
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.standard_error, "");
        for (const char* command : command_words) {
            // The line feed and two blanks tie the word to the start of a help line, and the blank
            // after it keeps a longer word from passing for it.
            EXPECT_NE(run.standard_output.find("\n  " + std::string(command) + " "), std::string::npos) << command;
        }
    }
    EXPECT_EQ(run_in_memory({"--help", "ignored"}).standard_output,
              run_in_memory({"--help"}).standard_output);
}

TEST(Dispatch, VersionIsTheProjectVersion) {
    CommandResult run = run_in_memory({"--version"});
    EXPECT_EQ(run.exit_code, 0);
    // The macro is joined to its neighbours as adjacent literals, so it must expand to a string
    // literal.
    EXPECT_EQ(run.standard_output, "netsift " NETSIFT_DECLARED_VERSION "\n");
    EXPECT_EQ(run.standard_error, "");
}

TEST(Dispatch, TextEndsLinesAsThePlatformDoes) {
    MemoryFiles files;
    files.line_ending = "\r\n";
    CommandResult run = run_in_memory(files, {"--help"});
    // If the first pair starts at 20, the first line feed must be at 21. Output without any line
    // feed fails as well, because npos + 1 wraps to 0, so the loop below cannot pass on empty
    // text.
    EXPECT_EQ(run.standard_output.find("\n"), run.standard_output.find("\r\n") + 1);
    std::size_t bare = 0;
    for (std::size_t at = 0; at < run.standard_output.size(); ++at) {
        if (run.standard_output[at] == '\n' && (at == 0 || run.standard_output[at - 1] != '\r')) ++bare;
    }
    EXPECT_EQ(bare, 0u) << "every line feed follows a carriage return";
}

TEST(Dispatch, CommandHelpIsItsUsageAndOptions) {
    for (const char* word : command_words) {
        const Command& command = *find_command(word);
        // --help stands anywhere among the options.
        for (std::vector<std::string> arguments :
             {std::vector<std::string>{word, "--help"}, {word, "10.0.0.0/8", "--help"}, {word, "-h"}}) {
            CommandResult run = run_in_memory(arguments);
            EXPECT_EQ(run.exit_code, 0) << word;
            EXPECT_EQ(run.standard_error, "") << word;
            // The usage has to open the help, byte for byte, while the details are only searched
            // for.
            EXPECT_EQ(run.standard_output.substr(0, command.usage.size()), command.usage) << word;
            EXPECT_NE(run.standard_output.find(command.details), std::string::npos) << word;
            // The summary as a sentence, whatever its first letter ("IPv4 ...", "the ...").
            std::string sentence(command.summary);
            // The cast to unsigned char is needed because toupper is undefined for negative
            // values. The first letter exists, as the table test requires a summary that is not
            // empty.
            sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
            EXPECT_NE(run.standard_output.find("\n" + sentence + ".\n\n"), std::string::npos) << word;
        }
    }
}

// After "--", "--help" is an operand: here a network that does not read.
// Help texts that once told what the command does not do.
TEST(Dispatch, CommandHelpSaysWhatTheCommandReads) {
    struct Row {
        const char* word;
        const char* said;
        // A null pointer means there is no phrase to rule out. Phrases that run over a wrapped
        // line carry its line feed, so rewrapping a help text breaks its row.
        const char* not_said;
    } rows[] = {
        {"merge", "each FILE (- or none: standard input)", nullptr},
        {"common", "each FILE (-: standard input)", "none: standard input"},
        {"except", "each FILE (-: standard input)", "none: standard input"},
        {"range", "       netsift range [--ranges | --count] [--json] CIDR\n", nullptr},
        {"info", "a MASK argument joins an IPv4 ADDRESS when the two are the only\nones.", nullptr},
        {"info", "Scripts should pass lists on standard input.", nullptr},
        {"hosts", "ADDRESS and /PREFIX or MASK as two\narguments", nullptr},
    };
    for (const Row& row : rows) {
        std::string help = run_in_memory({row.word, "-h"}).standard_output;
        EXPECT_NE(help.find(row.said), std::string::npos) << row.word << ": " << row.said;
        if (row.not_said != nullptr) {
            EXPECT_EQ(help.find(row.not_said), std::string::npos) << row.word;
        }
    }
}

TEST(Dispatch, HelpAfterTheEndOfOptionsIsAnOperand) {
    CommandResult run = run_in_memory({"hosts", "--", "--help"});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.standard_output, "");
    // Searching backwards from position 0 can match only at the very start, so this asks for the
    // prefix and leaves the reason open.
    EXPECT_EQ(run.standard_error.rfind("netsift: --help: ", 0), 0u) << run.standard_error;
}

TEST(Dispatch, AFailedStandardOutputEndsWithItsReasonAndExitCode1) {
    MemoryFiles files;
    // Less than the help text needs, so the write fails partway. Status and reason stay at the
    // defaults of MemoryFiles.
    files.output_room = 100;
    CommandResult run = run_in_memory(files, {"--help"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.standard_error, "netsift: standard output: No space left on device\n");
}

// A closed pipe once ended some commands with a failure and others quietly.
TEST(Dispatch, AGoneReaderEndsEveryCommandQuietlyWithTheCodeItReached) {
    struct Case {
        std::vector<std::string> arguments;
        int exit_code;
    } cases[] = {
        {{"--version"}, 0},
        {{"--help"}, 0},
        {{"info", "--help"}, 0},
        {{"info", "10.0.0.1/8"}, 0},
        {{"info", "10.0.0.1/8", "300.0.0.1"}, 2},
        {{"merge", "-"}, 0},
        {{"range", "10.0.0.0-10.0.0.9"}, 0},
        {{"common", "-", "-"}, 0},
        {{"except", "-", "-"}, 0},
        {{"sift", "10.0.0.0/8"}, 0},
        {{"split", "10.0.0.0/8", "/24"}, 0},
        {{"hosts", "10.0.0.0/24"}, 0},
    };
    for (const Case& c : cases) {
        // Fresh files for each row, or the flag and messages of one command would carry over to
        // the next.
        MemoryFiles files;
        files.standard_input = "10.0.0.1\n";
        files.output_room = 0;
        files.output_failure = IoStatus::reader_gone;
        files.output_failure_reason = "Broken pipe";
        CommandResult run = run_in_memory(files, c.arguments);
        EXPECT_EQ(run.exit_code, c.exit_code) << c.arguments[0];
        EXPECT_EQ(run.standard_error.find("Broken pipe"), std::string::npos) << c.arguments[0];
        EXPECT_TRUE(files.broken_pipe_ignored) << c.arguments[0];
    }
}

TEST(Dispatch, OnATerminalOutputIsWrittenLineByLine) {
    MemoryFiles files;
    files.output_is_terminal = true;
    CommandResult run = run_in_memory(files, {"--version"});
    EXPECT_EQ(run.standard_output, "netsift " NETSIFT_DECLARED_VERSION "\n");
    MemoryFiles terminal;
    terminal.output_is_terminal = true;
    run_in_memory(terminal, {"--help"});
    // The help has a line for each of the 14 commands, so writing line by line takes well over 10
    // writes. The bound is loose to let the text change.
    EXPECT_GT(terminal.output_writes.size(), 10u);
    MemoryFiles redirected;
    run_in_memory(redirected, {"--help"});
    // Redirected, the whole help gathers in the buffer and leaves in a single write.
    EXPECT_EQ(redirected.output_writes.size(), 1u);
}

}  // namespace
}  // namespace netsift
