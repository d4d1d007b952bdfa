// Reading lists of entries line by line without a heap allocation per line.
#include "commands/entry_list.h"

#include <charconv>
#include <cstring>

#include "address/reader.h"

namespace netsift {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trimmed(std::string_view line) {
    std::size_t begin = 0;
    std::size_t end = line.size();
    while (begin < end && is_blank(line[begin])) ++begin;
    while (end > begin && is_blank(line[end - 1])) --end;
    return line.substr(begin, end - begin);
}

}  // namespace

std::string_view entry_text(std::string_view line) {
    if (const void* hash = std::memchr(line.data(), '#', line.size())) {
        line = line.substr(0, static_cast<std::size_t>(static_cast<const char*>(hash) - line.data()));
    }
    return trimmed(line);
}

std::string_view entry_comment(std::string_view line) {
    std::size_t hash = line.find('#');
    if (hash == std::string_view::npos) return {};
    return trimmed(line.substr(hash + 1));
}

void report_bad_line(CommandContext& context, const LineReader& reader, std::string_view reason) {
    // "NAME:LINE" as the input of the message.
    char number[24];
    char* end = std::to_chars(number, number + sizeof number, reader.line_number()).ptr;
    context.err.write("netsift: ");
    context.err.write(reader.name());
    context.err.write(":");
    context.err.write(std::string_view(number, static_cast<std::size_t>(end - number)));
    context.err.write(": ");
    context.err.write(reason);
    context.err.end_line();
}

EntryReadResult read_entries(CommandContext& context, LineReader& reader, RangeLists& lists) {
    return for_each_entry(context, reader, [&](const AddressRange& range, std::string_view) { lists.add(range); });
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
