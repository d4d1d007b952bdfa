// The commands' files on POSIX systems: descriptors and the kernel's own calls.
#include "platform/files.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace netsift {

namespace {

// Serves the commands' reads and writes straight from descriptors, with no buffer of its own in
// between. A FileHandle here is the descriptor itself, cast back to int for each call. A failed
// read or write goes through failure, where EPIPE alone becomes reader_gone; a failed open hands
// back only the system's text.
IoResult failure(int error) {
    IoResult result;
    result.status = error == EPIPE ? IoStatus::reader_gone : IoStatus::failed;
    result.reason = std::strerror(error);
    return result;
}

// open(2) again after a signal interrupted it; -1 with errno set when it failed.
int open_retried(const std::string& path, int flags, mode_t mode = 0) {
    int descriptor;
    do {
        descriptor = ::open(path.c_str(), flags, mode);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

OpenResult open_path(std::string_view path, int flags, mode_t mode = 0) {
    OpenResult result;
    int descriptor = open_retried(std::string(path), flags, mode);
    if (descriptor < 0) {
        result.reason = std::strerror(errno);
        return result;
    }
    result.opened = true;
    result.handle = descriptor;
    return result;
}

bool is_open_descriptor(int descriptor) { return ::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF; }

// Fills a closed standard stream's number with /dev/null (one end of a pipe where that
// cannot be opened), so that no file opened later gets it. The lower numbers are filled
// first, so a new descriptor is this one unless it came out higher.
void hold_place_of(int descriptor) {
    int placeholder = ::open("/dev/null", O_RDWR);
    if (placeholder < 0) {
        int ends[2];
        if (::pipe(ends) != 0) return;
        placeholder = ends[0];
        if (ends[1] > STDERR_FILENO) ::close(ends[1]);
    }
    if (placeholder > descriptor) {
        ::dup2(placeholder, descriptor);
        ::close(placeholder);
    }
}

// The kernel may take only part of the bytes: if it takes 4 of 10, next moves on by 4 and 6 are
// left for another round. An empty view succeeds without a call.
IoResult write_all(int descriptor, std::string_view bytes) {
    const char* next = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = ::write(descriptor, next, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return failure(errno);
        }
        next += written;
        left -= static_cast<std::size_t>(written);
    }
    IoResult result;
    result.bytes = bytes.size();
    return result;
}

class PosixFiles final : public Files {
public:
    // The lowest free descriptor is the next one opened: a closed standard stream gets a
    // placeholder at once, so that a file opened later never reads or writes in its place.
    PosixFiles() {
        for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
            closed_[descriptor] = !is_open_descriptor(descriptor);
        }
        for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
            if (closed_[descriptor]) hold_place_of(descriptor);
        }
    }

    bool standard_input_is_terminal() override { return !closed_[STDIN_FILENO] && ::isatty(STDIN_FILENO) == 1; }
    bool standard_output_is_terminal() override { return !closed_[STDOUT_FILENO] && ::isatty(STDOUT_FILENO) == 1; }

    OpenResult open_for_reading(std::string_view path) override { return open_path(path, O_RDONLY | O_CLOEXEC); }

    OpenResult open_standard_input() override {
        OpenResult result;
        if (closed_[STDIN_FILENO]) {
            result.reason = std::strerror(EBADF);
            return result;
        }
        result.opened = true;
        result.handle = STDIN_FILENO;
        return result;
    }

    IoResult read(FileHandle file, char* buffer, std::size_t size) override {
        for (;;) {
            ssize_t count = ::read(static_cast<int>(file), buffer, size);
            // A count of 0 is the end of the file and a success; a count below size is not yet the
            // end.
            if (count >= 0) {
                IoResult result;
                result.bytes = static_cast<std::size_t>(count);
                return result;
            }
            if (errno != EINTR) return failure(errno);
        }
    }

    bool regular_file_size(FileHandle file, std::uint64_t& size) override {
        struct stat status;
        if (::fstat(static_cast<int>(file), &status) != 0 || !S_ISREG(status.st_mode)) return false;
        size = static_cast<std::uint64_t>(status.st_size);
        return true;
    }

    IoResult read_at(FileHandle file, std::uint64_t offset, char* buffer, std::size_t size) override {
        for (;;) {
            ssize_t count = ::pread(static_cast<int>(file), buffer, size, static_cast<off_t>(offset));
            if (count >= 0) {
                IoResult result;
                result.bytes = static_cast<std::size_t>(count);
                return result;
            }
            if (errno != EINTR) return failure(errno);
        }
    }

