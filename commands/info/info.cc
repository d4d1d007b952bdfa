// netsift info: every field of each network given, as aligned lines, JSON Lines or
// shell KEY=value lines, written straight into the output buffer.
#include "commands/commands.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "address/characters.h"
#include "address/entry_line.h"
#include "address/reader.h"
#include "address/text.h"
#include "cli/jobs_option.h"
#include "cli/network_argument.h"
#include "cli/options.h"
#include "cli/streamed_input.h"
#include "cli/usage_messages.h"
#include "commands/info/info_fields.h"
#include "io/buffer_text.h"
#include "io/escape.h"
#include "io/line_reader.h"
#include "io/piece_output.h"
#include "lists/list_files.h"
#include "threads/parallel_for.h"
#include "threads/parallel_lines.h"

namespace netsift {

namespace {

enum OptionId { json_option, kv_option, jobs_option, in_option };
constexpr OptionSpec own_options[] = {
    {json_option, "json", 0, false},
    {kv_option, "kv", 0, false},
    jobs_option_spec(jobs_option),
    {in_option, "in", 0, true},
};
// --in reads its lists as sift -f does, tables included.
constexpr auto option_table = with_layout_options(own_options);

// Writes the records of one run, or of one piece of standard input; counts what it could
// not answer, and tells why through `report`.
template <class Out>
class InfoWriter {
public:
    // The message of an input, or of the line of standard input it stands on when line is
    // not 0.
    using Report = std::function<void(std::string_view input, std::uint64_t line, std::string_view reason)>;

    // With `entries`, each record also names the narrowest of them holding its address.
    // On a terminal the labels people read are shown escaped.
    InfoWriter(Out& out, InfoView view, const EntryList* entries, bool on_terminal, Report report)
        : report_(std::move(report)), out_(out), view_(view), entries_(entries), on_terminal_(on_terminal) {}

    void answer(std::string_view input) {
        Network network;
        ReadProblem problem;
        if (!read_network(input, network, problem)) {
            reject(input, problem.text());
            return;
        }
        start_record();
        switch (view_) {
        case InfoView::json:
            out_.write("{\"input\": \"");
            write_json_string_content(out_, input);
            out_.put('"');
            break;
        case InfoView::kv:
            out_.write("INPUT=");
            write_shell_word(out_, input);
            out_.end_line();
            break;
        case InfoView::human:
            out_.write(human_input_label);
            out_.write(input);
            out_.end_line();
            break;
        }
        char* cursor = write_info_fields(out_.reserve(info_fields_capacity), network, view_, out_.line_end());
        if (entries_ != nullptr) {
            out_.commit(cursor);
            write_entry_fields(network.address);
            cursor = out_.reserve(info_fields_capacity);
        }
        if (view_ == InfoView::json) {
            *cursor++ = '}';
            cursor = put_text(cursor, out_.line_end());
        }
        out_.commit(cursor);
    }

    bool any_rejected() const { return rejected_; }
    bool any_record() const { return records_; }
    // Takes over after a piece's writer, which put a blank line before its first record
    // as if one came before it; returns the bytes of the piece's records to leave out: that
    // blank line, when no record came before after all.
    template <class Other>
    std::size_t continue_with(const Other& piece) {
        std::size_t skip = piece.any_record() && !written_ && view_ != InfoView::json ? out_.line_end().size() : 0;
        written_ = written_ || piece.any_record();
        records_ = records_ || piece.any_record();
        rejected_ = rejected_ || piece.any_rejected();
        return skip;
    }
    // A piece's writer starts afresh, as if a record came before it.
    void restart() {
        written_ = true;
        records_ = false;
        rejected_ = false;
    }
    // An input refused whole, already reported: it counts as a rejected one.
    void refuse_input() { rejected_ = true; }

    // A line of standard input too long for any input, of which only the start was read:
    // "netsift: standard input:LINE: line too long", and in the records that start.
    void reject_long_line(std::uint64_t line_number, std::string_view start) {
        report_("standard input", line_number, "line too long");
        record_rejection(start, "line too long");
    }

private:
    // Records of the line views are set apart by a blank line.
    void start_record() {
        if (view_ != InfoView::json && written_) out_.end_line();
        written_ = true;
        records_ = true;
    }

    // The message on standard error; JSON Lines and KEY=value lines also keep the
    // input's place in the output with the reason.
    void reject(std::string_view input, std::string_view reason) {
        report_(input, 0, reason);
        record_rejection(input, reason);
    }

