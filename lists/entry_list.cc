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
#include "lists/mmdb_list.h"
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
            // Numbers start at 1, which leaves 0 free to mean that no field was given; the checks
            // after the loop rely on that.
            if (!read_number_option(context, entry ? "--field" : "--label-field", value, std::size_t{1}, last_field,
                                    entry ? layout.field : layout.label_field)) {
                return false;
            }
        } else if (option.id == mmdb_label_option_id) {
            layout.record_label = value;
        } else if (option.id == delimiter_option_id) {
            // Both spellings become a real tab before the length test, which they would fail as
            // typed. The message below quotes option.value, so it shows what the user wrote.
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
    // Runs after the default above, so it also catches a label field given alone: --label-field 1
    // makes the entry field 1 and is refused, while --label-field 2 reads entries from field 1 and
    // labels from field 2. Two zeros are equal as well, but mean a plain list.
    if (layout.field != 0 && layout.field == layout.label_field) {
        context.usage_error(usage::bad_value("--label-field", "the entry's field is no label"));
        return false;
    }
    return true;
}

namespace entry_list_detail {

// True means the input is dealt with, even when it could not be read, and the caller must not go
// on to its lines; false means it is a list still to be read line by line.
bool read_if_mmdb(CommandContext& context, LineReader& reader, const LineLayout& layout, const MmdbVisit& visit,
                  EntryReadResult& result) {
    std::string bytes;
    switch (check_for_mmdb(context, reader, bytes)) {
    case MmdbCheck::list:
        return false;
    case MmdbCheck::unreadable:
        result.unreadable = true;
        return true;
    case MmdbCheck::mmdb:
        break;
    }
    EntryLine line;
    // One EntryLine is filled anew for each network, so a visit must copy whatever it wants to
    // keep beyond its own call.
    bool read = read_mmdb_entries(context, reader.name(), bytes, layout.record_label, [&](const MmdbEntry& entry) {
        line.entry = entry.text;
        line.written = entry.text;
        line.label = entry.label;
        visit(entry.range, line, entry.number);
    });
    result.unreadable = !read;
    return true;
}

// A failed read ends the lines just as the end of the input does, so only this check after the
// last line tells the two apart. The count of bad lines found before the failure is kept.
EntryReadResult finish(CommandContext& context, const LineReader& reader, EntryReadResult result) {
    if (reader.failed()) {
        context.report(reader.name(), reader.reason());
        result.unreadable = true;
    }
    return result;
}

// Sorts a line into skipped, entry or bad. The range counts only for an entry and the reason only
// for a bad line; parts and problem are the caller's, used again from line to line, so their
// contents must be taken before the next call.
ListLine read_list_line(std::string_view line, bool cut, const LineLayout& layout, EntryLine& parts,
                        AddressRange& range, ReadProblem& problem, std::string_view& reason) {
    // Most lines of a long plain list are an IPv4 address or network alone: no comment, no
    // label and nothing to trim, so those are read before the line is split.
    std::uint32_t first;
    std::uint32_t last;
    // A cut line may not take this path: its kept start could read as a whole address although
    // more digits followed.
    if (layout.field == 0 && !cut && read_plain_ipv4_entry(line, first, last)) {
        // Clears what the line before left in parts, such as its label, since this path skips the
        // split.
        parts = EntryLine{};
        parts.entry = line;
        parts.written = line;
        range = {Family::ipv4, first, last};
        return ListLine::entry;
    }
    bool split = split_entry_line(line, layout, parts, problem);
    // Of a long line only the start was read: it counts when the rest could not matter.
    if (cut && !(split && parts.settled)) {
        // A cut line whose split failed lands here too, because the missing rest may be what made
        // it fail.
        reason = "line too long";
        return ListLine::bad;
    }
    if (split) {
        if (parts.entry.empty()) return ListLine::skipped;
        if (read_entry(parts.entry, range, problem)) return ListLine::entry;
    }
    // Reached when the split failed or when read_entry refused the text; either way the reason is
    // in problem.
    reason = problem.text();
    return ListLine::bad;
}

}  // namespace entry_list_detail

