// netsift sift: the lines of text that hold an address inside the networks.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "address/address_scanner.h"
#include "address/characters.h"
#include "address/entry_list.h"
#include "address/range_index.h"
#include "address/range_set.h"
#include "address/reader.h"
#include "address/text.h"
#include "capture/capture_reader.h"
#include "capture/packet_addresses.h"
#include "cli/jobs_option.h"
#include "cli/options.h"
#include "cli/streamed_input.h"
#include "cli/traffic_options.h"
#include "cli/usage_messages.h"
#include "commands/commands.h"
#include "io/escape.h"
#include "io/line_reader.h"
#include "io/piece_output.h"
#include "lists/list_files.h"
#include "threads/parallel_for.h"
#include "threads/parallel_lines.h"
#include "threads/parallel_records.h"

namespace netsift {

namespace {

enum SiftOption { invert_option, count_option, only_option, which_option, file_option, jobs_option };

constexpr OptionSpec own_options[] = {
    {invert_option, "", 'v', false},
    {count_option, "", 'c', false},
    {only_option, "", 'o', false},
    {which_option, "which", 0, false},
    {file_option, "file", 'f', true},
    jobs_option_spec(jobs_option),
};
// -f reads its lists as every list reader does; a capture's packets are looked at by the
// sides asked for.
constexpr auto sift_list_options = with_layout_options(own_options);
constexpr auto sift_options = join_options(std::span(sift_list_options), std::span(packet_side_options));

// The networks to look for: built into a set they answer "inside at all"; kept as a list
// of entries in the order given, "inside which entry first".
class Networks {
public:
    // The entries are written in their canonical form: what their lines wrote is not kept.
    Networks(bool with_labels, bool labels_on_terminal)
        : with_labels_(with_labels), labels_on_terminal_(labels_on_terminal), entries_(EntryTexts::dropped) {}

    bool with_labels() const { return with_labels_; }
    RangeSetBuilder& set_builder() { return set_builder_; }
    EntryList& entries() { return entries_; }

    // One entry of NETWORKS, which has no list.
    void add(const AddressRange& range, std::string_view text) {
        if (with_labels_) {
            entries_.add(range, text, "", {});
        } else {
            set_builder_.add(range);
        }
    }

    // The IPv4 lookups go through an index by the top 16 bits, which narrows each to the
    // ranges reaching into the address's /16.
    void prepare(unsigned jobs) {
        if (with_labels_) {
            entries_.index_narrowest(sort_tasks(jobs));
            // A label goes beside each entry when some line gave one or several files may match.
            label_column_ = entries_.any_label() || entries_.lists() > 1;
        } else {
            set_ = set_builder_.build(sort_tasks(jobs));
            ipv4_index_ = Ipv4Index<Ipv4Range>(set_.ipv4());
        }
    }

    bool contains(Address address) const {
        if (address.family == Family::ipv4) return ipv4_index_.find(static_cast<std::uint32_t>(address.bits)) != nullptr;
        return set_.contains(address);
    }
    // As contains, built for labels or not.
    bool holds(Address address) const {
        return with_labels_ ? entries_.narrowest(address).has_value() : contains(address);
    }

    // The narrowest entry holding the address written canonically and a tab, then with
    // the label column its label and a tab; false when no entry holds the address.
    template <class Out>
    bool write_which(Out& out, Address address) const {
        std::optional<std::size_t> entry = entries_.narrowest(address);
        if (!entry) return false;
        char* end = write_canonical_entry(out.reserve(range_text_capacity + 1), entries_.range(*entry));
        *end++ = '\t';
        out.commit(end);
        if (!label_column_) return true;
        if (labels_on_terminal_) {
            // A label is outside text, unlike the lines sift passes through: on a terminal
            // no byte of it may steer the screen.
            std::string label;
            entries_.write_shown_label(*entry, [&](std::string_view part) { label += part; });
            out.write(shown_text(label, true));
        } else {
            entries_.write_shown_label(*entry, [&](std::string_view part) { out.write(part); });
        }
        out.put('\t');
        return true;
    }

private:
    bool with_labels_;
    bool labels_on_terminal_;
    bool label_column_ = false;
    RangeSetBuilder set_builder_;
    EntryList entries_;
    RangeSet set_;
    Ipv4Index<Ipv4Range> ipv4_index_;
};

struct SiftMode {
    bool invert = false;
    bool count = false;
    bool only = false;
    bool which = false;
};

// The start of the line that holds `at`: just after the last line feed in [floor, at).
// An address stands anywhere in its line, so with SSE2 (baseline on x86-64) the search
// goes back sixteen bytes at a time.
std::size_t line_start(std::string_view lines, std::size_t floor, std::size_t at) {
#if defined(__SSE2__)
    const __m128i line_feeds = _mm_set1_epi8('\n');
    while (at - floor >= 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lines.data() + at - 16));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, line_feeds)));
        // The highest bit stands for the byte just before `at`.
        if (mask != 0) return at - static_cast<std::size_t>(std::countl_zero(mask) - 16);
        at -= 16;
    }
