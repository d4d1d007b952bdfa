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
#include "cli/jobs_option.h"
#include "cli/options.h"
#include "cli/streamed_input.h"
#include "cli/usage_messages.h"
#include "commands/commands.h"
#include "io/escape.h"
#include "io/line_reader.h"
#include "io/piece_output.h"
#include "lists/entry_list.h"
#include "threads/parallel_for.h"
#include "threads/parallel_lines.h"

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
constexpr auto sift_options = with_layout_options(own_options);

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

// What one piece of a parallel run selected and wrote.
struct SiftPiece {
    PieceOutput out;
    std::uint64_t selected = 0;
};

void sift_text_in_parallel(CommandContext& context, ParallelLines& engine, std::vector<SiftPiece>& pieces,
                           LineReader& reader, const Networks& networks, SiftMode mode, std::uint64_t& selected) {
    engine.run(
        reader,
        [&](std::size_t slot, unsigned, std::string_view lines) {
            SiftPiece& piece = pieces[slot];
            piece.out.clear();
            piece.selected = 0;
            sift_lines(piece.out, lines, networks, mode, piece.selected);
        },
        [&](std::size_t slot) {
            SiftPiece& piece = pieces[slot];
            context.out.write(piece.out.bytes());
            selected += piece.selected;
            return !context.out.failed();
        });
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
        entries_good = read_network_list(context, operands.front(), true, add_network);
        operands = operands.subspan(1);
    } else {
        // With -f, a first operand that reads wholly as entries is NETWORKS; else a FILE.
        auto probe = [](const AddressRange&, std::string_view) {};
        if (!operands.empty() && read_network_list(context, operands.front(), false, probe)) {
            read_network_list(context, operands.front(), true, add_network);
            operands = operands.subspan(1);
        }
        std::unique_ptr<EntryThreads> threads;  // none for one thread
        if (jobs > 1) threads = std::make_unique<EntryThreads>(jobs);
        EntryReadResult read = with_labels
                                   ? read_entry_files(context, entry_files, layout, networks.entries(), threads.get())
                                   : read_entry_files(context, entry_files, layout, networks.set_builder(), threads.get());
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
    bool unreadable = false;
    if (jobs > 1) {
        ParallelLines engine(jobs);
        std::vector<SiftPiece> pieces(engine.slots());
        for (SiftPiece& piece : pieces) piece.out = PieceOutput(context.out.line_end());
        unreadable = !for_each_streamed_input(context, operands, [&](LineReader& reader) {
            sift_text_in_parallel(context, engine, pieces, reader, networks, mode, selected);
        });
    } else {
        unreadable = !read_streamed_text(context, operands, [&](std::string_view lines) {
            sift_lines(context.out, lines, networks, mode, selected);
        });
    }
    if (mode.count) {
        char text[decimal_text_capacity];
        context.out.write({text, static_cast<std::size_t>(write_decimal(text, selected) - text)});
        context.out.end_line();
    }
    if (unreadable) return 2;
    return selected > 0 ? 0 : 1;
}

}  // namespace netsift
