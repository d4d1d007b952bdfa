// The map is drawn cell by cell in curve order; outlines walk only the edges of the
// squares their runs are made of, so a large block costs its perimeter, not its area.
#include "draw/map_picture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

#include "address/hilbert.h"
#include "draw/colour_scale.h"

namespace netsift {

namespace {

constexpr Rgb text_colour{230, 230, 230};
constexpr Rgb grid_colour{255, 255, 255};
constexpr Rgb outline_colour{255, 99, 71};
constexpr int grid_alpha = 80;
constexpr int legend_gap = 10;
constexpr int legend_strip = 12;
constexpr int legend_max_width = 512;

Rgb count_colour(const MapPicture& picture, std::uint32_t d) {
    double count = picture.counts[d];
    if (picture.old_counts.empty()) return palette_colour(scale_position(count, picture.top));
    bool in_new = count > 0;
    bool in_old = picture.old_counts[d] > 0;
    return in_new && in_old ? in_both_colour : in_new ? only_new_colour : only_old_colour;
}

// The colours of the small counts, which most lit cells have, are worked out once.
class CountColours {
public:
    explicit CountColours(const MapPicture& picture) : picture_(picture) {
        if (!picture.old_counts.empty()) return;
        for (int count = 1; count < static_cast<int>(sizeof small_ / sizeof small_[0]); ++count) {
            small_[count] = palette_colour(scale_position(count, picture.top));
        }
    }

    Rgb operator()(std::uint32_t d) const {
        double count = picture_.counts[d];
        if (picture_.old_counts.empty() && count < 1024 && count == std::floor(count)) {
            return small_[static_cast<int>(count)];
        }
        return count_colour(picture_, d);
    }

private:
    const MapPicture& picture_;
    Rgb small_[1024];
};

bool lit(const MapPicture& picture, std::uint32_t d) {
    return picture.counts[d] > 0 || (!picture.old_counts.empty() && picture.old_counts[d] > 0);
}

// Which cells of the map are lit, a bit a cell, so that a label can be put where it hides
// none of the data.
class LitCells {
public:
    explicit LitCells(int order)
        : side_(1 << order), words_(static_cast<std::size_t>((side_ + 63) / 64)),
          bits_(words_ * static_cast<std::size_t>(side_)) {}

    void mark(Cell cell) { bits_[cell.y * words_ + cell.x / 64] |= std::uint64_t{1} << (cell.x % 64); }

    // The lit cells in columns [x0, x1) of rows [y0, y1), the box clipped to the map.
    int count(int x0, int y0, int x1, int y1) const {
        x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, side_), y1 = std::min(y1, side_);
        int lit = 0;
        for (int y = y0; y < y1; ++y) {
            const std::uint64_t* row = bits_.data() + static_cast<std::size_t>(y) * words_;
            for (int x = x0; x < x1;) {
                int bit = x % 64;
                int take = std::min(64 - bit, x1 - x);
                std::uint64_t mask = take == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << take) - 1) << bit;
                lit += std::popcount(row[x / 64] & mask);
                x += take;
            }
        }
        return lit;
    }

private:
    int side_;
    std::size_t words_;
    std::vector<std::uint64_t> bits_;
};

void draw_cells(Canvas& canvas, const MapPicture& picture, LitCells* lit_cells) {
    auto cells = static_cast<std::uint32_t>(picture.counts.size());
    CountColours colour(picture);
    auto paint = [&](std::uint32_t d, Cell cell) {
        canvas.set(map_left + static_cast<int>(cell.x), map_top + static_cast<int>(cell.y), colour(d));
        if (lit_cells != nullptr) lit_cells->mark(cell);
    };
    if (picture.order < 4) {
        for (std::uint32_t d = 0; d < cells; ++d) {
            if (lit(picture, d)) paint(d, hilbert_cell(picture.order, d));
        }
        return;
    }
    Cell square[256];
    for (std::uint32_t base = 0; base < cells; base += 256) {
        bool any = false;
        for (std::uint32_t d = base; d < base + 256 && !any; ++d) any = lit(picture, d);
        if (!any) continue;
        hilbert_square_cells(picture.order, base, square);
        for (std::uint32_t i = 0; i < 256; ++i) {
            if (lit(picture, base + i)) paint(base + i, square[i]);
        }
    }
}

