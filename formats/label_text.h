// An entry's label written where a file carries it: inside a quoted comment of a set
// element or rule, or in a comment line of a configuration file. No label can end the
// quote or the line, whatever bytes it holds.
#pragma once

#include <cstddef>
#include <string_view>

namespace netsift {

enum class LabelQuoting {
    // Inside "..." of nft, ipset and iptables, none of which has an escape for a quote:
    // control bytes, ", \ and bytes of no valid UTF-8 as \xNN; the rest of UTF-8 kept.
    quoted,
    // After # to the end of a line (nginx, Apache, pf, BIRD): the same, a " kept.
    line_comment,
    // Inside "..." of RouterOS, whose strings take \ and two hex digits for a byte:
    // control bytes, ", \, $ (a variable), ? and every byte above 0x7f so.
    routeros,
};

// The most bytes a label's text may take; the longest label is a table's whole line.
inline constexpr std::size_t label_text_capacity(std::size_t label_size) { return 4 * label_size; }

// Writes the label as `quoting` asks, at most `limit` bytes of it: an escape or a UTF-8
// character that would pass the limit is left out with all that follows, never cut.
// Returns the end; out holds label_text_capacity(label.size()) bytes.
char* write_label_text(char* out, std::string_view label, LabelQuoting quoting, std::size_t limit);

}  // namespace netsift
