// tally's options read into its settings.
#include "commands/tally/tally_settings.h"

#include <string_view>

#include "address/reader.h"
#include "cli/number_option.h"
#include "cli/prefix_option.h"
#include "cli/usage_messages.h"

namespace netsift::tallying {

namespace {

// A percentage above 0 and up to 100, in decimal with up to nine digits after the point,
// kept exactly as units of 10^-digits.
bool read_percentage(std::string_view text, HeavyShare& share) {
    // With no point, `find` gives npos and `substr(0, npos)` takes the whole text, so "5" is read
    // as a whole part with no fraction.
    std::size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // Three whole digits and nine of fraction keep `value` below 10^12, so the sums below can't
    // overflow 64 bits. ".5" passes, while an empty text or a lone "." is refused here.
    if ((whole.empty() && fraction.empty()) || whole.size() > 3 || fraction.size() > 9) return false;
    if (point != std::string_view::npos && fraction.empty()) return false;
    // The point is dropped and remembered in `units`: "12.5" ends as value 125 with units 10, so
    // no rounding enters the share.
    std::uint64_t value = 0;
    std::uint64_t units = 1;
    for (char c : whole) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    for (char c : fraction) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        units *= 10;
    }
    // The limit is scaled like the value: "100.0" gives 1000 against 100 * 10 and passes, "100.1"
    // gives 1001 and fails. `share` is written only after this test, so a refused text leaves it
    // as it was.
    if (value == 0 || value > 100 * units) return false;
    share.percent_units = value;
    share.units = units;
    return true;
}

}  // namespace

// Works in two passes: options that exclude each other are refused by presence alone, then values
// are read in the order of `parsed.options`. The first refusal returns at once and may leave
// `settings` partly filled, so they are usable only after an empty result.
std::string read_settings(const ParsedArguments& parsed, Settings& settings) {
    bool by = parsed.has(by4_option) || parsed.has(by6_option);
    bool distinct = parsed.has(distinct_option);
    bool heavy = parsed.has(hhh_option);
    bool in = parsed.has(in_option);
    bool pairs = parsed.has(pairs_option);
    // Meaningful only when `by` is true; with neither option given it still says "--by6".
    std::string_view by_name = parsed.has(by4_option) ? "--by4" : "--by6";
    if (heavy && (by || distinct)) return usage::exclusive("--hhh", by ? by_name : "--distinct");
    if (in && (by || distinct || heavy)) return usage::exclusive("--in", by ? by_name : distinct ? "--distinct" : "--hhh");
    if (pairs && (distinct || heavy || in)) {
        return usage::exclusive("--pairs", distinct ? "--distinct" : heavy ? "--hhh" : "--in");
    }
    // The checks above leave at most one of the four flags set, so the order of this chain decides
    // nothing. --by4 and --by6 choose no view: they set prefixes, which networks, distinct and
    // pairs use.
    settings.view = heavy      ? TallyView::heavy_hitters
                    : in       ? TallyView::entries
                    : distinct ? TallyView::distinct
                    : pairs    ? TallyView::pairs
                               : TallyView::networks;
    settings.by_label = parsed.has(by_label_option);
    if (settings.by_label && !in) return "--by-label needs --in";
    settings.json = parsed.has(json_option);
    settings.lines = parsed.has(lines_option);
    settings.counts = parsed.has(counts_option);
    if (settings.lines && settings.counts) return usage::exclusive("--lines", "--counts");
    if (pairs && settings.counts) return usage::exclusive("--pairs", "--counts");
    if (parsed.has(weight_field_option) && settings.counts) return usage::exclusive("--weight-field", "--counts");
    if (std::string refusal = read_packet_sides(parsed, settings.sides); !refusal.empty()) return refusal;
    // Must follow `read_packet_sides`, which fills `sides`. A pair is made of both ends of a
    // packet, so one side alone can't go with it.
    if (pairs && settings.sides != PacketSides::both) {
        return usage::exclusive("--pairs", settings.sides == PacketSides::source ? "--src" : "--dst");
    }
    if (std::string refusal = read_packet_weight(parsed, settings.bytes); !refusal.empty()) return refusal;
    ReadProblem problem;
    std::string refusal;
    for (const ParsedOption& option : parsed.options) {
        std::string_view value = option.value;
        switch (option.id) {
            case by4_option:
            case by6_option: {
                Family family = option.id == by4_option ? Family::ipv4 : Family::ipv6;
                std::string_view name = option.id == by4_option ? "--by4" : "--by6";
                // A reference, so that one call fills the prefix of whichever family the option
                // names.
                int& prefix = family == Family::ipv4 ? settings.ipv4_prefix : settings.ipv6_prefix;
                if (!read_prefix_option(value, family, prefix, problem)) {
                    return usage::bad_value(name, problem.text());
                }
                break;
            }
            case top_option:
                if (!read_number_option("--top", value, std::uint64_t{0}, largest_count, settings.top, refusal)) {
                    return refusal;
                }
                // `top` is 0 by default and --top 0 is accepted, so this flag alone tells the two
                // apart.
                settings.has_top = true;
                break;
            case min_option:
                if (!read_number_option("--min", value, Count{0}, largest_total, settings.min, refusal)) {
                    return refusal;
                }
                break;
            case weight_field_option:
                // The range starts at 1 because field 0 means no weight: `weighted()` would then
                // take each occurrence as one.
                if (!read_number_option("--weight-field", value, std::size_t{1}, largest_field_number,
                                        settings.weight_layout.field, refusal)) {
                    return refusal;
                }
                break;
            case hhh_option:
                if (!read_percentage(value, settings.share)) {
                    return usage::bad_value("--hhh", "not a percentage above 0 and up to 100: " + std::string(value));
                }
                break;
            // Flags were already read through `has`; the values of --in and --jobs are not read in
            // this loop.
            default: break;
        }
    }
    return "";
}

}  // namespace netsift::tallying
