// The entries of lists kept with their labels, and the pieces of a set each labelled by
// the narrowest entry over it: the elements of a file whose elements carry labels.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "address/entry_list.h"
#include "address/range_set.h"
#include "cli/command_context.h"
#include "lists/list_files.h"

namespace netsift {

// One side of a set file: each family's ranges in order, and where labelled, the entry of
// each range in `entries`, whose label it carries.
struct SetSide {
    std::span<const Ipv4Range> ipv4;
    std::span<const Ipv6Range> ipv6;
    std::span<const std::uint32_t> ipv4_entries;  // empty when unlabelled
    std::span<const std::uint32_t> ipv6_entries;
    const EntryList* entries = nullptr;

    bool labelled() const { return entries != nullptr; }
    bool holds(Family family) const { return family == Family::ipv4 ? !ipv4.empty() : !ipv6.empty(); }
};

// A set's own side, without labels.
SetSide side_of(const RangeSet& set);

// The pieces of `set` (every address of it in some entry), each labelled by the narrowest
// entry over it, pieces side by side with the same label joined.
struct LabelledPieces {
    std::vector<Ipv4Range> ipv4;
    std::vector<std::uint32_t> ipv4_entries;
    std::vector<Ipv6Range> ipv6;
    std::vector<std::uint32_t> ipv6_entries;

    SetSide side(const EntryList& entries) const;
};
// Indexes the entries by their narrowest (index_narrowest) to cut the set.
LabelledPieces labelled_pieces(EntryList& entries, const RangeSet& set);

// Reads a list as for_each_entry_in_list does, adding each entry to `set` and to `entries`
// with its own label (its label field, P2P name or comment), after the list's name and a
// colon when `several` lists are read. An entry without one has none: a file's element
// carries no LIST:LINE, which would change with every edit of the list.
EntryReadResult read_labelled_file(CommandContext& context, std::string_view path, const ListLayout& layout,
                                   bool several, RangeSetBuilder& set, EntryList& entries);

}  // namespace netsift
