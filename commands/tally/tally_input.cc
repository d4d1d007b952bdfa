// tally's input read on one thread or many: text, lines weighed by a field, `COUNT
// NETWORK` lines and captures, each input as what it is.
#include "commands/tally/tally_input.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "address/entry_line.h"
#include "address/reader.h"
#include "capture/capture_reader.h"
#include "capture/packet_addresses.h"
#include "cli/number_option.h"
#include "cli/streamed_input.h"
#include "cli/traffic_options.h"
#include "io/line_reader.h"
#include "threads/parallel_lines.h"
#include "threads/parallel_records.h"

namespace netsift::tallying {

namespace {

constexpr std::string_view counts_overflow = "the counts add up past 340282366920938463463374607431768211455";

// One line of `COUNT NETWORK`: false for a blank line; else its count and network, or in
// `reason` (empty for a good line) why it is bad.
bool read_counts_line(std::string_view line, const Settings& settings, Count& count, Network& network,
                      std::string& reason) {
    std::size_t begin = line.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos) return false;
    std::size_t end = line.find_first_of(" \t", begin);
    std::string_view count_field = line.substr(begin, end == std::string_view::npos ? end : end - begin);
    ReadProblem problem;
    reason.clear();
    if (!read_whole_number(count_field, Count{0}, largest_total, count)) {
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

// The lines of a piece of --counts input that count, and its bad lines, read on a thread
// and added or told as the pieces are taken, in the input's order: a sum past 2^128 - 1
// is told at the line of one thread.
struct CountsPiece {
    struct Line {
        std::uint64_t number;  // within the piece
        Address address;
        Count count;
    };
    std::vector<Line> lines;
    PieceMessages bad_lines;  // each placed after the lines that count before it
    std::uint64_t line_count = 0;

    void read(std::string_view text, const Settings& settings) {
        lines.clear();
        bad_lines.clear();
        line_count = 0;
        std::string reason;
        for_each_piece_line(text, SIZE_MAX, [&](std::string_view line, bool) {
            ++line_count;
            Count count = 0;
            Network network;
            if (!read_counts_line(line, settings, count, network, reason)) return;
            if (!reason.empty()) {
                bad_lines.add(line_count, reason, {}, lines.size());
            } else if (count > 0) {
                lines.push_back({line_count, network_address(network), count});
            }
        });
    }
};

// The engines of the inputs, made when an input of their kind first comes: the pieces of
// a text or a capture, each with what a piece keeps for the taker.
struct TallyEngines {
    explicit TallyEngines(unsigned threads) : jobs(threads) {}

    // Pieces of a quarter block keep the slots under way, two a thread, to a few megabytes
    // beside the counts.
    // Text is read in pieces of lines, a line too long for one in several; lines weighed by
    // a field whole.
    ParallelLines& text_engine() {
        if (!text) {
            text = std::make_unique<ParallelLines>(jobs, quarter_block());
            text->cut_long_lines();
            text_pieces.resize(text->slots());
        }
        return *text;
    }
    ParallelLines& weighed_engine() {
        if (!weighed) weighed = std::make_unique<ParallelLines>(jobs, quarter_block());
        return *weighed;
    }
    ParallelRecords& records_engine() {
        if (!records) records = std::make_unique<ParallelRecords>(jobs, quarter_block());
        return *records;
    }
    static std::size_t quarter_block() { return std::max<std::size_t>(default_block_size() / 4, 2); }

    unsigned jobs;
    std::unique_ptr<ParallelLines> counts;
    std::vector<CountsPiece> counts_pieces;
    std::unique_ptr<ParallelLines> text;
    std::vector<FoundKeys> text_pieces;
    std::unique_ptr<ParallelLines> weighed;
    std::unique_ptr<ParallelRecords> records;
};

// Reads `COUNT NETWORK` lines (blank lines skipped) of an open input and adds them up, on
// the engine's threads (the calling one for one job). False after reporting each bad line.
bool read_counts(CommandContext& context, LineReader& reader, const Settings& settings, TallyEngines& engines,
                 Counter& counter) {
    // A piece's lines take some three times its bytes: smaller blocks keep them to a few
    // blocks a thread.
    if (!engines.counts) {
        std::size_t block = std::max<std::size_t>(default_block_size() / 16, 2);
        engines.counts = std::make_unique<ParallelLines>(engines.jobs, block);
        engines.counts_pieces.resize(engines.counts->slots());
    }
    std::vector<CountsPiece>& pieces = engines.counts_pieces;
    bool good = true;
    std::uint64_t lines_before = 0;
    engines.counts->run(
        reader, [&](std::size_t slot, unsigned, std::string_view text) { pieces[slot].read(text, settings); },
        [&](std::size_t slot) {
            const CountsPiece& piece = pieces[slot];
            std::size_t added = 0;
            // The lines that count up to `end`, each sum past 2^128 - 1 told at its line.
            auto add_lines = [&](std::size_t end) {
                for (; added < end; ++added) {
                    const CountsPiece::Line& line = piece.lines[added];
                    if (counter.add_count(line.address, line.count)) continue;
                    context.report_line(reader.name(), lines_before + line.number, counts_overflow);
                    good = false;
                }
            };
            piece.bad_lines.replay(lines_before, [&](std::string_view, std::uint64_t line, std::string_view reason,
                                                     std::size_t place) {
                add_lines(place);
                context.report_line(reader.name(), line, reason);
                good = false;
            });
            add_lines(piece.lines.size());
            lines_before += piece.line_count;
            return true;
        });
    return good;
}

// Counts the text of an open input: each piece's keys found on the engine's threads (the
// calling one for one job) and counted as the pieces are taken, in the input's order, so
// that the counts, a failed read's among them, are those of one thread. A line in pieces
// counts with --lines once its last piece is taken.
void count_text(LineReader& reader, TallyEngines& engines, const KeyFinder& finder, Counter& counter) {
    ParallelLines& engine = engines.text_engine();
    std::vector<FoundKeys>& pieces = engines.text_pieces;
    std::vector<Address> line_in_pieces;  // its distinct addresses so far
    FoundKeys line_keys;
    engine.run(
        reader,
        [&](std::size_t slot, unsigned, std::string_view lines) {
            pieces[slot].clear();
            finder.find_in_piece(lines, engine.continues_line(slot), engine.runs_on(slot), pieces[slot]);
        },
        [&](std::size_t slot) {
            if (engine.continues_line(slot) || engine.runs_on(slot)) {
                KeyFinder::note_part_of_line(line_in_pieces, pieces[slot].part_of_line);
                if (!engine.runs_on(slot)) {
                    line_keys.clear();
                    finder.add_line_in_pieces(line_in_pieces, line_keys);
                    counter.add(line_keys);
                }
            }
            counter.add(pieces[slot]);
            return true;
        });
}

// The weight of a line that holds an address: the whole number in its weight field. False,
// with the reason, for a line without that field or whose field is not such a number.
bool read_line_weight(std::string_view line, const Settings& settings, std::uint64_t& weight, std::string& reason) {
    EntryLine fields;
    ReadProblem problem;
    if (!split_entry_line(line, settings.weight_layout, fields, problem)) {
        reason = problem.text();
        return false;
    }
    if (read_whole_number(fields.entry, std::uint64_t{0}, largest_count, weight)) return true;
    reason = "field " + std::to_string(settings.weight_field()) + ": " +
             whole_number_reason(fields.entry, {0, 0}, {0, largest_count});
    return false;
}

// What a piece of lines that weigh a number each counts, and its bad lines, read on a
// thread and added or told as the pieces are taken, in the input's order.
struct WeighedPiece {
    FoundKeys keys;
    std::string_view text;  // kept while the piece waits to be taken
    std::uint64_t line_count = 0;
    std::vector<std::uint64_t> bad_lines;  // within the piece, from 1
    PackedTexts reasons;

    // Each line that holds an address counts them for the number in its weight field;
    // one whose field is not a number is bad, and counts nothing.
    template <class Each>
    static void for_each_line(std::string_view text, const Settings& settings, Each&& each) {
        std::uint64_t number = 0;
        std::string reason;
        for_each_piece_line(text, SIZE_MAX, [&](std::string_view line, bool) {
            ++number;
            if (!KeyFinder::may_hold_address(line)) return;
            std::uint64_t weight = 0;
            reason.clear();
            if (!read_line_weight(line, settings, weight, reason)) weight = 0;
            each(number, line, weight, reason);
        });
    }

    void read(std::string_view lines, const Settings& settings, const KeyFinder& finder) {
        keys.clear();
        text = lines;
        line_count = 0;
        bad_lines.clear();
        reasons.clear();
        for_each_line(lines, settings, [&](std::uint64_t number, std::string_view line, std::uint64_t weight,
                                           const std::string& reason) {
            if (!reason.empty()) {
                bad_lines.push_back(number);
                reasons.add(reason);
                return;
            }
            finder.find_weighed(line, weight, keys);
        });
        line_count = count_lines(lines);
    }

    static std::uint64_t count_lines(std::string_view lines) {
        if (lines.empty()) return 0;
        return static_cast<std::uint64_t>(std::count(lines.begin(), lines.end(), '\n')) + (lines.back() != '\n');
    }
};

// Counts the lines of an open input by the numbers of their weight field, on the engine's
// threads (one piece at a time for one job). A piece whose sum would take the total past
// 2^128 - 1 is counted again line by line, each line that would be told. False after a bad
// line or a sum too large.
bool count_weighed_text(CommandContext& context, LineReader& reader, const Settings& settings, TallyEngines& engines,
                        const KeyFinder& finder, Counter& counter) {
    bool good = true;
    ParallelLines& engine = engines.weighed_engine();
    std::vector<WeighedPiece> pieces(engine.slots());
    std::uint64_t lines_before = 0;
    FoundKeys line_keys;
    engine.run(
        reader, [&](std::size_t slot, unsigned, std::string_view text) { pieces[slot].read(text, settings, finder); },
        [&](std::size_t slot) {
            WeighedPiece& piece = pieces[slot];
            if (counter.add(piece.keys)) {
                for (std::size_t at = 0; at < piece.bad_lines.size(); ++at) {
                    context.report_line(reader.name(), lines_before + piece.bad_lines[at], piece.reasons[at]);
                }
                good = good && piece.bad_lines.empty();
            } else {
                WeighedPiece::for_each_line(piece.text, settings, [&](std::uint64_t number, std::string_view line,
                                                                     std::uint64_t weight, const std::string& reason) {
                    std::string_view told = reason;
                    if (told.empty()) {
                        line_keys.clear();
                        finder.find_weighed(line, weight, line_keys);
                        if (!counter.add(line_keys)) told = counts_overflow;
                    }
                    if (told.empty()) return;
                    context.report_line(reader.name(), lines_before + number, told);
                    good = false;
                });
            }
            lines_before += piece.line_count;
            return true;
        });
    return good;
}

// Hands the packets of a piece of a capture to the key finder, each weighing one or its
// length, and keeps its problems and the count of packets that gave no addresses.
class PacketKeys final : public CaptureSink {
public:
    PacketKeys(const KeyFinder& finder, const Settings& settings, FoundKeys& keys)
        : finder_(finder), settings_(settings), keys_(keys) {}

    // Counts packet by packet into the counter instead, telling at once each problem and
    // each packet that would take the total past 2^128 - 1.
    void count_each_into(Counter& counter, std::function<void(std::string_view)> tell) {
        counter_ = &counter;
        tell_ = std::move(tell);
    }

    void packet(const PacketRecord& record) override {
        PacketAddresses packet = packet_addresses(record.link_type, record.data);
        if (packet.kind != PacketKind::ip) {
            ++passed_over;
            return;
        }
        finder_.add_packet(packet, settings_.bytes ? record.original_length : 1, keys_);
        if (counter_ == nullptr) return;
        if (!counter_->add(keys_)) tell_("packet " + std::to_string(record.number) + ": " + std::string(counts_overflow));
        keys_.clear();
    }
    void problem(const CaptureProblem& problem) override {
        if (counter_ == nullptr) {
            problems.push_back(problem);
        } else {
            tell_(describe(problem));
        }
    }

    std::vector<CaptureProblem> problems;
    std::uint64_t passed_over = 0;

private:
    const KeyFinder& finder_;
    const Settings& settings_;
    FoundKeys& keys_;
    Counter* counter_ = nullptr;
    std::function<void(std::string_view)> tell_;
};

struct CapturePiece {
    FoundKeys keys;
    std::optional<PacketKeys> sink;
    std::optional<CaptureReader> start;  // for a count again packet by packet
    std::string_view bytes;
    bool at_end = false;
};

// Counts the packets of an open capture on the engine's threads (one piece at a time for
// one job), and tells its problems, each at its packet, and how many packets gave no
// addresses. A piece whose sum would take the total past 2^128 - 1 is read again packet by
// packet, each packet that would be told. False after a problem or a sum too large.
bool count_capture(CommandContext& context, LineReader& reader, CaptureKind kind, const Settings& settings,
                   TallyEngines& engines, const KeyFinder& finder, Counter& counter) {
    bool good = true;
    auto tell = [&](std::string_view reason) {
        context.report(reader.name(), reason);
        good = false;
    };
    ParallelRecords& engine = engines.records_engine();
    std::vector<CapturePiece> pieces(engine.slots());
    std::uint64_t passed_over = 0;
    FoundKeys packet_keys;
    engine.run(
        reader, kind,
        [&](std::size_t slot, ParallelRecords::Piece piece) {
            CapturePiece& own = pieces[slot];
            own.keys.clear();
            own.sink.emplace(finder, settings, own.keys);
            own.start = piece.reader;
            own.bytes = piece.bytes;
            own.at_end = piece.at_end;
            piece.reader.read(piece.bytes, piece.at_end, *own.sink);
        },
        [&](std::size_t slot) {
            CapturePiece& own = pieces[slot];
            passed_over += own.sink->passed_over;
            if (counter.add(own.keys)) {
                for (const CaptureProblem& problem : own.sink->problems) tell(describe(problem));
            } else {
                PacketKeys one_by_one(finder, settings, packet_keys);
                one_by_one.count_each_into(counter, tell);
                own.start->read(own.bytes, own.at_end, one_by_one);
            }
            return true;
        });
    if (passed_over > 0) context.report(reader.name(), packets_passed_over(passed_over));
    return good;
}

// Why an input cannot be read as the options ask; empty when it can.
std::string input_refusal(CaptureKind kind, const Settings& settings) {
    if (kind != CaptureKind::not_a_capture) {
        if (settings.counts) return a_capture_for("--counts");
        if (settings.weight_field() != 0) return a_capture_for("--weight-field");
        return "";
    }
    if (settings.view == TallyView::pairs) return not_a_capture_for("--pairs");
    if (settings.sides != PacketSides::both) {
        return not_a_capture_for(settings.sides == PacketSides::source ? "--src" : "--dst");
    }
    if (settings.bytes && settings.weight_field() == 0) return not_a_capture_for("--bytes");
    return "";
}

}  // namespace

// Counts every input as what it is: a capture found by its first bytes, else lines of
// text or of --counts. False after a bad line, a problem or an input refused or unreadable.
bool count_inputs(CommandContext& context, std::span<const std::string_view> paths, const Settings& settings,
                  unsigned jobs, const KeyFinder& finder, Counter& counter) {
    TallyEngines engines(jobs);
    bool good = true;
    bool readable = for_each_streamed_input(context, paths, [&](LineReader& reader) {
        std::string_view start;
        if (!reader.peek(capture_kind_bytes, start)) return;  // the failed read is told after
        CaptureKind kind = capture_kind(start);
        if (std::string refusal = input_refusal(kind, settings); !refusal.empty()) {
            context.report(reader.name(), refusal);
            good = false;
        } else if (kind != CaptureKind::not_a_capture) {
            good = count_capture(context, reader, kind, settings, engines, finder, counter) && good;
        } else if (settings.counts) {
            good = read_counts(context, reader, settings, engines, counter) && good;
        } else if (settings.weight_field() != 0) {
            good = count_weighed_text(context, reader, settings, engines, finder, counter) && good;
        } else {
            count_text(reader, engines, finder, counter);
        }
    });
    return readable && good;
}

}  // namespace netsift::tallying
