// A list of labelled entries in the order given, and the index that finds the narrowest
// entry holding an address.
//
// The interface, for every reader that keeps what each entry says about itself:
//   add_list(name)                      a list the entries come from, by its index
//   add(range, text, label, origin)     one entry, after those added before
//   size(), range(entry), family(entry) the entries, numbered from 0 in the order added
//   text(entry)                         the entry as its list wrote it (unless dropped)
//   label(entry)                        the label its line gave, or empty
//   origin(entry)                       its list and line (FILE:LINE), or no list
//   write_shown_label(entry, write)     the label people see beside it
//   index_narrowest(), narrowest(address) -> entry or none
// A set of addresses is another thing: RangeSetBuilder sorts and joins what it is given,
// so no entry of it is found again; an entry list keeps every entry as it came.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "address/address.h"
#include "address/narrowest_entry.h"
#include "address/radix_sort.h"
#include "address/range_index.h"
#include "address/range_set.h"
#include "address/text.h"

namespace netsift {

// Where an entry came from: a list and the line in it, from 1.
struct EntryOrigin {
    static constexpr std::uint32_t no_list = UINT32_MAX;  // given on the command line

    std::uint32_t list = no_list;
    std::uint64_t line = 0;

    friend constexpr bool operator==(const EntryOrigin&, const EntryOrigin&) = default;
};

// Whether the list keeps what each entry's line wrote: a reader that writes its entries
// in their canonical form saves the copy of every line.
enum class EntryTexts { kept, dropped };

class EntryList {
public:
    explicit EntryList(EntryTexts texts = EntryTexts::kept);
    // The index holds views of the list's own pieces: a copy would see the original's.
    EntryList(const EntryList&) = delete;
    EntryList& operator=(const EntryList&) = delete;
    EntryList(EntryList&&) = default;
    EntryList& operator=(EntryList&&) = default;

    // Names the next list; its index is the `list` of its entries' origins.
    std::uint32_t add_list(std::string_view name);
    std::size_t lists() const { return list_names_.size(); }
    std::string_view list_name(std::uint32_t list) const { return list_names_[list]; }

    // `label` as the line gave it (append_own_label's form), empty for none.
    void add(const AddressRange& range, std::string_view text, std::string_view label, EntryOrigin origin);

    std::size_t size() const { return entries_.size(); }
    std::size_t size(Family family) const { return family == Family::ipv4 ? ipv4_size_ : ipv6_.size(); }
    Family family(std::size_t entry) const { return ipv6(entry) ? Family::ipv6 : Family::ipv4; }
    AddressRange range(std::size_t entry) const;
    // Empty in a list made with EntryTexts::dropped.
    std::string_view text(std::size_t entry) const;
    bool texts_kept() const { return texts_kept_; }
    std::string_view label(std::size_t entry) const;
    EntryOrigin origin(std::size_t entry) const { return {entries_[entry].list, entries_[entry].line}; }
    // Whether any entry's line gave a label of its own.
    bool any_label() const { return any_label_; }
    // The index numbers the entries in 32 bits.
    bool fits_index() const { return entries_.size() < UINT32_MAX; }

    // The label people see beside an entry: its own label, after its list's name and a
    // colon when the entries come from several lists; without one, LIST:LINE; nothing for
    // an entry of no list. write(std::string_view) takes each part.
    template <class Write>
    void write_shown_label(std::size_t entry, Write&& write) const;

    // Cuts each family's space into pieces, each labelled by the narrowest entry over it
    // (the fewest addresses; on a tie the one added first), for narrowest(); entries added
    // later are not in the index until it is made again. The sort's tasks run through
    // for_each. Only when fits_index().
    void index_narrowest(const radix::ForEachTask& for_each = radix::one_after_another);
    // The narrowest entry that holds the address, by the last index_narrowest().
    std::optional<std::size_t> narrowest(Address address) const;
    // The last index_narrowest()'s pieces of each family, in address order, each with the
    // number of its narrowest entry among all.
    std::span<const LabelledPiece<std::uint32_t>> ipv4_pieces() const { return ipv4_pieces_; }
    std::span<const LabelledPiece<uint128>> ipv6_pieces() const { return ipv6_pieces_; }

private:
    struct Entry {
        std::uint64_t line;
        std::size_t text_end;   // in texts_, after the text before it
        std::size_t label_end;  // in labels_
        std::uint32_t list;
    };

    bool ipv6(std::size_t entry) const { return (ipv6_bits_[entry / 64] >> (entry % 64) & 1) != 0; }

    bool texts_kept_;
    std::vector<std::string> list_names_;
    std::vector<Entry> entries_;
    std::string texts_;
    std::string labels_;
    bool any_label_ = false;
    // Apart from the records, as dense as a plain list of ranges, for the lookups: of each
    // entry its IPv4 range or its place in ipv6_, told apart by a bit an entry.
    std::vector<Ipv4Range> ranges_;
    std::vector<std::uint64_t> ipv6_bits_;
    std::size_t ipv4_size_ = 0;
    std::vector<Ipv6Range> ipv6_;  // in the order added
    // Labelled by the entry's number among all, not among its family's.
    std::vector<LabelledPiece<std::uint32_t>> ipv4_pieces_;
    std::vector<LabelledPiece<uint128>> ipv6_pieces_;
    // IPv4 lookups go through a table by the top 16 bits, which narrows each to the
    // pieces reaching into the address's /16.
    Ipv4Index<LabelledPiece<std::uint32_t>> ipv4_index_;
};

template <class Write>
void EntryList::write_shown_label(std::size_t entry, Write&& write) const {
    const Entry& stored = entries_[entry];
    if (stored.list == EntryOrigin::no_list) return;
    std::string_view own = label(entry);
    bool several = list_names_.size() > 1;
    if (!own.empty() && !several) {
        write(own);
        return;
    }
    write(std::string_view(list_names_[stored.list]));
    write(std::string_view(":"));
    if (!own.empty()) {
        write(own);
        return;
    }
    char number[decimal_text_capacity];
    write(std::string_view(number, static_cast<std::size_t>(write_decimal(number, stored.line) - number)));
}

}  // namespace netsift
