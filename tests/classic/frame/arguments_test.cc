// The command-line splitter, the program name, and the argument list of a run.
#include "classic/frame/arguments.h"

#include <gtest/gtest.h>

#include "classic/frame/run.h"
#include "classic/frame/stop.h"
#include "tests/support/memory_platform.h"

namespace netsift {
namespace {

using Strings = std::vector<std::string>;

// Checks how command-line text becomes an argument list, first through the splitter and the
// program-name skipper alone, then through a whole run. For a run, arguments_of_run starts
// run_process on a MemoryPlatform with remember_arguments as the flow; that flow copies the list
// into seen_arguments and stops, and the copy is returned once the stop has been caught. The
// shared seen_arguments is why it is cleared before each run.
Strings split(std::string_view argument_text) {
    // Without a program path no slot is set aside, so slot 0 holds the first argument.
    std::vector<std::string_view> slots = split_command_line(argument_text, std::nullopt);
    return Strings(slots.begin(), slots.end());
}

struct SplitCase {
    const char* name;
    std::string_view text;
    Strings arguments;
};

// A quote opens a quoted argument just where an argument begins; inside a word it is an ordinary
// character, and a backslash does not escape it.
TEST(SplitCommandLine, SplitsAsTheRulesSay) {
    const SplitCase cases[] = {
        {"nothing", "", {}},
        {"blanks only", "   \t ", {}},
        {"plain", "10.1.2.3 /24", {"10.1.2.3", "/24"}},
        {"quotes change nothing", "\"10.1.2.3\" \"/24\"", {"10.1.2.3", "/24"}},
        {"quoted blank and tab stay", "\"a b\" \"c\td\"", {"a b", "c\td"}},
        {"empty quotes are an argument", "a \"\" b", {"a", "", "b"}},
        {"text after a closing quote starts a new one", "\"ab\"cd", {"ab", "cd"}},
        {"a quote inside a word is kept", "ab\"cd ef", {"ab\"cd", "ef"}},
        {"unterminated quote runs to the end", "x \"a b  c", {"x", "a b  c"}},
        {"tab and line feed separate", "a\tb\nc", {"a", "b", "c"}},
        {"carriage return stays inside", "a\rb c", {"a\rb", "c"}},
        {"vertical tab and form feed stay inside", "a\vb\fc", {"a\vb\fc"}},
        {"backslash is ordinary", "a\\\" b", {"a\\\"", "b"}},
        {"closing quote at the very end", "\"a\"", {"a"}},
        {"two quoted arguments back to back", "\"a\"\"b\"", {"a", "b"}},
    };
    for (const SplitCase& example : cases) {
        EXPECT_EQ(split(example.text), example.arguments) << example.name;
    }
}

// Nine characters give five arguments, six slots with the program path. The size computed from the
// text length must hold those and one more.
TEST(SplitCommandLine, ProgramPathTakesSlotZeroAndSlotsSuffice) {
    std::string text = "a b c d e";
    std::vector<std::string_view> slots = split_command_line(text, "/bin/netsift");
    EXPECT_EQ(Strings(slots.begin(), slots.end()), (Strings{"/bin/netsift", "a", "b", "c", "d", "e"}));
    EXPECT_LE(slots.size() + 1, argument_vector_slots(text.size()));
}

// Vertical tab and form feed are skipped after the name here, although the splitter keeps them
// inside an argument.
TEST(SkipProgramName, FindsWhereTheArgumentsBegin) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"netsift 1.2.3.4 /24", "1.2.3.4 /24"},
        {"netsift", ""},
        {"netsift \t\r\n\v\f  x", "x"},
        {"\"C:\\Program Files\\netsift.exe\" a", "a"},
        {"\"C:\\net sift.exe\"1.2.3.4 /8", "1.2.3.4 /8"},  // quoted name followed at once by text
        {"C:\\net\" \"sift.exe a", "\"sift.exe a"},         // unquoted name ends at the first blank
        {"\"no closing quote a b", ""},
    };
    for (const auto& [line, rest] : cases) EXPECT_EQ(skip_program_name(line), rest) << line;
}

// What a run flow saw of its arguments, taken before it stops.
ArgumentList seen_arguments;
void remember_arguments() {
    seen_arguments = argument_list();
    stop_run(0, UserStop::no);
}

ArgumentList arguments_of_run(testing::MemoryPlatform& platform, std::vector<char*> argv) {
    seen_arguments.clear();
    try {
        // No null pointer follows the last element of argv, so the count passed here is the one
        // mark of its end.
        run_process(platform, static_cast<int>(argv.size()), argv.data(), remember_arguments);
    } catch (const testing::RunStopped&) {
    }
    return seen_arguments;
}

// The first argv element is dropped: both leading entries come from the platform's path, not from
// "ignored".
TEST(ArgumentList, ProgramPathTwiceThenTheUserArguments) {
    testing::MemoryPlatform platform;
    char program[] = "ignored";
    char address[] = "10.1.2.3";
    char prefix[] = "/24";
    EXPECT_EQ(arguments_of_run(platform, {program, address, prefix}),
              (ArgumentList{platform.path, platform.path, "10.1.2.3", "/24"}));
    EXPECT_EQ(arguments_of_run(platform, {program}), (ArgumentList{platform.path, platform.path}));
}

// With argv empty, the arguments can come from the whole command line alone, after its quoted
// program name is skipped.
TEST(ArgumentList, WholeCommandLineIsSplitByTheSystemsOwnRules) {
    testing::MemoryPlatform platform;
    platform.whole_command_line = "\"C:\\tools\\netsift.exe\" \"10.1.2.3\"  /24 extra";
    EXPECT_EQ(arguments_of_run(platform, {}),
              (ArgumentList{platform.path, platform.path, "10.1.2.3", "/24", "extra"}));
}

TEST(ArgumentList, ProgramPathIsCutTo127CharactersOrDefaulted) {
    testing::MemoryPlatform platform;
    platform.path = std::string(200, 'p');
    ArgumentList cut = arguments_of_run(platform, {});
    // An ASSERT, because reading cut[0] from an empty list would be undefined.
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0], std::string(127, 'p'));

    platform.path.clear();  // the system cannot tell
    EXPECT_EQ(arguments_of_run(platform, {}), (ArgumentList{"netsift", "netsift"}));
}

}  // namespace
}  // namespace netsift
