// Real processes: the last-resort fault report, running out of memory, and the error file.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"

namespace netsift {
namespace {

using testing::run_child;

#if defined(__SANITIZE_ADDRESS__)
// A constant rather than an #if around the test, so the out-of-memory test is compiled in both
// builds and shows up as skipped instead of vanishing.
constexpr bool address_sanitizer = true;
#else
constexpr bool address_sanitizer = false;
#endif

// Signal 0 together with exit code 255 means the child caught the fault and exited by itself
// instead of being killed. The recursion case is the harder one: its stack is used up, so a
// handler can run there only on a stack of its own.
TEST(FaultReport, NamesTheFaultAndEndsWith255) {
    for (const char* fault : {"null", "recursion"}) {
        std::string directory = testing::make_temporary_directory();
        testing::ChildResult result = run_child(NETSIFT_FAULT_PROGRAM, {fault}, {directory});
        EXPECT_EQ(result.signal, 0) << fault;
        EXPECT_EQ(result.exit_code, 255) << fault;
        // Running off the end of the stack arrives as SIGSEGV too, so both faults share this
        // heading.
        EXPECT_NE(result.standard_error.find("machine-level fault: invalid memory access (SIGSEGV)"),
                  std::string::npos) << fault << result.standard_error;
        EXPECT_NE(result.standard_error.find("fault address: 0x"), std::string::npos) << fault;
#if defined(__x86_64__)
        // rip is the x86-64 instruction pointer, so this name can be expected on that architecture
        // alone.
        EXPECT_NE(result.standard_error.find("rip=0x"), std::string::npos) << fault;
        EXPECT_NE(result.standard_error.find("top of stack:"), std::string::npos) << fault;
#endif
        // Unlike the out-of-memory report below, a fault report must not end in a prompt.
        EXPECT_EQ(result.standard_error.find("Press Enter"), std::string::npos) << fault;
        // access() gives -1 when the file is absent. Each fault gets its own new directory, so a
        // file from the other run cannot blur the result.
        EXPECT_EQ(access((directory + "/qv.err").c_str(), F_OK), -1) << "no error file for a fault";
    }
}

// The address is printed at full width, as 16 hexadecimal digits with leading zeros.
TEST(FaultReport, NullWriteShowsAddressZero) {
    testing::ChildResult result = run_child(NETSIFT_FAULT_PROGRAM, {"null"});
    EXPECT_NE(result.standard_error.find("fault address: 0x0000000000000000"), std::string::npos)
        << result.standard_error;
}

// With nowhere to report, the child must die of the signal itself, so its parent still sees
// SIGSEGV rather than an ordinary exit.
TEST(FaultReport, LeavesTheFaultToTheSystemWhenStandardErrorIsClosed) {
    testing::ChildOptions options;
    options.close_standard_error = true;
    testing::ChildResult result = run_child(NETSIFT_FAULT_PROGRAM, {"null"}, options);
    EXPECT_EQ(result.signal, SIGSEGV);
}

TEST(OutOfMemory, EndsThroughTheFatalErrorReport) {
    // AddressSanitizer reserves a huge range of shadow addresses at startup, far beyond the limit
    // set below.
    if (address_sanitizer) GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
    std::string directory = testing::make_temporary_directory();
    // 256 << 20 is 268,435,456 bytes, or 256 MiB.
    testing::ChildOptions options{directory, 256ull << 20};
    testing::ChildResult result = run_child(NETSIFT_MEMORY_PROGRAM, {}, options);
    EXPECT_EQ(result.exit_code, 1);
    // The console copy has a blank line before the report and the prompt after it; the file,
    // checked next, holds just the three report lines.
    EXPECT_EQ(result.standard_error,
              "\r\nFatal run-time error:\r\nYour program has run out of memory.\r\nOne moment please...\r\n"
              "\r\n\r\n\r\nPress Enter...\r\n");
    EXPECT_EQ(testing::read_file(directory + "/qv.err"),
              "Fatal run-time error:\r\nYour program has run out of memory.\r\nOne moment please...\r\n");
}

// An address of five groups with a four-octet mask is the program's own fatal error.
const std::vector<std::string> fatal_arguments = {"1.2.3.4.5", "/24"};

TEST(ErrorFile, IsReplacedAndEndsItsLinesWith13And10) {
    std::string directory = testing::make_temporary_directory();
    {
        FILE* old = std::fopen((directory + "/qv.err").c_str(), "w");
        std::fputs("an older, longer report that must not survive\n", old);
        std::fclose(old);
    }
    // The 5 in the expected message counts the groups of 1.2.3.4.5, the 4 the octets of the mask.
    // Comparing the whole file also catches a report appended to the old text.
    testing::ChildResult result = run_child(NETSIFT_BINARY, fatal_arguments, {directory});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(testing::read_file(directory + "/qv.err"),
              "Fatal run-time error:\r\nsequence lengths are not the same (5 != 4)\r\n");
    EXPECT_EQ(result.standard_output, "");
}

TEST(ErrorFile, ALinkInItsPlaceIsNotFollowed) {
    std::string directory = testing::make_temporary_directory();
    std::string target = directory + "/precious";
    {
        FILE* file = std::fopen(target.c_str(), "w");
        std::fputs("keep me\n", file);
        std::fclose(file);
    }
    // An assertion, because without the link the target would stay unchanged whatever the child
    // did.
    ASSERT_EQ(symlink(target.c_str(), (directory + "/qv.err").c_str()), 0);
    testing::ChildResult result = run_child(NETSIFT_BINARY, fatal_arguments, {directory});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(testing::read_file(target), "keep me\n");
    // The console report is still given.
    EXPECT_NE(result.standard_error.find("Fatal run-time error:"), std::string::npos);
}

}  // namespace
}  // namespace netsift
