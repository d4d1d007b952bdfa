// netsift overlaps: the entries of lists that share addresses with another entry.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "address/set_relations.h"
#include "address/text.h"
#include "cli/options.h"
#include "commands/commands.h"
#include "io/buffer_text.h"
#include "io/escape.h"
#include "lists/list_files.h"

namespace netsift {

namespace {

enum OverlapsOption { json_option };

constexpr OptionSpec own_options[] = {
    {json_option, "json", 0, false},
};
constexpr auto overlaps_options = with_layout_options(own_options);

// Where an entry stands and how it was written; the texts of all entries share one string.
struct Place {
    std::uint32_t file;
    Family family;
    std::uint64_t line;
    std::size_t text_start;
    std::size_t text_size;
};

// Every entry of every list in the order given, each family's ranges apart for the sweep.
struct Entries {
    std::vector<std::string> file_names;
    std::vector<Place> places;
    std::string texts;
    std::vector<Ipv4Range> ipv4;
    std::vector<std::uint32_t> ipv4_places;
    std::vector<Ipv6Range> ipv6;
    std::vector<std::uint32_t> ipv6_places;

    void add(std::uint32_t file, const ListedEntry& entry) {
        auto place = static_cast<std::uint32_t>(places.size());
        places.push_back({file, entry.range.family, entry.line_number, texts.size(), entry.written.size()});
        texts += entry.written;
        if (entry.range.family == Family::ipv4) {
            ipv4.push_back({static_cast<std::uint32_t>(entry.range.first), static_cast<std::uint32_t>(entry.range.last)});
            ipv4_places.push_back(place);
        } else {
            ipv6.push_back({entry.range.first, entry.range.last});
            ipv6_places.push_back(place);
        }
    }

    std::string_view text(const Place& place) const { return std::string_view(texts).substr(place.text_start, place.text_size); }

    AddressRange range(std::uint32_t place) const;

    // Where each entry stands in its family's list.
    std::vector<std::uint32_t> family_index;
};

AddressRange Entries::range(std::uint32_t place) const {
    std::uint32_t index = family_index[place];
    if (places[place].family == Family::ipv4) return {Family::ipv4, ipv4[index].first, ipv4[index].last};
    return {Family::ipv6, ipv6[index].first, ipv6[index].last};
}

char* put_number(char* out, std::uint64_t value) { return std::to_chars(out, out + 24, value).ptr; }

class PairWriter {
public:
    PairWriter(OutputStream& out, const Entries& entries, bool json) : out_(out), entries_(entries), json_(json) {
        // A file name is outside text: on a terminal no byte of it may steer the screen.
        for (const std::string& name : entries.file_names) shown_names_.push_back(shown_text(name, out.to_terminal()));
    }

    void write(EntryPair pair) {
        AddressRange a = entries_.range(pair.first);
        AddressRange b = entries_.range(pair.second);
        AddressRange shared{a.family, std::max(a.first, b.first), std::min(a.last, b.last)};
        if (json_) {
            out_.write("{\"first\": ");
            write_json_entry(pair.first);
            out_.write(", \"second\": ");
            write_json_entry(pair.second);
            out_.write(", \"shared\": \"");
            out_.commit(write_range(out_.reserve(range_text_capacity), shared));
            out_.write("\"}");
        } else {
            write_entry(pair.first);
            out_.put('\t');
            write_entry(pair.second);
            out_.put('\t');
            out_.commit(write_range(out_.reserve(range_text_capacity), shared));
        }
        out_.end_line();
    }

private:
    // FILE:LINE, a tab, the entry; a tab inside the entry is written as a blank, so that
    // the line keeps its five fields.
    void write_entry(std::uint32_t index) {
        const Place& place = entries_.places[index];
        out_.write(shown_names_[place.file]);
        char* p = out_.reserve(32);
        *p++ = ':';
        p = put_number(p, place.line);
        *p++ = '\t';
        out_.commit(p);
        for (char c : entries_.text(place)) out_.put(c == '\t' ? ' ' : c);
    }

