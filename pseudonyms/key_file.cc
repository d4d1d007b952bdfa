// Key files: raw bytes or hexadecimal text, and the words of each refusal.
#include "pseudonyms/key_file.h"

#include "address/characters.h"

namespace netsift {

// The size alone picks the form, and `key` is written only once nothing can fail, so a refusal
// leaves it as it was.
bool read_key_file(std::string_view bytes, PseudonymKey& key, std::string& reason) {
    constexpr std::size_t raw_size = sizeof(PseudonymKey);
    constexpr std::size_t hex_size = 2 * raw_size;
    // Any 32 bytes pass as raw, even 32 characters that are all hexadecimal digits.
    if (bytes.size() == raw_size) {
        for (std::size_t index = 0; index < raw_size; ++index) key[index] = static_cast<std::uint8_t>(bytes[index]);
        return true;
    }
    std::string_view digits = bytes;
    // Only a 65th byte that is a line feed is dropped; 64 digits ending in CR LF make 66 bytes and
    // are refused.
    if (digits.size() == hex_size + 1 && digits.back() == '\n') digits.remove_suffix(1);
    if (digits.size() != hex_size) {
        // At the read limit the file may go on, so the message gives a bound, not a count.
        std::string size = bytes.size() >= key_file_read_limit ? "more than " + std::to_string(hex_size + 1) + " bytes"
                           : bytes.size() == 1                 ? "1 byte"
                                                               : std::to_string(bytes.size()) + " bytes";
        reason = "not a key: " + size + ", where a key is 32 bytes or 64 hexadecimal digits and an optional line feed";
        return false;
    }
    for (std::size_t index = 0; index < hex_size; ++index) {
        if (hex_value(digits[index]) >= 16) {
            reason = "not a key: byte " + std::to_string(index + 1) + " of 64 is not a hexadecimal digit";
            return false;
        }
    }
    for (std::size_t index = 0; index < raw_size; ++index) {
        // The first digit of a pair is the high half: "a7" gives 10 << 4 | 7, which is 167.
        key[index] = static_cast<std::uint8_t>(hex_value(digits[2 * index]) << 4 | hex_value(digits[2 * index + 1]));
    }
    return true;
}

}  // namespace netsift
