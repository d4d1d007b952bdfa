// The file and stream services the commands need, behind one interface with one
// implementation per platform (posix_files.cc, windows_files.cc) and an in-memory one for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace netsift {

// An open file as the platform knows it.
using FileHandle = std::intptr_t;

enum class IoStatus {
    ok,
    reader_gone,  // the reading end of a pipe was closed (EPIPE, a broken pipe)
    failed,
};

// The outcome of a read or a write; a failure carries the system's own short text.
struct IoResult {
    IoStatus status = IoStatus::ok;
    std::size_t bytes = 0;  // a read's byte count; 0 at the end of the file
    std::string reason;     // "No space left on device"; empty unless it failed

    bool ok() const { return status == IoStatus::ok; }
};

struct OpenResult {
    bool opened = false;
    FileHandle handle = 0;
    std::string reason;  // "No such file or directory" when it was not opened
};

class Files {
public:
    virtual ~Files() = default;

    virtual bool standard_input_is_terminal() = 0;
    virtual bool standard_output_is_terminal() = 0;

    // Files are read in binary: every byte arrives as it is stored.
    virtual OpenResult open_for_reading(std::string_view path) = 0;
    virtual OpenResult open_standard_input() = 0;
    // Reads up to size bytes, waiting for at least one; 0 bytes at the end of the file.
    virtual IoResult read(FileHandle file, char* buffer, std::size_t size) = 0;
    // True, with its size, for a regular file: one that read_at serves.
    virtual bool regular_file_size(FileHandle file, std::uint64_t& size) = 0;
    // Up to size bytes from the offset on, leaving the file's position alone; several
    // threads may read one file at once. 0 bytes at or past the end.
    virtual IoResult read_at(FileHandle file, std::uint64_t offset, char* buffer, std::size_t size) = 0;
    // Standard input stays open for a later reader.
    virtual void close(FileHandle file) = 0;

    // Writes every byte or reports why not; bytes are written unchanged.
    virtual IoResult write_standard_output(std::string_view bytes) = 0;
    virtual IoResult write_standard_error(std::string_view bytes) = 0;

    // Writes every byte into the file, created when it is missing. A file that can be
    // replaced whole is, once the new bytes are all written: a failed write leaves it as it was.
    virtual IoResult write_file(std::string_view path, std::string_view bytes) = 0;

    // Creates a file that does not exist yet and opens it for writing, readable and
    // writable by its owner alone: a path that exists is refused ("File exists").
    virtual OpenResult create_new_file(std::string_view path) = 0;
    // Writes every byte to a file create_new_file opened, or reports why not.
    virtual IoResult write(FileHandle file, std::string_view bytes) = 0;
    // Closes such a file; a full disk may show only then.
    virtual IoResult close_written(FileHandle file) = 0;

    // Whether the open file's permission bits let others than its owner read it; false
    // where a system has no such bits (Windows decides by access lists).
    virtual bool readable_by_others(FileHandle file) = 0;

    // The line end text tools of the platform expect: "\n", or "\r\n" on Windows.
    virtual std::string_view line_end() const = 0;

    // A write to a closed pipe then fails with reader_gone instead of ending the process.
    virtual void ignore_broken_pipe() = 0;

    // Whether the open file is the very file standard output writes to, standard output
    // being a regular file: a command streaming it into its output would read its own
    // output for ever.
    virtual bool is_standard_output(FileHandle file) = 0;
};

// The files of the platform this executable was built for. The first call makes sure that
// no file opened later can take the place of a closed standard input, output or error:
// those then fail as closed descriptors do ("Bad file descriptor").
Files& native_files();

}  // namespace netsift
