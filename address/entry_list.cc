// The labelled entries of lists, kept in the order given, and their narrowest-entry index.
#include "address/entry_list.h"

namespace netsift {

EntryList::EntryList(EntryTexts texts) : texts_kept_(texts == EntryTexts::kept) {}

std::uint32_t EntryList::add_list(std::string_view name) {
    list_names_.emplace_back(name);
    return static_cast<std::uint32_t>(list_names_.size() - 1);
}

void EntryList::add(const AddressRange& range, std::string_view text, std::string_view label, EntryOrigin origin) {
    std::size_t entry = entries_.size();
    // One word of family bits serves 64 entries, so entry 64 opens the second word at its bit 0.
    // The word must be there before the bit is set, and it starts at zero, which reads as IPv4.
    if (entry % 64 == 0) ipv6_bits_.push_back(0);
    if (range.family == Family::ipv6) {
        ipv6_bits_.back() |= std::uint64_t{1} << (entry % 64);
        // Both families push exactly one slot here, which keeps ranges_[entry] valid for each
        // entry number. An IPv6 slot holds the place in ipv6_, taken before the push below, and
        // its second number is unused.
        ranges_.push_back({static_cast<std::uint32_t>(ipv6_.size()), 0});
        ipv6_.push_back({range.first, range.last});
    } else {
        ranges_.push_back({static_cast<std::uint32_t>(range.first), static_cast<std::uint32_t>(range.last)});
        ++ipv4_size_;
    }
    if (texts_kept_) texts_ += text;
    if (!label.empty()) {
        labels_ += label;
        any_label_ = true;
    }
    // The ends are taken after the appends, so an entry without a label, or with its text dropped,
    // repeats the end before it and reads back as empty.
    entries_.push_back({origin.line, texts_.size(), labels_.size(), origin.list});
}

AddressRange EntryList::range(std::size_t entry) const {
    const Ipv4Range& kept = ranges_[entry];
    if (!ipv6(entry)) return {Family::ipv4, kept.first, kept.last};
    const Ipv6Range& range = ipv6_[kept.first];
    return {Family::ipv6, range.first, range.last};
}

std::string_view EntryList::text(std::size_t entry) const {
    // With texts of 10 and 3 bytes the ends are 10 and 13, so entry 1 is the 3 bytes from 10.
    std::size_t begin = entry == 0 ? 0 : entries_[entry - 1].text_end;
    return std::string_view(texts_).substr(begin, entries_[entry].text_end - begin);
}

std::string_view EntryList::label(std::size_t entry) const {
    std::size_t begin = entry == 0 ? 0 : entries_[entry - 1].label_end;
    return std::string_view(labels_).substr(begin, entries_[entry].label_end - begin);
}

void EntryList::index_narrowest(const radix::ForEachTask& for_each) {
    if (ipv6_.empty() || ipv4_size_ == 0) {
        // One family: its numbers are those of all the entries.
        ipv4_pieces_.clear();
        // In a list of IPv6 entries alone, ranges_ holds places in ipv6_, not addresses, and must
        // not be swept.
        if (ipv4_size_ > 0) ipv4_pieces_ = narrowest_pieces(ranges_, for_each);
        ipv6_pieces_ = narrowest_pieces(ipv6_, for_each);
    } else {
        // The sweep numbers a family's entries among themselves; each piece is then given
        // its entry's number among all.
        std::vector<std::uint32_t> ipv4_entries;
        std::vector<std::uint32_t> ipv6_entries;
        ipv4_entries.reserve(ipv4_size_);
        ipv6_entries.reserve(ipv6_.size());
        // Entries of IPv4, IPv6, IPv4 give {0, 2} and {1}: a piece the IPv4 sweep labels 1 becomes
        // entry 2. Ascending order keeps a tie with the entry added first.
        for (std::size_t entry = 0; entry < entries_.size(); ++entry) {
            (ipv6(entry) ? ipv6_entries : ipv4_entries).push_back(static_cast<std::uint32_t>(entry));
        }
        ipv4_pieces_ = narrowest_pieces_of<std::uint32_t>(
            ipv4_size_, [&](std::size_t place) -> const Ipv4Range& { return ranges_[ipv4_entries[place]]; },
            for_each);
        ipv6_pieces_ = narrowest_pieces(ipv6_, for_each);
        for (LabelledPiece<std::uint32_t>& piece : ipv4_pieces_) piece.entry = ipv4_entries[piece.entry];
        for (LabelledPiece<uint128>& piece : ipv6_pieces_) piece.entry = ipv6_entries[piece.entry];
    }
    // Made last, as it views ipv4_pieces_, which the steps above replace or clear.
    ipv4_index_ = Ipv4Index<LabelledPiece<std::uint32_t>>(ipv4_pieces_);
}

std::optional<std::size_t> EntryList::narrowest(Address address) const {
    if (address.family == Family::ipv4) {
        const LabelledPiece<std::uint32_t>* piece = ipv4_index_.find(static_cast<std::uint32_t>(address.bits));
        if (piece == nullptr) return std::nullopt;
        return piece->entry;
    }
    const auto* piece = find_holder(std::span<const LabelledPiece<uint128>>(ipv6_pieces_), address.bits);
    if (piece == nullptr) return std::nullopt;
    return piece->entry;
}

}  // namespace netsift
