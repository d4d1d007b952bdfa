// Labels made safe for the quote or the comment line that carries them.
#include "formats/label_text.h"

#include <algorithm>

#include "address/characters.h"
#include "io/escape.h"

namespace netsift {

namespace {

bool escaped_as_is(unsigned char byte, LabelQuoting quoting) {
    if (byte < 0x20 || byte == 0x7f || byte == '\\') return false;
    if (byte == '"') return quoting == LabelQuoting::line_comment;
    if (quoting == LabelQuoting::routeros) return byte != '$' && byte != '?' && byte < 0x80;
    return true;
}

}  // namespace

char* write_label_text(char* out, std::string_view label, LabelQuoting quoting, std::size_t limit) {
    std::size_t written = 0;
    std::size_t at = 0;
    while (at < label.size()) {
        auto byte = static_cast<unsigned char>(label[at]);
        if (escaped_as_is(byte, quoting)) {
            std::size_t length = byte < 0x80 ? 1 : utf8_sequence_length(label, at);
            if (length > 0) {
                if (written + length > limit) break;
                for (std::size_t index = 0; index < length; ++index) *out++ = label[at + index];
                written += length;
                at += length;
                continue;
            }
        }
        // \xNN, or RouterOS's \NN, for the byte, or for each byte of a character RouterOS
        // takes byte by byte, so that no character is cut.
        bool routeros = quoting == LabelQuoting::routeros;
        std::size_t bytes = byte >= 0x80 ? std::max<std::size_t>(1, utf8_sequence_length(label, at)) : 1;
        std::size_t length = (routeros ? 3 : 4) * bytes;
        if (written + length > limit) break;
        const char* hex = routeros ? upper_hex_digits : hex_digits;
        for (std::size_t index = 0; index < bytes; ++index) {
            auto escaped = static_cast<unsigned char>(label[at + index]);
            *out++ = '\\';
            if (!routeros) *out++ = 'x';
            *out++ = hex[escaped >> 4];
            *out++ = hex[escaped & 0xf];
        }
        written += length;
        at += bytes;
    }
    return out;
}

}  // namespace netsift
