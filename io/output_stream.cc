// The buffered output stream of the commands.
#include "io/output_stream.h"

namespace netsift {

// Gathers a command's output in a buffer and sends it to standard output or standard error in
// large blocks. Writes fill the buffer until flush or write_large passes bytes to send, which
// alone calls the platform and records a failure in status_. Once status_ is not ok, flush empties
// the buffer without sending, so later writes still find room and cost nothing but the copy.
OutputStream::OutputStream(Files& files, StreamTarget target, bool line_buffered)
    : files_(files),
      target_(target),
      line_buffered_(line_buffered),
      to_terminal_(target == StreamTarget::standard_output && files.standard_output_is_terminal()),
      line_end_(files.line_end()),
      buffer_(new char[capacity]) {}

OutputStream::~OutputStream() { flush(); }

void OutputStream::write_text(std::string_view text) {
    while (!text.empty()) {
        std::size_t line_feed = text.find('\n');
        if (line_feed == std::string_view::npos) {
            write(text);
            return;
        }
        write(text.substr(0, line_feed));
        end_line();
        text.remove_prefix(line_feed + 1);
    }
}

bool OutputStream::flush() {
    if (used_ > 0) {
        if (status_ == IoStatus::ok) send(std::string_view(buffer_.get(), used_));
        used_ = 0;
    }
    return status_ == IoStatus::ok;
}

// The buffered bytes came earlier, so they go out first; the new ones then follow without a copy,
// whatever their size.
void OutputStream::write_large(std::string_view bytes) {
    flush();
    if (status_ == IoStatus::ok) send(bytes);
}

void OutputStream::flush_if_line_in(std::size_t from) {
    if (std::memchr(buffer_.get() + from, '\n', used_ - from) != nullptr) flush();
}

IoResult OutputStream::send(std::string_view bytes) {
    IoResult result = target_ == StreamTarget::standard_output ? files_.write_standard_output(bytes)
                                                              : files_.write_standard_error(bytes);
    if (!result.ok()) {
        status_ = result.status;
        reason_ = result.reason;
    }
    return result;
}

}  // namespace netsift
