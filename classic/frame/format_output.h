// The output of the write_formatted call in progress, collected so that it reaches
// write_text in few pieces.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "classic/frame/format.h"
#include "classic/frame/output.h"

namespace netsift::formatting {

// What one write_formatted call writes, collected so that it reaches write_text in few
// pieces. The characters gathered from the format since the last directive are kept
// apart from what the call has put out: a directive without a value drops them, and
// every other format error writes them first. Gathered characters count as put out
// whenever 99 of them have been gathered.
inline constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

class CallOutput {
public:
    void begin() {
        length_ = 0;
        gathered_ = 0;
        rendered_ = false;
    }

    // A run of a compiled format, followed in memory by text_slack bytes or more that may
    // be read: a short one with room to spare goes over in one fixed-size move.
    void gather_compiled(std::string_view run) {
        constexpr std::size_t move = CompiledFormat::text_slack;
        if (run.size() <= move && move <= capacity - length_ && gathered_ + run.size() < gathered_run) {
            std::memcpy(text_ + length_, run.data(), move);
            length_ += run.size();
            gathered_ += run.size();
            return;
        }
        gather(run);
    }
    void gather(std::string_view run) {
        while (!run.empty()) {
            if (length_ == capacity) make_room();
            const std::size_t take = std::min(run.size(), std::min(gathered_run - gathered_, capacity - length_));
            std::memcpy(text_ + length_, run.data(), take);
            length_ += take;
            gathered_ += take;
            run.remove_prefix(take);
            if (gathered_ == gathered_run) gathered_ = 0;
        }
    }
    // Gathers the format's characters from next up to the next "%" or the format's end,
    // and returns where it stopped; copied as they are scanned while there is room and
    // the next 99 is not reached.
    const char* gather_run(const char* next, const char* end) {
        const std::size_t room =
            std::min({static_cast<std::size_t>(end - next), capacity - length_, gathered_run - 1 - gathered_});
        char* const first = text_ + length_;
        char* copy = first;
        const char* const stop = next + room;
        while (next != stop && *next != '%') *copy++ = *next++;
        const auto taken = static_cast<std::size_t>(copy - first);
        length_ += taken;
        gathered_ += taken;
        if (next == stop && next != end && *next != '%') {
            const char* const rest = next;
            while (next != end && *next != '%') ++next;
            gather(std::string_view(rest, static_cast<std::size_t>(next - rest)));
        }
        return next;
    }
    void put_gathered() { gathered_ = 0; }
    void drop_gathered() {
        length_ -= gathered_;
        gathered_ = 0;
    }

    // A rendering is written even when it is empty, as the first write of a run
    // prepares the console.
    void mark_rendered() { rendered_ = true; }
    void put(std::string_view text) {
        if (text.empty()) return;
        if (text.size() > capacity - length_) {
            write_out();
            if (text.size() > capacity) {
                write_text(text);
                return;
            }
        }
        std::memcpy(text_ + length_, text.data(), text.size());
        length_ += text.size();
    }
    // A whole number in decimal, right-aligned to the width with spaces. Below 1000, as
    // octets and prefix lengths are, its digits go straight into place.
    void put_decimal(std::int64_t number, std::size_t width) {
        if (number >= 0 && number < 1000 && width + 3 <= capacity - length_) {
            const auto value = static_cast<unsigned>(number);
            const unsigned hundreds = value / 100;
            const unsigned pair = (value - hundreds * 100) * 2;
            const std::size_t length = hundreds != 0 ? 3 : value >= 10 ? 2 : 1;
            char* next = text_ + length_;
            for (std::size_t index = length; index < width; ++index) *next++ = ' ';
            if (length == 3) *next++ = static_cast<char>('0' + hundreds);
            if (length >= 2) *next++ = digit_pairs[pair];
            *next++ = digit_pairs[pair + 1];
            length_ = static_cast<std::size_t>(next - text_);
            return;
        }
        put_long_decimal(number, width);
    }
    void put_long_decimal(std::int64_t number, std::size_t width) {
        char digits[24];
        char* start = digits + sizeof digits;
        std::uint64_t magnitude = number < 0 ? 0 - static_cast<std::uint64_t>(number) : static_cast<std::uint64_t>(number);
        // Two digits a step.
        while (magnitude >= 10) {
            const auto pair = static_cast<std::size_t>(magnitude % 100) * 2;
            magnitude /= 100;
            *--start = digit_pairs[pair + 1];
            *--start = digit_pairs[pair];
        }
        if (magnitude > 0 || start == digits + sizeof digits) *--start = static_cast<char>('0' + magnitude);
        if (number < 0) *--start = '-';
        const auto length = static_cast<std::size_t>(digits + sizeof digits - start);
        put_right_aligned(width > length ? width - length : 0, std::string_view(start, length));
    }
    // Spaces, then the text: the usual rendering of a number with a width.
    void put_right_aligned(std::size_t spaces, std::string_view text) {
        if (spaces + text.size() > capacity - length_) {
            put_repeated(' ', spaces);
            put(text);
            return;
        }
        char* next = text_ + length_;
        for (std::size_t index = 0; index < spaces; ++index) *next++ = ' ';
        for (char character : text) *next++ = character;
        length_ = static_cast<std::size_t>(next - text_);
    }
    // A width of any size needs no work area of its own.
    void put_repeated(char character, std::size_t count) {
        while (count > 0) {
            if (length_ == capacity) write_out();
            const std::size_t take = std::min(count, capacity - length_);
            std::memset(text_ + length_, character, take);
            length_ += take;
            count -= take;
        }
    }

    // Writes what the call has put out; nothing is gathered at that moment.
    void write_out() {
        if (length_ > 0 || rendered_) write_text(std::string_view(text_, length_));
        length_ = 0;
        rendered_ = false;
    }

private:
    static constexpr std::size_t capacity = 512;
    static constexpr std::size_t gathered_run = 99;

    // Writes what was put out and keeps the gathered characters, now at the front.
    void make_room() {
        const std::size_t put_out = length_ - gathered_;
        if (put_out > 0 || rendered_) write_text(std::string_view(text_, put_out));
        rendered_ = false;
        std::memmove(text_, text_ + put_out, gathered_);
        length_ = gathered_;
    }

    char text_[capacity] = {};  // set so that the one instance is constant-initialised
    std::size_t length_ = 0;
    std::size_t gathered_ = 0;  // the last characters of text_, gathered from the format
    bool rendered_ = false;
};

// write_formatted is never called again before its call has ended, also not by the
// fatal error report, so one instance serves every call.
extern constinit CallOutput call_output;

}  // namespace netsift::formatting
