// Labelled entries, and the narrowest entry's label on each piece of a set.
#include "lists/labelled_set.h"

#include <algorithm>

#include "io/line_reader.h"

namespace netsift {

// The null entries pointer makes labelled() false. The side holds only views, so the storage
// behind them must outlive it.
SetSide side_of(const RangeSet& set) { return {set.ipv4(), set.ipv6(), {}, {}, nullptr}; }

SetSide LabelledPieces::side(const EntryList& entries) const {
    return {ipv4, ipv6, ipv4_entries, ipv6_entries, &entries};
}

namespace {

// The parts of the pieces inside the set's ranges, in order; both lists are sorted and apart.
template <class Bits>
void clip_pieces(std::span<const LabelledPiece<Bits>> pieces, std::span<const Range<Bits>> set,
                 const EntryList& entries, std::vector<Range<Bits>>& ranges, std::vector<std::uint32_t>& range_entries) {
    // Never moves back: a range that ends before this piece also ends before the later ones.
    std::size_t next = 0;
    for (const LabelledPiece<Bits>& piece : pieces) {
        while (next < set.size() && set[next].last < piece.first) ++next;
        // Walks on without moving `next`, since a range reaching past this piece can cover the
        // following one too: range 0-10 over pieces 0-4 and 5-10 gives both parts.
        for (std::size_t at = next; at < set.size() && set[at].first <= piece.last; ++at) {
            Bits first = std::max(piece.first, set[at].first);
            Bits last = std::min(piece.last, set[at].last);
            // Joins only parts that touch and share a label: 0-4 and 5-10 become 0-10 under the
            // first one's entry. A gap in the set keeps them apart.
            if (!ranges.empty() && ranges.back().last + 1 == first &&
                entries.label(range_entries.back()) == entries.label(piece.entry)) {
                ranges.back().last = last;
            } else {
                ranges.push_back({first, last});
                range_entries.push_back(piece.entry);
            }
        }
    }
}

}  // namespace

LabelledPieces labelled_pieces(EntryList& entries, const RangeSet& set) {
    entries.index_narrowest();
    LabelledPieces pieces;
    clip_pieces(entries.ipv4_pieces(), set.ipv4(), entries, pieces.ipv4, pieces.ipv4_entries);
    clip_pieces(entries.ipv6_pieces(), set.ipv6(), entries, pieces.ipv6, pieces.ipv6_entries);
    return pieces;
}

EntryReadResult read_labelled_file(CommandContext& context, std::string_view path, const ListLayout& layout,
                                   bool several, RangeSetBuilder& set, EntryList& entries) {
    LineReader reader(context.files, path);
    if (auto failed = open_list(context, reader, layout)) return *failed;
    std::string name(reader.name());
    // Added only once the reader is open, so a refused list takes no number here.
    std::uint32_t list = entries.add_list(name);
    std::string own;
    return for_each_entry_in_open_list(context, reader, layout, [&](const ListedEntry& entry) {
        set.add(entry.range);
        own.clear();
        append_own_label(own, entry.line);
        // Label "office" of list a.txt becomes "a.txt:office"; an empty label stays empty rather
        // than becoming a bare "a.txt:".
        if (several && !own.empty()) own.insert(0, name + ":");
        entries.add(entry.range, entry.text(), own, {list, entry.line_number});
    });
}

}  // namespace netsift
