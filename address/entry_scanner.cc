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

// The bytes of a run the address scanner reads: hex digits, colons and dots.
constexpr bool is_run_byte(char c) { return hex_value(c) < 16 || c == ':' || c == '.'; }
constexpr bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// What may stand between a range's two ends.
constexpr bool is_range_gap(char c) { return c == ' ' || c == '\t' || c == '-'; }

// Inside a run: hex digits alone around the cut, so that neither side nor the whole can
// read as an address there (a group of IPv6 holds four digits, one of IPv4 three).
bool cuts_hex_run(std::string_view text, std::size_t at) {
    for (std::size_t index = at - entry_cut_reach; index < at + entry_cut_reach; ++index) {
        if (hex_value(text[index]) >= 16) return false;
    }
    return true;
}

// A cut in or beside blanks and dashes: unsafe when they may join the two ends of a range,
// one dash between bytes of runs (a prefix's digits are such bytes too).
bool cuts_range_gap(std::string_view text, std::size_t at) {
    std::size_t begin = at;
    while (begin > at - entry_cut_reach && is_range_gap(text[begin - 1])) --begin;
    std::size_t end = at;
    while (end < at + entry_cut_reach && is_range_gap(text[end])) ++end;
    if (is_range_gap(text[begin - 1]) || is_range_gap(text[end])) return false;  // too long to see whole
    std::size_t dashes = 0;
    for (std::size_t index = begin; index < end; ++index) dashes += text[index] == '-';
    return !(dashes == 1 && is_run_byte(text[begin - 1]) && is_run_byte(text[end]));
}

}  // namespace

bool is_entry_cut(std::string_view text, std::size_t at) {
    if (at < entry_cut_reach + 1 || at + entry_cut_reach + 1 > text.size()) return false;
    char before = text[at - 1];
    char after = text[at];
    bool run_before = is_run_byte(before);
    bool run_after = is_run_byte(after);
    if (run_before && run_after) return cuts_hex_run(text, at);
    if (is_range_gap(before) || is_range_gap(after)) return cuts_range_gap(text, at);
    // A run's end: a prefix's "/", or a word byte that tells whether it is one, may follow.
    if (run_before) return !is_word_byte(after) && after != '/';
    // A run's start: a letter before it may start the word the address follows.
    if (run_after) return !is_letter(before) && before != '/';
    return true;
}

std::size_t last_entry_cut(std::string_view text, std::size_t floor) {
    for (std::size_t at = text.size(); at > floor && at > 0; --at) {
        if (is_entry_cut(text, at - 1)) return at - 1;
    }
    return 0;
}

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
