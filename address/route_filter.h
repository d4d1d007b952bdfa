// Route filters: lists of routes, where a /23 is one route and its two /24s are two
// others, so nothing is joined; and the lines with length ranges (ge/le) that permit
// exactly the routes of such a list.
#pragma once

#include <compare>
#include <cstdint>
#include <span>
#include <vector>

#include "address/range_set.h"

namespace netsift {

// One route of one family: its network address (no host bits) and its prefix length.
// Routes order by address, then the shorter first.
template <class Bits>
struct Route {
    Bits first;
    int prefix;

    friend constexpr auto operator<=>(const Route&, const Route&) = default;
};

// A line of a route filter: every route inside the block first/prefix whose length is
// from `shortest` to `longest`, with prefix <= shortest <= longest <= the family's width.
template <class Bits>
struct RouteRange {
    Bits first;
    int prefix;
    int shortest;
    int longest;

    friend constexpr bool operator==(const RouteRange&, const RouteRange&) = default;
};

// The routes in order, each once.
template <class Bits>
void sort_routes(std::vector<Route<Bits>>& routes);

// Lines that permit exactly the routes given (sorted, each once), never more lines than
// routes: for each length the routes of that length are joined into the fewest blocks
// they fill (two /24s fill their /23: "/23 ge 24 le 24"), and a block filled at
// consecutive lengths becomes one line of those lengths. The lines come in the order of
// their block, then of their lengths.
template <class Bits>
std::vector<RouteRange<Bits>> aggregate_routes(std::span<const Route<Bits>> routes);

}  // namespace netsift
