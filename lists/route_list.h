// Lists of routes: each entry a CIDR, kept as given (each once), not joined with others,
// and the lists' unions, intersections and differences as lists of routes.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "address/route_filter.h"
#include "cli/command_context.h"
#include "lists/list_files.h"

namespace netsift {

struct RouteList {
    std::vector<Route<std::uint32_t>> ipv4;
    std::vector<Route<uint128>> ipv6;

    // Sorts both families, each route once.
    void sort();
    bool empty() const { return ipv4.empty() && ipv6.empty(); }
};

// Reads a list as for_each_entry_in_list does, each entry a route; a range that is no one
// CIDR is a bad line ("10.0.0.1-10.0.0.9 is no route: a route is one CIDR"). Host bits
// are cleared.
EntryReadResult read_route_file(CommandContext& context, std::string_view path, const ListLayout& layout,
                                RouteList& routes);

// The routes in both sorted lists, and those of `from` that `taken` lacks.
RouteList common_routes(const RouteList& a, const RouteList& b);
RouteList routes_except(const RouteList& from, const RouteList& taken);

}  // namespace netsift
