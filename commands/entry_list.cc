// Reading lists of entries line by line without a heap allocation per line.
#include "commands/entry_list.h"

#include <algorithm>
#include <cstring>

#include "address/characters.h"
#include "address/reader.h"
#include "commands/line_reader.h"
#include "commands/parallel_lines.h"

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

// Entries are some fifteen bytes a line: a quarter of the usual block keeps each piece's
// ranges and the blocks under way small beside the list itself.
EntryThreads::EntryThreads(unsigned threads)
    : engine_(std::make_unique<ParallelLines>(threads, std::max<std::size_t>(default_block_size() / 4, 2))) {
    pieces_.resize(engine_->slots());
}

EntryThreads::~EntryThreads() = default;

EntryReadResult read_entry_file(CommandContext& context, std::string_view path, RangeSetBuilder& set,
                                EntryThreads* threads) {
    LineReader reader(context.files, path);
    reader.keep_at_most(longest_entry_line);
    if (!reader.open()) {
        context.report(reader.name(), reader.reason());
        EntryReadResult result;
        result.unreadable = true;
        return result;
    }
    if (threads == nullptr) return read_entries(context, reader, set);
    EntryReadResult result;
    std::uint64_t lines_before = 0;
    threads->engine_->run(
        reader,
        [&](std::size_t slot, unsigned, std::string_view text) {
            EntryThreads::Piece& piece = threads->pieces_[slot];
            piece.lines = 0;
            piece.bad_lines.clear();
            piece.reasons.clear();
            piece.reason_ends.clear();
            AddressRange range;
            ReadProblem problem;
            while (!text.empty()) {
                std::size_t line_feed = text.find('\n');
                std::string_view line = text.substr(0, line_feed);
                text.remove_prefix(line_feed == std::string_view::npos ? text.size() : line_feed + 1);
                ++piece.lines;
                // Of a long line the engine gives one byte more than is kept, to tell it was cut.
                bool cut = line.size() > longest_entry_line;
                if (cut) line = line.substr(0, longest_entry_line);
                std::string_view entry = entry_text(line);
                bool too_long = cut && !holds_comment(line);
                if (entry.empty() && !too_long) continue;
                if (!too_long && read_entry(entry, range, problem)) {
                    piece.added.add(range);
                    continue;
                }
                piece.bad_lines.push_back(piece.lines);
                piece.reasons += too_long ? std::string_view("line too long") : problem.text();
                piece.reason_ends.push_back(piece.reasons.size());
            }
            piece.added.shrink_to_fit();
        },
        [&](std::size_t slot) {
            EntryThreads::Piece& piece = threads->pieces_[slot];
            std::size_t start = 0;
            for (std::size_t index = 0; index < piece.bad_lines.size(); ++index) {
                std::string_view reason(piece.reasons.data() + start, piece.reason_ends[index] - start);
                context.report_line(reader.name(), lines_before + piece.bad_lines[index], reason);
                start = piece.reason_ends[index];
            }
            result.bad_lines += piece.bad_lines.size();
            lines_before += piece.lines;
            set.add_all(piece.added);
            return true;
        });
    if (reader.failed()) {
        context.report(reader.name(), reader.reason());
        result.unreadable = true;
    }
    return result;
}

}  // namespace netsift
