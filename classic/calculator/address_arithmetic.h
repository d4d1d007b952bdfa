// Class lookup and the arithmetic on addresses held as lists of octets.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "classic/frame/run_arena.h"

namespace netsift {

// Most significant group first. Lists are values: every operation returns a new one;
// they live in the run arena, as a run builds a few dozen of them.
using OctetList = std::vector<std::int64_t, RunArenaAllocator<std::int64_t>>;
// The class name of an address: "A", "B", "C", "D" or "loop".
using ClassEntry = std::string_view;

// Clears the four-byte scratch area that octets_to_number works in.
void clear_scratch();

// The elements in reverse order; a list of more than four elements is rejected input.
OctetList reverse_octets(const OctetList& list);

// Looks at the first octet only; no class for 0, 240 and above.
std::optional<ClassEntry> address_class(const OctetList& address);

// Element-wise AND, every element included; lists of different lengths are a fatal error.
OctetList and_octets(const OctetList& address, const OctetList& mask);

// The address plus one, carrying between the last four elements; a carry out of the
// first octet stays there (255.255.255.255 gives 256.0.0.0).
OctetList next_address(const OctetList& network);

// The first four octets taken as one 32-bit number, plus the offset, back as four octets.
OctetList offset_address(const OctetList& network, std::int64_t offset);

// Byte lists hold four elements, least significant first.
std::int64_t octets_to_number(const OctetList& bytes);
OctetList number_to_octets(std::int64_t value);

// 2 to the power 32 - prefix_length, for prefix lengths 0 to 32.
std::int64_t block_size(std::int64_t prefix_length);

}  // namespace netsift
