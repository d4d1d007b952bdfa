// Reading lists of entries line by line without a heap allocation per line.
#include "lists/entry_list.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "address/characters.h"
#include "address/reader.h"
#include "address/text.h"
#include "cli/number_option.h"
#include "cli/usage_messages.h"
#include "io/line_reader.h"
#include "threads/parallel_for.h"
#include "threads/parallel_lines.h"

namespace netsift {

namespace {

// The field numbers --field and --label-field take: six digits, past any field of a line of
// 64 KiB.
constexpr std::size_t last_field = 999999;

// "'VALUE' REASON", the reason an option's value is refused.
std::string quoted_value(std::string_view value, std::string_view reason) {
    std::string text = "'";
    text += value;
    text += "' ";
    text += reason;
    return text;
}

}  // namespace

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

bool read_layout(CommandContext& context, const ParsedArguments& parsed, LineLayout& layout) {
    layout = LineLayout{};
    for (const ParsedOption& option : parsed.options) {
        std::string_view value = option.value;
        if (option.id == field_option_id || option.id == label_field_option_id) {
            bool entry = option.id == field_option_id;
            if (!read_number_option(context, entry ? "--field" : "--label-field", value, std::size_t{1}, last_field,
                                    entry ? layout.field : layout.label_field)) {
                return false;
            }
        } else if (option.id == delimiter_option_id) {
            if (value == "tab" || value == "\\t") value = "\t";
            if (value.size() != 1 || value[0] == '"' || value[0] == '\n') {
                context.usage_error(usage::bad_value(
                    "--delimiter", quoted_value(option.value, "is not one character (or tab) other than a quote")));
                return false;
            }
            layout.delimiter = value[0];
        }
    }
    // A delimiter or a label field alone makes a table whose entry is the first field.
    if (layout.field == 0 && (layout.delimiter != 0 || layout.label_field != 0)) layout.field = 1;
    if (layout.field != 0 && layout.field == layout.label_field) {
        context.usage_error(usage::bad_value("--label-field", "the entry's field is no label"));
        return false;
    }
    return true;
}

namespace entry_list_detail {

EntryReadResult finish(CommandContext& context, const LineReader& reader, EntryReadResult result) {
    if (reader.failed()) {
        context.report(reader.name(), reader.reason());
        result.unreadable = true;
    }
    return result;
}

bool open(CommandContext& context, LineReader& reader, const LineLayout& layout) {
    reader.keep_at_most(layout.field == 0 ? longest_entry_line : longest_table_line);
    if (reader.open()) return true;
    context.report(reader.name(), reader.reason());
    return false;
}

ListLine read_list_line(std::string_view line, bool cut, const LineLayout& layout, EntryLine& parts,
                        AddressRange& range, ReadProblem& problem, std::string_view& reason) {
    // Most lines of a long plain list are an IPv4 address or network alone: no comment, no
    // label and nothing to trim, so those are read before the line is split.
    std::uint32_t first;
    std::uint32_t last;
    if (layout.field == 0 && !cut && read_plain_ipv4_entry(line, first, last)) {
        parts = EntryLine{};
        parts.entry = line;
        parts.written = line;
        range = {Family::ipv4, first, last};
        return ListLine::entry;
    }
    bool split = split_entry_line(line, layout, parts, problem);
    // Of a long line only the start was read: it counts when the rest could not matter.
    if (cut && !(split && parts.settled)) {
        reason = "line too long";
        return ListLine::bad;
    }
    if (split) {
        if (parts.entry.empty()) return ListLine::skipped;
        if (read_entry(parts.entry, range, problem)) return ListLine::entry;
    }
    reason = problem.text();
    return ListLine::bad;
}

}  // namespace entry_list_detail

// Entries are some fifteen bytes a line: a quarter of the usual block keeps each piece's
// ranges and the blocks under way small beside the list itself.
EntryThreads::EntryThreads(unsigned threads)
    : engine_(std::make_unique<ParallelLines>(threads, std::max<std::size_t>(default_block_size() / 4, 2))) {
    pieces_.resize(engine_->slots());
}

EntryThreads::~EntryThreads() = default;


void append_own_label(std::string& labels, const EntryLine& line) {
    std::size_t start = labels.size();
    if (line.label_has_doubled_quotes) {
        labels.resize(start + line.label.size());
        char* out = labels.data() + start;
        labels.resize(start + static_cast<std::size_t>(write_undoubled_quotes(out, line.label) - out));
    } else {
        labels += line.label;
    }
    std::replace(labels.begin() + static_cast<std::ptrdiff_t>(start), labels.end(), '\t', ' ');
}

EntryReadResult read_entry_file(CommandContext& context, std::string_view path, const LineLayout& layout,
                                RangeSetBuilder& set, EntryThreads* threads, const EntryOrigins* origins) {
    if (threads == nullptr) {
        std::string label;
        return read_listed_file(context, path, layout, [&](const ListedEntry& entry) {
            set.add(entry.range);
            if (origins == nullptr) return;
            label.clear();
            append_own_label(label, entry.line);
            (*origins)(entry.range.family, entry.line_number, label);
        });
    }
    set.sort_joins_with(sort_tasks(threads->engine_->threads()));
    LineReader reader(context.files, path);
    if (!entry_list_detail::open(context, reader, layout)) return {0, true};
    EntryReadResult result;
    std::uint64_t lines_before = 0;
    std::size_t kept = reader.kept_at_most();
    ParallelLines& engine = *threads->engine_;
    engine.run(
        reader,
        [&](std::size_t slot, unsigned, std::string_view text) {
            EntryThreads::Piece& piece = threads->pieces_[slot];
            piece.lines = 0;
            piece.bad_lines.clear();
            piece.reasons.clear();
            piece.origins.clear();
            piece.labels.clear();
            EntryLine parts;
            AddressRange range;
            ReadProblem problem;
            std::string_view reason;
            std::string own_label;
            bool first_piece = engine.starts_input(slot);
            for_each_piece_line(text, kept, [&](std::string_view line, bool cut) {
                ++piece.lines;
                if (first_piece && piece.lines == 1) line = without_byte_order_mark(line);
                switch (entry_list_detail::read_list_line(line, cut, layout, parts, range, problem, reason)) {
                case entry_list_detail::ListLine::skipped:
                    return;
                case entry_list_detail::ListLine::entry:
                    piece.added.add(range);
                    if (origins != nullptr) {
                        piece.origins.push_back({range.family, piece.lines});
                        own_label.clear();
                        append_own_label(own_label, parts);
                        piece.labels.add(own_label);
                    }
                    return;
                case entry_list_detail::ListLine::bad:
                    piece.bad_lines.push_back(piece.lines);
                    piece.reasons.add(reason);
                    return;
                }
            });
            piece.added.shrink_to_fit();
        },
        [&](std::size_t slot) {
            EntryThreads::Piece& piece = threads->pieces_[slot];
            for (std::size_t index = 0; index < piece.bad_lines.size(); ++index) {
                context.report_line(reader.name(), lines_before + piece.bad_lines[index], piece.reasons[index]);
            }
            for (std::size_t index = 0; index < piece.origins.size(); ++index) {
                (*origins)(piece.origins[index].family, lines_before + piece.origins[index].line, piece.labels[index]);
            }
            result.bad_lines += piece.bad_lines.size();
            lines_before += piece.lines;
            set.add_all(piece.added);
            return true;
        });
    return entry_list_detail::finish(context, reader, result);
}

}  // namespace netsift
