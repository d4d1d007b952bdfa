// Decoding a terminal's bytes into keys.
#include "platform/terminal_keys.h"

#include <cstdint>

namespace netsift {

namespace {

constexpr char escape = '\033';
constexpr std::uint16_t unknown_scan_code = 0;
constexpr std::uint16_t escape_scan_code = 1;
constexpr std::uint16_t backspace_scan_code = 14;
constexpr std::uint16_t enter_scan_code = 28;

struct TerminalKey {
    // Includes the '[' or 'O' that follows Escape, so the two forms of one key, such as "[A" and
    // "OA", need an entry each.
    std::string_view sequence;  // after the escape byte
    std::uint16_t scan_code;
};

// Escape sequences of the common terminals, as the keys whose scan codes they stand for.
constexpr TerminalKey terminal_keys[] = {
    {"[A", 72},   {"[B", 80},   {"[C", 77},   {"[D", 75},   {"OA", 72},   {"OB", 80},
    {"OC", 77},   {"OD", 75},   {"[H", 71},   {"[F", 79},   {"OH", 71},   {"OF", 79},
    {"[1~", 71},  {"[4~", 79},  {"[7~", 71},  {"[8~", 79},  {"[2~", 82},  {"[3~", 83},
    {"[5~", 73},  {"[6~", 81},  {"OM", 28},   {"OP", 59},   {"OQ", 60},   {"OR", 61},
    {"OS", 62},   {"[11~", 59}, {"[12~", 60}, {"[13~", 61}, {"[14~", 62}, {"[15~", 63},
    {"[17~", 64}, {"[18~", 65}, {"[19~", 66}, {"[20~", 67}, {"[21~", 68}, {"[23~", 87},
    {"[24~", 88},
};

// The virtual key is simply the character's own value, and a plain character keeps scan code 0.
KeyEvent character_key(unsigned char character, std::uint16_t scan_code = unknown_scan_code) {
    KeyEvent event;
    event.character = character;
    event.virtual_key = character;
    event.scan_code = scan_code;
    return event;
}

KeyEvent enhanced_key(std::uint16_t scan_code) {
    KeyEvent event;
    event.enhanced = true;
    event.scan_code = scan_code;
    return event;
}

// '[' and 'O' lie in this range themselves, so a search for the final byte has to start after
// them.
bool is_final_byte(char byte) { return byte >= 0x40 && byte <= 0x7e; }

}  // namespace

// Escape with even one more byte is no longer ambiguous here: decode_key then takes "ESC [" as a
// sequence cut short.
bool may_continue_as_sequence(std::string_view bytes) { return bytes.size() == 1 && bytes[0] == escape; }

DecodedKey decode_key(std::string_view bytes, unsigned char erase_character) {
    const auto first = static_cast<unsigned char>(bytes[0]);
    if (first == escape) {
        if (bytes.size() > 1 && (bytes[1] == '[' || bytes[1] == 'O')) {
            // Up to the final byte; a sequence cut short takes what has come.
            std::size_t end = 2;
            while (end < bytes.size() && !is_final_byte(bytes[end])) ++end;
            // Steps back onto the last byte present, so that end + 1 never exceeds the input: "ESC
            // [ 1" gives end 2 and length 3.
            if (end == bytes.size()) end = bytes.size() - 1;
            // For "ESC [ 3 ~" end is 3, which gives "[3~", scan code 83 and length 4.
            const std::string_view sequence = bytes.substr(1, end);
            std::uint16_t scan_code = unknown_scan_code;
            for (const TerminalKey& key : terminal_keys) {
                if (key.sequence == sequence) scan_code = key.scan_code;
            }
            return {enhanced_key(scan_code), end + 1};
        }
        // Only the Escape is taken; a byte after it is left for the next call.
        return {character_key(27, escape_scan_code), 1};
    }
    if (first == '\r') return {character_key(13, enter_scan_code), 1};
    // An erase character of 127 is thus reported as 8.
    if (first == erase_character || first == '\b') return {character_key(8, backspace_scan_code), 1};
    return {character_key(first), 1};
}

}  // namespace netsift
