// Runs a program as a child process without a terminal.
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace netsift::testing {

namespace {

// Starts a program with fork and execv, collects what it writes and reports how it ended. The
// parent polls two pipes, and drain makes one read per call, marking a stream finished at end of
// file or on an error other than an interrupted call. Once both streams are finished, or the
// deadline has passed, the child is reaped and its status split into exit code or signal. Two
// small helpers make a scratch directory and read a file back.
void drain(int descriptor, std::string& into, bool& open) {
    char buffer[4096];
    ssize_t got = read(descriptor, buffer, sizeof buffer);
    if (got > 0) {
        into.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
        open = false;
    }
}

}  // namespace

ChildResult run_child(const std::string& program, const std::vector<std::string>& arguments,
                      const ChildOptions& options) {
    int out_pipe[2];
    int err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
    using Output = ChildOptions::Output;
    // A pipe whose reader is gone before the child writes.
    if (options.standard_output == Output::reader_gone) close(out_pipe[0]);

    // The pointers borrow from program and arguments, which outlive the call. execv needs the
    // closing null pointer.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        setsid();  // no controlling terminal: /dev/tty cannot be opened
        int null_input = open("/dev/null", O_RDONLY);
        dup2(null_input, 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // Must follow the dup2 calls, which would open descriptor 1 again.
        if (options.standard_output == Output::closed) close(1);
        if (options.standard_output == Output::file) {
            // The file takes the pipe's place on descriptor 1. With the child's other write end
            // closed below, the parent sees end of file at once and standard_output stays empty.
            int file = open(options.standard_output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(file, 1);
            close(file);
        }
        if (options.close_standard_error) close(2);
        // An ignored signal stays ignored across execv, so writing to a pipe without a reader
        // gives the program an error instead of killing it.
        if (options.ignore_broken_pipe) signal(SIGPIPE, SIG_IGN);
        // With reader_gone this end was already closed before the fork.
        if (options.standard_output != Output::reader_gone) close(out_pipe[0]);
        close(out_pipe[1]);
        close(err_pipe[0]);
        close(err_pipe[1]);
        // _exit skips the exit handlers and stream buffers copied from the test process. 126 marks
        // a failed chdir, 127 below a failed execv.
        if (!options.working_directory.empty() && chdir(options.working_directory.c_str()) != 0) _exit(126);
        if (options.address_space_limit != 0) {
            rlimit limit{options.address_space_limit, options.address_space_limit};
            setrlimit(RLIMIT_AS, &limit);
        }
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // While the parent held a write end, its reads would never reach end of file and the loop
    // would run to the deadline.
    close(out_pipe[1]);
    close(err_pipe[1]);

    ChildResult result;
    bool out_open = options.standard_output != Output::reader_gone;
    bool err_open = true;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (out_open || err_open) {
        // poll skips negative descriptors, so a finished stream is no longer watched.
        pollfd watched[2] = {{out_open ? out_pipe[0] : -1, POLLIN, 0},
                             {err_open ? err_pipe[0] : -1, POLLIN, 0}};
        // Waits at most 100 ms, so the deadline is checked even when the child is silent.
        int ready = poll(watched, 2, 100);
        if (ready > 0) {
            // Any event counts, not just POLLIN: a hang-up must also lead to the read that finds
            // end of file.
            if (watched[0].revents != 0) drain(out_pipe[0], result.standard_output, out_open);
            if (watched[1].revents != 0) drain(err_pipe[0], result.standard_error, err_open);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            break;
        }
    }
    if (options.standard_output != Output::reader_gone) close(out_pipe[0]);
    close(err_pipe[0]);

    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

std::string make_temporary_directory() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the six X's in place, so pattern then
    // holds the real path.
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/netsift-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

std::string read_file(const std::string& path) {
    // A file that cannot be opened gives an empty string, not an error.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

}  // namespace netsift::testing