// Paints the cells of the run [first, last] that lie on its border. With `lattice`, the
// runs tile the map and share their borders, so only the top and left edges (and the
// map's own edge) are painted: one line between two neighbours, not two.
void outline_run(Canvas& canvas, int order, std::uint32_t first, std::uint32_t last, bool lattice, Rgb colour,
                 int alpha) {
    const auto n = static_cast<std::int64_t>(1) << order;
    // Whether the edge of the cell toward the neighbour (x, y) is a border to draw.
    auto border = [&](std::int64_t x, std::int64_t y, bool shared) {
        if (x < 0 || y < 0 || x >= n || y >= n) return true;
        if (lattice && shared) return false;
        std::uint32_t d = hilbert_position(order, {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)});
        return d < first || d > last;
    };
    for_each_square(order, first, last, [&](Cell corner, std::uint32_t side) {
        const std::int64_t x0 = corner.x, y0 = corner.y, x1 = x0 + side - 1, y1 = y0 + side - 1;
        auto visit = [&](std::int64_t x, std::int64_t y) {
            bool painted = (y == y0 && border(x, y - 1, false)) || (y == y1 && border(x, y + 1, true)) ||
                           (x == x0 && border(x - 1, y, false)) || (x == x1 && border(x + 1, y, true));
            if (painted) canvas.blend(map_left + static_cast<int>(x), map_top + static_cast<int>(y), colour, alpha);
        };
        for (std::int64_t x = x0; x <= x1; ++x) {
            visit(x, y0);
            if (y1 != y0) visit(x, y1);
        }
        for (std::int64_t y = y0 + 1; y < y1; ++y) {
            visit(x0, y);
            if (x1 != x0) visit(x1, y);
        }
    });
}

// The largest square of the run, where its label goes.
void largest_square(int order, std::uint32_t first, std::uint32_t last, Cell& corner, std::uint32_t& side) {
    side = 0;
    for_each_square(order, first, last, [&](Cell c, std::uint32_t s) {
        if (s > side) {
            side = s;
            corner = c;
        }
    });
}

// The pixels a label inks, its dark edge included, from the top-left of its line.
struct InkBox {
    int left = 0;
    int top = 0;
    int right = 0;  // one past
    int bottom = 0;
};

InkBox ink_box(std::string_view text, const Face& face) {
    InkBox box{1 << 20, 1 << 20, -(1 << 20), -(1 << 20)};
    int pen = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Glyph& glyph = face.glyphs[glyph_index(next_character(text, at))];
        if (glyph.width > 0 && glyph.height > 0) {
            box.left = std::min(box.left, pen + glyph.left);
            box.right = std::max(box.right, pen + glyph.left + glyph.width + 1);
            box.top = std::min(box.top, face.ascent - glyph.top);
            box.bottom = std::max(box.bottom, face.ascent - glyph.top + glyph.height + 1);
        }
        pen += glyph.advance;
    }
    if (box.right < box.left) return {};
    return box;
}

// The face a label of that width is drawn in within a square of `room` cells a side: a large
// block gets a large label, as on a wall map, when it fits; nullptr when neither fits.
const Face* label_face_for(int room, int label_width, int large_label_width) {
    if (room >= 128 && large_label_width + 8 <= room) return &large_label_face;
    if (label_width + 4 <= room && label_face.line_height + 2 <= room) return &label_face;
    return nullptr;
}

void draw_label(Canvas& canvas, int x, int y, const std::string& label, const Face& face, Rgb colour) {
    // A dark edge keeps the label legible over bright cells.
    canvas.text(map_left + x + 1, map_top + y + 1, label, face, map_background);
    canvas.text(map_left + x, map_top + y, label, face, colour);
}

// The grid's labels, each block's number centred in its largest square: every block is
// labelled or none is, since a label that fits only some blocks ("0" to "9" of 256) reads
// as the others missing.
void label_grid(Canvas& canvas, const MapPicture& picture) {
    auto cells = static_cast<std::uint64_t>(picture.counts.size());
    std::uint64_t blocks = cells / picture.grid_cells;
    // A block of 4^k cells is a square; of 2 x 4^k, two squares side by side.
    int room = 1;
    while (static_cast<std::uint64_t>(room) * static_cast<std::uint64_t>(room) * 4 <= picture.grid_cells) room *= 2;
    auto label_of = [&](std::uint64_t number) {
        char text[24];
        std::snprintf(text, sizeof text, picture.grid_hex ? "%llx" : "%llu", static_cast<unsigned long long>(number));
        return std::string(text);
    };
    // Labels of one face: the widest of them decides which face, if any, they all fit.
    const Face* face = nullptr;
    for (const Face* candidate : {&large_label_face, &label_face}) {
        bool all_fit = true;
        for (std::uint64_t number = 0; number < blocks && all_fit; ++number) {
            std::string label = label_of(number);
            int width = text_width(label, *candidate);
            int large = candidate == &large_label_face ? width : 1 << 20;
            all_fit = label_face_for(room, width, large) == candidate;
        }
        if (all_fit) {
            face = candidate;
            break;
        }
    }
    if (face == nullptr) return;
    for (std::uint64_t number = 0; number < blocks; ++number) {
        auto first = static_cast<std::uint32_t>(number * picture.grid_cells);
        Cell corner;
        std::uint32_t side = 0;
        largest_square(picture.order, first, static_cast<std::uint32_t>(first + picture.grid_cells - 1), corner, side);
        std::string label = label_of(number);
        int x = static_cast<int>(corner.x) + (room - text_width(label, *face)) / 2;
        int y = static_cast<int>(corner.y) + (room - face->line_height) / 2;
        draw_label(canvas, x, y, label, *face, {200, 200, 200});
    }
}

