// Reading a list's lines by their layout, into entries kept by their labels.
#include "lists/list_lines.h"

#include <algorithm>
#include <cstdint>

#include "address/entry_scanner.h"
#include "address/table_row.h"

namespace netsift {

bool LabelFilter::keeps(std::string_view own_label) const {
    auto named = [own_label](const std::vector<std::string>& labels) {
        return std::find(labels.begin(), labels.end(), own_label) != labels.end();
    };
    return (only_.empty() || named(only_)) && !named(skip_);
}

void ListLineReader::keep(const LineEntry& entry) {
    if (layout_.labels.active()) {
        label_.clear();
        append_own_label(label_, *entry.line);
        if (!layout_.labels.keeps(label_)) return;
    }
    entries_.push_back(entry);
}

ListLineReader::Result ListLineReader::read_found(std::string_view line) {
    // An entry found in text has no label of its own.
    if (!layout_.labels.keeps({})) return Result::none;
    EntryScanner scanner(line);
    std::size_t count = 0;
    for (FoundEntry found; scanner.next(found); ++count) {
        if (count == found_parts_.size()) found_parts_.emplace_back();
        EntryLine& parts = found_parts_[count];
        parts = EntryLine{};
        parts.entry = line.substr(found.begin, found.end - found.begin);
        parts.written = parts.entry;
        entries_.emplace_back(found.range, parts.entry, parts.entry, nullptr);
    }
    // Every entry found, the parts they point at stay in place.
    for (std::size_t index = 0; index < count; ++index) entries_[index].line = &found_parts_[index];
    return count == 0 ? Result::none : Result::entries;
}

ListLineReader::Result ListLineReader::read(std::string_view line, bool cut) {
    entries_.clear();
    const LineLayout& lines = layout_.lines;
    if (lines.form == ListForm::find) return read_found(line);
    AddressRange range;
    if (lines.form == ListForm::lines && lines.field == 0 && !cut) {
        // Most lines of a long plain list are an IPv4 address or network alone: no comment,
        // no label and nothing to trim, so those are read before the line is split.
        std::uint32_t first;
        std::uint32_t last;
        if (read_plain_ipv4_entry(line, first, last)) {
            parts_ = EntryLine{};
            parts_.entry = line;
            parts_.written = line;
            keep({{Family::ipv4, first, last}, line, line, &parts_});
            return entries_.empty() ? Result::none : Result::entries;
        }
    }
    bool read = lines.form == ListForm::rir ? read_rir_line(line, lines, parts_, range, problem_)
                                            : split_entry_line(line, lines, parts_, problem_);
    // Of a long line only the start was read: it counts when the rest could not matter.
    if (cut && !(read && parts_.settled)) {
        reason_ = "line too long";
        return Result::bad;
    }
    if (read && parts_.entry.empty()) return Result::none;
    if (read && lines.form == ListForm::lines) read = read_line_entry(parts_, lines, range, problem_);
    if (!read) {
        reason_ = problem_.text();
        return Result::bad;
    }
    // Two fields or an RIR row's start and count make no text of one entry: it is written
    // as the range it is.
    bool canonical = lines.form == ListForm::rir || lines.last_field != 0;
    keep({range, parts_.entry, parts_.written, &parts_, canonical ? range_text_ : nullptr});
    return entries_.empty() ? Result::none : Result::entries;
}

}  // namespace netsift
