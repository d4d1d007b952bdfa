// Reading lists of entries line by line without a heap allocation per line.
#include "lists/list_files.h"

#include <algorithm>
#include <string>

#include "address/characters.h"
#include "address/reader.h"
#include "address/text.h"
#include "capture/capture_reader.h"
#include "cli/number_option.h"
#include "cli/usage_messages.h"
#include "io/line_reader.h"
#include "lists/mmdb_list.h"
#include "threads/parallel_for.h"
#include "threads/parallel_lines.h"

namespace netsift {

namespace {

// "'VALUE' REASON", the reason an option's value is refused.
std::string quoted_value(std::string_view value, std::string_view reason) {
    // Value "5" with the reason "is neither 4 nor 6" gives: '5' is neither 4 nor 6.
    std::string text = "'";
    text += value;
    text += "' ";
    text += reason;
    return text;
}

}  // namespace

namespace {

// --field N, or --field A,B for a range from two fields.
bool read_field_option(CommandContext& context, std::string_view value, LineLayout& layout) {
    std::size_t comma = value.find(',');
    if (comma == std::string_view::npos) {
        // Clears what an earlier --field A,B left, so that a later --field N names one field
        // again.
        layout.last_field = 0;
        return read_number_option(context, "--field", value, std::size_t{1}, largest_field_number, layout.field);
    }
    // "2,3" gives field 2 and last_field 3. The split is at the first comma, so "1,2,3" leaves
    // "2,3" as the second number's text.
    if (!read_number_option(context, "--field", value.substr(0, comma), std::size_t{1}, largest_field_number,
                            layout.field) ||
        !read_number_option(context, "--field", value.substr(comma + 1), std::size_t{1}, largest_field_number,
                            layout.last_field)) {
        return false;
    }
    // Only equal numbers are refused here: "3,2" passes, with field 3 and last_field 2.
    if (layout.field == layout.last_field) {
        context.usage_error(usage::bad_value("--field", quoted_value(value, "names one field twice")));
        return false;
    }
    return true;
}

}  // namespace

bool read_layout(CommandContext& context, const ParsedArguments& parsed, ListLayout& list) {
    // Starts from the defaults, so nothing the caller left in the layout survives. After a false
    // return the layout may be half filled.
    list = ListLayout{};
    LineLayout& layout = list.lines;
    for (const ParsedOption& option : parsed.options) {
        std::string_view value = option.value;
        switch (option.id) {
        case field_option_id:
            if (!read_field_option(context, value, layout)) return false;
            break;
        case label_field_option_id:
            if (!read_number_option(context, "--label-field", value, std::size_t{1}, largest_field_number,
                                    layout.label_field)) {
                return false;
            }
            break;
        case delimiter_option_id:
            // Accepts the word, or a backslash and a t as a shell passes them unexpanded; a real
            // tab character passes the size test below as it is.
            if (value == "tab" || value == "\\t") value = "\t";
            // The size is in bytes, so a character that takes several bytes in UTF-8 is refused. A
            // newline can't separate fields because it ends the line.
            if (value.size() != 1 || value[0] == '"' || value[0] == '\n') {
                context.usage_error(usage::bad_value(
                    "--delimiter", quoted_value(option.value, "is not one character (or tab) other than a quote")));
                return false;
            }
            layout.delimiter = value[0];
            break;
        case numeric_option_id:
            if (value != "4" && value != "6") {
                context.usage_error(usage::bad_value("--numeric", quoted_value(value, "is neither 4 nor 6")));
                return false;
            }
            layout.numbers = value == "4" ? Family::ipv4 : Family::ipv6;
            break;
        case layout_option_id:
            if (value != "rir") {
                context.usage_error(usage::bad_value("--layout", quoted_value(value, "is no layout (rir is one)")));
                return false;
            }
            layout.form = ListForm::rir;
            break;
        case find_option_id:
            layout.form = ListForm::find;
            break;
        case mmdb_label_option_id:
            layout.record_label = value;
            break;
        case only_label_option_id:
            list.labels.only(value);
            break;
        case skip_label_option_id:
            list.labels.skip(value);
            break;
        // The parsed options include the command's own, which are left for the command to read.
        default:
            break;
        }
    }
    // Checked after the loop because options come in any order, and a conflict may only show once
    // the last one is read.
    if (layout.form != ListForm::lines) {
        // The rows of delegated statistics have their fields where the format puts them
        // (a label field aside), and entries found in text have no fields at all.
        struct Excluded {
            int id;
            std::string_view name;
            bool by_rir;
        };
        constexpr Excluded excluded[] = {
            {field_option_id, "--field", true},         {delimiter_option_id, "--delimiter", true},
            {numeric_option_id, "--numeric", true},     {label_field_option_id, "--label-field", false},
            {layout_option_id, "--layout", false},      {find_option_id, "--find", true},
        };
        bool find = layout.form == ListForm::find;
        for (const Excluded& other : excluded) {
            // --find excludes every other row of the table, --layout only those marked by_rir:
            // `--layout rir --label-field 3` passes, `--find --label-field 3` doesn't. Given
            // together, --find and --layout are refused in either order, since each form's test
            // covers the other's option; only the message changes with which came last.
            if ((find ? other.id != find_option_id : other.by_rir) && parsed.has(other.id)) {
                context.usage_error(usage::exclusive(find ? "--find" : "--layout", other.name));
                return false;
            }
        }
        // Leaves before the default below, so `--layout rir --label-field 3` keeps field at 0.
        return true;
    }
    // A delimiter or a label field alone makes a table whose entry is the first field.
    if (layout.field == 0 && (layout.delimiter != 0 || layout.label_field != 0)) layout.field = 1;
    // With a single field last_field is 0, which an unset label_field equals as well; the test for
    // 0 below keeps that from being an error. `--label-field 1` alone is refused, because the
    // entry's field has just become 1.
    bool label_on_entry = layout.label_field == layout.field || layout.label_field == layout.last_field;
    if (layout.label_field != 0 && label_on_entry) {
        context.usage_error(usage::bad_value("--label-field", "the entry's field is no label"));
        return false;
    }
    return true;
}

namespace list_files_detail {

bool read_if_mmdb(CommandContext& context, LineReader& reader, const LineLayout& layout, const MmdbVisit& visit,
                  EntryReadResult& result) {
    std::string bytes;
    switch (check_for_mmdb(context, reader, bytes)) {
    case MmdbCheck::list:
        return false;
    case MmdbCheck::unreadable:
        // Returning true with unreadable set keeps the callers from going on to read the input as
        // lines.
        result.unreadable = true;
        return true;
    case MmdbCheck::mmdb:
        break;
    }
    // One line serves all networks, with its three views refilled for each, so a visitor must copy
    // what it wants to keep.
    EntryLine line;
    bool read = read_mmdb_entries(context, reader.name(), bytes, layout.record_label, [&](const MmdbEntry& entry) {
        line.entry = entry.text;
        line.written = entry.text;
        line.label = entry.label;
        visit(entry.range, line, entry.number);
    });
    // Networks visited before a failure have already reached the caller; the flag tells that the
    // rest is absent.
    result.unreadable = !read;
    return true;
}

// Called once the lines are done, so the failure is told after the bad lines before it, and their
// count is kept.
EntryReadResult finish(CommandContext& context, const LineReader& reader, EntryReadResult result) {
    if (reader.failed()) {
        context.report(reader.name(), reader.reason());
        result.unreadable = true;
    }
    return result;
}

}  // namespace list_files_detail

std::optional<EntryReadResult> open_list(CommandContext& context, LineReader& reader, const ListLayout& layout) {
    // Entries found in text may stand in a line of any length, as sift reads them.
    const LineLayout& lines = layout.lines;
    if (lines.form != ListForm::find) {
        // Field 0 means plain entry lines, since read_layout gives any table a field of at least
        // 1. Tables and rir rows get the longer limit.
        reader.keep_at_most(lines.form == ListForm::lines && lines.field == 0 ? longest_entry_line
                                                                               : longest_table_line);
    }
    if (!reader.open()) {
        context.report(reader.name(), reader.reason());
        return EntryReadResult{0, true};
    }
    if (reader.is_standard_output()) {
        context.report(reader.name(), "input file is also the output");
        // Counted as one bad line, though none was read, so that good() is false while unreadable
        // stays for failures of reading.
        return EntryReadResult{1, false};
    }
    // A capture read as lines is a list of bad lines, one told for each of its records. A
    // failed read is told where the lines are read, after those read before it.
    std::string_view start;
    if (reader.peek(capture_kind_bytes, start) && capture_kind(start) != CaptureKind::not_a_capture) {
        context.report(reader.name(), "a packet capture, not a list");
        return EntryReadResult{1, false};
    }
    // Nothing means go on: callers return early only when a result is held.
    return std::nullopt;
}

// What a piece read: its bad lines, and its entries as a set's part or, for an entry list,
// one by one with their lines, texts and labels.
struct EntryThreads::Piece {
    // Counted up before each line is read, so it is also the number of the line at hand. For a
    // MaxMind DB file it is the network's number within the batch.
    std::uint64_t lines = 0;
    PieceMessages bad_lines;
    RangeSetBuilder set;
    std::vector<AddressRange> entries;
    std::vector<std::uint64_t> entry_lines;  // within the piece, from 1
    PackedTexts texts;
    PackedTexts labels;
    std::string label;  // the one at hand

