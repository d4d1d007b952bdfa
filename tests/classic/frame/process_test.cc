// Real processes: the last-resort fault report, running out of memory, the error file,
// and a standard output that cannot be written.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"

namespace netsift {
namespace {

using testing::run_child;

#if defined(__SANITIZE_ADDRESS__)
// Spawns real programs and judges them from outside by exit code, ending signal, the text on their
// output streams and the qv.err they leave in their working directory. A typical test makes a
// temporary directory, prepares what the program will meet there, runs it through run_child and
// then inspects both the result and the directory. The error file tests take snapshots before and
// after the run, so that a changed, replaced or extra entry shows. Concurrent runs need
// start_child instead, which returns at once and leaves the waiting to the caller.
constexpr bool address_sanitizer = true;
#else
constexpr bool address_sanitizer = false;
#endif

TEST(FaultReport, NamesTheFaultAndEndsWith255) {
    for (const char* fault : {"null", "recursion"}) {
        std::string directory = testing::make_temporary_directory();
        testing::ChildResult result = run_child(NETSIFT_FAULT_PROGRAM, {fault}, {directory});
        // Signal 0 together with exit code 255 means the process caught the fault and exited by
        // itself; an uncaught SIGSEGV would show as a signal instead.
        EXPECT_EQ(result.signal, 0) << fault;
        EXPECT_EQ(result.exit_code, 255) << fault;
        EXPECT_NE(result.standard_error.find("machine-level fault: invalid memory access (SIGSEGV)"),
                  std::string::npos) << fault << result.standard_error;
        EXPECT_NE(result.standard_error.find("fault address: 0x"), std::string::npos) << fault;
#if defined(__x86_64__)
        // rip is the x86-64 name of the instruction pointer, so the register and stack lines are
        // checked only when built for that processor.
        EXPECT_NE(result.standard_error.find("rip=0x"), std::string::npos) << fault;
        EXPECT_NE(result.standard_error.find("top of stack:"), std::string::npos) << fault;
#endif
        // A faulted run must not wait for a key, and the check below expects no qv.err either:
        // access returns -1 when the file does not exist.
        EXPECT_EQ(result.standard_error.find("Press Enter"), std::string::npos) << fault;
        EXPECT_EQ(access((directory + "/qv.err").c_str(), F_OK), -1) << "no error file for a fault";
    }
}

TEST(FaultReport, NullWriteShowsAddressZero) {
    testing::ChildResult result = run_child(NETSIFT_FAULT_PROGRAM, {"null"});
    // The program writes through a null pointer, so the address is exactly zero, printed as 16
    // hexadecimal digits. The recursion fault has no such predictable address and is left out
    // here.
    EXPECT_NE(result.standard_error.find("fault address: 0x0000000000000000"), std::string::npos)
        << result.standard_error;
}

TEST(FaultReport, LeavesTheFaultToTheSystemWhenStandardErrorIsClosed) {
    testing::ChildOptions options;
    options.close_standard_error = true;
    testing::ChildResult result = run_child(NETSIFT_FAULT_PROGRAM, {"null"}, options);
    // With nowhere to write a report, the signal itself must reach the parent, which is then the
    // only sign of what happened.
    EXPECT_EQ(result.signal, SIGSEGV);
}

TEST(OutOfMemory, EndsThroughTheFatalErrorReport) {
    // AddressSanitizer reserves a huge range of addresses for its shadow memory at startup, far
    // beyond the limit set below.
    if (address_sanitizer) GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
    std::string directory = testing::make_temporary_directory();
    // 256ull << 20 is 268,435,456 bytes, or 256 MiB. The memory program takes 1 MiB blocks and
    // keeps them, so it must fail before it holds 256 of them, since its own code and stack count
    // towards the limit too.
    testing::ChildOptions options{directory, 256ull << 20};
    testing::ChildResult result = run_child(NETSIFT_MEMORY_PROGRAM, {}, options);
    EXPECT_EQ(result.exit_code, 1);
    // Standard error carries more than the file: a line break in front, and blank lines with the
    // pause prompt behind. The error file compared below holds the report alone.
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
    testing::ChildResult result = run_child(NETSIFT_BINARY, fatal_arguments, {directory});
    EXPECT_EQ(result.exit_code, 1);
    // 5 is the number of groups in 1.2.3.4.5 and 4 the number of octets in the mask. Comparing the
    // whole content also catches a report appended to the old text.
    EXPECT_EQ(testing::read_file(directory + "/qv.err"),
              "Fatal run-time error:\r\nsequence lengths are not the same (5 != 4)\r\n");
    EXPECT_EQ(result.standard_output, "");
}

void write_file(const std::string& path, const std::string& content) {
    FILE* file = std::fopen(path.c_str(), "w");
    // A failed ASSERT returns from this helper only; the calling test records the failure and goes
    // on with its next statement.
    ASSERT_NE(file, nullptr) << path;
    std::fputs(content.c_str(), file);
    std::fclose(file);
}

std::vector<std::string> directory_entries(const std::string& directory) {
    std::vector<std::string> names;
    // A directory that cannot be opened gives an empty list, the same as an empty directory.
    if (DIR* listing = opendir(directory.c_str())) {
        while (dirent* entry = readdir(listing)) {
            // The name is copied because a later readdir on the same stream may overwrite the
            // entry.
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(listing);
    }
    // readdir returns entries in no particular order; sorting lets the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

// What stands at a path, as far as replacing it would change it.
struct Standing {
    // When false, the other fields keep their zeros, so two missing paths compare equal.
    bool exists = false;
    // A new file renamed over the old one normally shows up as another inode, even if its text is
    // the same.
    ino_t inode = 0;
    // Holds the file type as well as the permission bits, so a FIFO turned into a plain file is
    // noticed.
    mode_t mode = 0;
    // For the hard link row this is 2; replacing just one of the names would bring it down to 1.
    nlink_t links = 0;
    off_t size = 0;
};

Standing standing_at(const std::string& path) {
    struct stat status {};
    // lstat describes a symbolic link itself, where stat would describe its target and miss that
    // the link had been replaced.
    if (lstat(path.c_str(), &status) != 0) return {};
    return {true, status.st_ino, status.st_mode, status.st_nlink, status.st_size};
}

bool operator==(const Standing& left, const Standing& right) {
    return left.exists == right.exists && left.inode == right.inode && left.mode == right.mode &&
           left.links == right.links && left.size == right.size;
}

const std::string fatal_report_file = "Fatal run-time error:\r\nsequence lengths are not the same (5 != 4)\r\n";

TEST(ErrorFile, OnlyAPlainFileOfOursIsReplacedAndNeverThroughAnotherName) {
    struct Case {
        const char* what;  // the fault the row names
        // Runs in a new, empty directory before the program starts, and puts the obstacle, if
        // there is one, at qv.err.
        std::function<void(const std::string& directory)> place;
        // True also when the file did not exist before: the run must then leave a complete report.
        // False means that nothing in the directory may change.
        bool replaced;
    };
    const Case cases[] = {
        {"no file yet: created", [](const std::string&) {}, true},
        {"an older report: replaced whole",
         [](const std::string& directory) { write_file(directory + "/qv.err", "an older, longer report\n"); }, true},
        // The open for writing waited for a reader forever.
        {"a FIFO: left alone, no hang",
         [](const std::string& directory) { ASSERT_EQ(mkfifo((directory + "/qv.err").c_str(), 0644), 0); }, false},
        // The other name's file was emptied and overwritten.
        {"a hard link: neither name changes",
         [](const std::string& directory) {
             // After the link call both names lead to one inode, so writing into qv.err in place
             // would change precious as well.
             write_file(directory + "/precious", "keep me\n");
             ASSERT_EQ(link((directory + "/precious").c_str(), (directory + "/qv.err").c_str()), 0);
         },
         false},
        {"a symbolic link: not followed",
         [](const std::string& directory) {
             write_file(directory + "/precious", "keep me\n");
             ASSERT_EQ(symlink((directory + "/precious").c_str(), (directory + "/qv.err").c_str()), 0);
         },
         false},
        {"a directory: left alone",
         [](const std::string& directory) { ASSERT_EQ(mkdir((directory + "/qv.err").c_str(), 0755), 0); }, false},
        {"a symbolic link to a device: not followed",
         [](const std::string& directory) { ASSERT_EQ(symlink("/dev/null", (directory + "/qv.err").c_str()), 0); },
         false},
    };
    for (const Case& row : cases) {
        const std::string directory = testing::make_temporary_directory();
        row.place(directory);
        // The snapshots belong after place and before the run; taken earlier, they would count the
        // obstacle itself as a change.
        const Standing before = standing_at(directory + "/qv.err");
        const std::vector<std::string> entries_before = directory_entries(directory);
        testing::ChildResult result = run_child(NETSIFT_BINARY, fatal_arguments, {directory});
        // The outcome for qv.err must not alter the ending: in every row the run exits with 1 and
        // still reports on standard error.
        EXPECT_EQ(result.exit_code, 1) << row.what;
        EXPECT_NE(result.standard_error.find("sequence lengths are not the same (5 != 4)"), std::string::npos)
            << row.what;
        if (row.replaced) {
            EXPECT_EQ(testing::read_file(directory + "/qv.err"), fatal_report_file) << row.what;
            // The exact list also catches a work file left behind by a run that writes elsewhere
            // first and then renames.
            EXPECT_EQ(directory_entries(directory), std::vector<std::string>{"qv.err"}) << "nothing left beside it";
        } else {
            EXPECT_TRUE(standing_at(directory + "/qv.err") == before) << row.what;
            EXPECT_EQ(directory_entries(directory), entries_before) << row.what;
            // Only the two link rows create precious. Its text is compared because standing_at
            // records no content, and for the symbolic link describes only the link.
            if (access((directory + "/precious").c_str(), F_OK) == 0) {
                EXPECT_EQ(testing::read_file(directory + "/precious"), "keep me\n") << row.what;
            }
        }
    }
}

// Starts the program in the directory without waiting for it; no terminal, no output.
pid_t start_child(const std::string& directory, const std::vector<std::string>& arguments) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Changes the directory in the child alone; the test process keeps its own, and a relative
    // qv.err lands in the given directory.
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    for (int stream = 0; stream <= 2; ++stream) {
        posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", stream == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A new session has no controlling terminal, so the child cannot reach the tester's terminal
    // through /dev/tty and wait there for a key.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    // posix_spawn takes a null-terminated array of non-const pointers. The array only borrows the
    // text of arguments, which must therefore outlive the call.
    std::vector<char*> argv{const_cast<char*>(NETSIFT_BINARY)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    posix_spawn(&child, NETSIFT_BINARY, &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return child;
}

TEST(ErrorFile, ConcurrentRunsLeaveOneWholeReport) {
    // Two reports of different lengths: lines written one by one into a file that the
    // other run has just emptied leave a mixture.
    const std::vector<std::string> shorter = {"1.2.3.4.5", "/24"};
    const std::vector<std::string> longer = {"1.2.3.4.5.6.7.8.9.10.11", "/24"};
    const std::string shorter_file = fatal_report_file;
    // Eleven groups make this report one byte longer than the shorter one, because 11 has two
    // digits where 5 has one.
    const std::string longer_file = "Fatal run-time error:\r\nsequence lengths are not the same (11 != 4)\r\n";
    const std::string directory = testing::make_temporary_directory();
    // The directory is kept across rounds, so from the second round on the runs compete to replace
    // an existing report, not only to create the first.
    for (int round = 0; round < 30; ++round) {
        std::vector<pid_t> children;
        // Odd runs get the longer address and even ones the shorter, four of each per round.
        for (int run = 0; run < 8; ++run) children.push_back(start_child(directory, run % 2 ? longer : shorter));
        // Reading must wait until all eight have ended, or the content could change under the
        // check. Either report may win, but it has to be whole.
        for (pid_t child : children) waitpid(child, nullptr, 0);
        const std::string content = testing::read_file(directory + "/qv.err");
        ASSERT_TRUE(content == shorter_file || content == longer_file) << "round " << round << ": " << content;
    }
    EXPECT_EQ(directory_entries(directory), std::vector<std::string>{"qv.err"}) << "nothing left beside it";
}

TEST(ErrorFile, AFullDiskLeavesTheOldReportAndNoPartOfTheNew) {
    const std::string directory = testing::make_temporary_directory();
    // Mounting needs privileges that an ordinary test run lacks, so the test is skipped there. The
    // 64 KiB limit makes the file system quick to fill.
    if (mount("tmpfs", directory.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "no small tmpfs can be mounted here";
    }
    // Written before the filler, while there is still room for it.
    write_file(directory + "/qv.err", "an older report\n");
    {
        // Fill what is left.
        FILE* filler = std::fopen((directory + "/filler").c_str(), "w");
        std::string block(4096, 'f');
        // Flushing after each block sends it to the file system at once, so a lack of space ends
        // the loop here instead of staying hidden in the stream's buffer.
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
        }
        std::fclose(filler);
    }
    testing::ChildResult result = run_child(NETSIFT_BINARY, fatal_arguments, {directory});
    // The report and the listing are taken before umount, which makes the content of the tmpfs
    // disappear from this path.
    const std::string left = testing::read_file(directory + "/qv.err");
    const std::vector<std::string> entries = directory_entries(directory);
    umount(directory.c_str());
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(left, "an older report\n");
    EXPECT_EQ(entries, (std::vector<std::string>{"filler", "qv.err"}));
}

TEST(FailedOutput, IsNeverExitCodeZero) {
    using Output = testing::ChildOptions::Output;
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        Output output;
        // Decides how a write to a pipe without a reader ends: ignored, the write fails with an
        // error the program can report; otherwise SIGPIPE kills the process.
        bool ignore_broken_pipe;
        int exit_code;     // -1: ended by a signal
        int signal;
        const char* line;  // the message on standard error; nullptr: none
    };
    const std::vector<std::string> report = {"192.168.10.77", "/26"};
    const std::vector<std::string> message = {"10.1.2.3", "/31"};
    const Case cases[] = {
        // Each of these exited 0 with nothing said.
        {"a report to a full disk", report, Output::file, false, 1, 0, "netsift: standard output: No space left on device\n"},
        {"a report to a closed standard output", report, Output::closed, false, 1, 0,
         "netsift: standard output: Bad file descriptor\n"},
        {"a report to a closed pipe, SIGPIPE ignored", report, Output::reader_gone, true, 1, 0,
         "netsift: standard output: Broken pipe\n"},
        {"a message to a full disk", message, Output::file, false, 1, 0,
         "netsift: standard output: No space left on device\n"},
        {"a message to a closed standard output", message, Output::closed, false, 1, 0,
         "netsift: standard output: Bad file descriptor\n"},
        // As Unix tools do it.
        {"a report to a closed pipe", report, Output::reader_gone, false, -1, SIGPIPE, nullptr},
        // Nothing was meant for standard output: the fatal error as ever.
        {"the fatal error with a full disk", fatal_arguments, Output::file, false, 1, 0, nullptr},
        {"the fatal error with a closed standard output", fatal_arguments, Output::closed, false, 1, 0, nullptr},
    };
    for (const Case& row : cases) {
        const std::string directory = testing::make_temporary_directory();
        testing::ChildOptions options{directory};
        options.standard_output = row.output;
        // Every write to /dev/full fails with "No space left on device", which imitates a full
        // disk without needing one.
        options.standard_output_file = "/dev/full";
        options.ignore_broken_pipe = row.ignore_broken_pipe;
        testing::ChildResult result = run_child(NETSIFT_BINARY, row.arguments, options);
        EXPECT_EQ(result.exit_code, row.exit_code) << row.what;
        EXPECT_EQ(result.signal, row.signal) << row.what;
        // The fatal rows are recognised by their arguments. The SIGPIPE row is neither fatal nor
        // has a line, so its standard error is not checked.
        const bool fatal = row.arguments == fatal_arguments;
        if (row.line != nullptr) {
            EXPECT_EQ(result.standard_error, row.line) << row.what;
        } else if (fatal) {
            EXPECT_EQ(result.standard_error.find("netsift: standard output"), std::string::npos) << row.what;
            EXPECT_NE(result.standard_error.find("Fatal run-time error:"), std::string::npos) << row.what;
        }
        // An error file only for the fatal error, and whole.
        if (fatal) {
            EXPECT_EQ(testing::read_file(directory + "/qv.err"), fatal_report_file) << row.what;
        } else {
            EXPECT_EQ(access((directory + "/qv.err").c_str(), F_OK), -1) << row.what;
        }
    }
}

}  // namespace
}  // namespace netsift
