// The ends of a run: exit codes, the fatal error report and its file, and the pause.
#include "classic/frame/stop.h"

#include <gtest/gtest.h>

#include "classic/frame/output.h"
#include "tests/support/run_harness.h"

namespace netsift {
namespace {

using testing::MemoryPlatform;

// Drives the ends of a run inside the test process, against a MemoryPlatform that supplies
// scripted keys and records screen, streams and files. A test first sets the platform's switches
// and queues its keys, then calls begin_test_run, writes some output and ends the run.
// NETSIFT_EXIT_CODE_OF turns that ending into a value, so the test can go on to inspect the
// platform. The pause tests mostly go through echo_after, which compares what the typed keys left
// on the screen.
constexpr std::uint16_t left_arrow_scan_code = 75;
constexpr std::uint16_t keypad_enter_scan_code = 28;

// Sets no character, so the key can be recognised only by its scan code and the enhanced flag.
KeyEvent enhanced(std::uint16_t scan_code) {
    KeyEvent event;
    event.enhanced = true;
    event.scan_code = scan_code;
    return event;
}

KeyEvent character(unsigned char code) {
    KeyEvent event;
    event.character = code;
    event.virtual_key = code;
    return event;
}

TEST(StopRun, OnlyAFailureThatIsNoUserStopPauses) {
    struct StopCase {
        int exit_code;
        UserStop user_stop;
        bool pauses;
    };
    for (StopCase example : {StopCase{0, UserStop::no, false}, StopCase{0, UserStop::yes, false},
                             StopCase{2, UserStop::yes, false}, StopCase{1, UserStop::no, true}}) {
        MemoryPlatform platform;
        // One Enter is queued in every case. A pause consumes it and a run without a pause leaves
        // it, which is what the check on keys relies on.
        platform.type_text("\r");
        testing::begin_test_run(platform);
        write_text("before");
        EXPECT_EQ(NETSIFT_EXIT_CODE_OF(stop_run(example.exit_code, example.user_stop)), example.exit_code);
        EXPECT_EQ(platform.screen_text().find("Press Enter...") != std::string::npos, example.pauses)
            << example.exit_code;
        EXPECT_EQ(platform.keys.empty(), example.pauses) << example.exit_code;
        EXPECT_EQ(platform.finish_calls, 1);
    }
}

TEST(StopRun, RedirectedOutputIsCompleteAtTheExit) {
    MemoryPlatform platform;
    // Output that does not go to a console is held back until the run ends, and its line feeds
    // become 13 and 10.
    platform.stdout_is_console = false;
    testing::begin_test_run(platform);
    write_text("\nlast line ");
    EXPECT_EQ(platform.standard_output, "");  // still buffered
    EXPECT_EQ(NETSIFT_EXIT_CODE_OF(stop_run(0, UserStop::no)), 0);
    EXPECT_EQ(platform.standard_output, "\r\nlast line ");
}

TEST(FatalError, ReportsOnTheConsoleAndInTheErrorFile) {
    MemoryPlatform platform;
    platform.stdout_is_console = false;
    platform.type_text("\r");
    testing::begin_test_run(platform);
    write_text("partial");
    // The percent sign shows that the message is printed as it stands and not used as a format
    // string.
    EXPECT_EQ(NETSIFT_EXIT_CODE_OF(fatal_error("two\nlines with 100%")), 1);
    EXPECT_EQ(platform.screen_text(), "\nFatal run-time error:\ntwo\nlines with 100%\n\n\n\nPress Enter...\n");
    // The file has neither the leading line break nor the pause lines seen on the screen.
    EXPECT_EQ(platform.files.at("qv.err"), "Fatal run-time error:\r\ntwo\r\nlines with 100%\r\n");
    EXPECT_EQ(platform.standard_output, "partial");  // the report is not in redirected output
}

TEST(FatalError, AFurtherFatalErrorGoesToTheCrashFile) {
    MemoryPlatform platform;
    // Two Enters, one for the pause of each fatal error. Both errors belong to the same run, as
    // begin_test_run is called only once; the second must leave the first report untouched.
    platform.type_text("\r\r");
    testing::begin_test_run(platform);
    EXPECT_EQ(NETSIFT_EXIT_CODE_OF(fatal_error("first")), 1);
    EXPECT_EQ(NETSIFT_EXIT_CODE_OF(fatal_error("second")), 1);
    EXPECT_EQ(platform.files.at("qv.err"), "Fatal run-time error:\r\nfirst\r\n");
    EXPECT_EQ(platform.files.at("qv_crash.err"), "Fatal run-time error:\r\nsecond\r\n");
}

TEST(FatalError, AnErrorFileThatCannotBeOpenedIsSkippedSilently) {
    MemoryPlatform platform;
    platform.error_files_open = false;
    platform.type_text("\r");
    testing::begin_test_run(platform);
    EXPECT_EQ(NETSIFT_EXIT_CODE_OF(fatal_error("message")), 1);
    EXPECT_TRUE(platform.files.empty());
    EXPECT_NE(platform.screen_text().find("message\n\n\n\nPress Enter..."), std::string::npos);
}

TEST(FatalError, WithoutAConsoleTheReportGoesToStandardErrorAndThePauseEndsAtOnce) {
    MemoryPlatform platform;
    platform.console_available = false;
    testing::begin_test_run(platform);
    EXPECT_EQ(NETSIFT_EXIT_CODE_OF(fatal_error("message")), 1);
    EXPECT_EQ(platform.standard_error, "\r\nFatal run-time error:\r\nmessage\r\n\r\n\r\n\r\nPress Enter...\r\n");
    // The prompt is still written, but no read is attempted, so a run without a console cannot
    // hang waiting for a key.
    EXPECT_EQ(platform.key_reads, 0);
}

TEST(FailedOutput, EndsWithAMessageAndExitCode1WithoutPauseOrErrorFile) {
    for (bool fatal : {false, true}) {
        MemoryPlatform platform;
        platform.stdout_is_console = false;
        platform.standard_output_failure = "No space left on device";
        // Lets the pause of the fatal case end; the other case must not pause at all.
        platform.type_text("\r");
        testing::begin_test_run(platform);
        write_text("\nreport line ");
        const int exit_code = fatal ? NETSIFT_EXIT_CODE_OF(fatal_error("message"))
                                    : NETSIFT_EXIT_CODE_OF(stop_run(0, UserStop::no));
        // The failed output overrides the 0 passed to stop_run.
        EXPECT_EQ(exit_code, 1) << fatal;
        EXPECT_EQ(platform.standard_error, "netsift: standard output: No space left on device\n") << fatal;
        EXPECT_EQ(platform.finish_calls, 1) << fatal;
        // The fatal case is left out because its report properly goes to the screen and the error
        // file.
        if (!fatal) {
            EXPECT_TRUE(platform.files.empty());
            EXPECT_EQ(platform.screen_text(), "");  // no pause
        }
    }
}

TEST(ErrorFileContent, EndsEveryLineWith13And10AndHoldsAMessageOfAnyLength) {
    char buffer[64];
    std::string overflow;
    EXPECT_EQ(error_file_content("a\nb", buffer, sizeof buffer, overflow), "Fatal run-time error:\r\na\r\nb\r\n");
    EXPECT_TRUE(overflow.empty());
    const std::string long_message(100, 'm');
    // 23 + 100 + 2 is 125 bytes, more than the buffer holds, and still nothing may be cut off.
    EXPECT_EQ(error_file_content(long_message, buffer, sizeof buffer, overflow),
              "Fatal run-time error:\r\n" + long_message + "\r\n");
}

// The pause's echo: what the row below "Press Enter..." shows after the keys.
std::string echo_after(const std::vector<KeyEvent>& keys) {
    MemoryPlatform platform;
    for (const KeyEvent& key : keys) platform.type_key(key);
    platform.type_text("\r");
    platform.type_text("never read");
    testing::begin_test_run(platform);
    EXPECT_EQ(NETSIFT_EXIT_CODE_OF(stop_run(1, UserStop::no)), 1);
    // The ten characters queued behind the Enter must all remain, which proves that the pause
    // stopped reading exactly there.
    EXPECT_EQ(platform.keys.size(), std::string("never read").size());
    return platform.row_text(platform.cursor.row);
}

std::vector<KeyEvent> typed(std::string_view text) {
    std::vector<KeyEvent> keys;
    // Going through unsigned char keeps codes from 128 up positive where char is signed.
    for (char code : text) keys.push_back(character(static_cast<unsigned char>(code)));
    return keys;
}

TEST(Pause, EchoesAndEditsTheTypedLine) {
    EXPECT_EQ(echo_after(typed("abc")), "abc");
    EXPECT_EQ(echo_after(typed("abc\b")), "ab");
    std::vector<KeyEvent> left = typed("abc");
    left.push_back(enhanced(left_arrow_scan_code));
    left.push_back(character('Z'));
    // Typing overwrites: the left arrow puts the cursor back on c, and Z takes its place.
    // Inserting would give abZc.
    EXPECT_EQ(echo_after(left), "abZ");
    EXPECT_EQ(echo_after(typed("\b\bx")), "x");  // nothing to erase at the start column
    // Escape and Ctrl+Z are echoed; Tab and Ctrl+C are not.
    EXPECT_EQ(echo_after(typed("a\x1b\x1a\t\x03z")), "a\x1b\x1az");
}

TEST(Pause, ShowsNoCharacterPastColumn78) {
    EXPECT_EQ(echo_after(typed(std::string(100, 'k'))), std::string(78, 'k'));
    // Keys past the limit are dropped, not remembered. The 100 keys leave 78 characters, two
    // backspaces make it 76, e and n fill the row again and d is lost.
    EXPECT_EQ(echo_after(typed(std::string(100, 'k') + "\b\bend")), std::string(76, 'k') + "en");
}

TEST(Pause, ReadsKeysAsTheConsoleReportsThem) {
    KeyEvent shift;
    shift.virtual_key = 16;
    KeyEvent released = character('r');
    released.key_down = false;
    KeyEvent function_key;
    function_key.scan_code = 59;  // F1 carries no character
    KeyEvent repeated = character('w');
    repeated.repeat_count = 3;
    // Shift and F1 carry no character and the r is a key release, so none of them echoes; the one
    // event with a repeat count of 3 gives three letters.
    EXPECT_EQ(echo_after({shift, released, function_key, repeated}), "www");
}

TEST(Pause, EndsAtEveryKindOfEnter) {
    for (KeyEvent enter : {character('\r'), character('\n'), enhanced(keypad_enter_scan_code)}) {
        MemoryPlatform platform;
        platform.type_key(enter);
        platform.type_text("x");
        testing::begin_test_run(platform);
        EXPECT_EQ(NETSIFT_EXIT_CODE_OF(stop_run(1, UserStop::no)), 1);
        // Only the x is left, so each kind of Enter ended the pause by itself.
        EXPECT_EQ(platform.keys.size(), 1u);
    }
}

TEST(Pause, EndsWhenTheKeyboardCannotBeRead) {
    MemoryPlatform platform;  // no keys at all: every read fails
    testing::begin_test_run(platform);
    EXPECT_EQ(NETSIFT_EXIT_CODE_OF(stop_run(1, UserStop::no)), 1);
    // A single failed read ends the pause; trying again would loop forever on a keyboard that is
    // gone.
    EXPECT_EQ(platform.key_reads, 1);
}

}  // namespace
}  // namespace netsift