std::optional<EntryReadResult> open_list(CommandContext& context, LineReader& reader, const LineLayout& layout) {
    // The limit has to be set before open(), which sizes the buffer by it.
    reader.keep_at_most(layout.field == 0 ? longest_entry_line : longest_table_line);
    if (!reader.open()) {
        context.report(reader.name(), reader.reason());
        return EntryReadResult{0, true};
    }
    if (reader.is_standard_output()) {
        context.report(reader.name(), "input file is also the output");
        // Counted as one bad line, not as an unreadable input. Reading on could feed the command
        // its own output.
        return EntryReadResult{1, false};
    }
    // Empty means the reader is open and ready; a value is the final result, which the caller
    // returns as it is.
    return std::nullopt;
}

// What a piece read: its bad lines, and its entries as a set's part or, for an entry list,
// one by one with their lines, texts and labels.
struct EntryThreads::Piece {
    std::uint64_t lines = 0;
    std::vector<std::uint64_t> bad_lines;  // line numbers within the piece, from 1
    PackedTexts reasons;                   // the reason of each
    RangeSetBuilder set;
    std::vector<AddressRange> entries;
    std::vector<std::uint64_t> entry_lines;  // within the piece, from 1
    PackedTexts texts;
    PackedTexts labels;
    std::string label;  // the one at hand

    // A piece serves one block after another, and clearing the vectors rather than replacing them
    // keeps their memory for the next block.
    void clear() {
        lines = 0;
        bad_lines.clear();
        reasons.clear();
        entries.clear();
        entry_lines.clear();
        texts.clear();
        labels.clear();
    }
};

// Entries are some fifteen bytes a line: a quarter of the usual block keeps each piece's
// ranges and the blocks under way small beside the list itself.
EntryThreads::EntryThreads(unsigned threads)
    : engine_(std::make_unique<ParallelLines>(threads, std::max<std::size_t>(default_block_size() / 4, 2))) {
    // Pieces are found by the engine's slot number, so there must be one for each slot.
    pieces_.resize(engine_->slots());
}

// Defaulted here because destroying the pieces needs the full Piece type, which the header does
// not have.
EntryThreads::~EntryThreads() = default;

// keep puts one entry into a piece and runs on the engine's threads, so it should touch nothing
// shared but what it only reads. take moves a finished piece into the caller's result and gets the
// number of lines before that piece.
template <class Keep, class Take>
EntryReadResult EntryThreads::read(CommandContext& context, LineReader& reader, const LineLayout& layout, Keep&& keep,
                                   Take&& take) {
    EntryReadResult result;
    // A MaxMind DB file is walked on this thread, its networks taken a batch at a time.
    constexpr std::size_t batch = 1 << 16;
    Piece& first = pieces_[0];
    first.clear();
    std::uint64_t taken = 0;
    auto visit = [&](const AddressRange& range, const EntryLine& line, std::uint64_t number) {
        first.lines = number - taken;
        keep(first, range, line);
        if (first.lines == batch) {
            take(first, taken);
            taken = number;
            first.clear();
        }
    };
    if (entry_list_detail::read_if_mmdb(context, reader, layout, visit, result)) {
        // Hands over the last batch, which is seldom full and may be empty.
        take(first, taken);
        return result;
    }
    std::uint64_t lines_before = 0;
    std::size_t kept = reader.kept_at_most();
    engine_->run(
        reader,
        [&](std::size_t slot, unsigned, std::string_view text) {
            Piece& piece = pieces_[slot];
            piece.clear();
            EntryLine parts;
            AddressRange range;
            ReadProblem problem;
            std::string_view reason;
            bool first_piece = engine_->starts_input(slot);
            for_each_piece_line(text, kept, [&](std::string_view line, bool cut) {
                ++piece.lines;
                // A byte order mark can stand only at the start of the whole input, so the first
                // lines of later pieces are left as they are.
                if (first_piece && piece.lines == 1) line = without_byte_order_mark(line);
                switch (entry_list_detail::read_list_line(line, cut, layout, parts, range, problem, reason)) {
                case entry_list_detail::ListLine::skipped:
                    return;
                case entry_list_detail::ListLine::entry:
                    keep(piece, range, parts);
                    return;
                case entry_list_detail::ListLine::bad:
                    // A piece cannot know how many lines stand before it while others are still
                    // being read, so it keeps its own numbers and the real ones are worked out
                    // when it is taken.
                    piece.bad_lines.push_back(piece.lines);
                    piece.reasons.add(reason);
                    return;
                }
            });
            piece.set.shrink_to_fit();
        },
        [&](std::size_t slot) {
            Piece& piece = pieces_[slot];
            for (std::size_t index = 0; index < piece.bad_lines.size(); ++index) {
                context.report_line(reader.name(), lines_before + piece.bad_lines[index], piece.reasons[index]);
            }
            result.bad_lines += piece.bad_lines.size();
            take(piece, lines_before);
            // Grows only after the reports and take, which both need the count without this
            // piece's own lines.
            lines_before += piece.lines;
            return true;
        });
    return entry_list_detail::finish(context, reader, result);
}

