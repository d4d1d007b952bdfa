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

std::string_view entry_comment(std::string_view line) {
    std::size_t hash = line.find('#');
    if (hash == std::string_view::npos) return {};
    return trim_blanks(line.substr(hash + 1));
}

void report_bad_line(CommandContext& context, const LineReader& reader, std::string_view reason) {
    // "NAME:LINE" as the input of the message.
    char number[decimal_text_capacity];
    char* end = write_decimal(number, reader.line_number());
    context.err.write("netsift: ");
    context.err.write(reader.name());
    context.err.write(":");
    context.err.write(std::string_view(number, static_cast<std::size_t>(end - number)));
    context.err.write(": ");
    context.err.write(reason);
    context.err.end_line();
}

namespace {

EntryReadResult read_entries(CommandContext& context, LineReader& reader, RangeSetBuilder& set) {
    return for_each_entry(context, reader, [&](const AddressRange& range, std::string_view) { set.add(range); });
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
