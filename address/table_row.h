// The entries of a table's rows: an address written as a decimal number, a range from two
// fields, and the rows of RIR delegated statistics.
#pragma once

#include <string_view>

#include "address/address.h"
#include "address/entry_line.h"
#include "address/reader.h"

namespace netsift {

// The entry of a line that split_entry_line split, as its layout reads it: the entry's
// text as read_entry reads it, or with `numbers` a text of decimal digits as one address
// of that family; with a last field, the range from the address in the entry's field to
// the address in the last field, inclusive, each a text or (with `numbers`) a number.
bool read_line_entry(const EntryLine& line, const LineLayout& layout, AddressRange& range, ReadProblem& problem);

// One line of RIR delegated statistics, REGISTRY|CC|TYPE|START|VALUE|DATE|STATUS and the
// fields the extended form adds: an ipv4 row is START and a count of addresses (any count,
// the range START to START+VALUE-1), an ipv6 row START and a prefix length. The version
// line, the summary lines, the asn rows, # comments and blank lines give no entry
// (result.entry empty). The label is the layout's label field when it has one and the
// row gives it, else the country code, empty in the rows of unassigned space. The entry
// and its written form are START|VALUE as they stand in the line.
bool read_rir_line(std::string_view line, const LineLayout& layout, EntryLine& result, AddressRange& range,
                   ReadProblem& problem);

}  // namespace netsift
