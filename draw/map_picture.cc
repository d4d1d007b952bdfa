// The map is drawn cell by cell in curve order; outlines walk only the edges of the
// squares their runs are made of, so a large block costs its perimeter, not its area.
#include "draw/map_picture.h"

#include <algorithm>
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

void draw_cells(Canvas& canvas, const MapPicture& picture) {
    auto cells = static_cast<std::uint32_t>(picture.counts.size());
    CountColours colour(picture);
    auto paint = [&](std::uint32_t d, Cell cell) {
        canvas.set(map_left + static_cast<int>(cell.x), map_top + static_cast<int>(cell.y), colour(d));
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

// The label at the centre of the run's largest square, when it fits inside.
void label_run(Canvas& canvas, int order, std::uint32_t first, std::uint32_t last, const std::string& label,
               Rgb colour, bool centred) {
    if (label.empty()) return;
    Cell corner;
    std::uint32_t side = 0;
    largest_square(order, first, last, corner, side);
    int room = static_cast<int>(side);
    // A large block gets a large label, as on a wall map, when it fits.
    const Face& face = room >= 128 && text_width(label, large_label_face) + 8 <= room ? large_label_face : label_face;
    int width = text_width(label, face);
    if (width + 4 > room || face.line_height + 2 > room) return;
    int x = map_left + static_cast<int>(corner.x) + (centred ? (room - width) / 2 : 3);
    int y = map_top + static_cast<int>(corner.y) + (centred ? (room - face.line_height) / 2 : 2);
    // A dark edge keeps the label legible over bright cells.
    canvas.text(x + 1, y + 1, label, face, map_background);
    canvas.text(x, y, label, face, colour);
}

void draw_grid(Canvas& canvas, const MapPicture& picture) {
    if (picture.grid_cells == 0) return;
    auto cells = static_cast<std::uint64_t>(picture.counts.size());
    for (std::uint64_t first = 0; first < cells; first += picture.grid_cells) {
        auto last = static_cast<std::uint32_t>(first + picture.grid_cells - 1);
        outline_run(canvas, picture.order, static_cast<std::uint32_t>(first), last, true, grid_colour, grid_alpha);
    }
    for (std::uint64_t first = 0; first < cells; first += picture.grid_cells) {
        char label[24];
        std::uint64_t number = first / picture.grid_cells;
        std::snprintf(label, sizeof label, picture.grid_hex ? "%llx" : "%llu", static_cast<unsigned long long>(number));
        label_run(canvas, picture.order, static_cast<std::uint32_t>(first),
                  static_cast<std::uint32_t>(first + picture.grid_cells - 1), label, {200, 200, 200}, true);
    }
}

void draw_outlines(Canvas& canvas, const MapPicture& picture) {
    for (const MapOutline& outline : picture.outlines) {
        outline_run(canvas, picture.order, outline.first, outline.last, false, outline_colour, 230);
    }
    for (const MapOutline& outline : picture.outlines) {
        label_run(canvas, picture.order, outline.first, outline.last, outline.label, outline_colour, false);
    }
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
    int width = std::max(side + 2 * map_left, picture_min_width);
    int legend_top = map_top + side + legend_gap;
    int height = legend_top + legend_strip + 3 + label_face.line_height + map_left;
    Canvas canvas(width, height, map_background);
    canvas.text(map_left, 8, picture.title, title_face, text_colour);
    draw_cells(canvas, picture);
    draw_grid(canvas, picture);
    draw_outlines(canvas, picture);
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