    // Vectors keep their capacity when cleared, so a slot used for piece after piece seldom has to
    // allocate for them again. `label` is left out because it is cleared for each entry.
    void clear() {
        lines = 0;
        bad_lines.clear();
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
    // One piece for each slot, sized once. The callbacks touch only their own slot's piece, so
    // filling them needs no lock, and references to them stay valid during a run.
    pieces_.resize(engine_->slots());
}

// Defined here because destroying the vector needs the complete Piece, which the header only
// declares.
EntryThreads::~EntryThreads() = default;

// Defined in this file and not in the header, which suffices because both friends that call it are
// here. `keep` may run on several threads at once, so it must write only to the piece it is given;
// shared results belong in `take`.
template <class Keep, class Take>
EntryReadResult EntryThreads::read(CommandContext& context, LineReader& reader, const ListLayout& layout, Keep&& keep,
                                   Take&& take) {
    EntryReadResult result;
    // A MaxMind DB file is walked on this thread, its networks taken a batch at a time.
    constexpr std::size_t batch = 1 << 16;
    // Borrows the first slot's piece, which is free because the engine has not been started yet.
    Piece& first = pieces_[0];
    first.clear();
    std::uint64_t taken = 0;
    auto visit = [&](const AddressRange& range, const EntryLine& line, std::uint64_t number) {
        first.lines = number - taken;
        keep(first, LineEntry(range, line.entry, line.written, &line));
        if (first.lines == batch) {
            take(first, taken);
            // Moves on only after take has used the old value as the count before this batch.
            taken = number;
            first.clear();
        }
    };
    if (list_files_detail::read_if_mmdb(context, reader, layout.lines, visit, result)) {
        // Hands over the last, partly filled batch. It is empty when the count was an exact
        // multiple of the batch or nothing was read; after a failure it still delivers the
        // networks read so far.
        take(first, taken);
        return result;
    }
    std::uint64_t lines_before = 0;
    // Pieces arrive as blocks of text, so the limit set when the list was opened is applied again
    // as they are split into lines.
    std::size_t kept = reader.kept_at_most();
    engine_->run(
        reader,
        [&](std::size_t slot, unsigned, std::string_view text) {
            Piece& piece = pieces_[slot];
            // A slot is used again for later pieces, so what the last one left must go before this
            // one is read.
            piece.clear();
            // One for each piece, so threads never share the entries or the reason it holds.
            ListLineReader lines(layout);
            bool first_piece = engine_->starts_input(slot);
            for_each_piece_line(text, kept, [&](std::string_view line, bool cut) {
                // Blank, comment and bad lines count too; otherwise the numbers told for this
                // piece and those after it would be too low.
                ++piece.lines;
                // A byte order mark stands only at the start of the input; the first line of a
                // later piece is ordinary text from the middle.
                if (first_piece && piece.lines == 1) line = without_byte_order_mark(line);
                switch (lines.read(line, cut)) {
                case ListLineReader::Result::none:
                    return;
                case ListLineReader::Result::entries:
                    // A line can give several entries, and all of them carry the same line number.
                    for (const LineEntry& entry : lines.entries()) keep(piece, entry);
                    return;
                case ListLineReader::Result::bad:
                    piece.bad_lines.add(piece.lines, lines.reason());
                    return;
                }
            });
            // Done on the piece's own thread, before the piece is taken, so this work isn't left
            // to the part that goes in order.
            piece.set.finish_part();
        },
        [&](std::size_t slot) {
            Piece& piece = pieces_[slot];
            piece.bad_lines.replay(lines_before, [&](std::string_view, std::uint64_t line, std::string_view reason,
                                                     std::size_t) { context.report_line(reader.name(), line, reason); });
            result.bad_lines += piece.bad_lines.size();
            take(piece, lines_before);
            // Raised only after the messages and take have used it, since both need the count
            // without this piece. It relies on pieces being taken in the input's order.
            lines_before += piece.lines;
            return true;
        });
    return list_files_detail::finish(context, reader, result);
}

EntryReadResult read_list_into_set(CommandContext& context, std::string_view path, const ListLayout& layout,
                                   RangeSetBuilder& set, EntryThreads* threads) {
    std::optional<EntryThreads> one_thread;
    // The optional lives in this function, so the engine made here lasts until the read is over.
    if (threads == nullptr) threads = &one_thread.emplace(1);
    // Set before any piece is joined, so that sorts during the reading use the threads as well.
    set.sort_joins_with(sort_tasks(threads->engine_->threads()));
    LineReader reader(context.files, path);
    if (auto failed = open_list(context, reader, layout)) return *failed;
    // Entries go into the piece's own builder on its thread; the shared `set` is touched only in
    // take, one piece after another.
    return threads->read(
        context, reader, layout,
        [](EntryThreads::Piece& piece, const LineEntry& entry) { piece.set.add(entry.range); },
        [&](EntryThreads::Piece& piece, std::uint64_t) { set.add_all(piece.set); });
}

EntryReadResult read_list_into_entry_list(CommandContext& context, std::string_view path, const ListLayout& layout,
                                          EntryList& entries, EntryThreads* threads) {
    // Added before opening, so a list that fails to open still holds its number and the lists stay
    // in step with the paths.
    std::uint32_t list = entries.add_list(input_name(path));
    std::optional<EntryThreads> one_thread;
    if (threads == nullptr) threads = &one_thread.emplace(1);
    LineReader reader(context.files, path);
    if (auto failed = open_list(context, reader, layout)) return *failed;
    // Asked once and captured by value, so the threads don't touch `entries` while take is adding
    // to it.
    bool texts_kept = entries.texts_kept();
    return threads->read(
        context, reader, layout,
        [texts_kept](EntryThreads::Piece& piece, const LineEntry& entry) {
            piece.entries.push_back(entry.range);
            piece.entry_lines.push_back(piece.lines);
            // Adds an empty text when texts aren't kept, and below a label even when it is empty:
            // the index of an entry must find its own text and label in take.
            piece.texts.add(texts_kept ? entry.text() : std::string_view());
            piece.label.clear();
            append_own_label(piece.label, *entry.line);
            piece.labels.add(piece.label);
        },
        [&](const EntryThreads::Piece& piece, std::uint64_t lines_before) {
            // Runs for one piece at a time in the list's order, which is what keeps the entries in
            // the same order whatever the threads.
            for (std::size_t index = 0; index < piece.entries.size(); ++index) {
                entries.add(piece.entries[index], piece.texts[index], piece.labels[index],
                            {list, lines_before + piece.entry_lines[index]});
            }
        });
}

namespace {

// Goes on after a list that failed: bad lines are summed, and one unreadable list marks the whole
// result. No paths give a good result.
template <class ReadOne>
EntryReadResult read_each(std::span<const std::string_view> paths, ReadOne&& read_one) {
    EntryReadResult read;
    for (std::string_view path : paths) read.take(read_one(path));
    return read;
}

}  // namespace

// Threads given by the caller serve all the lists in turn; with nullptr each list sets up a
// one-thread engine of its own.
EntryReadResult read_lists_into_set(CommandContext& context, std::span<const std::string_view> paths,
                                    const ListLayout& layout, RangeSetBuilder& set, EntryThreads* threads) {
    return read_each(paths,
                     [&](std::string_view path) { return read_list_into_set(context, path, layout, set, threads); });
}

// Lists are numbered in the order of the paths, since each is added as its turn comes; a path
// given twice is added twice.
EntryReadResult read_lists_into_entry_list(CommandContext& context, std::span<const std::string_view> paths,
                                           const ListLayout& layout, EntryList& entries, EntryThreads* threads) {
    return read_each(paths, [&](std::string_view path) {
        return read_list_into_entry_list(context, path, layout, entries, threads);
    });
}

}  // namespace netsift