#endif
    while (at > floor && lines[at - 1] != '\n') --at;
    return at;
}

// The end of the line that holds `at`, its line feed included.
std::size_t line_end(std::string_view lines, std::size_t at) {
    std::size_t line_feed = lines.find('\n', at);
    return line_feed == std::string_view::npos ? lines.size() : line_feed + 1;
}

std::uint64_t count_lines(std::string_view lines) {
    if (lines.empty()) return 0;
    return static_cast<std::uint64_t>(std::count(lines.begin(), lines.end(), '\n')) + (lines.back() != '\n');
}

// Lines as they stand, straight from the input's buffer; a last line without a line feed
// gets one, so that the next file's first line stays a line of its own.
template <class Out>
void write_lines(Out& out, std::string_view lines) {
    if (lines.empty()) return;
    out.write(lines);
    if (lines.back() != '\n') out.put('\n');
}

// Whether the address lies inside the networks; with a label, the narrowest entry that
// holds it and a tab go out first, and its label and a tab with the label column.
template <class Out>
bool take_address(Out& out, const Networks& networks, const FoundAddress& found, bool label) {
    if (!label) return networks.contains(found.address);
    return networks.write_which(out, found.address);
}

// Writes what the mode asks for from a block of whole lines; counts the selected lines.
// The scanner runs over the whole block, since no address reaches over a line feed: only
// a line with a match is looked at as a line, so a line without one costs only the scan.
template <class Out>
void sift_lines(Out& out, std::string_view lines, const Networks& networks, SiftMode mode,
                std::uint64_t& selected) {
    AddressScanner scanner(lines);
    FoundAddress found;
    if (mode.only && !mode.count) {
        // Addresses alone: the lines they stand in do not matter, only whether any matched.
        while (scanner.next(found)) {
            if (!take_address(out, networks, found, mode.which)) continue;
            ++selected;
            out.write(lines.substr(found.begin, found.end - found.begin));
            out.end_line();
        }
        return;
    }
    bool label = mode.which && !mode.count && !mode.invert;
    std::size_t handled = 0;  // the end of the lines decided so far
    while (scanner.next(found)) {
        if (!take_address(out, networks, found, label)) continue;
        std::size_t begin = line_start(lines, handled, found.begin);
        std::size_t end = line_end(lines, found.end);
        if (mode.invert) {
            // The lines since the last match hold none: they are the selected ones.
            std::string_view unmatched = lines.substr(handled, begin - handled);
            selected += count_lines(unmatched);
            if (!mode.count) write_lines(out, unmatched);
        } else {
            ++selected;
            if (!mode.count) write_lines(out, lines.substr(begin, end - begin));
        }
        handled = end;
        scanner.skip_to(end);
    }
    if (mode.invert) {
        std::string_view unmatched = lines.substr(handled);
        selected += count_lines(unmatched);
        if (!mode.count) write_lines(out, unmatched);
    }
}

// Whether the text holds an address inside the networks.
bool holds_taken_address(std::string_view text, const Networks& networks) {
    AddressScanner scanner(text);
    FoundAddress found;
    while (scanner.next(found)) {
        if (networks.contains(found.address)) return true;
    }
    return false;
}

