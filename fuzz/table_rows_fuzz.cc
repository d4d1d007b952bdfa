// The rules of tables on any line, each against a plain reference written from the rule:
// the entries found in text (the address scanner's finds, joined by the prefix and range
// rules through the explaining readers), the rows of RIR delegated statistics (split by
// std::string and read back through read_network), and addresses written as numbers
// (held to the decimal text of their value). The first byte picks the rule.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "address/address_scanner.h"
#include "address/entry_scanner.h"
#include "address/reader.h"
#include "address/table_row.h"
#include "address/text.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/plain_decimal.h"

namespace {

using namespace netsift;
using netsift::fuzzing::plain_decimal;
using netsift::fuzzing::require;

// Runs one of netsift's readers and a slow plain reading on the same bytes and requires the same
// answer from both. LLVMFuzzerTestOneInput spends the first byte on the choice and passes the rest
// to check_entries, check_rir or check_number; nothing is kept between inputs. The references
// still call AddressScanner, read_entry, read_ipv4 and read_network, so they test how entries are
// joined and rows are judged, not the syntax of a single address. check_number predicts its answer
// from digit strings alone, so a number of any length is judged without overflow.
bool alphanumeric(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Empty text counts as no number, so an empty count field or a version such as "2." fails here.
bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

std::string range_text(const AddressRange& range) {
    char text[range_text_capacity];
    return std::string(text, write_range(text, range));
}

// --- entries in text ---

// Where the prefix after an address ends, or `end` itself when none follows it.
std::size_t prefix_end(std::string_view line, const FoundAddress& address) {
    std::size_t end = address.end;
    if (end >= line.size() || line[end] != '/') return end;
    std::size_t digits = end + 1;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    std::size_t count = digits - end - 1;
    // At most three digits go on to std::stoi, so it sees 999 at the largest and cannot throw.
    if (count == 0 || count > 3) return end;
    int prefix = std::stoi(std::string(line.substr(end + 1, count)));
    if (prefix > bit_width(address.address.family)) return end;
    if (digits < line.size()) {
        char after = line[digits];
        if (alphanumeric(after) || after == '_' || after == '/') return end;
        if (after == '.' && digits + 1 < line.size() && (alphanumeric(line[digits + 1]) || line[digits + 1] == '_')) {
            return end;
        }
    }
    return digits;
}

// Finds all addresses first, then walks them from left to right, giving each its prefix and trying
// to join it with the next one into a range. Entries come out in the order of the line and do not
// overlap.
std::vector<FoundEntry> reference_entries(std::string_view line) {
    std::vector<FoundAddress> addresses;
    AddressScanner scanner(line);
    for (FoundAddress found; scanner.next(found);) addresses.push_back(found);
    std::vector<FoundEntry> entries;
    std::size_t consumed = 0;
    ReadProblem problem;
    for (std::size_t index = 0; index < addresses.size(); ++index) {
        const FoundAddress& first = addresses[index];
        // An address that begins inside the entry before it is already part of that entry.
        if (first.begin < consumed) continue;
        std::size_t end = prefix_end(line, first);
        AddressRange range;
        require(read_entry(line.substr(first.begin, end - first.begin), range, problem),
                "an address found, with its prefix, reads as an entry");
        FoundEntry entry{first.begin, end, range};
        std::size_t at = end;
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        // A dash makes a range only if another address was found after it; otherwise the first
        // address stays an entry by itself.
        if (at < line.size() && line[at] == '-' && index + 1 < addresses.size()) {
            ++at;
            while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
            const FoundAddress& second = addresses[index + 1];
            std::size_t second_end = prefix_end(line, second);
            bool both_prefixed = (end != first.end) == (second_end != second.end);
            AddressRange joined;
            // The second address must begin right after the dash and its blanks. If read_entry
            // refuses the joined text, the entry stays as it was and the second address gets its
            // own turn in the next round.
            if (second.begin == at && both_prefixed &&
                read_entry(line.substr(first.begin, second_end - first.begin), joined, problem)) {
                entry = {first.begin, second_end, joined};
                // The second address is used up as the range's end, so the loop must step over it
                // too.
                ++index;
            }
        }
        consumed = entry.end;
        entries.push_back(entry);
    }
    return entries;
}

std::string describe(std::string_view line, const std::vector<FoundEntry>& entries) {
    std::string text;
    for (const FoundEntry& entry : entries) {
        text += std::string(line.substr(entry.begin, entry.end - entry.begin)) + "=" + range_text(entry.range) + " ";
    }
    return text;
}

void check_entries(std::string_view line) {
    std::vector<FoundEntry> fast;
    EntryScanner scanner(line);
    for (FoundEntry found; scanner.next(found);) fast.push_back(found);
    std::vector<FoundEntry> slow = reference_entries(line);
    // The sizes are compared first, because the loop below indexes both lists by the length of
    // one.
    bool same = fast.size() == slow.size();
    for (std::size_t i = 0; same && i < fast.size(); ++i) {
        same = fast[i].begin == slow[i].begin && fast[i].end == slow[i].end && fast[i].range == slow[i].range;
    }
    require(same, "the entry scanner and the reference find the same entries",
            [&] { return "scanner: " + describe(line, fast) + "\nreference: " + describe(line, slow); });
}

// --- RIR rows ---

std::string trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return std::string(text);
}

// The defaults describe a line that is read without fault but holds no addresses, such as a blank
// line, a comment, a header, a summary or an asn row. A malformed row has good false, and only a
// row with a range sets entry.
struct RirAnswer {
    bool good = true;
    bool entry = false;
    AddressRange range;
    std::string label;
};

RirAnswer reference_rir(std::string_view line, std::size_t label_field) {
    RirAnswer answer;
    std::string text = trimmed(line);
    if (text.empty() || text[0] == '#') return answer;
    std::vector<std::string> fields;
    for (std::size_t start = 0;;) {
        std::size_t bar = line.find('|', start);
        // Fields are cut from the untrimmed line and trimmed one by one, so blanks around a bar do
        // not matter and an empty field keeps its place in the count.
        fields.push_back(trimmed(line.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start)));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    const std::string& version = fields[0];
    std::size_t dot = version.find('.');
    // A version is digits with at most one dot between them: "2" and "2.3" pass, "2.3.1" does not,
    // since "3.1" is not all digits.
    bool is_version = dot == std::string::npos
                          ? all_digits(version)
                          : all_digits(version.substr(0, dot)) && all_digits(version.substr(dot + 1));
    if (fields.size() > 1 && is_version) return answer;
    // Must come before the type check, which would refuse a summary line whose third field is none
    // of the three types.
    if (fields.size() >= 6 && fields[5] == "summary") return answer;
    if (fields.size() < 5 || (fields[2] != "asn" && fields[2] != "ipv4" && fields[2] != "ipv6")) {
        answer.good = false;
        return answer;
    }
    if (fields[2] == "asn") return answer;
    ReadProblem problem;
    if (fields[2] == "ipv4") {
        std::uint32_t first = 0;
        std::string count = fields[4];
        while (count.size() > 1 && count[0] == '0') count.erase(0, 1);
        answer.good = read_ipv4(fields[3], first, problem) && all_digits(count) && count != "0" &&
                      count.size() <= 10 && std::stoull(count) <= (std::uint64_t{1} << 32) - first;
        if (answer.good) answer.range = {Family::ipv4, first, first + std::stoull(count) - 1};
    } else {
        Network network;
        // The fifth field is a prefix length here, not a count of addresses. read_network is not
        // told a family, so the colon is what ties the row to IPv6.
        answer.good = fields[3].find(':') != std::string::npos && fields[4].find('.') == std::string::npos &&
                      read_network(fields[3] + "/" + fields[4], network, problem);
        if (answer.good) answer.range = {Family::ipv6, network_address(network).bits, last_address(network).bits};
    }
    answer.entry = answer.good;
    // label_field counts from 1, and 0 means none. An unset, missing or empty field falls back to
    // the second one, which exists because shorter rows were refused above.
    answer.label = label_field != 0 && label_field <= fields.size() && !fields[label_field - 1].empty()
                       ? fields[label_field - 1]
                       : fields[1];
    return answer;
}

void check_rir(std::string_view line, std::size_t label_field) {
    LineLayout layout;
    layout.form = ListForm::rir;
    layout.label_field = label_field;
    EntryLine parts;
    AddressRange range;
    ReadProblem problem;
    RirAnswer fast;
    fast.good = read_rir_line(line, layout, parts, range, problem);
    fast.entry = fast.good && !parts.entry.empty();
    // Range and label are taken only from a row with an entry; the comparison below skips them for
    // all others.
    if (fast.entry) {
        fast.range = range;
        fast.label = std::string(parts.label);
    }
    RirAnswer slow = reference_rir(line, label_field);
    require(fast.good == slow.good && fast.entry == slow.entry &&
                (!fast.entry || (fast.range == slow.range && fast.label == slow.label)),
            "the RIR row reader and the reference agree", [&] {
                return "reader: " + std::string(fast.good ? "good " : "bad ") + range_text(fast.range) + " " +
                       fast.label + "\nreference: " + (slow.good ? "good " : "bad ") + range_text(slow.range) +
                       " " + slow.label;
            });
}

// --- numbers ---

void check_number(std::string_view digits, Family family) {
    Address address;
    ReadProblem problem;
    bool read = read_address_number(digits, family, address, problem);
    std::string significant(digits);
    while (significant.size() > 1 && significant[0] == '0') significant.erase(0, 1);
    std::string largest = plain_decimal(all_ones(family));
    // Without leading zeros, fewer digits mean a smaller number, and for equal lengths the order
    // of the strings is the order of the values. For IPv4 the largest is "4294967295", so
    // "4294967296" fails at its last digit.
    bool fits = all_digits(significant) &&
                (significant.size() < largest.size() || (significant.size() == largest.size() && significant <= largest));
    require(read == fits, "a number is read exactly when it is digits up to the family's last address",
            std::string(digits));
    if (read) {
        // Leading zeros do not change the value, so "007" must give the address whose number
        // prints as "7".
        require(address.family == family && plain_decimal(address.bits) == significant,
                "a number reads as the address of its value", std::string(digits));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view line(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
    case 0:
        check_entries(line);
        break;
    case 1:
        // The remainder by 4 chose this case, so the label field comes from the quotient: byte 13
        // gives case 1 and field 3.
        check_rir(line, data[0] / 4 % 10);  // no label field, or one of the first nine
        break;
    case 2:
        check_number(line, Family::ipv4);
        break;
    default:
        check_number(line, Family::ipv6);
        break;
    }
    return 0;
}
