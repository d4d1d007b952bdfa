// sift in-process on any text against a plain model of its line selection. The first
// byte chooses the mode (-v, -c, -o, --which, and whether an entry file is given); then
// come the NETWORKS argument up to the first line feed, the entry file up to a line "%%"
// when one is given, and the text. The model looks at the text line by line, finds the
// addresses of each line with the scanner (which sift_scan_fuzz checks), tests each
// against every entry in turn, and picks the narrowest entry by a walk over all of them,
// with its label when a line of the entry file gave one: the bytes written and the exit
// code must be the model's.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "address/reader.h"
#include "address/text.h"
#include "address/address_scanner.h"
#include "capture/capture_reader.h"
#include "fuzz/fuzz_check.h"
#include "tests/support/command_harness.h"

namespace {

using netsift::AddressRange;
using netsift::uint128;
using netsift::fuzzing::require;

struct Mode {
    bool invert, count, only, which, entry_file;
};

std::string_view trimmed(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// The entries of the NETWORKS argument, or nothing when one of them is bad.
std::optional<std::vector<AddressRange>> argument_entries(std::string_view list) {
    std::vector<AddressRange> entries;
    for (;;) {
        std::size_t comma = list.find(',');
        std::string_view piece = list.substr(0, comma);
        AddressRange range;
        netsift::ReadProblem problem;
        if (trimmed(piece).empty() || !netsift::read_entry(piece, range, problem)) return std::nullopt;
        entries.push_back(range);
        if (comma == std::string_view::npos) return entries;
        list.remove_prefix(comma + 1);
    }
}

// An entry of the entry file with the label --which shows beside it: its comment, else
// "entries:LINE".
struct FileEntry {
    AddressRange range;
    std::string label;
    bool own_label;
};

// The entries of an entry file, or nothing when a line is bad. Of a line longer than 512
// bytes only its start is read, which must hold a comment mark.
std::optional<std::vector<FileEntry>> file_entries(std::string_view text) {
    std::vector<FileEntry> entries;
    std::uint64_t number = 0;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        bool cut = line.size() > 512;
        if (cut) line = line.substr(0, 512);
        std::size_t mark = line.find_first_of("#;");
        if (cut && mark == std::string_view::npos) return std::nullopt;
        std::string_view entry = trimmed(line.substr(0, mark));
        if (entry.empty()) continue;
        AddressRange range;
        netsift::ReadProblem problem;
        if (!netsift::read_entry(entry, range, problem)) return std::nullopt;
        std::string label(mark == std::string_view::npos ? std::string_view() : trimmed(line.substr(mark + 1)));
        for (char& c : label) c = c == '\t' ? ' ' : c;
        bool own = !label.empty();
        if (!own) label = "entries:" + std::to_string(number);
        entries.push_back({range, label, own});
    }
    return entries;
}

bool holds(const AddressRange& entry, netsift::Address address) {
    return entry.family == address.family && entry.first <= address.bits && address.bits <= entry.last;
}

// The narrowest entry holding the address (fewest addresses, the first given on a tie),
// as a CIDR when it is one aligned block, else FIRST-LAST, and a tab; then its label and
// a tab when there is a label column.
std::string narrowest(const std::vector<AddressRange>& entries, const std::vector<std::string>* labels,
                      netsift::Address address) {
    const AddressRange* best = nullptr;
    for (const AddressRange& entry : entries) {
        if (holds(entry, address) && (best == nullptr || entry.last - entry.first < best->last - best->first)) {
            best = &entry;
        }
    }
    std::string label = labels == nullptr ? "" : (*labels)[static_cast<std::size_t>(best - entries.data())] + "\t";
    uint128 size_less_one = best->last - best->first;
    bool one_block = (size_less_one & (size_less_one + 1)) == 0 && (best->first & size_less_one) == 0;
    char text[netsift::range_text_capacity];
    if (!one_block) return std::string(text, netsift::write_range(text, *best)) + "\t" + label;
    int prefix = netsift::bit_width(best->family);
    for (uint128 rest = size_less_one; rest != 0; rest >>= 1) --prefix;
    return std::string(text, netsift::write_network(text, {{best->family, best->first}, prefix})) + "\t" + label;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (netsift::fuzzing::holds_binary_format(data, size)) return 0;
    if (size < 1) return 0;
    Mode mode{(data[0] & 1) != 0, (data[0] & 2) != 0, (data[0] & 4) != 0, (data[0] & 8) != 0, (data[0] & 16) != 0};
    if (mode.invert && (mode.only || mode.which) && !mode.count) return 0;  // a usage error
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::size_t line_feed = rest.find('\n');
    if (line_feed == std::string_view::npos) return 0;
    std::string networks(rest.substr(0, line_feed));
    rest.remove_prefix(line_feed + 1);
    std::string entry_file;
    if (mode.entry_file) {
        std::size_t separator = rest.find("%%\n");
        if (separator == std::string_view::npos) return 0;
        entry_file = rest.substr(0, separator);
        rest.remove_prefix(separator + 3);
    }
    std::string text(rest);
    // Text that starts as a capture does is a capture, which capture_fuzz reads.
    std::string_view first_bytes = std::string_view(text).substr(0, netsift::capture_kind_bytes);
    if (netsift::capture_kind(first_bytes) != netsift::CaptureKind::not_a_capture) return 0;

    std::optional<std::vector<AddressRange>> from_argument = argument_entries(networks);
    std::vector<AddressRange> entries;
    // Beside each entry, in the label column: empty for those of NETWORKS.
    std::vector<std::string> labels;
    bool label_column = false;
    std::vector<std::string> arguments = {"sift"};
    if (mode.invert) arguments.push_back("-v");
    if (mode.count) arguments.push_back("-c");
    if (mode.only) arguments.push_back("-o");
    if (mode.which) arguments.push_back("--which");
    if (mode.entry_file) {
        arguments.insert(arguments.end(), {"-f", "entries"});
        // With -f, a first operand that reads wholly as entries is NETWORKS.
        if (from_argument) {
            arguments.push_back(networks);
            entries = *from_argument;
            labels.resize(entries.size());
        }
        std::optional<std::vector<FileEntry>> from_file = file_entries(entry_file);
        if (!from_file) return 0;  // a bad entry ends the run before any text
        for (const FileEntry& entry : *from_file) {
            entries.push_back(entry.range);
            labels.push_back(entry.label);
            label_column = label_column || entry.own_label;
        }
    } else {
        if (!from_argument) return 0;
        arguments.push_back(networks);
        entries = *from_argument;
    }
    arguments.push_back("text");

    std::string expected;
    std::uint64_t selected = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string_view line = std::string_view(text).substr(start, end == std::string::npos ? std::string::npos
                                                                                                : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        netsift::AddressScanner scanner(line);
        netsift::FoundAddress found;
        std::optional<netsift::Address> first_match;
        while (scanner.next(found)) {
            bool match = false;
            for (const AddressRange& entry : entries) match = match || holds(entry, found.address);
            if (!match) continue;
            if (!first_match) first_match = found.address;
            if (mode.only && !mode.count) {
                ++selected;
                if (mode.which) expected += narrowest(entries, label_column ? &labels : nullptr, found.address);
                expected.append(line.substr(found.begin, found.end - found.begin)).append("\n");
            }
        }
        if (mode.only && !mode.count) continue;
        if (first_match.has_value() == mode.invert) continue;
        ++selected;
        if (mode.count) continue;
        if (mode.which && !mode.invert) expected += narrowest(entries, label_column ? &labels : nullptr, *first_match);
        expected.append(line).append("\n");
    }
    if (mode.count) expected = std::to_string(selected) + "\n";

    netsift::testing::MemoryFiles files;
    files.files["entries"] = entry_file;
    files.files["text"] = text;
    netsift::testing::CommandResult result = netsift::testing::run_in_memory(files, arguments);
    require(result.standard_error.empty(), "nothing goes wrong", result.standard_error);
    require(result.standard_output == expected, "the lines the model selects, as it writes them", [&] {
        return "expected:\n" + expected + "got:\n" + result.standard_output;
    });
    require(result.exit_code == (selected > 0 ? 0 : 1), "0 when a line was selected, else 1");
    return 0;
}
