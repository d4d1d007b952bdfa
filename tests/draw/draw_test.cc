// The drawing pieces a wrong picture would hide in: UTF-8 of labels, the scale's ends,
// the legend's numbers, and text that runs off the picture.
#include <gtest/gtest.h>

#include <string>

#include "draw/canvas.h"
#include "draw/colour_scale.h"
#include "draw/map_picture.h"

namespace netsift {
namespace {

// Malformed input is the larger half of the table. Each byte that cannot belong to a character
// gives one U+FFFD of its own, so "\xed\xa0\x80" gives three. A good byte after a bad lead is
// kept: "\xe2" "a" reads as U+FFFD and then the a.
TEST(Draw, Utf8Characters) {
    struct Case {
        std::string text;
        std::u32string characters;
        const char* fault;
    } cases[] = {
        {"a1", U"a1", "ASCII"},
        {"\xc3\xa9t\xc3\xa9", U"\u00e9t\u00e9", "two-byte forms"},
        {"\xe2\x82\xac", U"\u20ac", "a three-byte form"},
        {"\xf0\x9f\x98\x80", U"\U0001f600", "a four-byte form"},
        {"\xc0\xaf", U"\ufffd\ufffd", "an overlong slash is two bad bytes"},
        {"\xed\xa0\x80", U"\ufffd\ufffd\ufffd", "a surrogate"},
        {"\xe2\x82", U"\ufffd\ufffd", "a sequence cut short at the end"},
        {"\xe2" "a", U"\ufffd" "a", "a lead byte without its continuation"},
        {"\xff", U"\ufffd", "a byte that starts nothing"},
    };
    for (const Case& c : cases) {
        std::u32string read;
        // The loop has no step of its own. next_character has to move `at` on, past a whole
        // character or one bad byte, or this would never end.
        for (std::size_t at = 0; at < c.text.size();) read += next_character(c.text, at);
        EXPECT_EQ(read, c.characters) << c.fault;
    }
}

TEST(Draw, ScaleEndsAndLegendNumbers) {
    EXPECT_EQ(palette_colour(scale_position(1, 4096)), (Rgb{0x44, 0x01, 0x54})) << "one address: the darkest";
    EXPECT_EQ(palette_colour(scale_position(4096, 4096)), (Rgb{0xfd, 0xe7, 0x25})) << "the top: the brightest";
    EXPECT_EQ(palette_colour(scale_position(1e9, 4096)), (Rgb{0xfd, 0xe7, 0x25})) << "over the top: clamped";
    // 64 is 2^6 and 4096 is 2^12, so 64 sits at 6/12 of the scale.
    EXPECT_DOUBLE_EQ(scale_position(64, 4096), 0.5) << "logarithmic";
    // The logarithm of 1 is 0, so dividing by the top's logarithm would be 0/0 here. This case
    // needs an answer of its own.
    EXPECT_DOUBLE_EQ(scale_position(1, 1), 1) << "a top of 1: every lit cell the brightest";
    // One decimal is kept below ten units and none above: 4096 gives 4.1k, 65536 gives 66k. The
    // suffix is chosen before rounding, hence 1000k for 999999.
    struct Case {
        double count;
        const char* text;
    } cases[] = {{1, "1"}, {999, "999"}, {1000, "1.0k"}, {4096, "4.1k"}, {65536, "66k"}, {999999, "1000k"},
                 {16777216, "17M"}, {1e18, "1.0E"}, {7.6e22, "7.6e22"}};
    for (const Case& c : cases) EXPECT_EQ(short_count(c.count), c.text) << c.count;
}

TEST(Draw, TextClippedAtThePicturesEdges) {
    Canvas canvas(20, 10, {0, 0, 0});
    // The text starts left of and above the picture and runs out on the right, so one call crosses
    // three edges.
    int end = canvas.text(-5, -3, "WWWWWWWW", label_face, {255, 255, 255});
    EXPECT_GT(end, 20) << "the pen goes on past the edge";
    int lit = 0;
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 20; ++x) lit += canvas.at(x, y) != Rgb{0, 0, 0};
    }
    // Clipping must drop only the pixels outside, not the whole text.
    EXPECT_GT(lit, 0);
    EXPECT_EQ(text_width("", label_face), 0);
}

}  // namespace
}  // namespace netsift
