// The labelled entries of lists, kept in the order given, and their narrowest-entry index.
#include "address/entry_list.h"

namespace netsift {

std::uint32_t EntryList::add_list(std::string_view name) {
    list_names_.emplace_back(name);
    return static_cast<std::uint32_t>(list_names_.size() - 1);
}

void EntryList::add(const AddressRange& range, std::string_view text, std::string_view label, EntryOrigin origin) {
    Entry entry;
    entry.line = origin.line;
    entry.list = origin.list;
    entry.family = range.family;
    if (range.family == Family::ipv4) {
        entry.in_family = static_cast<std::uint32_t>(ipv4_.size());
        ipv4_.push_back({static_cast<std::uint32_t>(range.first), static_cast<std::uint32_t>(range.last)});
        ipv4_entries_.push_back(entries_.size());
    } else {
        entry.in_family = static_cast<std::uint32_t>(ipv6_.size());
        ipv6_.push_back({range.first, range.last});
        ipv6_entries_.push_back(entries_.size());
    }
    texts_ += text;
    entry.text_end = texts_.size();
    labels_ += label;
    entry.label_end = labels_.size();
    any_label_ = any_label_ || !label.empty();
    entries_.push_back(entry);
}

AddressRange EntryList::range(std::size_t entry) const {
    const Entry& stored = entries_[entry];
    if (stored.family == Family::ipv4) {
        const Ipv4Range& range = ipv4_[stored.in_family];
        return {Family::ipv4, range.first, range.last};
    }
    const Ipv6Range& range = ipv6_[stored.in_family];
    return {Family::ipv6, range.first, range.last};
}

std::string_view EntryList::text(std::size_t entry) const {
    std::size_t begin = entry == 0 ? 0 : entries_[entry - 1].text_end;
    return std::string_view(texts_).substr(begin, entries_[entry].text_end - begin);
}

std::string_view EntryList::label(std::size_t entry) const {
    std::size_t begin = entry == 0 ? 0 : entries_[entry - 1].label_end;
    return std::string_view(labels_).substr(begin, entries_[entry].label_end - begin);
}

void EntryList::index_narrowest(const radix::ForEachTask& for_each) {
    ipv4_pieces_ = narrowest_pieces(ipv4_, for_each);
    ipv6_pieces_ = narrowest_pieces(ipv6_, for_each);
    ipv4_index_ = Ipv4Index<LabelledPiece<std::uint32_t>>(ipv4_pieces_);
}

std::optional<std::size_t> EntryList::narrowest(Address address) const {
    if (address.family == Family::ipv4) {
        const LabelledPiece<std::uint32_t>* piece = ipv4_index_.find(static_cast<std::uint32_t>(address.bits));
        if (piece == nullptr) return std::nullopt;
        return ipv4_entries_[piece->entry];
    }
    const LabelledPiece<uint128>* piece = find_piece(ipv6_pieces_, address.bits);
    if (piece == nullptr) return std::nullopt;
    return ipv6_entries_[piece->entry];
}

}  // namespace netsift
