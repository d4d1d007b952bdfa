// The map's colours: counts on a logarithmic scale through a perceptually uniform
// palette, dark for few and bright for many.
#pragma once

#include "draw/canvas.h"

namespace netsift {

// The palette at t, 0 (the darkest) to 1 (the brightest).
Rgb palette_colour(double t);

// Where a count falls on a scale from 1 to `top` (top >= 1): 0 for 1, 1 for top and over,
// evenly spaced by logarithm between.
double scale_position(double count, double top);

}  // namespace netsift
