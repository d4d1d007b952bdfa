// A buffered byte stream to standard output or standard error for the commands.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace netsift {

enum class StreamTarget { standard_output, standard_error };

// Collects bytes in one large buffer and hands them to the platform when it fills, at
// flush, and, when line-buffered, at each line feed. The first failed write is kept;
// nothing is written after it, so a command may go on appending and look at failed()
// when it suits it.
class OutputStream {
public:
    static constexpr std::size_t capacity = 64 * 1024;

    OutputStream(Files& files, StreamTarget target, bool line_buffered);
    ~OutputStream();
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    void write(std::string_view bytes) {
        if (bytes.size() <= capacity - used_) {
            std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
            used_ += bytes.size();
            if (line_buffered_) flush_if_line_in(used_ - bytes.size());
        } else {
            write_large(bytes);
        }
    }

    void put(char byte) {
        if (used_ == capacity) flush();
        buffer_[used_++] = byte;
        if (line_buffered_ && byte == '\n') flush();
    }

    // The platform's line end.
    void end_line() { write(line_end_); }

    // Text whose lines end with "\n", written with the platform's line ends.
    void write_text(std::string_view text);

    // Room for at least size bytes (size <= capacity) to be written straight into the
    // buffer; commit() takes the end of what was written.
    char* reserve(std::size_t size) {
        if (capacity - used_ < size) flush();
        return buffer_.get() + used_;
    }
    void commit(char* end) {
        std::size_t start = used_;
        used_ = static_cast<std::size_t>(end - buffer_.get());
        if (line_buffered_) flush_if_line_in(start);
    }

    // Hands the buffer to the platform; false once any write has failed.
    bool flush();

    bool failed() const { return status_ != IoStatus::ok; }
    bool reader_gone() const { return status_ == IoStatus::reader_gone; }
    const std::string& failure_reason() const { return reason_; }
    std::string_view line_end() const { return line_end_; }
    // Whether the bytes go to a terminal, where outside text is shown escaped.
    bool to_terminal() const { return to_terminal_; }

private:
    void write_large(std::string_view bytes);
    void flush_if_line_in(std::size_t from);
    IoResult send(std::string_view bytes);

    Files& files_;
    StreamTarget target_;
    bool line_buffered_;
    bool to_terminal_;
    std::string_view line_end_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    IoStatus status_ = IoStatus::ok;
    std::string reason_;
};

}  // namespace netsift
