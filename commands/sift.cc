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
#include "address/narrowest_entry.h"
#include "address/range_index.h"
#include "address/range_set.h"
#include "address/reader.h"
#include "address/text.h"
#include "cli/jobs_option.h"
#include "cli/options.h"
#include "cli/streamed_input.h"
#include "cli/usage_messages.h"
#include "commands/commands.h"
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

// Where an entry of a -f file came from and the label its line gave, if any; the
// labels of all entries share one string.
struct EntrySource {
    std::uint32_t file;  // among the -f files; no_file for NETWORKS
    std::uint64_t line;
    std::size_t label_start;
    std::size_t label_size;
};
constexpr std::uint32_t no_file = UINT32_MAX;

// The networks to look for: each family's entries in the order given; built into a set
// they answer "inside at all", cut into labelled pieces "inside which entry first".
class Networks {
public:
    // The entries in the order given: the narrowest labels of --which count on it.
    RangeSetBuilder entries{RangeSetBuilder::Order::as_given};

    // For --which: each entry's source, by family, in the order of `entries`.
    std::vector<EntrySource> ipv4_sources;
    std::vector<EntrySource> ipv6_sources;
    std::string labels;
    std::vector<std::string> file_names;
    // Whether a label goes beside each entry: some line gave one, or several files may match.
    bool label_column = false;

    void add_source(Family family, EntrySource source) {
        (family == Family::ipv4 ? ipv4_sources : ipv6_sources).push_back(source);
    }
    // The NETWORKS entries have no source; they are given before the files.
    void add_argument_sources() {
        ipv4_sources.resize(entries.size(Family::ipv4), {no_file, 0, 0, 0});
        ipv6_sources.resize(entries.size(Family::ipv6), {no_file, 0, 0, 0});
    }

    // The IPv4 lookups go through an index by the top 16 bits, which narrows each to the
    // ranges reaching into the address's /16.
    void prepare(bool with_labels, unsigned jobs) {
        if (with_labels) {
            ipv4_entries_ = entries.ipv4();
            ipv6_entries_ = entries.ipv6();
            ipv4_pieces_ = narrowest_pieces(entries.ipv4(), sort_tasks(jobs));
            ipv6_pieces_ = narrowest_pieces(entries.ipv6(), sort_tasks(jobs));
            ipv4_piece_index_ = Ipv4Index<LabelledPiece<std::uint32_t>>(ipv4_pieces_);
        } else {
            set_ = entries.build(sort_tasks(jobs));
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
        bool ipv4 = address.family == Family::ipv4;
        const LabelledPiece<std::uint32_t>* piece4 = nullptr;
        const LabelledPiece<uint128>* piece6 = nullptr;
        if (ipv4) {
            piece4 = ipv4_piece_index_.find(static_cast<std::uint32_t>(address.bits));
        } else {
            piece6 = find_piece(ipv6_pieces_, address.bits);
        }
        if (piece4 == nullptr && piece6 == nullptr) return false;
        std::uint32_t entry = piece4 != nullptr ? piece4->entry : piece6->entry;
        AddressRange range = ipv4 ? AddressRange{Family::ipv4, ipv4_entries_[entry].first, ipv4_entries_[entry].last}
                                  : AddressRange{Family::ipv6, ipv6_entries_[entry].first, ipv6_entries_[entry].last};
        char* end = write_entry(out.reserve(range_text_capacity + 1), range);
        *end++ = '\t';
        out.commit(end);
        if (!label_column) return true;
        write_label(out, (ipv4 ? ipv4_sources : ipv6_sources)[entry]);
        out.put('\t');
        return true;
    }

private:
    // The entry's label as write_entry_label words it; empty for an entry of NETWORKS.
    template <class Out>
    void write_label(Out& out, const EntrySource& source) const {
        if (source.file == no_file) return;
        write_entry_label([&](std::string_view part) { out.write(part); }, file_names[source.file],
                          std::string_view(labels).substr(source.label_start, source.label_size), source.line,
                          file_names.size() > 1);
    }

    // A CIDR when the range is one block, else FIRST-LAST.
    static char* write_entry(char* out, AddressRange range) {
        std::optional<Network> block = single_block(range);
        return block ? write_network(out, *block) : write_range(out, range);
    }

    RangeSet set_;
    std::span<const Ipv4Range> ipv4_entries_;
    std::span<const Ipv6Range> ipv6_entries_;
    std::vector<LabelledPiece<std::uint32_t>> ipv4_pieces_;
    Ipv4Index<LabelledPiece<std::uint32_t>> ipv4_piece_index_;
    Ipv4Index<Ipv4Range> ipv4_index_;
    std::vector<LabelledPiece<uint128>> ipv6_pieces_;
};

// The NETWORKS argument: entries separated by commas. False after reporting each bad one.
bool read_entry_list(CommandContext& context, std::string_view list, RangeSetBuilder& entries, bool report) {
    bool good = true;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = list.find(',', start);
        std::string_view piece = list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        AddressRange range;
        ReadProblem problem;
        if (trim_blanks(piece).empty()) {
            if (report) context.report(list, "empty entry");
            good = false;
        } else if (read_entry(piece, range, problem)) {
            entries.add(range);
        } else {
            if (report) context.report(piece, problem.text());
            good = false;
        }
        if (comma == std::string_view::npos) return good;
        start = comma + 1;
    }
}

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

