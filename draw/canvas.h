// A picture in memory, 8-bit RGB, and what the map draws on it: filled boxes, lines,
// colours blended over others, and text in the built-in faces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "draw/font.h"

namespace netsift {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

class Canvas {
public:
    Canvas(int width, int height, Rgb background);

    int width() const { return width_; }
    int height() const { return height_; }
    // Rows from the top, each width() * 3 bytes.
    const std::uint8_t* row(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * row_bytes(); }

    Rgb at(int x, int y) const;
    // Pixels outside the picture are left alone by every drawing call.
    void set(int x, int y, Rgb colour);
    // `alpha` from 0 (nothing) to 255 (the colour alone).
    void blend(int x, int y, Rgb colour, int alpha);
    void fill(int x, int y, int width, int height, Rgb colour);

    // UTF-8 text with its top-left corner at (x, y); returns the pen's end. A byte that is
    // no part of valid UTF-8 is drawn as the replacement glyph.
    int text(int x, int y, std::string_view utf8, const Face& face, Rgb colour);

private:
    std::size_t row_bytes() const { return static_cast<std::size_t>(width_) * 3; }

    int width_;
    int height_;
    std::vector<std::uint8_t> pixels_;
};

// How wide the text is drawn in the face.
int text_width(std::string_view utf8, const Face& face);

// The next character of UTF-8 text from `at`, which moves past it; U+FFFD for a byte that
// starts no valid sequence.
char32_t next_character(std::string_view utf8, std::size_t& at);

}  // namespace netsift
