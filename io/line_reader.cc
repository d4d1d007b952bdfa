// The line reader of the commands.
#include "io/line_reader.h"

#include <algorithm>
#include <cstring>

namespace netsift {

LineReader::LineReader(Files& files, std::string_view path, std::size_t chunk)
    : files_(files), path_(path), chunk_(chunk == 0 ? 1 : chunk) {}

LineReader::~LineReader() {
    if (is_open_) files_.close(file_);
}

std::string_view input_name(std::string_view path) {
    return path == "-" ? std::string_view("standard input") : file_name(path);
}

std::string_view file_name(std::string_view path) { return path.empty() ? std::string_view("''") : path; }

std::string_view LineReader::name() const { return input_name(path_); }

bool LineReader::open() {
    OpenResult opened = path_ == "-" ? files_.open_standard_input() : files_.open_for_reading(path_);
    if (!opened.opened) {
        reason_ = opened.reason.empty() ? "cannot be opened" : opened.reason;
        at_end_ = true;
        return false;
    }
    file_ = opened.handle;
    is_open_ = true;
    // A long line's kept part leaves room for reads behind it.
    size_ = limit_ == SIZE_MAX ? chunk_ : std::max(chunk_, limit_ + 4096);
    buffer_.reset(new char[size_]);
    return true;
}

bool LineReader::next(std::string_view& line) {
    if (!is_open_) return false;
    cut_ = false;
    for (;;) {
        const char* start = buffer_.get() + begin_;
        if (const void* found = std::memchr(start + scanned_, '\n', end_ - begin_ - scanned_)) {
            std::size_t length = static_cast<std::size_t>(static_cast<const char*>(found) - start);
            cut_ = length > limit_;
            line = std::string_view(start, cut_ ? limit_ : length);
            line_feed_ = true;
            begin_ += length + 1;
            scanned_ = 0;
            ++line_number_;
            return true;
        }
        scanned_ = end_ - begin_;
        if (scanned_ > limit_ && !at_end_) {
            if (!skip_rest_of_long_line(line)) return false;
            ++line_number_;
            return true;
        }
        if (at_end_ || !fill()) {
            if (!take_final_part(line)) return false;
            if (line.size() > limit_) {
                cut_ = true;
                line = line.substr(0, limit_);
            }
            ++line_number_;
            return true;
        }
    }
}

// A line longer than the limit: its first bytes are kept at the buffer's start and every
// later chunk is read behind them and dropped, up to the line feed; what follows that is
// kept behind the line for the next call.
bool LineReader::skip_rest_of_long_line(std::string_view& line) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, limit_);
    begin_ = limit_;
    end_ = limit_;
    scanned_ = 0;
    cut_ = true;
    for (;;) {
        IoResult result = files_.read(file_, buffer_.get() + limit_, size_ - limit_);
        if (!result.ok()) {
            reason_ = result.reason.empty() ? "read failed" : result.reason;
            at_end_ = true;
            return false;
        }
        const char* read = buffer_.get() + limit_;
        if (result.bytes == 0) {
            at_end_ = true;
            line_feed_ = false;
            line = std::string_view(buffer_.get(), limit_);
            return true;
        }
        if (const void* found = std::memchr(read, '\n', result.bytes)) {
            std::size_t after = static_cast<std::size_t>(static_cast<const char*>(found) - read) + 1;
            std::memmove(buffer_.get() + limit_, read + after, result.bytes - after);
            end_ = limit_ + result.bytes - after;
            line_feed_ = true;
            line = std::string_view(buffer_.get(), limit_);
            return true;
        }
    }
}

bool LineReader::next_lines(std::string_view& lines) {
    if (!is_open_) return false;
    for (;;) {
        const char* start = buffer_.get() + begin_;
        // The last line feed is near the end of the bytes read, so the search runs backwards.
        std::string_view unscanned(start + scanned_, end_ - begin_ - scanned_);
        std::size_t last = unscanned.rfind('\n');
        if (last != std::string_view::npos) {
            std::size_t length = scanned_ + last + 1;
            lines = std::string_view(start, length);
            line_feed_ = true;
            begin_ += length;
            scanned_ = 0;
            return true;
        }
        scanned_ = end_ - begin_;
        if (at_end_ || !fill()) return take_final_part(lines);
    }
}

bool LineReader::read_raw(char* buffer, std::size_t size, std::size_t& bytes) {
    bytes = 0;
    if (begin_ < end_) {
        bytes = std::min(size, end_ - begin_);
        std::memcpy(buffer, buffer_.get() + begin_, bytes);
        begin_ += bytes;
        scanned_ = 0;
        return true;
    }
    if (!is_open_ || at_end_) return !failed();
    IoResult result = files_.read(file_, buffer, size);
    if (!result.ok()) {
        reason_ = result.reason.empty() ? "read failed" : result.reason;
        at_end_ = true;
        return false;
    }
    at_end_ = result.bytes == 0;
    bytes = result.bytes;
    return true;
}

bool LineReader::peek(std::size_t bytes, std::string_view& start) {
    if (is_open_ && bytes > size_) {
        std::unique_ptr<char[]> grown(new char[bytes]);
        std::memcpy(grown.get(), buffer_.get() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
        buffer_ = std::move(grown);
        size_ = bytes;
    }
    while (is_open_ && !at_end_ && end_ - begin_ < bytes) {
        if (!fill()) break;
    }
    start = std::string_view(buffer_.get() + begin_, std::min(bytes, end_ - begin_));
    return !failed();
}

void LineReader::give_back(std::string_view bytes) {
    size_ = std::max(bytes.size(), std::size_t{1});
    buffer_.reset(new char[size_]);
    std::memcpy(buffer_.get(), bytes.data(), bytes.size());
    begin_ = 0;
    end_ = bytes.size();
    scanned_ = 0;
}

// Standard input may stand anywhere in its file when it comes, and the next reader of it
// expects it left where this one stopped: it is read as it comes, never at offsets.
bool LineReader::regular_size(std::uint64_t& size) {
    return is_open_ && path_ != "-" && files_.regular_file_size(file_, size);
}

IoResult LineReader::read_at(std::uint64_t offset, char* buffer, std::size_t size) const {
    return files_.read_at(file_, offset, buffer, size);
}

// The bytes after the last line feed, given out as the input's final line.
bool LineReader::take_final_part(std::string_view& text) {
    if (failed() || begin_ == end_) return false;
    text = std::string_view(buffer_.get() + begin_, end_ - begin_);
    line_feed_ = false;
    begin_ = end_;
    scanned_ = 0;
    return true;
}

// Reads the next chunk behind the bytes not yet given out; false at the end or on failure.
bool LineReader::fill() {
    if (begin_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (end_ == size_) {
        // One line fills the whole buffer: only then does it grow.
        std::size_t larger = size_ * 2;
        std::unique_ptr<char[]> grown(new char[larger]);
        std::memcpy(grown.get(), buffer_.get(), end_);
        buffer_ = std::move(grown);
        size_ = larger;
    }
    IoResult result = files_.read(file_, buffer_.get() + end_, size_ - end_);
    if (!result.ok()) {
        reason_ = result.reason.empty() ? "read failed" : result.reason;
        at_end_ = true;
        return false;
    }
    if (result.bytes == 0) {
        at_end_ = true;
        return false;
    }
    end_ += result.bytes;
    return true;
}

}  // namespace netsift
