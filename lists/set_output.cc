// The options of prefix lengths and firewall formats of the list commands.
#include "lists/set_output.h"

#include <algorithm>
#include <vector>

#include "cli/number_option.h"
#include "cli/usage_messages.h"

namespace netsift {

namespace {

// nftables names hold 255 characters, and NAME6 one more than NAME.
constexpr std::size_t nft_name_capacity = 255;
// ipset names hold 31 characters; the IPv6 set's temporary NAME6.tmp is 5 more than NAME.
constexpr std::size_t ipset_name_capacity = 31;
constexpr std::string_view ipset_temporary_suffix = ".tmp";

constexpr std::string_view nft_families[] = {"ip", "ip6", "inet", "arp", "bridge", "netdev"};

// Words nft reads as its own in place of a name (nftables 1.0.6, the words of its manual
// tried one by one): a set or table of such a name makes the whole file fail to load.
constexpr std::string_view nft_keywords[] = {
    "accept", "add", "ah", "all", "and", "arp", "bridge", "cgroup", "chain", "comment", "comp", "constant",
    "continue", "counter", "cpu", "create", "ct", "day", "dccp", "define", "delete", "describe", "device",
    "devices", "dnat", "drop", "dst", "dup", "dynamic", "ecn", "element", "elements", "esp", "ether",
    "exists", "expires", "exthdr", "fib", "flags", "flow", "flowtable", "flush", "frag", "fwd", "get",
    "goto", "handle", "hbh", "hook", "hour", "ibrname", "icmp", "icmpv6", "igmp", "iif", "iifgroup",
    "iifname", "iiftype", "include", "index", "inet", "insert", "interval", "ip", "ip6", "ipsec", "jhash",
    "jump", "limit", "list", "log", "lt", "map", "mark", "masquerade", "meta", "mh", "missing", "monitor",
    "ne", "netdev", "nftrace", "not", "notrack", "numgen", "obrname", "offload", "oif", "oifgroup",
    "oifname", "oiftype", "or", "osf", "pkttype", "policy", "position", "priority", "queue", "quota",
    "random", "redefine", "redirect", "reject", "rename", "replace", "reset", "return", "rt", "rtclassid",
    "rule", "ruleset", "sctp", "secmark", "set", "size", "skgid", "skuid", "snat", "socket", "srh",
    "symhash", "synproxy", "table", "tcp", "th", "time", "timeout", "tproxy", "type", "typeof", "udp",
    "udplite", "undefine", "update", "vlan", "vmap", "xt",
};

// Lengths from 0 to width separated by commas; false, with the usage message in
// `problem`, at the first that is not one.
bool read_lengths(std::string_view option, std::string_view text, int width, std::vector<int>& lengths,
                  std::string& problem) {
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = text.find(',', start);
        unsigned length = 0;
        std::string_view item = text.substr(start, comma == std::string_view::npos ? comma : comma - start);
        if (!read_number_option(option, item, 0u, static_cast<unsigned>(width), length, problem)) return false;
        lengths.push_back(static_cast<int>(length));
        if (comma == std::string_view::npos) return true;
        start = comma + 1;
    }
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A character of a refused name, shown so that the message itself stays plain text.
std::string shown_character(char c) {
    if (c >= ' ' && c < 0x7f) return std::string("'") + c + "'";
    constexpr char hex[] = "0123456789abcdef";
    unsigned byte = static_cast<unsigned char>(c);
    return std::string("byte 0x") + hex[byte >> 4] + hex[byte & 0xf];
}

// What is wrong with one name, `what` naming it in the message ("the set name").
std::string name_problem(std::string_view what, std::string_view name, std::size_t capacity) {
    if (name.empty()) return std::string(what) + " is empty";
    if (!is_letter(name[0]) && name[0] != '_') {
        return std::string(what) + " starts with " + shown_character(name[0]) + ": it must start with a letter or _";
    }
    for (char c : name) {
        if (!is_letter(c) && !(c >= '0' && c <= '9') && c != '_' && c != '-') {
            return std::string(what) + " holds " + shown_character(c) + ": names hold letters, digits, _ and - only";
        }
    }
    if (name.size() > capacity) {
        return std::string(what) + " is longer than " + std::to_string(capacity) + " characters";
    }
    return "";
}

std::string option_name(int id) {
    for (const OptionSpec& spec : set_output_options) {
        if (spec.id == id) return "--" + std::string(spec.long_name);
    }
    return "";
}

std::string_view last_value(const ParsedArguments& parsed, int id) {
    std::string_view value;
    for (const ParsedOption& option : parsed.options) {
        if (option.id == id) value = option.value;
    }
    return value;
}

}  // namespace

std::string read_set_names(SetFormat format, std::string_view value, SetOutput& output) {
    if (format == SetFormat::ipset) {
        std::size_t capacity = ipset_name_capacity - 1 - ipset_temporary_suffix.size();
        std::string problem = name_problem("the set name", value, capacity);
        if (!problem.empty()) {
            if (value.size() > capacity && problem.find("longer") != std::string::npos) {
                problem += " (ipset names hold 31, and NAME6.tmp needs 5 more)";
            }
            return problem;
        }
        output.name = value;
        return "";
    }
    std::size_t first_slash = value.find('/');
    std::size_t second_slash = first_slash == std::string_view::npos ? first_slash : value.find('/', first_slash + 1);
    if (second_slash == std::string_view::npos || value.find('/', second_slash + 1) != std::string_view::npos) {
        return "--set takes FAMILY/TABLE/NAME for nft";
    }
    std::string_view family = value.substr(0, first_slash);
    std::string_view table = value.substr(first_slash + 1, second_slash - first_slash - 1);
    std::string_view name = value.substr(second_slash + 1);
    bool known = false;
    for (std::string_view candidate : nft_families) known = known || candidate == family;
    if (!known) {
        std::string problem = name_problem("the family", family, 16);
        if (!problem.empty()) return problem;
        return "unknown nftables family " + std::string(family) + ": ip, ip6, inet, arp, bridge or netdev";
    }
    std::string problem = name_problem("the table name", table, nft_name_capacity);
    if (problem.empty()) problem = name_problem("the set name", name, nft_name_capacity - 1);
    if (!problem.empty()) return problem;
    for (auto [what, word] : {std::pair{"the table name ", table}, std::pair{"the set name ", name}}) {
        if (std::binary_search(std::begin(nft_keywords), std::end(nft_keywords), word)) {
            return what + std::string(word) + " is an nft keyword, which nft does not take as a name";
        }
    }
    output.nft_family = family;
    output.table = table;
    output.name = name;
    return "";
}

bool read_set_output(CommandContext& context, const ParsedArguments& parsed, ListView view, SetOutput& output) {
    auto refuse = [&context](const std::string& message) {
        context.usage_error(message);
        return false;
    };
    if (parsed.has(format_option)) {
        std::string_view format = last_value(parsed, format_option);
        if (format == "plain") {
            output.format = SetFormat::plain;
        } else if (format == "ipset") {
            output.format = SetFormat::ipset;
        } else if (format == "nft") {
            output.format = SetFormat::nft;
        } else {
            return refuse(usage::bad_value("--format", "not plain, ipset or nft"));
        }
    }
    if (output.format != SetFormat::plain) {
        const char* format = output.format == SetFormat::ipset ? "--format ipset" : "--format nft";
        const char* other = view.count ? "--count" : view.json ? "--json" : nullptr;
        if (other == nullptr && view.ranges && output.format == SetFormat::ipset) other = "--ranges";
        if (other != nullptr) return refuse(usage::exclusive(format, other));
        if (!parsed.has(set_option)) {
            return refuse(std::string(format) + (output.format == SetFormat::ipset ? " needs --set NAME"
                                                                                   : " needs --set FAMILY/TABLE/NAME"));
        }
        std::string problem = read_set_names(output.format, last_value(parsed, set_option), output);
        if (!problem.empty()) return refuse(usage::bad_value("--set", problem));
    } else if (parsed.has(set_option)) {
        return refuse("--set needs --format ipset or --format nft");
    }

    for (const ParsedOption& option : parsed.options) {
        bool shapes = option.id == min_prefix_option || option.id == min_prefix6_option ||
                      option.id == prefixes_option || option.id == prefixes6_option || option.id == reduce_option;
        if (shapes && (view.ranges || view.count)) {
            return refuse(usage::exclusive(option_name(option.id), view.ranges ? "--ranges" : "--count"));
        }
    }
    struct FamilyOptions {
        int min_prefix;
        int prefixes;
        PrefixPlan& plan;
    } families[] = {{min_prefix_option, prefixes_option, output.ipv4},
                    {min_prefix6_option, prefixes6_option, output.ipv6}};
    std::string problem;
    for (FamilyOptions& family : families) {
        auto width = static_cast<unsigned>(family.plan.width());
        if (parsed.has(family.min_prefix)) {
            unsigned shortest = 0;
            if (!read_number_option(option_name(family.min_prefix), last_value(parsed, family.min_prefix), 0u, width,
                                    shortest, problem)) {
                return refuse(problem);
            }
            family.plan.disallow_below(static_cast<int>(shortest));
        }
        if (parsed.has(family.prefixes)) {
            std::vector<int> lengths;
            if (!read_lengths(option_name(family.prefixes), last_value(parsed, family.prefixes),
                              static_cast<int>(width), lengths, problem)) {
                return refuse(problem);
            }
            family.plan.keep_only(lengths);
        }
    }
    if (parsed.has(reduce_option)) {
        std::uint32_t percent = 0;
        if (!read_number_option("--reduce", last_value(parsed, reduce_option), std::uint32_t{0}, std::uint32_t{100000},
                                percent, problem)) {
            return refuse(problem);
        }
        output.reduce_percent = percent;
    }
    return true;
}

FamilyPlans plans_for(const SetOutput& output, const RangeSet& set) {
    FamilyPlans plans{output.ipv4, output.ipv6};
    // hash:net holds no /0: the whole space goes in as two halves.
    if (output.format == SetFormat::ipset) {
        plans.ipv4.disallow_below(1);
        plans.ipv6.disallow_below(1);
    }
    if (output.reduce_percent) {
        plans.ipv4 = reduce_lengths(plans.ipv4, count_blocks(set, Family::ipv4), *output.reduce_percent);
        plans.ipv6 = reduce_lengths(plans.ipv6, count_blocks(set, Family::ipv6), *output.reduce_percent);
    }
    return plans;
}

}  // namespace netsift