    void close(FileHandle file) override {
        if (file != STDIN_FILENO) ::close(static_cast<int>(file));
    }

    IoResult write_standard_output(std::string_view bytes) override {
        if (closed_[STDOUT_FILENO]) return failure(EBADF);
        return write_all(STDOUT_FILENO, bytes);
    }
    IoResult write_standard_error(std::string_view bytes) override {
        if (closed_[STDERR_FILENO]) return failure(EBADF);
        return write_all(STDERR_FILENO, bytes);
    }

    // A regular file is replaced whole: the bytes go into a new file beside it, which takes
    // its name only once every byte is written, so a full disk leaves the old file as it
    // was and no part of the new one. Through a symbolic link, the file it names is
    // replaced and the link kept. A name that is no regular file of its own (a device, a
    // pipe, a file with other hard links) is written in place, as is one in a folder where
    // no new file can be made.
    IoResult write_file(std::string_view path, std::string_view bytes) override {
        std::string target(path);
        struct stat existing {};
        bool exists = ::lstat(target.c_str(), &existing) == 0;
        if (exists && S_ISLNK(existing.st_mode)) {
            char* resolved = ::realpath(target.c_str(), nullptr);
            if (resolved != nullptr) {
                target = resolved;
                std::free(resolved);
                exists = ::lstat(target.c_str(), &existing) == 0;
            }
        }
        bool replaceable = !exists || (S_ISREG(existing.st_mode) && existing.st_nlink == 1);
        if (!replaceable) return write_in_place(target, bytes);
        std::string temporary;
        int descriptor = -1;
        for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
            temporary = target + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
            // A new file gets the mode the umask leaves of 0666, as the old way of writing gave it.
            descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (descriptor < 0 && errno != EEXIST && errno != EINTR) return write_in_place(target, bytes);
        }
        if (descriptor < 0) return write_in_place(target, bytes);
        if (exists) {
            ::fchmod(descriptor, existing.st_mode & 07777);
            // Only root may give the file back to another owner; anyone else's stays theirs.
            if (::fchown(descriptor, existing.st_uid, existing.st_gid) != 0) errno = 0;
        }
        IoResult result = write_all(descriptor, bytes);
        // A full disk may show only when the file is closed.
        if (::close(descriptor) != 0 && result.ok() && errno != EINTR) result = failure(errno);
        if (result.ok() && ::rename(temporary.c_str(), target.c_str()) != 0) result = failure(errno);
        if (!result.ok()) ::unlink(temporary.c_str());
        return result;
    }

    OpenResult create_new_file(std::string_view path) override {
        return open_path(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }

    IoResult write(FileHandle file, std::string_view bytes) override { return write_all(static_cast<int>(file), bytes); }

    IoResult close_written(FileHandle file) override {
        if (::close(static_cast<int>(file)) != 0 && errno != EINTR) return failure(errno);
        return {};
    }

    bool readable_by_others(FileHandle file) override {
        struct stat status;
        return ::fstat(static_cast<int>(file), &status) == 0 && (status.st_mode & (S_IRGRP | S_IROTH)) != 0;
    }

    std::string_view line_end() const override { return "\n"; }

    // By default SIGPIPE would end the process before write could return EPIPE, so this must run
    // before the first write that may meet a closed pipe.
    void ignore_broken_pipe() override { ::signal(SIGPIPE, SIG_IGN); }

    bool is_standard_output(FileHandle file) override {
        struct stat input;
        struct stat output;
        if (closed_[STDOUT_FILENO] || ::fstat(STDOUT_FILENO, &output) != 0 || !S_ISREG(output.st_mode)) return false;
        return ::fstat(static_cast<int>(file), &input) == 0 && input.st_dev == output.st_dev &&
               input.st_ino == output.st_ino;
    }

private:
    static IoResult write_in_place(const std::string& path, std::string_view bytes) {
        int descriptor = open_retried(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (descriptor < 0) return failure(errno);
        IoResult result = write_all(descriptor, bytes);
        if (::close(descriptor) != 0 && result.ok() && errno != EINTR) return failure(errno);
        return result;
    }

    bool closed_[3] = {};
};

}  // namespace

Files& native_files() {
    static PosixFiles files;
    return files;
}

}  // namespace netsift
