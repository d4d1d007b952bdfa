// The quoting of labels in set files, against a plain reference: for each quoting, no
// byte of the text can end a quote or a line, the text read back (each escape taken as
// its byte) is the label's start, cut only where a character ends, within the limit, and
// the whole label when the limit allows it.
//
// Input: a byte of the limit (0 to 255, or none when 255), then the label.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/label_text.h"
#include "fuzz/fuzz_check.h"
#include "io/escape.h"

namespace {

using netsift::LabelQuoting;
using netsift::fuzzing::require;

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes the text stands for; false when an escape is not whole.
bool read_back(std::string_view text, LabelQuoting quoting, std::string& bytes) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\\') {
            bytes += text[at];
            continue;
        }
        std::size_t digits = quoting == LabelQuoting::routeros ? at + 1 : at + 2;
        if (quoting != LabelQuoting::routeros && (at + 1 >= text.size() || text[at + 1] != 'x')) return false;
        if (digits + 2 > text.size() || hex_value(text[digits]) < 0 || hex_value(text[digits + 1]) < 0) return false;
        bytes += static_cast<char>(hex_value(text[digits]) * 16 + hex_value(text[digits + 1]));
        at = digits + 1;
    }
    return true;
}

// Whether the cut at `size` leaves a whole character: no UTF-8 sequence of the label
// began before it and runs past it.
bool whole_characters(std::string_view label, std::size_t size) {
    for (std::size_t at = 0; at < size;) {
        std::size_t length = netsift::utf8_sequence_length(label, at);
        if (length == 0) length = 1;
        if (at + length > size) return false;
        at += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::size_t limit = data[0] == 255 ? std::size_t{1} << 20 : data[0];
    std::string_view label(reinterpret_cast<const char*>(data + 1), size - 1);
    for (LabelQuoting quoting : {LabelQuoting::quoted, LabelQuoting::line_comment, LabelQuoting::routeros}) {
        std::string text(netsift::label_text_capacity(label.size()), '\0');
        char* end = netsift::write_label_text(text.data(), label, quoting, limit);
        text.resize(static_cast<std::size_t>(end - text.data()));
        require(text.size() <= limit, "the text keeps within the limit");
        for (char c : text) {
            auto byte = static_cast<unsigned char>(c);
            require(byte >= 0x20 && byte != 0x7f, "no control byte ends a line or steers a reader");
            require(c != '"' || quoting == LabelQuoting::line_comment, "no quote ends a quoted label");
            require(quoting != LabelQuoting::routeros || (byte < 0x80 && c != '$' && c != '?'),
                    "RouterOS text holds no variable, help mark or byte above 0x7f");
        }
        std::string bytes;
        require(read_back(text, quoting, bytes), "every backslash starts a whole escape");
        require(label.substr(0, bytes.size()) == bytes, "the text reads back as the label's start");
        require(whole_characters(label, bytes.size()), "a label is cut where a character ends");
        require(limit < 4 * label.size() || bytes.size() == label.size(), "a label within the limit is whole");
    }
    return 0;
}
