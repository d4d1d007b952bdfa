// Reading the entries of tables: numbers, two-field ranges and RIR rows.
#include "address/table_row.h"

#include <algorithm>
#include <cstdint>

#include "address/characters.h"

namespace netsift {

namespace {

bool is_number(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return is_digit(c); });
}

bool read_field_address(std::string_view text, const LineLayout& layout, Address& address, ReadProblem& problem) {
    text = trim_blanks(text);
    if (layout.numbers && is_number(text)) return read_address_number(text, *layout.numbers, address, problem);
    return read_address(text, address, problem);
}

bool is_version(std::string_view text) {
    std::size_t dot = text.find('.');
    if (dot == std::string_view::npos) return is_number(text);
    return is_number(text.substr(0, dot)) && is_number(text.substr(dot + 1));
}

// The fields of a row of delegated statistics that decide what it is.
enum RirField : std::size_t { registry, country, type, start, value, date, decisive };

// An IPv4 row's count, which may be any number of addresses from START to the end of the
// space.
bool read_ipv4_count(std::string_view digits, std::uint32_t first, std::uint32_t& last, ReadProblem& problem) {
    if (!is_number(digits)) {
        problem.say_about("count '", digits, "' is not a number");
        return false;
    }
    constexpr std::uint64_t space = std::uint64_t{1} << 32;
    std::uint64_t count = 0;
    // Stops once past the space, so that no number of digits overflows.
    for (std::size_t index = 0; index < digits.size() && count <= space; ++index) {
        count = count * 10 + static_cast<std::uint64_t>(digits[index] - '0');
    }
    if (count == 0) {
        problem.say({"count 0 holds no address"});
        return false;
    }
    if (count > space - first) {
        problem.say_about("count ", digits, " runs past 255.255.255.255");
        return false;
    }
    last = static_cast<std::uint32_t>(first + (count - 1));
    return true;
}

}  // namespace

bool read_line_entry(const EntryLine& line, const LineLayout& layout, AddressRange& range, ReadProblem& problem) {
    if (layout.last_field == 0) {
        Address address;
        if (!layout.numbers || !is_number(trim_blanks(line.entry))) return read_entry(line.entry, range, problem);
        if (!read_address_number(trim_blanks(line.entry), *layout.numbers, address, problem)) return false;
        range = {address.family, address.bits, address.bits};
        return true;
    }
    Address first;
    Address last;
    return read_field_address(line.entry, layout, first, problem) &&
           read_field_address(line.last, layout, last, problem) && make_range(first, last, range, problem);
}

bool read_rir_line(std::string_view line, const LineLayout& layout, EntryLine& result, AddressRange& range,
                   ReadProblem& problem) {
    result = EntryLine{};
    std::string_view text = trim_blanks(line);
    if (text.empty()) return true;
    if (text.front() == '#') {
        result.settled = true;
        return true;
    }
    // The rows are plain: no quotes, no comment after a row, nothing but bars between fields.
    std::string_view fields[decisive];
    std::string_view label;
    const std::size_t wanted = std::max<std::size_t>(decisive, layout.label_field);
    std::size_t count = 0;
    std::size_t value_end = 0;
    for (std::size_t pos = 0;;) {
        std::size_t bar = std::min(line.find('|', pos), line.size());
        std::string_view field = trim_blanks(line.substr(pos, bar - pos));
        if (count < decisive) fields[count] = field;
        if (count == value) value_end = bar;
        ++count;
        if (count == layout.label_field) label = field;
        if (bar == line.size()) break;
        if (count == wanted) {
            result.settled = true;
            break;
        }
        pos = bar + 1;
    }
    // The version line starts with the format's version number ("2", "2.3"), where a row
    // names its registry; a summary line counts the rows of a type.
    if (count > 1 && is_version(fields[registry])) return true;
    if (count > date && fields[date] == "summary") return true;
    if (count <= value) return refuse_missing_field(problem, value + 1, count);
    std::string_view kind = fields[type];
    if (kind == "asn") return true;
    if (kind == "ipv4") {
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        if (!read_ipv4(fields[start], first, problem) || !read_ipv4_count(fields[value], first, last, problem)) {
            return false;
        }
        range = {Family::ipv4, first, last};
    } else if (kind == "ipv6") {
        uint128 bits = 0;
        int prefix = 0;
        if (!read_ipv6(fields[start], bits, problem) ||
            !read_prefix_length(fields[value], Family::ipv6, prefix, problem)) {
            return false;
        }
        Network network{Address::ipv6(bits), prefix};
        range = {Family::ipv6, network_address(network).bits, last_address(network).bits};
    } else {
        problem.say_about("type '", kind, "' is not ipv4, ipv6 or asn");
        return false;
    }
    auto start_at = static_cast<std::size_t>(fields[start].data() - line.data());
    result.entry = trim_blanks(line.substr(start_at, value_end - start_at));
    result.written = result.entry;
    result.label = label.empty() ? fields[country] : label;
    return true;
}

}  // namespace netsift
