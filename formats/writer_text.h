// What the writers of set files share: lines, element text and labels, written into the
// output's buffer.
#pragma once

#include <cstddef>
#include <string_view>

#include "address/text.h"
#include "io/buffer_text.h"
#include "io/output_stream.h"
#include "formats/label_text.h"
#include "formats/set_writer.h"

namespace netsift::set_text {

// Room for a line of a file's own words, two addresses and some numbers: the names of
// the longest nft table and set stand in it twice.
inline constexpr std::size_t line_capacity = 1024;
// The longest label text written in a comment line (a table's label may be far longer).
inline constexpr std::size_t comment_line_limit = 1024;
static_assert(line_capacity + label_text_capacity(comment_line_limit) <= OutputStream::capacity);

inline void write_line(OutputStream& out, std::string_view text) {
    char* p = out.reserve(text.size() + 1);
    p = put_text(p, text);
    *p++ = '\n';
    out.commit(p);
}

// The block as ADDRESS/PREFIX, a range as FIRST-LAST, or a single address alone.
inline char* put_element(char* out, const SetElement& element) {
    if (element.is_block()) return write_network(out, {element.first, element.prefix});
    out = write_address(out, element.first);
    if (element.last == element.first) return out;
    *out++ = '-';
    return write_address(out, element.last);
}

// The label in a comment line: "# LABEL\n" and `indent` before it; nothing without a label.
inline char* put_comment_line(char* out, const SetElement& element, std::string_view indent = {}) {
    if (element.label.empty()) return out;
    out = put_text(put_text(out, indent), "# ");
    out = write_label_text(out, element.label, LabelQuoting::line_comment, comment_line_limit);
    *out++ = '\n';
    return out;
}

// ` comment "LABEL"`, as nft, ipset and iptables quote it, at most `limit` bytes inside;
// nothing for an empty label, which ipset refuses and the others would list as "".
inline char* put_quoted_comment(char* out, std::string_view keyword, std::string_view label, std::size_t limit) {
    if (label.empty()) return out;
    out = put_text(put_text(put_text(out, " "), keyword), " \"");
    out = write_label_text(out, label, LabelQuoting::quoted, limit);
    *out++ = '"';
    return out;
}

}  // namespace netsift::set_text