// What one piece of a run selected and wrote. Counting lines, the part of a line in
// pieces it holds (see ParallelLines::cut_long_lines) is not counted with the others:
// whether it holds an address taken counts once the line's last piece is taken.
struct SiftPiece {
    PieceOutput out;
    std::uint64_t selected = 0;
    bool part_of_line_taken = false;
};

// Sifts the text of an open input on the engine's threads (the calling one for one job),
// the pieces' output written and their counts added as they are taken, in the input's order.
void sift_text(CommandContext& context, ParallelLines& engine, std::vector<SiftPiece>& pieces, LineReader& reader,
               const Networks& networks, SiftMode mode, std::uint64_t& selected) {
    bool line_in_pieces_taken = false;  // of the line in pieces at hand
    engine.run(
        reader,
        [&](std::size_t slot, unsigned, std::string_view lines) {
            SiftPiece& piece = pieces[slot];
            piece.out.clear();
            piece.selected = 0;
            if (mode.count && (engine.continues_line(slot) || engine.runs_on(slot))) {
                // A piece that runs on is part of one line, whole.
                std::size_t part_end = engine.runs_on(slot) ? lines.size() : line_end(lines, 0);
                piece.part_of_line_taken = holds_taken_address(lines.substr(0, part_end), networks);
                lines.remove_prefix(part_end);
            }
            sift_lines(piece.out, lines, networks, mode, piece.selected);
        },
        [&](std::size_t slot) {
            SiftPiece& piece = pieces[slot];
            if (mode.count && (engine.continues_line(slot) || engine.runs_on(slot))) {
                line_in_pieces_taken = line_in_pieces_taken || piece.part_of_line_taken;
                if (!engine.runs_on(slot)) {
                    selected += line_in_pieces_taken != mode.invert;
                    line_in_pieces_taken = false;
                }
            }
            context.out.write(piece.out.bytes());
            selected += piece.selected;
            return !context.out.failed();
        });
}

// Selects the packets of a piece of a capture: a packet is inside when its source or its
// destination is (one of them with --src or --dst), the source looked at first. As the
// mode asks, writes the headers and sections with each selected record byte for byte, or
// a line for each (the entry, with --which, and the packet's number); counts them and
// keeps the piece's problems.
class PacketSifter final : public CaptureSink {
public:
    PacketSifter(PieceOutput& out, const Networks& networks, SiftMode mode, PacketSides sides, bool pcap_header)
        : out_(out), networks_(networks), mode_(mode), sides_(sides), pcap_header_(pcap_header) {}

    void header(CaptureHeaderKind kind, std::string_view bytes) override {
        if (mode_.count || mode_.which) return;
        switch (kind) {
            case CaptureHeaderKind::pcap_file_header:
                if (pcap_header_) out_.write(bytes);
                break;
            case CaptureHeaderKind::section_header: out_.write(section_header_for_part(bytes)); break;
            case CaptureHeaderKind::interface_description: out_.write(bytes); break;
        }
    }

    void packet(const PacketRecord& record) override {
        PacketAddresses packet = packet_addresses(record.link_type, record.data);
        std::optional<Address> inside;
        if (packet.kind == PacketKind::ip) {
            if (sides_ != PacketSides::destination && networks_.holds(packet.source)) {
                inside = packet.source;
            } else if (sides_ != PacketSides::source && networks_.holds(packet.destination)) {
                inside = packet.destination;
            }
        }
        if (inside.has_value() == mode_.invert) return;
        ++selected;
        if (mode_.count) return;
        if (!mode_.which) {
            out_.write(record.record);
            return;
        }
        networks_.write_which(out_, *inside);
        char* end = write_decimal(out_.reserve(decimal_text_capacity), record.number);
        out_.commit(end);
        out_.end_line();
    }

    void problem(const CaptureProblem& problem) override { problems.push_back(problem); }

    std::uint64_t selected = 0;
    std::vector<CaptureProblem> problems;

private:
    PieceOutput& out_;
    const Networks& networks_;
    SiftMode mode_;
    PacketSides sides_;
    bool pcap_header_;  // the input's file header is the output's
};

