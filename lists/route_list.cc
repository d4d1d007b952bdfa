// Route lists read from files, and their relations route by route.
#include "lists/route_list.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "address/text.h"
#include "io/line_reader.h"

namespace netsift {

// common_routes and routes_except walk their lists in order, while read_route_file appends routes
// as the list gives them, so sort after the last file is read and before comparing.
void RouteList::sort() {
    sort_routes(ipv4);
    sort_routes(ipv6);
}

EntryReadResult read_route_file(CommandContext& context, std::string_view path, const ListLayout& layout,
                                RouteList& routes) {
    LineReader reader(context.files, path);
    if (auto failed = open_list(context, reader, layout)) return *failed;
    std::uint64_t not_routes = 0;
    EntryReadResult result = for_each_entry_in_open_list(context, reader, layout, [&](const ListedEntry& entry) {
        std::optional<Network> block = single_block(entry.range);
        if (!block) {
            char text[range_text_capacity];
            std::string reason(text, write_range(text, entry.range));
            context.report_line(reader.name(), entry.line_number, reason + " is no route: a route is one CIDR");
            ++not_routes;
            return;
        }
        if (block->address.family == Family::ipv4) {
            // Routes are appended to what `routes` already holds, so several files can be read
            // into one list.
            routes.ipv4.push_back({static_cast<std::uint32_t>(block->address.bits), block->prefix});
        } else {
            routes.ipv6.push_back({block->address.bits, block->prefix});
        }
    });
    // Entries that are no route count as bad lines too, though the list reader itself accepted
    // them.
    result.bad_lines += not_routes;
    return result;
}

// Both lists must be sorted. A route standing m times in one and n times in the other comes out
// min(m, n) times, and the result is sorted in turn.
RouteList common_routes(const RouteList& a, const RouteList& b) {
    RouteList both;
    std::set_intersection(a.ipv4.begin(), a.ipv4.end(), b.ipv4.begin(), b.ipv4.end(), std::back_inserter(both.ipv4));
    std::set_intersection(a.ipv6.begin(), a.ipv6.end(), b.ipv6.begin(), b.ipv6.end(), std::back_inserter(both.ipv6));
    return both;
}

// Needs the same order as common_routes. Copies are taken off one for one: a route twice in `from`
// and once in `taken` stays once.
RouteList routes_except(const RouteList& from, const RouteList& taken) {
    RouteList left;
    std::set_difference(from.ipv4.begin(), from.ipv4.end(), taken.ipv4.begin(), taken.ipv4.end(),
                        std::back_inserter(left.ipv4));
    std::set_difference(from.ipv6.begin(), from.ipv6.end(), taken.ipv6.begin(), taken.ipv6.end(),
                        std::back_inserter(left.ipv6));
    return left;
}

}  // namespace netsift
