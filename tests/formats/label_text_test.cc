// Labels in quotes and comment lines: what no label may do (end the quote or the line),
// what each target's escape looks like, and where a long label stops.
#include "formats/label_text.h"

#include <gtest/gtest.h>

#include <string>

namespace netsift {
namespace {

std::string quoted(std::string_view label, LabelQuoting quoting, std::size_t limit = 1000) {
    std::string out(label_text_capacity(label.size()), '\0');
    char* end = write_label_text(out.data(), label, quoting, limit);
    out.resize(static_cast<std::size_t>(end - out.data()));
    return out;
}

TEST(LabelText, NothingEndsTheQuoteOrTheLine) {
    struct Case {
        std::string label;
        std::string in_quotes;     // nft, ipset, iptables
        std::string in_comment;    // nginx, Apache, pf, BIRD
        std::string in_routeros;
    } cases[] = {
        {"SBL 1", "SBL 1", "SBL 1", "SBL 1"},
        {"a\"b", "a\\x22b", "a\"b", "a\\22b"},
        {"back\\slash\\", "back\\x5cslash\\x5c", "back\\x5cslash\\x5c", "back\\5Cslash\\5C"},  // no line continues
        {"cr\rlf\n", "cr\\x0dlf\\x0a", "cr\\x0dlf\\x0a", "cr\\0Dlf\\0A"},
        {"x;}{#", "x;}{#", "x;}{#", "x;}{#"},
        {"tab\tdel\x7f", "tab\\x09del\\x7f", "tab\\x09del\\x7f", "tab\\09del\\7F"},
        {"$HOME?", "$HOME?", "$HOME?", "\\24HOME\\3F"},
        {"caf\xc3\xa9 \xe6\x97\xa5", "caf\xc3\xa9 \xe6\x97\xa5", "caf\xc3\xa9 \xe6\x97\xa5", "caf\\C3\\A9 \\E6\\97\\A5"},
        // A byte of no UTF-8 character, and a cut sequence.
        {"\xff\xe6\x97", "\\xff\\xe6\\x97", "\\xff\\xe6\\x97", "\\FF\\E6\\97"},
        {std::string("nul\0x", 5), "nul\\x00x", "nul\\x00x", "nul\\00x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quoted(c.label, LabelQuoting::quoted), c.in_quotes) << c.label;
        EXPECT_EQ(quoted(c.label, LabelQuoting::line_comment), c.in_comment) << c.label;
        EXPECT_EQ(quoted(c.label, LabelQuoting::routeros), c.in_routeros) << c.label;
    }
}

TEST(LabelText, ALongLabelStopsBeforeWhatWouldPassTheLimit) {
    EXPECT_EQ(quoted("abcdef", LabelQuoting::quoted, 4), "abcd");
    EXPECT_EQ(quoted("ab\"cd", LabelQuoting::quoted, 5), "ab") << "no escape is cut";
    EXPECT_EQ(quoted("ab\"cd", LabelQuoting::quoted, 6), "ab\\x22");
    EXPECT_EQ(quoted("a\xc3\xa9", LabelQuoting::quoted, 2), "a") << "no character is cut";
    EXPECT_EQ(quoted("ab\xe6\x97\xa5" "cd", LabelQuoting::routeros, 10), "ab") << "nor one RouterOS takes byte by byte";
    EXPECT_EQ(quoted("ab\xe6\x97\xa5" "cd", LabelQuoting::routeros, 11), "ab\\E6\\97\\A5");
    EXPECT_EQ(quoted(std::string(300, 'x'), LabelQuoting::quoted, 255).size(), 255u);
    EXPECT_EQ(quoted("", LabelQuoting::quoted, 0), "");
}

}  // namespace
}  // namespace netsift