// What the run writes, as its first input decides: lines, or one capture of one kind.
struct SiftOutput {
    enum class Kind { undecided, text, pcap, pcapng };
    Kind kind = Kind::undecided;
    std::string pcap_header;  // the first pcap input's, the output's
    bool terminal_told = false;
};

// Why an input is not sifted into the output the run writes; empty when it is. A capture
// written keeps one pcap file header, so every pcap input must have the same.
std::string output_refusal(SiftOutput& output, CaptureKind kind, std::string_view start) {
    using Kind = SiftOutput::Kind;
    Kind wanted = kind == CaptureKind::pcap ? Kind::pcap : kind == CaptureKind::pcapng ? Kind::pcapng : Kind::text;
    if (output.kind == Kind::undecided) {
        output.kind = wanted;
        if (wanted == Kind::pcap) output.pcap_header = start;
        return "";
    }
    if (wanted == output.kind) {
        if (wanted == Kind::pcap && start != output.pcap_header) {
            return "a pcap file whose header is not the first one's, and the capture written has one";
        }
        return "";
    }
    if (output.kind == Kind::text) return "a capture, and sift writes lines of text from the inputs before it";
    if (wanted == Kind::text) return "not a capture, and sift writes a capture of the inputs before it";
    return "a capture of another format than the first, and sift writes one capture";
}

// What one piece of a capture selected and wrote.
struct CapturePiece {
    PieceOutput out;
    std::optional<PacketSifter> sifter;
};

// Sifts the packets of an open capture on the engine's threads (one piece at a time for
// one job), writing each piece's output as it is taken and telling its problems, each at
// its packet. False after a problem.
bool sift_capture(CommandContext& context, LineReader& reader, CaptureKind kind, ParallelRecords& engine,
                  std::vector<CapturePiece>& pieces, const Networks& networks, SiftMode mode, PacketSides sides,
                  bool pcap_header, std::uint64_t& selected) {
    bool good = true;
    engine.run(
        reader, kind,
        [&](std::size_t slot, ParallelRecords::Piece piece) {
            CapturePiece& own = pieces[slot];
            own.out.clear();
            own.sifter.emplace(own.out, networks, mode, sides, pcap_header);
            piece.reader.read(piece.bytes, piece.at_end, *own.sifter);
        },
        [&](std::size_t slot) {
            CapturePiece& own = pieces[slot];
            context.out.write(own.out.bytes());
            selected += own.sifter->selected;
            for (const CaptureProblem& problem : own.sifter->problems) {
                context.report(reader.name(), describe(problem));
                good = false;
            }
            return !context.out.failed();
        });
    return good;
}

}  // namespace

