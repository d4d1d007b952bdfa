// Reading lists of entries line by line without a heap allocation per line.
#include "commands/entry_list.h"

#include <cstring>

#include "address/characters.h"
#include "address/reader.h"
#include "commands/line_reader.h"

namespace netsift {

std::string_view entry_text(std::string_view line) {
    if (const void* hash = std::memchr(line.data(), '#', line.size())) {
        line = line.substr(0, static_cast<std::size_t>(static_cast<const char*>(hash) - line.data()));
    }
    return trim_blanks(line);
}

bool holds_comment(std::string_view line) {
    std::string_view text = entry_text(line);
    std::string_view kept = trim_blanks(line);
    return text.data() + text.size() < kept.data() + kept.size();
}

namespace {

EntryReadResult read_entries(CommandContext& context, LineReader& reader, RangeSetBuilder& set) {
    EntryReadResult result;
    std::string_view line;
    AddressRange range;
    ReadProblem problem;
    while (reader.next(line)) {
        std::string_view text = entry_text(line);
        bool too_long = reader.cut() && !holds_comment(line);
        if (text.empty() && !too_long) continue;
        if (too_long) {
            ++result.bad_lines;
            context.report_line(reader.name(), reader.line_number(), "line too long");
            continue;
        }
        if (read_entry(text, range, problem)) {
            set.add(range);
            continue;
        }
        ++result.bad_lines;
        context.report_line(reader.name(), reader.line_number(), problem.text());
    }
    if (reader.failed()) {
        context.report(reader.name(), reader.reason());
        result.unreadable = true;
    }
    return result;
}

}  // namespace

EntryReadResult read_entry_file(CommandContext& context, std::string_view path, RangeSetBuilder& set) {
    LineReader reader(context.files, path);
    reader.keep_at_most(longest_entry_line);
    if (!reader.open()) {
        context.report(reader.name(), reader.reason());
        EntryReadResult result;
        result.unreadable = true;
        return result;
    }
    return read_entries(context, reader, set);
}

}  // namespace netsift
