// Reading lists of entries line by line without a heap allocation per line.
#include "commands/entry_list.h"

#include <charconv>
#include <cstring>

#include "address/reader.h"

namespace netsift {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A field number from 1, in decimal.
bool read_field_number(std::string_view text, std::size_t& number) {
    if (text.empty() || text.size() > 6 || text[0] == '0') return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    std::from_chars(text.data(), text.data() + text.size(), number);
    return true;
}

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

bool read_layout(CommandContext& context, const ParsedArguments& parsed, LineLayout& layout) {
    layout = LineLayout{};
    for (const ParsedOption& option : parsed.options) {
        std::string_view value = option.value;
        if (option.id == field_option_id || option.id == label_field_option_id) {
            std::size_t& number = option.id == field_option_id ? layout.field : layout.label_field;
            if (!read_field_number(value, number)) {
                std::string message = option.id == field_option_id ? "--field" : "--label-field";
                context.usage_error(message + " takes a field number from 1, not '" + std::string(value) + "'");
                return false;
            }
        } else if (option.id == delimiter_option_id) {
            if (value == "tab" || value == "\\t") value = "\t";
            if (value.size() != 1 || value[0] == '"' || value[0] == '\n') {
                context.usage_error("--delimiter takes one character (or tab) other than a quote, not '" +
                                    std::string(option.value) + "'");
                return false;
            }
            layout.delimiter = value[0];
        }
    }
    // A delimiter or a label field alone makes a table whose entry is the first field.
    if (layout.field == 0 && (layout.delimiter != 0 || layout.label_field != 0)) layout.field = 1;
    if (layout.field != 0 && layout.field == layout.label_field) {
        context.usage_error("--field and --label-field name the same field");
        return false;
    }
    return true;
}

namespace entry_list_detail {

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

EntryReadResult finish(CommandContext& context, const LineReader& reader, EntryReadResult result) {
    if (reader.failed()) {
        context.report(reader.name(), reader.reason());
        result.unreadable = true;
    }
    return result;
}

bool open(CommandContext& context, LineReader& reader) {
    if (reader.open()) return true;
    context.report(reader.name(), reader.reason());
    return false;
}

}  // namespace entry_list_detail

EntryReadResult read_entries(CommandContext& context, LineReader& reader, const LineLayout& layout,
                             RangeLists& lists) {
    return read_listed_entries(context, reader, layout, [&](const ListedEntry& entry) { lists.add(entry.range); });
}

EntryReadResult read_entry_file(CommandContext& context, std::string_view path, const LineLayout& layout,
                                RangeLists& lists) {
    return read_listed_file(context, path, layout, [&](const ListedEntry& entry) { lists.add(entry.range); });
}

}  // namespace netsift