    void write_json_entry(std::uint32_t index) {
        const Place& place = entries_.places[index];
        out_.write("{\"file\": \"");
        write_json_string_content(out_, entries_.file_names[place.file]);
        char* p = out_.reserve(48);
        p = put_text(p, "\", \"line\": ");
        p = put_number(p, place.line);
        out_.commit(put_text(p, ", \"entry\": \""));
        write_json_string_content(out_, entries_.text(place));
        out_.write("\"}");
    }

    OutputStream& out_;
    const Entries& entries_;
    bool json_;
    std::vector<std::string> shown_names_;
};

}  // namespace

int run_overlaps(CommandContext& context, Arguments arguments) {
    ParsedArguments parsed = parse_options(overlaps_options, arguments);
    if (!parsed.ok()) return context.usage_error(parsed.error);
    ListLayout layout;
    if (!read_layout(context, parsed, layout)) return 2;
    std::vector<std::string_view> paths = parsed.operands;
    if (context.would_wait_on_terminal(paths.size())) return context.print_usage();
    if (paths.empty()) paths.push_back("-");

    Entries entries;
    EntryReadResult read =
        for_each_entry_in_lists(context, paths, layout, entries.file_names,
                                [&](std::uint32_t file, const ListedEntry& entry) { entries.add(file, entry); });
    if (read.unreadable) return 2;
    if (entries.places.size() >= UINT32_MAX) {
        context.report(context.name, "too many entries");
        return 2;
    }
    entries.family_index.resize(entries.places.size());
    for (std::uint32_t index = 0; index < entries.ipv4_places.size(); ++index) entries.family_index[entries.ipv4_places[index]] = index;
    for (std::uint32_t index = 0; index < entries.ipv6_places.size(); ++index) entries.family_index[entries.ipv6_places[index]] = index;

    // The pairs are printed a window of first entries at a time, each window's pairs sorted,
    // so that memory follows the entries and the window, not the pairs, which may be as
    // many as the entries squared. A window widens while its pairs stay well under the
    // budget and narrows when it would pass it (but for a single first entry, whose pairs
    // are fewer than the entries).
    std::vector<std::uint32_t> ipv4_by_first = order_by_first<std::uint32_t>(entries.ipv4);
    std::vector<std::uint32_t> ipv6_by_first = order_by_first<uint128>(entries.ipv6);
    const std::size_t count = entries.places.size();
    const std::size_t budget = std::max<std::size_t>(std::size_t{1} << 16, 8 * count);
    std::vector<EntryPair> pairs;
    auto window_pairs = [&](const auto& ranges, const std::vector<std::uint32_t>& by_first,
                            const std::vector<std::uint32_t>& places, std::size_t from, std::size_t to,
                            std::size_t limit) {
        auto family_index = [&](std::size_t place) {
            return static_cast<std::uint32_t>(std::lower_bound(places.begin(), places.end(), place) - places.begin());
        };
        using Bits = decltype(ranges.front().first);
        return for_each_overlap_from<Bits>(ranges, by_first, family_index(from), family_index(to),
                                           [&](std::uint32_t a, std::uint32_t b) {
                                               pairs.push_back({places[a], places[b]});
                                               return pairs.size() <= limit;
                                           });
    };
    PairWriter writer(context.out, entries, parsed.has(json_option));
    bool any = false;
    for (std::size_t from = 0, width = 1; from < count && !context.out.failed();) {
        std::size_t to = std::min(count, from + width);
        std::size_t limit = to - from > 1 ? budget : SIZE_MAX;
        pairs.clear();
        if (!window_pairs(entries.ipv4, ipv4_by_first, entries.ipv4_places, from, to, limit) ||
            !window_pairs(entries.ipv6, ipv6_by_first, entries.ipv6_places, from, to, limit)) {
            width = std::max<std::size_t>(1, (to - from) / 2);
            continue;
        }
        std::sort(pairs.begin(), pairs.end(), [](EntryPair a, EntryPair b) {
            return a.first != b.first ? a.first < b.first : a.second < b.second;
        });
        for (EntryPair pair : pairs) {
            if (context.out.failed()) break;
            writer.write(pair);
        }
        any = any || !pairs.empty();
        from = to;
        if (pairs.size() < budget / 2) width *= 2;
    }
    if (read.bad_lines > 0) return 2;
    return any ? 1 : 0;
}

}  // namespace netsift
