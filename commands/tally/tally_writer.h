// The lines of tally's answer: COUNT [SECOND] NETWORK, COUNT ENTRY LABEL or COUNT
// SOURCE DESTINATION, or their JSON records, with --top and --min applied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "address/address.h"
#include "address/text.h"
#include "commands/tally/tally_settings.h"
#include "io/buffer_text.h"
#include "io/escape.h"
#include "io/output_stream.h"

namespace netsift::tallying {

// The longest record: a JSON line of an entry range of two IPv6 addresses and counts.
inline constexpr std::size_t record_capacity = 320;

// The network of a key, bare when it is one address and the view allows.
template <class Bits>
char* put_network(char* out, Bits key, int prefix, bool bare) {
    // The common line, one IPv4 address, goes straight to its writer.
    if constexpr (sizeof(Bits) == 4) {
        if (bare && prefix == 32) return write_ipv4(out, key);
    }
    Address address = sizeof(Bits) == 4 ? Address::ipv4(static_cast<std::uint32_t>(key)) : Address::ipv6(key);
    if (bare && prefix == bit_width(address.family)) return write_address(out, address);
    return write_network(out, {address, prefix});
}

// Writes the lines of the answer in order, with --top and --min applied.
class AnswerWriter {
public:
    AnswerWriter(OutputStream& out, const Settings& settings) : out_(out), settings_(settings) {}

    // False once no more lines are wanted: --top reached, the output gone.
    bool wanted(Count count) const {
        return !out_.failed() && (!settings_.has_top || written_ < settings_.top) && count >= settings_.min;
    }

    // COUNT [SECOND] NETWORK, or its JSON record; `second_key` names the second count in
    // JSON ("distinct", "total"), empty for none. The counts of 64 bits, nearly all, stay
    // 64 bits to the digits.
    template <class Number, class Bits>
    void write(Number count, std::string_view second_key, Number second, Bits key, int prefix, bool bare) {
        char* p = out_.reserve(record_capacity);
        if (settings_.json) {
            p = put_text(p, "{\"network\": \"");
            p = put_network(p, key, prefix, bare);
            p = put_text(p, "\", \"count\": \"");
            p = write_count(p, count);
            if (!second_key.empty()) {
                p = put_text(p, "\", \"");
                p = put_text(p, second_key);
                p = put_text(p, "\": \"");
                p = write_count(p, second);
            }
            p = put_text(p, "\"}");
        } else {
            p = write_count(p, count);
            *p++ = ' ';
            if (!second_key.empty()) {
                p = write_count(p, second);
                *p++ = ' ';
            }
            p = put_network(p, key, prefix, bare);
        }
        finish(p);
    }

    // COUNT ENTRY LABEL, or `COUNT outside` for a null entry. The entry's text and its
    // label may be of any length: blanks around a range's dash are not limited.
    void write_entry(Count count, std::string_view entry, std::string_view label, bool outside) {
        if (!settings_.json) {
            write_plain(count, {entry}, label, outside);
            return;
        }
        char* p = out_.reserve(record_capacity);
        if (outside) {
            p = put_text(p, "{\"network\": null, \"count\": \"");
            p = write_count(p, count);
            finish(put_text(p, "\", \"label\": null}"));
            return;
        }
        out_.commit(put_text(p, "{\"network\": \""));
        write_json_string_content(out_, entry);
        p = put_text(out_.reserve(record_capacity), "\", \"count\": \"");
        p = write_count(p, count);
        out_.commit(put_text(p, "\", \"label\": \""));
        write_json_string_content(out_, label);
        finish(put_text(out_.reserve(record_capacity), "\"}"));
    }

    // COUNT LABEL, or `COUNT outside` for no label; in JSON {"label": ..., "count": "N"}.
    void write_label(Count count, std::string_view label, bool outside) {
        if (!settings_.json) {
            write_plain(count, {}, label, outside);
            return;
        }
        char* p = out_.reserve(record_capacity);
        if (outside) {
            p = put_text(p, "{\"label\": null");
        } else {
            out_.commit(put_text(p, "{\"label\": \""));
            write_json_string_content(out_, label);
            p = put_text(out_.reserve(record_capacity), "\"");
        }
        p = write_count(put_text(p, ", \"count\": \""), count);
        finish(put_text(p, "\"}"));
    }

    // COUNT SOURCE DESTINATION, or its JSON record, the networks of one family.
    template <class Bits>
    void write_pair(Count count, Bits source, Bits destination, int prefix) {
        char* p = out_.reserve(record_capacity);
        if (settings_.json) {
            p = put_text(p, "{\"source\": \"");
            p = put_network(p, source, prefix, true);
            p = put_text(p, "\", \"destination\": \"");
            p = put_network(p, destination, prefix, true);
            p = put_text(p, "\", \"count\": \"");
            p = write_count(p, count);
            p = put_text(p, "\"}");
        } else {
            p = write_count(p, count);
            *p++ = ' ';
            p = put_network(p, source, prefix, true);
            *p++ = ' ';
            p = put_network(p, destination, prefix, true);
        }
        finish(p);
    }

private:
    // COUNT, the texts before the label and the label, a blank before each, or `COUNT
    // outside`. A label is outside text: on a terminal no byte of it may steer the screen.
    void write_plain(Count count, std::initializer_list<std::string_view> texts, std::string_view label,
                     bool outside) {
        char* p = write_count(out_.reserve(record_capacity), count);
        if (outside) {
            finish(put_text(p, " outside"));
            return;
        }
        out_.commit(p);
        for (std::string_view text : texts) {
            out_.put(' ');
            out_.write(text);
        }
        out_.put(' ');
        out_.write(shown_text(label, out_.to_terminal()));
        finish(out_.reserve(record_capacity));
    }

    void finish(char* p) {
        out_.commit(put_text(p, out_.line_end()));
        ++written_;
    }

    OutputStream& out_;
    const Settings& settings_;
    std::uint64_t written_ = 0;
};

}  // namespace netsift::tallying