// Keeps where an entry of a -f file came from and its own label.
void add_label(Networks& networks, std::uint32_t file, Family family, std::uint64_t line, std::string_view own_label) {
    EntrySource source{file, line, networks.labels.size(), own_label.size()};
    networks.labels += own_label;
    networks.label_column = networks.label_column || source.label_size > 0;
    networks.add_source(family, source);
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
    LineLayout layout;
    if (!read_layout(context, parsed, layout)) return 2;
    bool with_labels = mode.which && !mode.count;

    // Every entry is read before any text, so a bad one stops the run before it begins.
    Networks networks;
    bool entries_good = true;
    if (entry_files.empty()) {
        if (operands.empty()) return context.usage_error(usage::missing_operand("NETWORKS"));
        entries_good = read_entry_list(context, operands.front(), networks.entries, true);
        operands = operands.subspan(1);
    } else {
        // With -f, a first operand that reads wholly as entries is NETWORKS; else a FILE.
        RangeSetBuilder probe;
        if (!operands.empty() && read_entry_list(context, operands.front(), probe, false)) {
            read_entry_list(context, operands.front(), networks.entries, true);
            operands = operands.subspan(1);
        }
        if (with_labels) networks.add_argument_sources();
        std::unique_ptr<EntryThreads> threads;  // none for one thread
        if (jobs > 1) threads = std::make_unique<EntryThreads>(jobs);
        for (std::string_view path : entry_files) {
            auto file = static_cast<std::uint32_t>(networks.file_names.size());
            networks.file_names.emplace_back(input_name(path));
            EntryOrigins origins = [&](Family family, std::uint64_t line, std::string_view own_label) {
                add_label(networks, file, family, line, own_label);
            };
            EntryReadResult read = read_entry_file(context, path, layout, networks.entries, threads.get(),
                                                   with_labels ? &origins : nullptr);
            if (read.bad_lines > 0 || read.unreadable) entries_good = false;
        }
        if (networks.file_names.size() > 1) networks.label_column = true;
    }
    if (!entries_good) return 2;
    if (networks.entries.size(Family::ipv4) >= UINT32_MAX || networks.entries.size(Family::ipv6) >= UINT32_MAX) {
        context.report(context.name, "too many entries");
        return 2;
    }
    if (context.would_wait_on_terminal(operands.size())) return context.print_usage();
    networks.prepare(mode.which && !mode.count, jobs);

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
