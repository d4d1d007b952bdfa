// tally's input read on one thread or many.
#include "commands/tally/tally_input.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "address/reader.h"
#include "cli/number_option.h"
#include "cli/streamed_input.h"
#include "io/line_reader.h"
#include "threads/parallel_lines.h"

namespace netsift::tallying {

namespace {

constexpr std::string_view counts_overflow = "the counts add up past 18446744073709551615";

// One line of `COUNT NETWORK`: false for a blank line; else its count and network, or in
// `reason` (empty for a good line) why it is bad.
bool read_counts_line(std::string_view line, const Settings& settings, std::uint64_t& count, Network& network,
                      std::string& reason) {
    std::size_t begin = line.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos) return false;
    std::size_t end = line.find_first_of(" \t", begin);
    std::string_view count_field = line.substr(begin, end == std::string_view::npos ? end : end - begin);
    ReadProblem problem;
    reason.clear();
    if (!read_whole_number(count_field, std::uint64_t{0}, largest_count, count)) {
        reason = "not a count: expected COUNT NETWORK";
    } else if (end == std::string_view::npos) {
        reason = "no network after the count";
    } else if (!read_network(line.substr(end), network, problem)) {
        reason = problem.text();
    } else if (int needed = settings.needed_prefix(network.address.family); network.prefix < needed) {
        reason = "a /" + std::to_string(network.prefix) + " is wider than the /" + std::to_string(needed) + " counted";
    }
    return true;
}

// The lines of a piece of --counts input that count or are bad, read on a thread and
// added or reported as the pieces are taken, in the input's order: a sum past 2^64 - 1
// is told at the line of one thread.
struct CountsPiece {
    struct Line {
        std::uint64_t number;  // within the piece
        Address address;
        std::uint64_t count;
    };
    std::vector<Line> lines;
    PackedTexts reasons;  // of each line: empty for a good one
    std::uint64_t line_count = 0;

    void read(std::string_view text, const Settings& settings) {
        lines.clear();
        reasons.clear();
        line_count = 0;
        std::string reason;
        for_each_piece_line(text, SIZE_MAX, [&](std::string_view line, bool) {
            ++line_count;
            std::uint64_t count = 0;
            Network network;
            if (!read_counts_line(line, settings, count, network, reason)) return;
            if (reason.empty() && count == 0) return;
            reasons.add(reason);
            lines.push_back({line_count, network_address(network), count});
        });
    }
};

}  // namespace

bool count_keys_in_text(CommandContext& context, std::span<const std::string_view> paths, unsigned jobs,
                        const KeyFinder& finder, Counter& counter) {
    if (jobs <= 1) {
        FoundKeys keys;
        return read_streamed_text(context, paths, [&](std::string_view lines) {
            keys.clear();
            finder.find(lines, keys);
            counter.add(keys);
        });
    }
    // Pieces of a quarter block keep the slots under way, two a thread, to a few megabytes
    // beside the counts.
    ParallelLines engine(jobs, std::max<std::size_t>(default_block_size() / 4, 2));
    std::vector<FoundKeys> pieces(engine.slots());
    return for_each_streamed_input(context, paths, [&](LineReader& reader) {
        engine.run(
            reader,
            [&](std::size_t slot, unsigned, std::string_view lines) {
                pieces[slot].clear();
                finder.find(lines, pieces[slot]);
            },
            [&](std::size_t slot) {
                counter.add(pieces[slot]);
                return true;
            });
    });
}

bool read_counts(CommandContext& context, std::span<const std::string_view> paths, const Settings& settings,
                 unsigned jobs, Counter& counter) {
    bool good = true;
    auto add = [&](const LineReader& reader, std::uint64_t line_number, Address address, std::uint64_t count,
                   std::string_view reason) {
        if (reason.empty() && count > 0 && !counter.add_count(address, count)) reason = counts_overflow;
        if (reason.empty()) return;
        context.report_line(reader.name(), line_number, reason);
        good = false;
    };
    if (jobs <= 1) {
        bool readable = for_each_streamed_input(context, paths, [&](LineReader& reader) {
            std::string_view line;
            std::string reason;
            while (reader.next(line)) {
                std::uint64_t count = 0;
                Network network;
                if (!read_counts_line(line, settings, count, network, reason)) continue;
                add(reader, reader.line_number(), network_address(network), count, reason);
            }
        });
        return readable && good;
    }
    // A piece's lines take some three times its bytes: smaller blocks keep them to a few
    // blocks a thread.
    ParallelLines engine(jobs, std::max<std::size_t>(default_block_size() / 16, 2));
    std::vector<CountsPiece> pieces(engine.slots());
    bool readable = for_each_streamed_input(context, paths, [&](LineReader& reader) {
        std::uint64_t lines_before = 0;
        engine.run(
            reader, [&](std::size_t slot, unsigned, std::string_view text) { pieces[slot].read(text, settings); },
            [&](std::size_t slot) {
                const CountsPiece& piece = pieces[slot];
                for (std::size_t index = 0; index < piece.lines.size(); ++index) {
                    const CountsPiece::Line& line = piece.lines[index];
                    add(reader, lines_before + line.number, line.address, line.count, piece.reasons[index]);
                }
                lines_before += piece.line_count;
                return true;
            });
    });
    return readable && good;
}

}  // namespace netsift::tallying
