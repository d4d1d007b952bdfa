// The entries of lists kept with their labels, and the pieces of a set each labelled by
// the narrowest entry over it: the elements of a file whose elements carry labels.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "address/range_set.h"
#include "cli/command_context.h"
#include "lists/list_files.h"

namespace netsift {

// Labels packed one after another in one text: a list of a million entries keeps one
// buffer, not a million strings.
class LabelTexts {
public:
    std::uint32_t add(std::string_view label) {
        text_ += label;
        ends_.push_back(text_.size());
        return static_cast<std::uint32_t>(ends_.size() - 1);
    }
    std::string_view operator[](std::uint32_t index) const {
        std::size_t start = index == 0 ? 0 : ends_[index - 1];
        return std::string_view(text_).substr(start, ends_[index] - start);
    }
    bool empty() const { return ends_.empty(); }

private:
    std::string text_;
    std::vector<std::size_t> ends_;
};

// Entries as they were read, each with the index of its label.
struct LabelledEntries {
    std::vector<Ipv4Range> ipv4;
    std::vector<std::uint32_t> ipv4_labels;
    std::vector<Ipv6Range> ipv6;
    std::vector<std::uint32_t> ipv6_labels;
    LabelTexts labels;
};

// One side of a set file: each family's ranges in order, and where labelled, the label of
// each range (an index into labels).
struct SetSide {
    std::span<const Ipv4Range> ipv4;
    std::span<const Ipv6Range> ipv6;
    std::span<const std::uint32_t> ipv4_labels;  // empty when unlabelled
    std::span<const std::uint32_t> ipv6_labels;
    const LabelTexts* labels = nullptr;

    bool labelled() const { return labels != nullptr; }
    bool holds(Family family) const { return family == Family::ipv4 ? !ipv4.empty() : !ipv6.empty(); }
};

// A set's own side, without labels.
SetSide side_of(const RangeSet& set);

// The pieces of `set` (every address of it in some entry), each labelled by the narrowest
// entry over it, pieces side by side with the same label joined.
struct LabelledPieces {
    std::vector<Ipv4Range> ipv4;
    std::vector<std::uint32_t> ipv4_labels;
    std::vector<Ipv6Range> ipv6;
    std::vector<std::uint32_t> ipv6_labels;

    SetSide side(const LabelledEntries& entries) const;
};
LabelledPieces labelled_pieces(const LabelledEntries& entries, const RangeSet& set);

// Reads a list as for_each_entry_in_list does, adding each entry to `set` and to `entries`
// with its own label (its label field, P2P name or comment), after the list's name and a
// colon when `several` lists are read. An entry without one has none: a file's element
// carries no LIST:LINE, which would change with every edit of the list.
EntryReadResult read_labelled_file(CommandContext& context, std::string_view path, const ListLayout& layout,
                                   bool several, RangeSetBuilder& set, LabelledEntries& entries);

}  // namespace netsift
