// Reads a file or standard input line by line in large chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace netsift {

// How messages name an input: the path, or "standard input" for "-".
std::string_view input_name(std::string_view path);
// A file's name as a message shows it: an empty name (`-o ''`) as '', as GNU tools show
// it, so that the message does not read "netsift: : No such file or directory".
std::string_view file_name(std::string_view path);

// Lines come back as views into the reader's buffer, valid until the next call, without
// their line feed; every other byte (a carriage return too) stays in the line. The buffer
// holds one chunk and grows only for a line longer than that.
class LineReader {
public:
    static constexpr std::size_t default_chunk = 256 * 1024;

    // "-" stands for standard input.
    LineReader(Files& files, std::string_view path, std::size_t chunk = default_chunk);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // False when the file cannot be opened; reason() tells why.
    bool open();

    // Before open(): next() gives at most `bytes` of a line and drops the rest as it reads,
    // so that a line with no end in sight (/dev/zero, a truncated file) costs no memory;
    // cut() tells that the line was longer. Lines of entries and inputs are short.
    void keep_at_most(std::size_t bytes) { limit_ = bytes; }
    bool cut() const { return cut_; }
    std::size_t kept_at_most() const { return limit_; }

    // The next line; false at the end of the input or when a read failed (failed()). A last
    // line without a line feed is still a line.
    bool next(std::string_view& line);
    // As many whole lines as the buffer holds (one at least), each with its line feed but a
    // last line of the input without one; false as next() is. For a command that looks at
    // the text as a whole, not line by line, this saves a search and a call per line.
    // line_number() does not count these lines.
    bool next_lines(std::string_view& lines);
    // Up to size bytes straight from the input, for a reader that cuts its own lines (not
    // mixed with next or next_lines): bytes is 0 at the end; false when a read failed. What
    // peek() read comes first.
    bool read_raw(char* buffer, std::size_t size, std::size_t& bytes);
    // Before the first line: the input's first `bytes` (fewer only at its end), read and
    // kept for the calls above, so that a reader may look at what an input is first.
    // False when a read failed.
    bool peek(std::size_t bytes, std::string_view& start);
    // The whole input, read raw by a reader that looked at all of it, given back to be
    // read as lines from its start after all.
    void give_back(std::string_view bytes);
    // True, with its size, when the input is a named regular file that read_at serves.
    bool regular_size(std::uint64_t& size);
    // Up to size bytes from the offset on, for several threads at once: the reader itself
    // is left alone, so a failure only comes back in the result; fail() makes it the reader's.
    IoResult read_at(std::uint64_t offset, char* buffer, std::size_t size) const;
    void fail(std::string reason) {
        reason_ = std::move(reason);
        at_end_ = true;
    }
    bool ended_with_line_feed() const { return line_feed_; }
    // The number of the line next() gave last, from 1.
    std::uint64_t line_number() const { return line_number_; }

    // Whether the open input is the file standard output writes to.
    bool is_standard_output() { return is_open_ && files_.is_standard_output(file_); }

    bool failed() const { return !reason_.empty(); }
    const std::string& reason() const { return reason_; }
    // How messages name the input: the path, or "standard input" for "-".
    std::string_view name() const;

private:
    bool fill();
    bool take_final_part(std::string_view& text);
    bool skip_rest_of_long_line(std::string_view& line);

    Files& files_;
    std::string path_;
    std::size_t chunk_;
    std::unique_ptr<char[]> buffer_;
    std::size_t size_ = 0;     // the buffer's size
    std::size_t begin_ = 0;    // the first byte not yet given out
    std::size_t scanned_ = 0;  // bytes from begin_ known to hold no line feed
    std::size_t end_ = 0;      // the end of the bytes read
    FileHandle file_ = 0;
    bool is_open_ = false;
    bool at_end_ = false;
    bool line_feed_ = false;
    bool cut_ = false;
    std::size_t limit_ = SIZE_MAX;
    std::uint64_t line_number_ = 0;
    std::string reason_;
};

}  // namespace netsift
