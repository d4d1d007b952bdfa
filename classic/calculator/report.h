// The eight-line report: its values, worked out whole before any line is written.
#pragma once

#include <optional>

#include "classic/calculator/address_arithmetic.h"

namespace netsift {

struct ReportValues {
    OctetList network;
    OctetList first_host;
    OctetList last_host;
    OctetList broadcast;
    std::int64_t host_count = 0;
};

// The last host and the broadcast are offsets from the network by the block size, not
// formed from the inverted mask.
ReportValues work_out_report(const OctetList& address, const OctetList& mask,
                             std::int64_t prefix_length);

// Writes the report and ends the run normally.
[[noreturn]] void print_report(const OctetList& address, std::optional<ClassEntry> class_entry,
                               const OctetList& mask, std::int64_t prefix_length);

}  // namespace netsift