// Drawn beneath the data: the outlines of the blocks and their numbers show through the
// empty cells, and every lit cell keeps its colour.
void draw_grid(Canvas& canvas, const MapPicture& picture) {
    if (picture.grid_cells == 0) return;
    auto cells = static_cast<std::uint64_t>(picture.counts.size());
    for (std::uint64_t first = 0; first < cells; first += picture.grid_cells) {
        auto last = static_cast<std::uint32_t>(first + picture.grid_cells - 1);
        outline_run(canvas, picture.order, static_cast<std::uint32_t>(first), last, true, grid_colour, grid_alpha);
    }
    label_grid(canvas, picture);
}

// An outline's label goes inside the run, at the top-left of its largest square when that
// hides no lit cell; else where it hides the fewest, searched over every square of the run
// that holds it (up to 16 x 16 places a square, so a huge block costs no more than a small
// one), the first such place in that order.
void label_outline(Canvas& canvas, const MapPicture& picture, const MapOutline& outline, const LitCells& lit) {
    if (outline.label.empty()) return;
    struct Square {
        Cell corner;
        int side;
    };
    std::vector<Square> squares;
    for_each_square(picture.order, outline.first, outline.last,
                    [&](Cell corner, std::uint32_t side) { squares.push_back({corner, static_cast<int>(side)}); });
    std::stable_sort(squares.begin(), squares.end(), [](const Square& a, const Square& b) { return a.side > b.side; });
    int width = text_width(outline.label, label_face);
    const Face* face = label_face_for(squares.front().side, width, text_width(outline.label, large_label_face));
    if (face == nullptr) return;
    if (face == &large_label_face) width = text_width(outline.label, large_label_face);
    const InkBox ink = ink_box(outline.label, *face);
    int best_x = 0, best_y = 0, best_hidden = -1;
    for (const Square& square : squares) {
        if (label_face_for(square.side, width, face == &large_label_face ? width : 1 << 20) != face) continue;
        // The label's top-left within the square: 3 cells in from the left, 2 from the top,
        // and as far right and down as it still fits.
        const int x_first = 3, y_first = 2, x_last = square.side - 1 - width, y_last = square.side - face->line_height;
        const int x_step = std::max(1, (x_last - x_first) / 15), y_step = std::max(1, (y_last - y_first) / 15);
        for (int dy = y_first; dy <= y_last; dy += y_step) {
            for (int dx = x_first; dx <= x_last; dx += x_step) {
                int x = static_cast<int>(square.corner.x) + dx, y = static_cast<int>(square.corner.y) + dy;
                int hidden = lit.count(x + ink.left, y + ink.top, x + ink.right, y + ink.bottom);
                if (best_hidden < 0 || hidden < best_hidden) {
                    best_x = x, best_y = y, best_hidden = hidden;
                    if (hidden == 0) {
                        draw_label(canvas, best_x, best_y, outline.label, *face, outline_colour);
                        return;
                    }
                }
            }
        }
    }
    draw_label(canvas, best_x, best_y, outline.label, *face, outline_colour);
}

void draw_outlines(Canvas& canvas, const MapPicture& picture, const LitCells& lit) {
    for (const MapOutline& outline : picture.outlines) {
        outline_run(canvas, picture.order, outline.first, outline.last, false, outline_colour, 230);
    }
    for (const MapOutline& outline : picture.outlines) label_outline(canvas, picture, outline, lit);
}

