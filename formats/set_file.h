// The files a set is written as for a firewall, a router or a server: what each target
// takes (names, ranges, routes, labels, timeouts, counters, changes in place) and the
// settings of one file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "address/address.h"
#include "formats/parsed_template.h"

namespace netsift {

enum class Target {
    ipset,
    nft,
    iptables,
    ip6tables,
    nginx,
    apache,
    pf,
    bird,
    frr,
    cisco,
    cisco_acl,
    juniper,
    mikrotik,
    windows,
    aws_waf,
    template_text,
};

// What a target's file can hold and which options it takes.
struct TargetTraits {
    Target target;
    std::string_view format;  // the value of --format; "" for --template
    bool takes_name = true;   // needs --set
    bool ipv4 = true;         // the families its file holds
    bool ipv6 = true;
    bool ranges = false;     // --ranges: a range as one element
    bool routes = false;     // --routes: entries as routes, kept as given
    bool aggregate = false;  // --aggregate: routes with length ranges
    bool comments = false;   // --comments
    bool timeout = false;    // --timeout
    bool counters = false;   // --counters
    bool allow = false;      // --allow
    bool deny = false;       // --deny
    bool jump = false;       // --target
    bool changes = false;    // diff --format: a file that changes the set in place
    bool whole_space = true;  // can hold a /0; else the space goes in as its two halves
    // The most elements a family's part may hold; 0 for no bound.
    std::uint64_t family_limit = 0;
};

std::span<const TargetTraits> target_traits();
const TargetTraits& traits_of(Target target);
// The traits of a --format value; nullptr when no target has it.
const TargetTraits* traits_of_format(std::string_view format);

// One file's settings, as the command line gives them.
struct SetFile {
    Target target = Target::ipset;
    // --set: the name of the set, list, chain or rules; for nft also its family and table.
    std::string name;
    std::string nft_family;
    std::string nft_table;
    std::string jump = "DROP";  // iptables: --target
    bool allow = false;         // nginx, apache, windows, cisco-acl: allow the addresses
    bool deny = false;          // prefix lists: deny the routes
    std::optional<std::uint32_t> timeout;  // seconds
    bool comments = false;
    bool counters = false;
    bool ranges = false;
    bool aggregate = false;  // elements carry length ranges
    ParsedTemplate text;       // --template

    // The name of the IPv6 part where the target keeps the families apart in one namespace.
    std::string name6() const { return name + "6"; }
};

// The longest timeout every target takes: ipset's.
inline constexpr std::uint32_t longest_timeout = 2147483;

// Reads --set's value into the file's names for its target; returns what is wrong with it
// ("the set name holds ';': names hold letters, digits, _ and - only"), or "" when it is
// fine. Every name lands in a file that root or a router loads, so all are held to
// letters, digits, _ and -, a letter or _ first, and each to its target's own bounds.
std::string read_set_name(std::string_view value, SetFile& file);

// What is wrong with --target's value for iptables, or "".
std::string jump_problem(std::string_view value);

}  // namespace netsift
