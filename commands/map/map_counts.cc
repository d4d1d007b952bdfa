// Counting addresses into pixels. At 4096 pixels a side the counts take 128 MiB, and an
// address in text lands on a pixel far from the last one: each count is fetched ahead,
// a few addresses before it is added to, so the wait for memory overlaps the scanning.
#include "commands/map/map_counts.h"

#include <algorithm>
#include <cmath>

#include "address/address_scanner.h"
#include "platform/large_pages.h"

namespace netsift {

PixelCounts::PixelCounts(const BlockGrid& grid) : grid_(grid) {
    // Large pages, asked for before the counts are first touched, spare the random
    // accesses a miss in the address translation each.
    counts_.reserve(grid.block_count());
    advise_large_pages(counts_.data(), grid.block_count() * sizeof(double));
    counts_.assign(grid.block_count(), 0.0);
}

void PixelCounts::add_text(std::string_view lines) {
    constexpr std::size_t ahead = 8;  // a power of two
    std::uint32_t pending[ahead];
    std::size_t found_count = 0;
    std::uint64_t inside = 0;
    double* counts = counts_.data();
    AddressScanner scanner(lines);
    FoundAddress found;
    std::uint32_t block;
    while (scanner.next(found)) {
        if (!grid_.block_of(found.address, block)) {
            ++outside_;
            continue;
        }
        __builtin_prefetch(counts + block, 1);
        if (found_count >= ahead) counts[pending[found_count % ahead]] += 1;
        pending[found_count % ahead] = block;
        ++found_count;
        ++inside;
    }
    for (std::size_t i = found_count > ahead ? found_count - ahead : 0; i < found_count; ++i) {
        counts[pending[i % ahead]] += 1;
    }
    inside_ = inside_ + AddressCount{0, inside};
}

void PixelCounts::add_address(Address address, std::uint64_t weight) {
    std::uint32_t block;
    if (!grid_.block_of(address, block)) {
        outside_ += weight;
        return;
    }
    counts_[block] += static_cast<double>(weight);
    inside_ = inside_ + AddressCount{0, weight};
}

void PixelCounts::add_range(AddressRange range) {
    std::uint32_t first, last;
    if (!grid_.blocks_of(range, first, last)) return;
    AddressRange whole = grid_.block_range(0);
    whole.last = grid_.block_range(grid_.block_count() - 1).last;
    inside_ = inside_ + count_from_to(std::max(range.first, whole.first), std::min(range.last, whole.last));
    counts_[first] += static_cast<double>(grid_.addresses_in(range, first));
    if (last == first) return;
    counts_[last] += static_cast<double>(grid_.addresses_in(range, last));
    double block_addresses = std::ldexp(1.0, bit_width(range.family) - grid_.block_prefix());
    for (std::uint32_t b = first + 1; b < last; ++b) counts_[b] += block_addresses;
}

}  // namespace netsift