void draw_scale_legend(Canvas& canvas, const MapPicture& picture, int top, int width) {
    for (int i = 0; i < width; ++i) {
        canvas.fill(map_left + i, top, 1, legend_strip, palette_colour(static_cast<double>(i) / (width - 1)));
    }
    // Ticks at the powers of ten up to the top, and the top itself; a label that would
    // run into the one before it is left out, the top's never.
    struct Tick {
        int x;
        std::string text;
    };
    std::vector<Tick> ticks;
    auto place = [&](double value) {
        double t = scale_position(value, picture.top);
        return map_left + static_cast<int>(std::lround(t * (width - 1)));
    };
    for (double value = 1; value < picture.top; value *= 10) ticks.push_back({place(value), short_count(value)});
    ticks.push_back({place(picture.top), short_count(picture.top)});
    int label_top = top + legend_strip + 3;
    int right_end = -1000;
    std::vector<std::pair<int, const Tick*>> shown;  // left edge, tick
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        int w = text_width(ticks[i].text, label_face);
        int left = std::clamp(ticks[i].x - w / 2, map_left, map_left + width - w);
        bool last = i + 1 == ticks.size();
        if (left < right_end + 6) {
            if (!last) continue;
            if (!shown.empty()) shown.pop_back();
        }
        shown.push_back({left, &ticks[i]});
        right_end = left + w;
    }
    for (auto [left, tick] : shown) {
        canvas.fill(tick->x, top + legend_strip, 1, 3, text_colour);
        canvas.text(left, label_top, tick->text, label_face, text_colour);
    }
    canvas.text(map_left + width + 8, top, picture.legend_caption, label_face, text_colour);
}

void draw_sides_legend(Canvas& canvas, const MapPicture& picture, int top) {
    std::uint64_t only_new = 0, only_old = 0, both = 0;
    for (std::size_t d = 0; d < picture.counts.size(); ++d) {
        bool in_new = picture.counts[d] > 0;
        bool in_old = picture.old_counts[d] > 0;
        if (in_new && in_old) ++both;
        else if (in_new) ++only_new;
        else if (in_old) ++only_old;
    }
    struct Side {
        Rgb colour;
        const char* name;
        std::uint64_t cells;
    } sides[] = {{only_new_colour, "only new", only_new}, {only_old_colour, "only old", only_old},
                 {in_both_colour, "both", both}};
    int x = map_left;
    for (const Side& side : sides) {
        canvas.fill(x, top, legend_strip, legend_strip, side.colour);
        std::string text = std::string(side.name) + ": " + short_count(static_cast<double>(side.cells)) + " pixels";
        x = canvas.text(x + legend_strip + 5, top - 1, text, label_face, text_colour) + 16;
    }
}

}  // namespace

std::string short_count(double count) {
    char text[32];
    if (count < 1000) {
        std::snprintf(text, sizeof text, "%.0f", std::floor(count));
        return text;
    }
    static constexpr const char* suffixes[] = {"k", "M", "G", "T", "P", "E"};
    int exponent = static_cast<int>(std::floor(std::log10(count)));
    if (exponent >= 21) {
        std::snprintf(text, sizeof text, "%.1fe%d", count / std::pow(10.0, exponent), exponent);
        return text;
    }
    int group = exponent / 3;
    double scaled = count / std::pow(10.0, 3 * group);
    if (scaled < 9.95) {
        std::snprintf(text, sizeof text, "%.1f%s", scaled, suffixes[group - 1]);
    } else {
        std::snprintf(text, sizeof text, "%.0f%s", scaled, suffixes[group - 1]);
    }
    return text;
}

Canvas draw_map(const MapPicture& picture) {
    int side = 1 << picture.order;
    // A title wider than the map and its legend widens the picture, so it is never cut.
    int width = std::max({side + 2 * map_left, picture_min_width, text_width(picture.title, title_face) + 2 * map_left});
    int legend_top = map_top + side + legend_gap;
    int height = legend_top + legend_strip + 3 + label_face.line_height + map_left;
    Canvas canvas(width, height, map_background);
    canvas.text(map_left, 8, picture.title, title_face, text_colour);
    draw_grid(canvas, picture);
    if (picture.outlines.empty()) {
        draw_cells(canvas, picture, nullptr);
    } else {
        LitCells lit(picture.order);
        draw_cells(canvas, picture, &lit);
        draw_outlines(canvas, picture, lit);
    }
    if (picture.old_counts.empty()) {
        int caption = text_width(picture.legend_caption, label_face) + 8;
        int legend_width = std::min(legend_max_width, width - 2 * map_left - caption);
        draw_scale_legend(canvas, picture, legend_top, legend_width);
    } else {
        draw_sides_legend(canvas, picture, legend_top);
    }
    return canvas;
}

}  // namespace netsift