int run_sift(CommandContext& context, Arguments arguments) {
    ParsedArguments parsed = parse_options(sift_options, arguments);
    if (!parsed.ok()) return context.usage_error(parsed.error);
    SiftMode mode{parsed.has(invert_option), parsed.has(count_option), parsed.has(only_option),
                  parsed.has(which_option)};
    if (mode.invert && (mode.only || mode.which) && !mode.count) {
        return context.usage_error(usage::exclusive("-v", mode.only ? "-o" : "--which"));
    }
    PacketSides sides = PacketSides::both;
    if (std::string refusal = read_packet_sides(parsed, sides); !refusal.empty()) return context.usage_error(refusal);
    unsigned jobs = 1;
    if (!read_jobs(context, parsed, jobs_option, jobs)) return 2;
    std::vector<std::string_view> entry_files = parsed.values(file_option);
    std::span<const std::string_view> operands = parsed.operands;
    ListLayout layout;
    if (!read_layout(context, parsed, layout)) return 2;
    bool with_labels = mode.which && !mode.count;

    // Every entry is read before any text, so a bad one stops the run before it begins.
    Networks networks(with_labels, context.out.to_terminal());
    auto add_network = [&](const AddressRange& range, std::string_view text) { networks.add(range, text); };
    bool entries_good = true;
    if (entry_files.empty()) {
        if (operands.empty()) return context.usage_error(usage::missing_operand("NETWORKS"));
        entries_good = for_each_entry_in_argument(context, operands.front(), true, add_network);
        operands = operands.subspan(1);
    } else {
        // With -f, a first operand that reads wholly as entries is NETWORKS; else a FILE.
        auto probe = [](const AddressRange&, std::string_view) {};
        if (!operands.empty() && for_each_entry_in_argument(context, operands.front(), false, probe)) {
            for_each_entry_in_argument(context, operands.front(), true, add_network);
            operands = operands.subspan(1);
        }
        EntryThreads threads(jobs);
        EntryReadResult read = with_labels
                ? read_lists_into_entry_list(context, entry_files, layout, networks.entries(), &threads)
                : read_lists_into_set(context, entry_files, layout, networks.set_builder(), &threads);
        entries_good = read.good();
    }
    if (!entries_good) return 2;
    if (with_labels && !networks.entries().fits_index()) {
        context.report(context.name, "too many entries");
        return 2;
    }
    if (context.would_wait_on_terminal(operands.size())) return context.print_usage();
    networks.prepare(jobs);

    std::uint64_t selected = 0;
    bool good = true;
    std::unique_ptr<ParallelLines> text_engine;  // made when an input of text first comes
    std::vector<SiftPiece> text_pieces;
    std::unique_ptr<ParallelRecords> capture_engine;  // the same for captures
    std::vector<CapturePiece> capture_pieces;
    // Without -c or --which, the output is what the first input is: lines, or a capture.
    bool writes_inputs = !mode.count && !mode.which && !mode.only;
    bool writes_lines = !mode.count && !mode.only;
    SiftOutput output;
    bool readable = for_each_streamed_input(context, operands, [&](LineReader& reader) {
        std::string_view start;
        if (!reader.peek(std::max<std::size_t>(capture_kind_bytes, 24), start)) return;  // told after
        CaptureKind kind = capture_kind(start.substr(0, capture_kind_bytes));
        std::string refusal;
        if (kind != CaptureKind::not_a_capture && mode.only) refusal = a_capture_for("-o");
        if (kind == CaptureKind::not_a_capture && sides != PacketSides::both) {
            refusal = not_a_capture_for(sides == PacketSides::source ? "--src" : "--dst");
        }
        bool first_pcap = false;
        if (refusal.empty() && writes_inputs) {
            if (kind != CaptureKind::not_a_capture && context.files.standard_output_is_terminal()) {
                if (!output.terminal_told) context.report(context.name, "a capture is not written to a terminal");
                output.terminal_told = true;
                good = false;
                return;
            }
            first_pcap = kind == CaptureKind::pcap && output.kind == SiftOutput::Kind::undecided;
            refusal = output_refusal(output, kind, kind == CaptureKind::pcap ? start.substr(0, 24) : start);
        }
        if (!refusal.empty()) {
            context.report(reader.name(), refusal);
            good = false;
            return;
        }
        if (kind != CaptureKind::not_a_capture) {
            if (!capture_engine) {
                capture_engine = std::make_unique<ParallelRecords>(jobs);
                capture_pieces.resize(capture_engine->slots());
                for (CapturePiece& piece : capture_pieces) piece.out = PieceOutput(context.out.line_end());
            }
            good = sift_capture(context, reader, kind, *capture_engine, capture_pieces, networks, mode, sides,
                                first_pcap, selected) &&
                   good;
            return;
        }
        if (!text_engine) {
            text_engine = std::make_unique<ParallelLines>(jobs);
            // Lines that are not written are read in bounded memory, however long.
            if (!writes_lines) text_engine->cut_long_lines();
            text_pieces.resize(text_engine->slots());
            for (SiftPiece& piece : text_pieces) piece.out = PieceOutput(context.out.line_end());
        }
        sift_text(context, *text_engine, text_pieces, reader, networks, mode, selected);
    });
    bool unreadable = !readable || !good;
    if (mode.count) {
        char text[decimal_text_capacity];
        context.out.write({text, static_cast<std::size_t>(write_decimal(text, selected) - text)});
        context.out.end_line();
    }
    if (unreadable) return 2;
    return selected > 0 ? 0 : 1;
}

}  // namespace netsift
