// The output of one piece of a parallel run: the writing calls of OutputStream into a
// buffer of its own that grows, taken to the real stream in the input's order.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace netsift {

class PieceOutput {
public:
    explicit PieceOutput(std::string_view line_end = "\n") : line_end_(line_end) {}

    void clear() { used_ = 0; }
    // Never a null pointer, which memcpy refuses even for no bytes.
    std::string_view bytes() const { return used_ == 0 ? std::string_view("", 0) : std::string_view(buffer_.get(), used_); }
    std::string_view line_end() const { return line_end_; }
    // Never fails: the real stream fails when the bytes are taken.
    bool failed() const { return false; }

    void write(std::string_view bytes) {
        if (bytes.empty()) return;
        std::memcpy(reserve(bytes.size()), bytes.data(), bytes.size());
        used_ += bytes.size();
    }
    void put(char byte) {
        *reserve(1) = byte;
        ++used_;
    }
    void end_line() { write(line_end_); }
    char* reserve(std::size_t size) {
        if (capacity_ - used_ < size) grow(size);
        return buffer_.get() + used_;
    }
    void commit(char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }

private:
    void grow(std::size_t size) {
        std::size_t larger = capacity_ * 2 > used_ + size ? capacity_ * 2 : used_ + size + 4096;
        std::unique_ptr<char[]> grown(new char[larger]);
        if (used_ > 0) std::memcpy(grown.get(), buffer_.get(), used_);
        buffer_ = std::move(grown);
        capacity_ = larger;
    }

    std::string_view line_end_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
};

}  // namespace netsift
