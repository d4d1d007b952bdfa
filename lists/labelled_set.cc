// Labelled entries, and the narrowest entry's label on each piece of a set.
#include "lists/labelled_set.h"

#include "address/narrowest_entry.h"
#include "io/line_reader.h"

namespace netsift {

SetSide side_of(const RangeSet& set) { return {set.ipv4(), set.ipv6(), {}, {}, nullptr}; }

SetSide LabelledPieces::side(const LabelledEntries& entries) const {
    return {ipv4, ipv6, ipv4_labels, ipv6_labels, &entries.labels};
}

namespace {

// The parts of the pieces inside the set's ranges, in order; both lists are sorted and apart.
template <class Bits>
void clip_pieces(const std::vector<LabelledPiece<Bits>>& pieces, std::span<const std::uint32_t> entry_labels,
                 std::span<const Range<Bits>> set, const LabelTexts& labels,
                 std::vector<Range<Bits>>& ranges, std::vector<std::uint32_t>& range_labels) {
    std::size_t next = 0;
    for (const LabelledPiece<Bits>& piece : pieces) {
        while (next < set.size() && set[next].last < piece.first) ++next;
        for (std::size_t at = next; at < set.size() && set[at].first <= piece.last; ++at) {
            Bits first = std::max(piece.first, set[at].first);
            Bits last = std::min(piece.last, set[at].last);
            std::uint32_t label = entry_labels[piece.entry];
            if (!ranges.empty() && ranges.back().last + 1 == first && labels[range_labels.back()] == labels[label]) {
                ranges.back().last = last;
            } else {
                ranges.push_back({first, last});
                range_labels.push_back(label);
            }
        }
    }
}

}  // namespace

LabelledPieces labelled_pieces(const LabelledEntries& entries, const RangeSet& set) {
    LabelledPieces pieces;
    clip_pieces(narrowest_pieces(entries.ipv4), entries.ipv4_labels, set.ipv4(), entries.labels, pieces.ipv4,
                pieces.ipv4_labels);
    clip_pieces(narrowest_pieces(entries.ipv6), entries.ipv6_labels, set.ipv6(), entries.labels, pieces.ipv6,
                pieces.ipv6_labels);
    return pieces;
}

EntryReadResult read_labelled_file(CommandContext& context, std::string_view path, const ListLayout& layout,
                                   bool several, RangeSetBuilder& set, LabelledEntries& entries) {
    LineReader reader(context.files, path);
    if (auto failed = open_list(context, reader, layout)) return *failed;
    std::string name(reader.name());
    std::string own;
    return for_each_entry_in_open_list(context, reader, layout, [&](const ListedEntry& entry) {
        set.add(entry.range);
        own.clear();
        append_own_label(own, entry.line);
        if (several && !own.empty()) own.insert(0, name + ":");
        std::uint32_t index = entries.labels.add(own);
        if (entry.range.family == Family::ipv4) {
            entries.ipv4.push_back(
                {static_cast<std::uint32_t>(entry.range.first), static_cast<std::uint32_t>(entry.range.last)});
            entries.ipv4_labels.push_back(index);
        } else {
            entries.ipv6.push_back({entry.range.first, entry.range.last});
            entries.ipv6_labels.push_back(index);
        }
    });
}

}  // namespace netsift
