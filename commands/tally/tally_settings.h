// tally's options: their table and the settings they come to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "address/address.h"
#include "address/entry_line.h"
#include "address/heavy_hitters.h"
#include "address/tally.h"
#include "capture/packet_addresses.h"
#include "cli/jobs_option.h"
#include "cli/options.h"
#include "cli/traffic_options.h"
#include "lists/list_files.h"

namespace netsift::tallying {

enum TallyOption {
    by4_option,
    by6_option,
    top_option,
    min_option,
    distinct_option,
    hhh_option,
    in_option,
    json_option,
    lines_option,
    counts_option,
    jobs_option,
    by_label_option,
    pairs_option,
    weight_field_option,
};

inline constexpr OptionSpec own_options[] = {
    {by4_option, "by4", 0, true},
    {by6_option, "by6", 0, true},
    {top_option, "top", 0, true},
    {min_option, "min", 0, true},
    {distinct_option, "distinct", 0, false},
    {hhh_option, "hhh", 0, true},
    {in_option, "in", 'f', true},
    {json_option, "json", 0, false},
    {lines_option, "lines", 0, false},
    {counts_option, "counts", 0, false},
    jobs_option_spec(jobs_option),
    {by_label_option, "by-label", 0, false},
    {pairs_option, "pairs", 0, false},
    {weight_field_option, "weight-field", 0, true},
};
// --in reads its lists as sift -f does, tables included; a capture's packets count by
// the sides and weights asked for.
inline constexpr auto tally_list_options = with_layout_options(own_options);
inline constexpr auto tally_packet_options =
    join_options(std::span(packet_side_options), std::span(packet_weight_options));
inline constexpr auto tally_options = join_options(std::span(tally_list_options), std::span(tally_packet_options));

enum class TallyView { networks, distinct, heavy_hitters, entries, pairs };

struct Settings {
    TallyView view = TallyView::networks;
    int ipv4_prefix = 32;
    int ipv6_prefix = 128;
    bool has_top = false;
    std::uint64_t top = 0;
    Count min = 0;  // as large as any count
    HeavyShare share;
    bool json = false;
    bool lines = false;
    bool counts = false;
    bool by_label = false;  // --in's counts added up by label
    PacketSides sides = PacketSides::both;
    bool bytes = false;  // a packet counts its length on the wire, not one
    // A line of text counts the number in this field (1-based; 0: none), split as the
    // layout's delimiter splits fields.
    LineLayout weight_layout;

    std::size_t weight_field() const { return weight_layout.field; }
    // Whether an occurrence may count more than one: then each key is kept with its weight.
    bool weighted() const { return bytes || weight_field() != 0; }
    int prefix(Family family) const { return family == Family::ipv4 ? ipv4_prefix : ipv6_prefix; }
    // The length every count must be known at: the addresses themselves for the views
    // that look at them one by one.
    int needed_prefix(Family family) const { return view == TallyView::networks ? prefix(family) : bit_width(family); }
};

inline constexpr std::uint64_t largest_count = ~std::uint64_t{0};

// Reads the options into settings; a usage error's message otherwise.
std::string read_settings(const ParsedArguments& parsed, Settings& settings);

}  // namespace netsift::tallying
