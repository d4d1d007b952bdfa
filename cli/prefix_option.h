// A prefix length given as an option's value: /P or P (tally's --by4, mask's --keep4).
#pragma once

#include <string_view>

#include "address/address.h"
#include "address/reader.h"

namespace netsift {

// From 0 to the family's width, as read_prefix_length reads the digits.
bool read_prefix_option(std::string_view value, Family family, int& prefix, ReadProblem& problem);

}  // namespace netsift
