// Drawing by plain loops over the rows: the map's cells are set once each, and text and
// lines touch only their own pixels.
#include "draw/canvas.h"

#include <algorithm>

namespace netsift {

// The sizes are widened to size_t before they are multiplied, so a large picture's byte count does
// not overflow int.
Canvas::Canvas(int width, int height, Rgb background)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
    for (std::size_t i = 0; i < pixels_.size(); i += 3) {
        pixels_[i] = background.r;
        pixels_[i + 1] = background.g;
        pixels_[i + 2] = background.b;
    }
}

// Has no bounds check, unlike set(): the caller must pass a pixel inside the picture, as blend()
// does by testing first.
Rgb Canvas::at(int x, int y) const {
    const std::uint8_t* p = row(y) + static_cast<std::size_t>(x) * 3;
    return {p[0], p[1], p[2]};
}

void Canvas::set(int x, int y, Rgb colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    std::uint8_t* p = pixels_.data() + static_cast<std::size_t>(y) * row_bytes() + static_cast<std::size_t>(x) * 3;
    p[0] = colour.r;
    p[1] = colour.g;
    p[2] = colour.b;
}

void Canvas::blend(int x, int y, Rgb colour, int alpha) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || alpha <= 0) return;
    Rgb under = at(x, y);
    auto mix = [alpha](std::uint8_t over, std::uint8_t below) {
        // Adding 127 rounds to the nearest value: 200 over 100 at alpha 128 is 38427 / 255, stored
        // as 150. An alpha above 255 would make the second weight negative.
        return static_cast<std::uint8_t>((over * alpha + below * (255 - alpha) + 127) / 255);
    };
    set(x, y, {mix(colour.r, under.r), mix(colour.g, under.g), mix(colour.b, under.b)});
}

void Canvas::fill(int x, int y, int width, int height, Rgb colour) {
    // The box is clipped before the loops, so parts outside cost nothing and a zero or negative
    // size paints nothing.
    int x_end = std::min(x + width, width_);
    int y_end = std::min(y + height, height_);
    for (int row_y = std::max(y, 0); row_y < y_end; ++row_y) {
        for (int column = std::max(x, 0); column < x_end; ++column) set(column, row_y, colour);
    }
}

// `at` must be below the text's size on entry. Each call moves it by at least one byte, which is
// what ends the loops in text_width() and Canvas::text().
char32_t next_character(std::string_view utf8, std::size_t& at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    unsigned char lead = byte(at);
    // Continuation bytes get length 0, and so do 0xc0 and 0xc1, which could only start overlong
    // pairs; that is why a length of 2 needs no range check below.
    int length = lead < 0x80 ? 1 : lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3
                                 : lead >= 0xf0 && lead <= 0xf4 ? 4 : 0;
    if (length == 1) {
        ++at;
        return lead;
    }
    if (length == 0 || at + static_cast<std::size_t>(length) > utf8.size()) {
        ++at;
        return 0xfffd;
    }
    // Keeps the lead's payload bits: for C3 A9 the mask is 0x1f, leaving 3, and the next byte
    // makes it 0xe9.
    char32_t value = lead & (0x7f >> length);
    for (int i = 1; i < length; ++i) {
        unsigned char next = byte(at + static_cast<std::size_t>(i));
        if ((next & 0xc0) != 0x80) {
            // Only the lead is skipped, so the byte that broke the sequence is read again: E2 82
            // 41 gives U+FFFD twice, then "A".
            ++at;
            return 0xfffd;
        }
        value = (value << 6) | (next & 0x3f);
    }
    // Overlong forms, surrogates and values past U+10FFFF are no characters.
    bool valid = (length == 3 && value >= 0x800 && (value < 0xd800 || value > 0xdfff)) ||
                 (length == 4 && value >= 0x10000 && value <= 0x10ffff) || length == 2;
    if (!valid) {
        ++at;
        return 0xfffd;
    }
    at += static_cast<std::size_t>(length);
    return value;
}

// Sums pen advances, not inked pixels, by the same decoding as Canvas::text(), whose result is
// therefore x plus this width.
int text_width(std::string_view utf8, const Face& face) {
    int width = 0;
    for (std::size_t at = 0; at < utf8.size();) width += face.glyphs[glyph_index(next_character(utf8, at))].advance;
    return width;
}

int Canvas::text(int x, int y, std::string_view utf8, const Face& face, Rgb colour) {
    int baseline = y + face.ascent;
    for (std::size_t at = 0; at < utf8.size();) {
        const Glyph& glyph = face.glyphs[glyph_index(next_character(utf8, at))];
        const std::uint8_t* coverage = face.coverage + glyph.offset;
        for (int row_y = 0; row_y < glyph.height; ++row_y) {
            for (int column = 0; column < glyph.width; ++column) {
                // Glyph tops count upward from the baseline and rows downward, hence the
                // subtraction. Coverage serves as alpha, so uncovered pixels keep what is beneath.
                blend(x + glyph.left + column, baseline - glyph.top + row_y, colour, coverage[row_y * glyph.width + column]);
            }
        }
        x += glyph.advance;
    }
    return x;
}

}  // namespace netsift
