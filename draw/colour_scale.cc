// The palette: ten stops of viridis, blended linearly between them.
#include "draw/colour_scale.h"

#include <cmath>

namespace netsift {

namespace {

constexpr Rgb stops[] = {
    {0x44, 0x01, 0x54}, {0x48, 0x28, 0x78}, {0x3e, 0x49, 0x89}, {0x31, 0x68, 0x8e}, {0x26, 0x82, 0x8e},
    {0x1f, 0x9e, 0x89}, {0x35, 0xb7, 0x79}, {0x6e, 0xce, 0x58}, {0xb5, 0xde, 0x2b}, {0xfd, 0xe7, 0x25},
};
constexpr int stop_count = sizeof stops / sizeof stops[0];

// The difference is taken in int, so a channel may fall as well as rise between stops.
std::uint8_t between(std::uint8_t a, std::uint8_t b, double f) {
    return static_cast<std::uint8_t>(std::lround(a + (b - a) * f));
}

}  // namespace

Rgb palette_colour(double t) {
    // Written as a negation so that NaN also takes the first stop.
    if (!(t > 0)) return stops[0];
    // Must come before the lookup: at t = 1, low + 1 would be past the last stop.
    if (t >= 1) return stops[stop_count - 1];
    // For t = 0.5 the place is 4.5, halfway between stops 4 and 5.
    double place = t * (stop_count - 1);
    int low = static_cast<int>(place);
    double f = place - low;
    const Rgb& a = stops[low];
    const Rgb& b = stops[low + 1];
    return {between(a.r, b.r, f), between(a.g, b.g, f), between(a.b, b.b, f)};
}

double scale_position(double count, double top) {
    // Avoids dividing by log(1), which is 0. Below, a count of 100 under a top of 10000 lands at
    // 0.5.
    if (top <= 1) return 1;
    if (count <= 1) return 0;
    return std::min(1.0, std::log(count) / std::log(top));
}

}  // namespace netsift
