// Long runs of addresses or networks, one a line, written straight into the output
// buffer: the lines of `hosts` and of `split` by length.
#pragma once

#include <string_view>

#include "address/address.h"
#include "io/output_stream.h"

namespace netsift {

// What stands around each address of a run: lead + ADDRESS + trail + the line end, such
// as `{"network": "` + 10.0.0.0 + `/24"}`. Both are short (16 characters at most).
struct LineShape {
    std::string_view lead;
    std::string_view trail;
};

// Writes first, first + 2^step_bits, ... up to last, which lies on that step from first;
// stops early once the output has failed (a reader that went away). IPv4 runs of steps
// below 256 reuse the text of the first three groups.
void write_address_run(OutputStream& out, Family family, uint128 first, uint128 last, int step_bits,
                       LineShape shape);

}  // namespace netsift
