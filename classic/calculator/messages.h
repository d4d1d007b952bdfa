// The calculator's fixed texts, report line formats and exit codes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace netsift {

// A report, a fatal error, and every rejected input (usage text included) end with
// different codes, so that a script can tell a report from a rejection.
inline constexpr int exit_report = 0;
inline constexpr int exit_fatal_error = 1;
inline constexpr int exit_rejected_input = 2;

// None of the messages ends with a line break.
inline constexpr std::string_view usage_text = "usage netsift nnn.nnn.nnn.nnn /nn | nnn.nnn.nnn.nnn ";
inline constexpr std::string_view address_message = "expected an IP address or mask nnn.nnn.nnn.nnn";
inline constexpr std::string_view long_list_message = "expected an IP address nnn.nnn.nnn.nnn /nn ";
inline constexpr std::string_view prefix_message = " /nn prefix must be 30 or less";
inline constexpr std::string_view mask_values_message =
    "valid mask values are 0,128,192,224,240,248,252,254,255";
inline constexpr std::string_view contiguous_mask_message =
    "mask bits must be contiguous ones from the left";

// Report lines begin with a line break; all but the first end with a blank.
inline constexpr std::string_view class_line = "\nClass=%s";
inline constexpr std::string_view address_line = "\nip   = %3d.%3d.%3d.%3d ";
inline constexpr std::string_view mask_line = "\nsm   = %3d.%3d.%3d.%3d /%3d ";
inline constexpr std::string_view network_line = "\nnet  = %3d.%3d.%3d.%3d ";
inline constexpr std::string_view first_host_line = "\nfirst= %3d.%3d.%3d.%3d ";
inline constexpr std::string_view last_host_line = "\nlast = %3d.%3d.%3d.%3d ";
inline constexpr std::string_view broadcast_line = "\nbcast= %3d.%3d.%3d.%3d ";
inline constexpr std::string_view host_count_line = "\navailable hosts= %5d ";

// What line 1 names for an address whose first octet lies in no class range.
inline constexpr std::string_view no_class_name = "none";

// The fatal error for an address and a mask with different numbers of groups.
std::string length_mismatch_message(std::int64_t address_groups, std::int64_t mask_groups);

// Writes the message to standard output and ends the run as a user stop.
[[noreturn]] void reject_input(std::string_view message);

}  // namespace netsift
