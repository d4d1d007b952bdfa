// Key files: what reads as a key, and the words of every refusal.
#include "pseudonyms/key_file.h"

#include <gtest/gtest.h>

#include <string>

namespace netsift {
namespace {

std::string hex_of(const PseudonymKey& key) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : key) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// The text with one byte changed.
std::string with_byte(std::string text, std::size_t index, char byte) {
    text[index] = byte;
    return text;
}

const std::string counting_hex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

TEST(KeyFile, ReadsRawBytesAndHexadecimalText) {
    struct Case {
        std::string bytes;
        std::string key;  // in hexadecimal
    } cases[] = {
        {counting_hex, counting_hex},
        {counting_hex + "\n", counting_hex},
        {"000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F", counting_hex},  // upper case
        // 32 bytes are the key itself, whatever they are: text, a line feed, NULs.
        {"0123456789abcdef0123456789abcde\n", "30313233343536373839616263646566303132333435363738396162636465" "0a"},
        {std::string(32, '\0'), std::string(64, '0')},
        {std::string(32, '\xff'), std::string(64, 'f')},
    };
    for (const Case& c : cases) {
        PseudonymKey key{};
        std::string reason;
        ASSERT_TRUE(read_key_file(c.bytes, key, reason)) << c.bytes << ": " << reason;
        EXPECT_EQ(hex_of(key), c.key) << c.bytes;
    }
}

TEST(KeyFile, RefusesAnythingElseWithItsReason) {
    const std::string sizes = ", where a key is 32 bytes or 64 hexadecimal digits and an optional line feed";
    struct Case {
        std::string bytes;
        std::string reason;
    } cases[] = {
        {"", "not a key: 0 bytes" + sizes},
        {"x", "not a key: 1 byte" + sizes},
        {std::string(31, 'k'), "not a key: 31 bytes" + sizes},
        {std::string(33, 'k'), "not a key: 33 bytes" + sizes},          // 32 bytes and a line feed is no rule
        {counting_hex.substr(0, 63), "not a key: 63 bytes" + sizes},
        {counting_hex + "\r\n", "not a key: more than 65 bytes" + sizes},  // a Windows line end
        {counting_hex + "0", "not a key: 65 bytes" + sizes},             // a 65th digit, not a line feed
        {counting_hex + "\n\n", "not a key: more than 65 bytes" + sizes},
        {std::string(5000, '0'), "not a key: more than 65 bytes" + sizes},  // the reader's first 66 bytes of it too
        {with_byte(counting_hex, 0, 'g'), "not a key: byte 1 of 64 is not a hexadecimal digit"},
        {with_byte(counting_hex, 40, ' '), "not a key: byte 41 of 64 is not a hexadecimal digit"},
        {with_byte(counting_hex, 63, '\n'), "not a key: byte 64 of 64 is not a hexadecimal digit"},  // a digit short
        {std::string(64, '\0'), "not a key: byte 1 of 64 is not a hexadecimal digit"},
    };
    for (const Case& c : cases) {
        PseudonymKey key{};
        std::string reason;
        EXPECT_FALSE(read_key_file(c.bytes, key, reason)) << c.bytes;
        EXPECT_EQ(reason, c.reason) << c.bytes;
    }
}

}  // namespace
}  // namespace netsift
