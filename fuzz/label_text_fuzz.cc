// The UTF-8 reader of map's labels, which come from the comments of any list: on any
// bytes it must give the characters a plain reference gives, the well-formed sequences
// of the Unicode standard's table as their characters and every other byte as U+FFFD.
#include <cstdint>
#include <string>
#include <string_view>

#include "draw/canvas.h"
#include "fuzz/fuzz_check.h"

namespace {

using netsift::fuzzing::require;

// The second byte's range for each lead byte; the bytes after it are 80 to BF.
bool second_fits(unsigned char lead, unsigned char second) {
    if (lead == 0xe0) return second >= 0xa0 && second <= 0xbf;
    if (lead == 0xed) return second >= 0x80 && second <= 0x9f;
    if (lead == 0xf0) return second >= 0x90 && second <= 0xbf;
    if (lead == 0xf4) return second >= 0x80 && second <= 0x8f;
    return second >= 0x80 && second <= 0xbf;
}

std::u32string reference(std::string_view text) {
    std::u32string characters;
    std::size_t at = 0;
    while (at < text.size()) {
        auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
        unsigned char lead = byte(0);
        std::size_t length = lead <= 0x7f ? 1 : lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3
                             : lead >= 0xf0 && lead <= 0xf4 ? 4 : 0;
        bool good = length > 0 && at + length <= text.size() && (length == 1 || second_fits(lead, byte(1)));
        for (std::size_t i = 2; good && i < length; ++i) good = byte(i) >= 0x80 && byte(i) <= 0xbf;
        if (!good) {
            characters += U'\ufffd';
            ++at;
            continue;
        }
        char32_t value = length == 1 ? lead : lead & (0xff >> (length + 1));
        for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (byte(i) & 0x3f);
        characters += value;
        at += length;
    }
    return characters;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::u32string read;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t before = at;
        read += netsift::next_character(text, at);
        require(at > before && at <= text.size(), "each character moves on, within the text");
    }
    require(read == reference(text), "the characters of the reference");
    return 0;
}
