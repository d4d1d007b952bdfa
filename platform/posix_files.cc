// The commands' files on POSIX systems: descriptors and the kernel's own calls.
#include "platform/files.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace netsift {

namespace {

IoResult failure(int error) {
    IoResult result;
    result.status = error == EPIPE ? IoStatus::reader_gone : IoStatus::failed;
    result.reason = std::strerror(error);
    return result;
}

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
    bool standard_input_is_terminal() override { return ::isatty(STDIN_FILENO) == 1; }
    bool standard_output_is_terminal() override { return ::isatty(STDOUT_FILENO) == 1; }

    OpenResult open_for_reading(std::string_view path) override {
        std::string terminated(path);
        OpenResult result;
        int descriptor;
        do {
            descriptor = ::open(terminated.c_str(), O_RDONLY | O_CLOEXEC);
        } while (descriptor < 0 && errno == EINTR);
        if (descriptor < 0) {
            result.reason = std::strerror(errno);
            return result;
        }
        result.opened = true;
        result.handle = descriptor;
        return result;
    }

    OpenResult open_standard_input() override {
        OpenResult result;
        result.opened = true;
        result.handle = STDIN_FILENO;
        return result;
    }

    IoResult read(FileHandle file, char* buffer, std::size_t size) override {
        for (;;) {
            ssize_t count = ::read(static_cast<int>(file), buffer, size);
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
        return write_all(STDOUT_FILENO, bytes);
    }
    IoResult write_standard_error(std::string_view bytes) override {
        return write_all(STDERR_FILENO, bytes);
    }

    IoResult write_file(std::string_view path, std::string_view bytes) override {
        std::string terminated(path);
        int descriptor;
        do {
            descriptor = ::open(terminated.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        } while (descriptor < 0 && errno == EINTR);
        if (descriptor < 0) return failure(errno);
        IoResult result = write_all(descriptor, bytes);
        // A full disk may show only when the file is closed.
        if (::close(descriptor) != 0 && result.ok() && errno != EINTR) return failure(errno);
        return result;
    }

    std::string_view line_end() const override { return "\n"; }

    void ignore_broken_pipe() override { ::signal(SIGPIPE, SIG_IGN); }
};

}  // namespace

Files& native_files() {
    static PosixFiles files;
    return files;
}

void advise_large_pages(void* data, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
    // madvise takes whole pages: the part of the block that starts on a page boundary.
    auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    auto end = reinterpret_cast<std::uintptr_t>(data) + bytes;
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace netsift