    void record_rejection(std::string_view input, std::string_view reason) {
        rejected_ = true;
        if (view_ == InfoView::human) return;
        start_record();
        if (view_ == InfoView::json) {
            out_.write("{\"input\": \"");
            write_json_string_content(out_, input);
            out_.write("\", \"error\": \"");
            write_json_string_content(out_, reason);
            out_.write("\"}");
        } else {
            out_.write("INPUT=");
            write_shell_word(out_, input);
            out_.end_line();
            out_.write("ERROR=");
            write_shell_word(out_, reason);
        }
        out_.end_line();
    }

    // `entry` and `label`: the narrowest entry holding the address in canonical form and
    // the label people see beside it; null in JSON, none for people and empty in KEY=value
    // lines when no entry holds it.
    void write_entry_fields(Address address) {
        std::optional<std::size_t> entry = entries_->narrowest(address);
        bool json = view_ == InfoView::json;
        std::string_view no_value = json ? "null" : view_ == InfoView::kv ? "" : human_no_value;
        char* p = out_.reserve(info_fields_capacity);
        p = put_text(p, json ? ", \"entry\": " : view_ == InfoView::kv ? "ENTRY=" : "entry            ");
        if (entry) {
            if (json) *p++ = '"';
            p = write_canonical_entry(p, entries_->range(*entry));
            if (json) *p++ = '"';
        } else {
            p = put_text(p, no_value);
        }
        if (!json) p = put_text(p, out_.line_end());
        p = put_text(p, json ? ", \"label\": " : view_ == InfoView::kv ? "LABEL=" : "label            ");
        if (!entry) {
            if (!json) p = put_text(put_text(p, no_value), out_.line_end());
            out_.commit(json ? put_text(p, no_value) : p);
            return;
        }
        out_.commit(p);
        label_.clear();
        entries_->write_shown_label(*entry, [this](std::string_view part) { label_ += part; });
        switch (view_) {
        case InfoView::json:
            out_.put('"');
            write_json_string_content(out_, label_);
            out_.put('"');
            return;
        case InfoView::kv:
            write_shell_word(out_, label_);
            break;
        case InfoView::human:
            // A label is outside text: on a terminal no byte of it may steer the screen.
            out_.write(shown_text(label_, on_terminal_));
            break;
        }
        out_.end_line();
    }

