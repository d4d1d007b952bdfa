// The picture of a map: the cells of a Hilbert curve shaded by count (or by side, for a
// comparison), outlines with their labels, a title line above and a legend below.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "draw/canvas.h"

namespace netsift {

// Where the map stands in the picture: its top-left cell at (map_left, map_top).
inline constexpr int map_left = 8;
inline constexpr int map_top = 32;
inline constexpr int picture_min_width = 480;

inline constexpr Rgb map_background{17, 17, 17};
inline constexpr Rgb only_new_colour{240, 130, 40};
inline constexpr Rgb only_old_colour{70, 140, 230};
inline constexpr Rgb in_both_colour{200, 200, 200};

// A run of curve positions to outline, with the label drawn inside where it fits.
struct MapOutline {
    std::uint32_t first;
    std::uint32_t last;
    std::string label;
};

struct MapPicture {
    int order = 10;  // 2^order cells a side
    std::string title;
    std::span<const double> counts;      // one a cell, in curve order
    std::span<const double> old_counts;  // for a comparison; else empty
    double top = 1;                      // the count that gets the brightest colour
    // The grid: every run of grid_cells positions (a power of two, 4 or more) outlined
    // and labelled by its number, in hex when grid_hex; 0 for no grid.
    std::uint32_t grid_cells = 0;
    bool grid_hex = false;
    std::vector<MapOutline> outlines;
    std::string legend_caption = "addresses a pixel";
};

Canvas draw_map(const MapPicture& picture);

// A count in at most four characters and a suffix: 950, 1.2k, 34M, 5.6e21.
std::string short_count(double count);

}  // namespace netsift
