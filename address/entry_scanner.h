// Finds the entries of a list that stand in any text: the networks, ranges and addresses
// of a JSON file, a web page or a configuration file.
#pragma once

#include <cstddef>
#include <string_view>

#include "address/address.h"
#include "address/address_scanner.h"

namespace netsift {

// One entry as it stands in the line: the bytes [begin, end) and the addresses they hold.
struct FoundEntry {
    std::size_t begin = 0;
    std::size_t end = 0;
    AddressRange range;
};

// The entries are the addresses AddressScanner finds, each with what directly follows it:
// - "/PREFIX", one to three digits up to the family's width, makes it a network (host bits
//   ignored, as a list's entry ignores them). The digits must end the word: a letter,
//   digit, "_" or "/" after them, or a dot before one of these, leaves the address alone,
//   so that "http://10.0.0.1/24h/" and "10.0.0.1/1/status" hold the address 10.0.0.1.
// - A dash, blanks allowed around it, then an address of the same family, both ends with
//   a prefix or neither: the range from the first's first address to the second's last,
//   when it is not above it. Otherwise the two stand apart, each an entry of its own.
// Masks ("10.0.0.0/255.0.0.0", "10.0.0.0 255.0.0.0") are not read: the mask is an
// address of its own, since in free text an address after another is seldom its mask.
class EntryScanner {
public:
    explicit EntryScanner(std::string_view line) : line_(line), addresses_(line) {}

    // The next entry in the order of the line; false when there is none left.
    bool next(FoundEntry& found);

private:
    bool next_address(FoundAddress& found);
    // The network of the address and the prefix after it, or the address alone; `end`
    // is then past what was read.
    AddressRange with_prefix(const FoundAddress& address, std::size_t& end, bool& prefixed) const;

    std::string_view line_;
    AddressScanner addresses_;
    // An address found after a dash that turned out to start no range's end.
    FoundAddress pending_;
    bool has_pending_ = false;
    std::size_t consumed_ = 0;  // the end of the entry found last
};

// A text too long to hold, a line with no end, is scanned in parts: a cut before text[at]
// is one where the entries and addresses the scanners find in the two sides apart are
// those of the whole, each on its side. So no run of address bytes reaches over it (but
// inside a run of hex digits alone, no dot or colon within entry_cut_reach bytes each
// side, which no address holds), and nothing an entry reads after an address does: a
// "/PREFIX" and what ends it, a dash between blanks and the range's end, the word
// before a run. What the test looks at lies within entry_cut_reach bytes of the cut;
// nearer an end of the text than that, it says no.
inline constexpr std::size_t entry_cut_reach = 64;
bool is_entry_cut(std::string_view text, std::size_t at);
// The last such cut in [floor, text.size()), or 0 when there is none.
std::size_t last_entry_cut(std::string_view text, std::size_t floor);

}  // namespace netsift
