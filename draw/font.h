// Two faces of one sans-serif font as coverage bitmaps, rendered when netsift is built,
// so that a picture is drawn the same on every machine and needs no font file.
#pragma once

#include <cstdint>

namespace netsift {

struct Glyph {
    std::int16_t left;     // from the pen to the bitmap's first column
    std::int16_t top;      // from the baseline up to the bitmap's first row
    std::uint16_t width;
    std::uint16_t height;
    std::uint16_t advance;  // how far the pen moves
    std::uint32_t offset;   // the bitmap's first byte in the face's coverage, one byte a pixel
};

// The printable ASCII characters and those of Latin-1, U+00A0 to U+00FF; any other
// character is drawn as the face's replacement.
struct Face {
    int ascent;       // from the top of a line to the baseline
    int line_height;  // from one line's top to the next's
    const Glyph* glyphs;
    const std::uint8_t* coverage;
};

inline constexpr char32_t face_first_ascii = 0x20;
inline constexpr char32_t face_last_ascii = 0x7e;
inline constexpr char32_t face_first_latin1 = 0xa0;
inline constexpr char32_t face_last_latin1 = 0xff;
inline constexpr int face_ascii_count = static_cast<int>(face_last_ascii - face_first_ascii + 1);
inline constexpr int face_glyph_count = face_ascii_count + static_cast<int>(face_last_latin1 - face_first_latin1 + 1);
inline constexpr int face_replacement = face_glyph_count;  // one glyph past the characters: U+FFFD

// The glyph of a character in the faces' order.
constexpr int glyph_index(char32_t c) {
    if (c >= face_first_ascii && c <= face_last_ascii) return static_cast<int>(c - face_first_ascii);
    if (c >= face_first_latin1 && c <= face_last_latin1) {
        return static_cast<int>(c - face_first_latin1) + face_ascii_count;
    }
    return face_replacement;
}

extern const Face label_face;  // labels and the legend's numbers
extern const Face title_face;  // the title line
extern const Face large_label_face;  // labels of blocks 128 pixels a side or more

}  // namespace netsift
