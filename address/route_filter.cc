// Route lists kept as given, and the length ranges that permit exactly their routes.
#include "address/route_filter.h"

#include <algorithm>
#include <array>

#include "address/bits.h"

namespace netsift {

template <class Bits>
void sort_routes(std::vector<Route<Bits>>& routes) {
    std::sort(routes.begin(), routes.end());
    routes.erase(std::unique(routes.begin(), routes.end()), routes.end());
}

template <class Bits>
std::vector<RouteRange<Bits>> aggregate_routes(std::span<const Route<Bits>> routes) {
    constexpr int width = bits_in<Bits>;
    constexpr Bits top = static_cast<Bits>(~Bits{0});
    // The routes of each length apart, each length's in address order: one counting pass.
    std::array<std::size_t, 130> start{};
    for (const Route<Bits>& route : routes) ++start[static_cast<std::size_t>(route.prefix) + 1];
    for (std::size_t length = 1; length < start.size(); ++length) start[length] += start[length - 1];
    std::array<std::size_t, 130> next = start;
    std::vector<Bits> by_length(routes.size());
    for (const Route<Bits>& route : routes) by_length[next[static_cast<std::size_t>(route.prefix)]++] = route.first;

    std::vector<RouteRange<Bits>> lines;
    for (int length = 0; length <= width; ++length) {
        std::span<const Bits> firsts(by_length.data() + start[static_cast<std::size_t>(length)],
                                     by_length.data() + start[static_cast<std::size_t>(length) + 1]);
        Bits host = low_ones<Bits>(width - length);
        // Routes of one length side by side fill a range; its blocks are the blocks they fill.
        for (std::size_t index = 0; index < firsts.size();) {
            Bits run_first = firsts[index];
            Bits run_last = static_cast<Bits>(run_first | host);
            for (++index; index < firsts.size() && run_last != top && firsts[index] == run_last + 1; ++index) {
                run_last = static_cast<Bits>(firsts[index] | host);
            }
            for_each_block(Range<Bits>(run_first, run_last), width,
                           [&](Bits first, int prefix) { lines.push_back({first, prefix, length, length}); });
        }
    }
    std::sort(lines.begin(), lines.end(), [](const RouteRange<Bits>& a, const RouteRange<Bits>& b) {
        if (a.first != b.first) return a.first < b.first;
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        return a.shortest < b.shortest;
    });
    // A block filled at lengths one after another: one line of those lengths.
    std::size_t kept = 0;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (kept > 0) {
            RouteRange<Bits>& last = lines[kept - 1];
            const RouteRange<Bits>& line = lines[index];
            if (last.first == line.first && last.prefix == line.prefix && last.longest + 1 == line.shortest) {
                last.longest = line.longest;
                continue;
            }
        }
        lines[kept++] = lines[index];
    }
    lines.resize(kept);
    return lines;
}

template void sort_routes(std::vector<Route<std::uint32_t>>&);
template void sort_routes(std::vector<Route<uint128>>&);
template std::vector<RouteRange<std::uint32_t>> aggregate_routes(std::span<const Route<std::uint32_t>>);
template std::vector<RouteRange<uint128>> aggregate_routes(std::span<const Route<uint128>>);

}  // namespace netsift
