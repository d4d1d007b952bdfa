// The values of map's options, read strictly: a refused text gets the reason.
#pragma once

#include <string_view>

#include "address/address.h"
#include "address/reader.h"

namespace netsift {

// --size: a power of two from 16 to 4096, a whole number as cli/number_option.h reads
// it; the order is its base-two logarithm.
bool read_map_size(std::string_view text, int& order, ReadProblem& problem);

// --max: a count of addresses from 1 to 2^128, a whole number as cli/number_option.h
// reads it.
bool read_scale_top(std::string_view text, double& top, ReadProblem& problem);

// --grid: /PREFIX for the family, or "none" (prefix -1).
bool read_grid_prefix(std::string_view text, Family family, int& prefix, ReadProblem& problem);

}  // namespace netsift