EntryReadResult read_entry_file(CommandContext& context, std::string_view path, const LineLayout& layout,
                                RangeSetBuilder& set, EntryThreads* threads) {
    if (threads == nullptr) {
        return for_each_entry_in_file(context, path, layout, [&](const ListedEntry& entry) { set.add(entry.range); });
    }
    set.sort_joins_with(sort_tasks(threads->engine_->threads()));
    LineReader reader(context.files, path);
    if (auto failed = open_list(context, reader, layout)) return *failed;
    return threads->read(
        context, reader, layout,
        [](EntryThreads::Piece& piece, const AddressRange& range, const EntryLine&) { piece.set.add(range); },
        [&](EntryThreads::Piece& piece, std::uint64_t) { set.add_all(piece.set); });
}

EntryReadResult read_entry_file(CommandContext& context, std::string_view path, const LineLayout& layout,
                                EntryList& entries, EntryThreads* threads) {
    // The list is added before its file is opened, so a file that cannot be opened still has its
    // place among the lists.
    std::uint32_t list = entries.add_list(input_name(path));
    std::string label;
    if (threads == nullptr) {
        return for_each_entry_in_file(context, path, layout, [&](const ListedEntry& entry) {
            // append_own_label adds to the string, so the label of the entry before must go first.
            label.clear();
            append_own_label(label, entry.line);
            entries.add(entry.range, entry.line.entry, label, {list, entry.line_number});
        });
    }
    LineReader reader(context.files, path);
    if (auto failed = open_list(context, reader, layout)) return *failed;
    // Asked once up front, so that the threads use a copy and never look at entries, which take is
    // changing meanwhile.
    bool texts_kept = entries.texts_kept();
    return threads->read(
        context, reader, layout,
        [texts_kept](EntryThreads::Piece& piece, const AddressRange& range, const EntryLine& line) {
            piece.entries.push_back(range);
            piece.entry_lines.push_back(piece.lines);
            // An empty text is added even when texts are not kept, because entries, lines, texts
            // and labels are matched by index when the piece is taken.
            piece.texts.add(texts_kept ? line.entry : std::string_view());
            piece.label.clear();
            append_own_label(piece.label, line);
            piece.labels.add(piece.label);
        },
        [&](const EntryThreads::Piece& piece, std::uint64_t lines_before) {
            for (std::size_t index = 0; index < piece.entries.size(); ++index) {
                entries.add(piece.entries[index], piece.texts[index], piece.labels[index],
                            {list, lines_before + piece.entry_lines[index]});
            }
        });
}

namespace {

template <class Into>
EntryReadResult read_each(CommandContext& context, std::span<const std::string_view> paths, const LineLayout& layout,
                          Into& into, EntryThreads* threads) {
    EntryReadResult read;
    // A list that cannot be read does not stop the loop: its result is merged and the next path
    // follows, in the order given.
    for (std::string_view path : paths) read.take(read_entry_file(context, path, layout, into, threads));
    return read;
}

}  // namespace

EntryReadResult read_entry_files(CommandContext& context, std::span<const std::string_view> paths,
                                 const LineLayout& layout, RangeSetBuilder& set, EntryThreads* threads) {
    return read_each(context, paths, layout, set, threads);
}

EntryReadResult read_entry_files(CommandContext& context, std::span<const std::string_view> paths,
                                 const LineLayout& layout, EntryList& entries, EntryThreads* threads) {
    return read_each(context, paths, layout, entries, threads);
}

}  // namespace netsift
