// Reading lists of entries line by line without a heap allocation per line.
#include "commands/entry_list.h"

#include <charconv>
#include <cstring>

#include "address/reader.h"

namespace netsift {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

std::string_view entry_text(std::string_view line) {
    if (const void* hash = std::memchr(line.data(), '#', line.size())) {
        line = line.substr(0, static_cast<std::size_t>(static_cast<const char*>(hash) - line.data()));
    }
    std::size_t begin = 0;
    std::size_t end = line.size();
    while (begin < end && is_blank(line[begin])) ++begin;
    while (end > begin && is_blank(line[end - 1])) --end;
    return line.substr(begin, end - begin);
}

std::string entry_label(std::string_view line, std::string_view name, std::uint64_t line_number) {
    if (std::size_t hash = line.find('#'); hash != std::string_view::npos) {
        std::string_view comment = line.substr(hash + 1);
        std::size_t begin = 0;
        std::size_t end = comment.size();
        while (begin < end && is_blank(comment[begin])) ++begin;
        while (end > begin && is_blank(comment[end - 1])) --end;
        if (end > begin) return std::string(comment.substr(begin, end - begin));
    }
    return std::string(name) + ":" + std::to_string(line_number);
}

EntryReadResult read_entries(CommandContext& context, LineReader& reader, RangeLists& lists) {
    EntryReadResult result;
    std::string_view line;
    AddressRange range;
    ReadProblem problem;
    while (reader.next(line)) {
        std::string_view text = entry_text(line);
        if (text.empty()) continue;
        if (read_entry(text, range, problem)) {
            lists.add(range);
            continue;
        }
        ++result.bad_lines;
        // "NAME:LINE" as the input of the message.
        char number[24];
        char* end = std::to_chars(number, number + sizeof number, reader.line_number()).ptr;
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

EntryReadResult read_entry_file(CommandContext& context, std::string_view path, RangeLists& lists) {
    LineReader reader(context.files, path);
    if (!reader.open()) {
        context.report(reader.name(), reader.reason());
        EntryReadResult result;
        result.unreadable = true;
        return result;
    }
    return read_entries(context, reader, lists);
}

}  // namespace netsift
