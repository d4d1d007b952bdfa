// The entry scanner: the address scanner's finds, each joined with the prefix or the
// range end that follows it.
#include "address/entry_scanner.h"

#include "address/characters.h"

namespace netsift {

namespace {

constexpr bool is_word_byte(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

std::size_t skip_blanks(std::string_view line, std::size_t pos) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    return pos;
}

}  // namespace

bool EntryScanner::next_address(FoundAddress& found) {
    if (has_pending_) {
        has_pending_ = false;
        found = pending_;
        return true;
    }
    return addresses_.next(found);
}

AddressRange EntryScanner::with_prefix(const FoundAddress& address, std::size_t& end, bool& prefixed) const {
    Family family = address.address.family;
    end = address.end;
    prefixed = false;
    AddressRange alone{family, address.address.bits, address.address.bits};
    std::size_t pos = address.end;
    if (pos == line_.size() || line_[pos] != '/') return alone;
    std::size_t digits_end = ++pos;
    int prefix = 0;
    while (digits_end < line_.size() && digits_end - pos < 4 && is_digit(line_[digits_end])) {
        prefix = prefix * 10 + (line_[digits_end++] - '0');
    }
    std::size_t digits = digits_end - pos;
    if (digits == 0 || digits > 3 || prefix > bit_width(family)) return alone;
    if (digits_end < line_.size()) {
        char after = line_[digits_end];
        if (is_word_byte(after) || after == '/') return alone;
        if (after == '.' && digits_end + 1 < line_.size() && is_word_byte(line_[digits_end + 1])) return alone;
    }
    end = digits_end;
    prefixed = true;
    Network network{address.address, prefix};
    return {family, network_address(network).bits, last_address(network).bits};
}

bool EntryScanner::next(FoundEntry& found) {
    FoundAddress first;
    // An address inside a prefix or range already taken is part of that entry.
    do {
        if (!next_address(first)) return false;
    } while (first.begin < consumed_);
    std::size_t end = 0;
    bool first_prefixed = false;
    AddressRange range = with_prefix(first, end, first_prefixed);
    found = {first.begin, end, range};
    consumed_ = end;
    std::size_t dash = skip_blanks(line_, end);
    if (dash == line_.size() || line_[dash] != '-') return true;
    std::size_t second_at = skip_blanks(line_, dash + 1);
    FoundAddress second;
    if (!next_address(second)) return true;
    std::size_t second_end = 0;
    bool second_prefixed = false;
    AddressRange last = with_prefix(second, second_end, second_prefixed);
    if (second.begin != second_at || last.family != range.family || second_prefixed != first_prefixed ||
        range.first > last.last) {
        pending_ = second;
        has_pending_ = true;
        return true;
    }
    found = {first.begin, second_end, {range.family, range.first, last.last}};
    consumed_ = second_end;
    return true;
}

}  // namespace netsift
