// JSON string content and shell words at the bytes that need care.
#include "io/escape.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/memory_files.h"

namespace netsift {
namespace {

using testing::MemoryFiles;

// What the writer gives to the output stream; a piece of a parallel run must get the same.
template <class Writer>
std::string written(Writer write, std::string_view text) {
    MemoryFiles files;
    {
        OutputStream out(files, StreamTarget::standard_output, false);
        write(out, text);
        out.flush();
    }
    PieceOutput piece;
    write(piece, text);
    EXPECT_EQ(piece.bytes(), files.standard_output) << "a piece's output";
    return files.standard_output;
}

constexpr auto json_writer = [](auto& out, std::string_view text) { write_json_string_content(out, text); };
constexpr auto shell_writer = [](auto& out, std::string_view text) { write_shell_word(out, text); };

struct Case {
    std::string text;
    std::string escaped;
};

TEST(Escape, JsonStringContent) {
    const Case cases[] = {
        {"10.0.0.1/8", "10.0.0.1/8"},
        {"", ""},
        {"a\"b\\c", "a\\\"b\\\\c"},
        {std::string("\x00\x01\x1f\x7f", 4), "\\u0000\\u0001\\u001f\x7f"},  // DEL is no control byte in JSON
        {"\t\n\r\x1b[2J", "\\u0009\\u000a\\u000d\\u001b[2J"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},  // valid UTF-8 kept
        {"\xc0\xaf", "\\ufffd\\ufffd"},          // an overlong form
        {"\xed\xa0\x80", "\\ufffd\\ufffd\\ufffd"},  // a surrogate
        {"\xf4\x90\x80\x80", "\\ufffd\\ufffd\\ufffd\\ufffd"},  // above U+10FFFF
        {"\xe2\x82", "\\ufffd\\ufffd"},          // cut at the end
        {"\x80x", "\\ufffdx"},                   // a stray continuation byte
        {"\xf0\x9f\x98\x80\xe2\x82\xac", "\xf0\x9f\x98\x80\xe2\x82\xac"},  // sequences back to back
    };
    for (const Case& c : cases) {
        EXPECT_EQ(written(json_writer, c.text), c.escaped) << c.text;
    }
    // Longer than one slice of the writer, with an escape on the slice's edge.
    std::string long_text(4095, 'a');
    long_text += "\"\xe2\x82\xac";
    EXPECT_EQ(written(json_writer, long_text), std::string(4095, 'a') + "\\\"\xe2\x82\xac");
}

// Plain text is copied a word at a time: a byte that needs care, or the plain bytes at
// the edges of those that do, in every place of a run longer than two words.
TEST(Escape, JsonStringContentAtEveryPlaceOfAWord) {
    const Case bytes[] = {
        {"\"", "\\\""}, {"\\", "\\\\"}, {std::string(1, '\0'), "\\u0000"}, {"\x1f", "\\u001f"},
        {"\x80", "\\ufffd"}, {"\xff", "\\ufffd"}, {"\xc3\xa9", "\xc3\xa9"},
        {" ", " "}, {"\x7f", "\x7f"}, {"!", "!"}, {"#", "#"}, {"[", "["}, {"]", "]"},
    };
    for (const Case& byte : bytes) {
        for (std::size_t place = 0; place < 17; ++place) {
            std::string before(place, 'a');
            std::string after(17 - place, 'z');
            EXPECT_EQ(written(json_writer, before + byte.text + after), before + byte.escaped + after)
                << byte.escaped << " at " << place;
        }
    }
}

TEST(Escape, ShellWord) {
    const Case cases[] = {
        {"10.0.0.1/8", "10.0.0.1/8"},
        {"2001:db8::-_.", "2001:db8::-_."},
        {"", ""},  // KEY= alone sets an empty value
        {"a b", "'a b'"},
        {"it's", "'it'\\''s'"},
        {"$(reboot)`x`;|&", "'$(reboot)`x`;|&'"},
        {"a\nb", "'a\nb'"},
        {"'", "''\\'''"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(written(shell_writer, c.text), c.escaped) << c.text;
    }
}

}  // namespace
}  // namespace netsift
