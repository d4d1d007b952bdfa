// Runs of address lines for hosts and split.
#include "io/address_lines.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "address/text.h"
#include "io/buffer_text.h"

namespace netsift {

namespace {

void write_each(OutputStream& out, Family family, uint128 first, uint128 last, int step_bits,
                LineShape shape) {
    std::string_view line_end = out.line_end();
    uint128 step = step_bits >= 128 ? 0 : uint128{1} << step_bits;
    std::size_t room = shape.lead.size() + address_text_capacity + shape.trail.size() + line_end.size();
    for (uint128 value = first;; value += step) {
        char* end = out.reserve(room);
        end = put_text(end, shape.lead);
        end = write_address(end, {family, value});
        end = put_text(end, shape.trail);
        out.commit(put_text(end, line_end));
        if (value == last || out.failed()) return;
    }
}

// The IPv4 fast path: the lead and the first three groups change once in 256 addresses
// at most, so each line is two fixed-size copies, one of them from a table of the last
// group with the trail and the line end.
class Ipv4Lines {
public:
    Ipv4Lines(LineShape shape, std::string_view line_end) : lead_(shape.lead) {
        for (std::size_t group = 0; group < tails_.size(); ++group) {
            Tail& tail = tails_[group];
            char* end = tail.text;
            end = write_decimal(end, group);
            end = put_text(end, shape.trail);
            end = put_text(end, line_end);
            tail.size = static_cast<std::size_t>(end - tail.text);
        }
    }

    void write(OutputStream& out, std::uint32_t first, std::uint32_t last, std::uint32_t step) {
        set_head(first);
        for (std::uint32_t value = first;; value += step) {
            if ((value >> 8) != head_of_) set_head(value);
            const Tail& tail = tails_[value & 0xffu];
            char* end = out.reserve(sizeof head_ + sizeof tail.text);
            std::memcpy(end, head_, sizeof head_);
            end += head_size_;
            std::memcpy(end, tail.text, sizeof tail.text);
            out.commit(end + tail.size);
            if (value == last || out.failed()) return;
        }
    }

private:
    void set_head(std::uint32_t value) {
        char text[address_text_capacity];
        char* end = write_ipv4(text, value);
        std::size_t groups = static_cast<std::size_t>(end - text);
        while (text[groups - 1] != '.') --groups;
        char* head_end = put_text(put_text(head_, lead_), std::string_view(text, groups));
        head_size_ = static_cast<std::size_t>(head_end - head_);
        head_of_ = value >> 8;
    }

    struct Tail {
        char text[24];  // three digits, a trail of 16 at most, a line end of 2 at most
        std::size_t size;
    };
    std::string_view lead_;
    char head_[32] = {};  // a lead of 16 at most and "255.255.255."
    std::size_t head_size_ = 0;
    std::uint32_t head_of_ = 0;
    std::array<Tail, 256> tails_{};
};

}  // namespace

void write_address_run(OutputStream& out, Family family, uint128 first, uint128 last, int step_bits,
                       LineShape shape) {
    if (family == Family::ipv4 && step_bits < 8) {
        Ipv4Lines lines(shape, out.line_end());
        lines.write(out, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last),
                    std::uint32_t{1} << step_bits);
        return;
    }
    write_each(out, family, first, last, step_bits, shape);
}

}  // namespace netsift