    Report report_;
    Out& out_;
    InfoView view_;
    const EntryList* entries_;
    bool on_terminal_;
    std::string label_;  // the label at hand
    bool written_ = false;  // a blank line comes before the next record
    bool records_ = false;
    bool rejected_ = false;
};

// Answers a line of standard input, `cut` when only its start was read: blank lines and
// comments (# to the line end) are skipped.
template <class Out>
void answer_line(InfoWriter<Out>& writer, std::string_view line, bool cut, std::uint64_t line_number) {
    // Of a long line only the start was read: an input when a comment began there.
    if (cut && !holds_comment(line)) {
        writer.reject_long_line(line_number, line);
        return;
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A line with a comment is read as a list entry is; any other keeps its blanks.
    if (line.find('#') != std::string_view::npos) line = entry_text(line);
    if (trim_blanks(line).empty()) return;
    writer.answer(line);
}

// What one piece of standard input gave: its records, and its messages with the place
// in the records where each came, so that both streams interleave as one thread's would.
struct InfoPiece {
    PieceOutput out;
    std::unique_ptr<InfoWriter<PieceOutput>> writer;
    PieceMessages messages;  // each with how far the records were written then
    std::uint64_t lines = 0;
};

// The answers to standard input on the engine's threads (the calling one for one job), one
// writer a piece, taken in order.
class InfoThreads {
public:
    // A record is some twenty times its input: smaller blocks keep the records under way
    // to a few megabytes a thread.
    InfoThreads(unsigned jobs, InfoView view, const EntryList* entries, bool on_terminal, std::string_view line_end)
        : engine_(jobs, std::max<std::size_t>(default_block_size() / 16, 2)), pieces_(engine_.slots()) {
        for (InfoPiece& piece : pieces_) {
            piece.out = PieceOutput(line_end);
            InfoPiece* owner = &piece;
            piece.writer = std::make_unique<InfoWriter<PieceOutput>>(
                piece.out, view, entries, on_terminal, [owner](std::string_view input, std::uint64_t line, std::string_view reason) {
                    owner->messages.add(line, reason, input, owner->out.bytes().size());
                });
        }
    }

    void answer(CommandContext& context, LineReader& reader, InfoWriter<OutputStream>& main_writer) {
        std::uint64_t lines_before = 0;
        engine_.run(
            reader,
            [this](std::size_t slot, unsigned, std::string_view text) {
                InfoPiece& piece = pieces_[slot];
                piece.out.clear();
                piece.messages.clear();
                piece.lines = 0;
                piece.writer->restart();
                for_each_piece_line(text, longest_entry_line, [&](std::string_view line, bool cut) {
                    ++piece.lines;
                    answer_line(*piece.writer, line, cut, piece.lines);
                });
            },
            [&](std::size_t slot) {
                const InfoPiece& piece = pieces_[slot];
                std::string_view records = piece.out.bytes();
                std::size_t written = main_writer.continue_with(*piece.writer);
                piece.messages.replay(lines_before, [&](std::string_view input, std::uint64_t line,
                                                        std::string_view reason, std::size_t place) {
                    place = std::max(written, place);
                    context.out.write(records.substr(written, place - written));
                    written = place;
                    if (line == 0) {
                        context.report(input, reason);
                    } else {
                        context.report_line(input, line, reason);
                    }
                });
                lines_before += piece.lines;
                context.out.write(records.substr(written));
                return !context.out.failed();
            });
    }

private:
    ParallelLines engine_;
    std::vector<InfoPiece> pieces_;
};

// One input a line; false when standard input could not be read.
bool answer_standard_input(CommandContext& context, InfoWriter<OutputStream>& writer, InfoThreads& threads) {
    LineReader reader(context.files, "-");
    reader.keep_at_most(longest_entry_line);
    switch (open_streamed_input(context, reader)) {
    case StreamedInput::opened:
        break;
    case StreamedInput::unreadable:
        return false;
    case StreamedInput::is_the_output:
        writer.refuse_input();
        return true;
    }
    threads.answer(context, reader, writer);
    if (reader.failed()) {
        context.report(reader.name(), reader.reason());
        return false;
    }
    return true;
}

}  // namespace

int run_info(CommandContext& context, Arguments arguments) {
    ParsedArguments parsed = parse_options(option_table, arguments);
    if (!parsed.ok()) return context.usage_error(parsed.error);
    bool json = parsed.has(json_option);
    bool kv = parsed.has(kv_option);
    if (json && kv) return context.usage_error(usage::exclusive("--json", "--kv"));
    if (context.would_wait_on_terminal(parsed.operands.size())) return context.print_usage();

    unsigned jobs = 1;
    if (!read_jobs(context, parsed, jobs_option, jobs)) return 2;

    // The lists of --in are read before any input, so a bad entry stops the run first.
    std::unique_ptr<EntryList> entries;
    if (parsed.has(in_option)) {
        ListLayout layout;
        if (!read_layout(context, parsed, layout)) return 2;
        entries = std::make_unique<EntryList>(EntryTexts::dropped);
        EntryThreads list_threads(jobs);
        EntryReadResult read =
            read_lists_into_entry_list(context, parsed.values(in_option), layout, *entries, &list_threads);
        if (!read.good()) return 2;
        if (!entries->fits_index()) {
            context.report(context.name, "too many entries");
            return 2;
        }
        entries->index_narrowest(sort_tasks(jobs));
    }

    InfoView view = json ? InfoView::json : kv ? InfoView::kv : InfoView::human;
    InfoWriter<OutputStream> writer(
        context.out, view, entries.get(), context.out.to_terminal(),
        [&context](std::string_view input, std::uint64_t line, std::string_view reason) {
            if (line == 0) {
                context.report(input, reason);
            } else {
                context.report_line(input, line, reason);
            }
        });
    InfoThreads threads(jobs, view, entries.get(), context.out.to_terminal(), context.out.line_end());
    bool input_read = true;
    const std::vector<std::string_view>& operands = parsed.operands;
    if (operands.empty()) input_read = answer_standard_input(context, writer, threads);
    std::string joined;
    for (std::size_t i = 0; i < operands.size() && !context.out.failed(); ++i) {
        if (operands[i] == "-") {
            input_read = answer_standard_input(context, writer, threads) && input_read;
        } else if (input_operand_count(operands, i) == 2) {
            joined.assign(operands[i]).append(" ").append(operands[i + 1]);
            writer.answer(joined);
            ++i;
        } else {
            writer.answer(operands[i]);
        }
    }
    if (!input_read) return 1;
    return writer.any_rejected() ? 2 : 0;
}

}  // namespace netsift
