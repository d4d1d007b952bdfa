// The fields info writes for a network, in the order of every view: aligned lines for
// people, JSON Lines, or shell KEY=value lines.
#pragma once

#include <cstddef>
#include <string_view>

#include "address/address.h"

namespace netsift {

enum class InfoView { human, json, kv };

// What stands before the input's value in the human view, padded as the fields' labels are.
inline constexpr std::string_view human_input_label = "input            ";

// What a field without a value reads in the human view.
inline constexpr std::string_view human_no_value = "none";

// The bytes a record's fields take at most, the input aside: thirteen values of at most
// 80 bytes, each with its key.
inline constexpr std::size_t info_fields_capacity = 2048;

// The fields of one network after `input`, in the order of the table; the end of what
// was written, at most info_fields_capacity bytes.
char* write_info_fields(char* out, Network network, InfoView view, std::string_view line_end);

}  // namespace netsift
