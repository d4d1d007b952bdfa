// Labels made safe for the quote or the comment line that carries them.
#include "formats/label_text.h"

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
    constexpr char lower[] = "0123456789abcdef";
    constexpr char upper[] = "0123456789ABCDEF";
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
        // \xNN, or RouterOS's \NN.
        bool routeros = quoting == LabelQuoting::routeros;
        std::size_t length = routeros ? 3 : 4;
        if (written + length > limit) break;
        *out++ = '\\';
        if (!routeros) *out++ = 'x';
        const char* hex = routeros ? upper : lower;
        *out++ = hex[byte >> 4];
        *out++ = hex[byte & 0xf];
        written += length;
        ++at;
    }
    return out;
}

}  // namespace netsift
