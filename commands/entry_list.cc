// Reading lists of entries line by line without a heap allocation per line.
#include "commands/entry_list.h"

#include <cstring>

#include "address/characters.h"
#include "address/reader.h"
#include "address/text.h"
#include "commands/line_reader.h"

namespace netsift {

std::string_view entry_text(std::string_view line) {
    if (const void* hash = std::memchr(line.data(), '#', line.size())) {
        line = line.substr(0, static_cast<std::size_t>(static_cast<const char*>(hash) - line.data()));
    }
    return trim_blanks(line);
}

std::string entry_label(std::string_view line, std::string_view name, std::uint64_t line_number) {
    if (std::size_t hash = line.find('#'); hash != std::string_view::npos) {
        std::string_view comment = trim_blanks(line.substr(hash + 1));
        if (!comment.empty()) return std::string(comment);
    }
    return std::string(name) + ":" + std::to_string(line_number);
}

namespace {

EntryReadResult read_entries(CommandContext& context, LineReader& reader, RangeSetBuilder& set) {
    EntryReadResult result;
    std::string_view line;
    AddressRange range;
    ReadProblem problem;
    while (reader.next(line)) {
        std::string_view text = entry_text(line);
        if (text.empty()) continue;
        if (read_entry(text, range, problem)) {
            set.add(range);
            continue;
        }
        ++result.bad_lines;
        // "NAME:LINE" as the input of the message.
        char number[decimal_text_capacity];
        char* end = write_decimal(number, reader.line_number());
        context.err.write("netsift: ");
        context.err.write(reader.name());
        context.err.write(":");
        context.err.write(std::string_view(number, static_cast<std::size_t>(end - number)));
        context.err.write(": ");
        context.err.write(problem.text());
        context.err.end_line();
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
    if (!reader.open()) {
        context.report(reader.name(), reader.reason());
        EntryReadResult result;
        result.unreadable = true;
        return result;
    }
    return read_entries(context, reader, set);
}

}  // namespace netsift
