// The counts of a map: one a pixel, in curve order, filled from text or from ranges.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "address/address.h"
#include "address/hilbert.h"
#include "address/uint128.h"

namespace netsift {

class PixelCounts {
public:
    explicit PixelCounts(const BlockGrid& grid);

    // Every address found in the text by sift's rule; the text may hold many lines.
    void add_text(std::string_view lines);
    // Every address of the range that lies in the network, each inner pixel filled whole.
    void add_range(AddressRange range);
    // One address found, counting `weight`: a packet's address, weighed by its bytes or one.
    void add_address(Address address, std::uint64_t weight);

    const std::vector<double>& counts() const { return counts_; }
    AddressCount inside() const { return inside_; }
    Count outside() const { return outside_; }

private:
    BlockGrid grid_;
    std::vector<double> counts_;
    AddressCount inside_;
    Count outside_ = 0;  // weighed by bytes, past 2^64 in a long enough capture
};

}  // namespace netsift
