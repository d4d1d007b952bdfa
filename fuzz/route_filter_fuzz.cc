// Route aggregation on any route list, against a plain reference: the lines must permit
// exactly the routes given, each once, in no more lines than routes.
//
// Input: a byte of flags (bit 0: IPv6), then routes of three bytes: a length from the
// window's to 16 more, and 16 bits of address inside a window at the top of the space
// for IPv6 and anywhere for IPv4 (the byte's bit 1 puts it at the top).
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "address/route_filter.h"
#include "fuzz/fuzz_check.h"

namespace {

using netsift::Route;
using netsift::RouteRange;
using netsift::uint128;
using netsift::fuzzing::require;

template <class Bits>
void check(const std::uint8_t* data, std::size_t size, Bits base, int window_prefix) {
    constexpr int width = static_cast<int>(sizeof(Bits) * 8);
    std::vector<Route<Bits>> routes;
    for (std::size_t at = 1; at + 3 <= size; at += 3) {
        int length = window_prefix + data[at] % 17;
        Bits offset = static_cast<Bits>(static_cast<Bits>(data[at + 1] << 8 | data[at + 2]) << (width - window_prefix - 16));
        Bits host = length == width ? Bits{0} : static_cast<Bits>(~Bits{0} >> length);
        routes.push_back({static_cast<Bits>((base | offset) & ~host), length});
    }
    std::set<Route<Bits>> expected(routes.begin(), routes.end());
    netsift::sort_routes(routes);
    require(routes.size() == expected.size(), "sorting keeps each route once");
    std::vector<RouteRange<Bits>> lines = netsift::aggregate_routes<Bits>(routes);
    require(lines.size() <= routes.size(), "no more lines than routes");
    // The reference: every route of every line, one by one.
    std::set<Route<Bits>> permitted;
    for (const RouteRange<Bits>& line : lines) {
        require(line.prefix <= line.shortest && line.shortest <= line.longest && line.longest <= width,
                "a line's lengths lie from its block's to the width");
        for (int length = line.shortest; length <= line.longest; ++length) {
            std::uint64_t count = std::uint64_t{1} << (length - line.prefix);
            for (std::uint64_t index = 0; index < count; ++index) {
                Bits step = length == 0 ? Bits{0} : static_cast<Bits>(static_cast<Bits>(index) << (width - length));
                bool fresh = permitted.insert({static_cast<Bits>(line.first + step), length}).second;
                require(fresh, "no two lines permit one route");
                require(expected.count({static_cast<Bits>(line.first + step), length}) == 1,
                        "a line permits no route the list lacks", [&] { return std::to_string(length); });
            }
        }
    }
    require(permitted.size() == expected.size(), "the lines permit every route of the list");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if ((data[0] & 1) != 0) {
        check<uint128>(data, size, ~uint128{0} << 32, 96);
    } else if ((data[0] & 2) != 0) {
        check<std::uint32_t>(data, size, 0xffff0000u, 16);
    } else {
        check<std::uint32_t>(data, size, 0, 0);
    }
    return 0;
}
