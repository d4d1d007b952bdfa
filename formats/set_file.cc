// What each target takes, and the names it accepts.
#include "formats/set_file.h"

#include <algorithm>
#include <iterator>

#include "address/characters.h"

namespace netsift {

namespace {

constexpr TargetTraits traits_table[] = {
    {.target = Target::ipset, .format = "ipset", .comments = true, .timeout = true, .counters = true,
     .changes = true, .whole_space = false},
    {.target = Target::nft, .format = "nft", .ranges = true, .comments = true, .timeout = true, .counters = true,
     .changes = true},
    {.target = Target::iptables, .format = "iptables", .ipv6 = false, .ranges = true, .comments = true,
     .jump = true, .changes = true},
    {.target = Target::ip6tables, .format = "ip6tables", .ipv4 = false, .ranges = true, .comments = true,
     .jump = true, .changes = true},
    {.target = Target::nginx, .format = "nginx", .takes_name = false, .comments = true, .allow = true},
    {.target = Target::apache, .format = "apache", .takes_name = false, .comments = true, .allow = true},
    {.target = Target::pf, .format = "pf", .takes_name = false, .comments = true},
    {.target = Target::bird, .format = "bird", .routes = true, .aggregate = true, .comments = true},
    // Sequence numbers go by 5 up to 4294967294, IOS's highest.
    {.target = Target::frr, .format = "frr", .routes = true, .aggregate = true, .deny = true,
     .family_limit = 858993458},
    {.target = Target::cisco, .format = "cisco", .routes = true, .aggregate = true, .deny = true,
     .family_limit = 858993458},
    {.target = Target::cisco_acl, .format = "cisco-acl", .allow = true},
    {.target = Target::juniper, .format = "juniper", .routes = true, .aggregate = true},
    {.target = Target::mikrotik, .format = "mikrotik", .comments = true, .timeout = true, .changes = true},
    {.target = Target::windows, .format = "windows", .ranges = true, .allow = true},
    // An IP set holds 10,000 addresses, and no /0.
    {.target = Target::aws_waf, .format = "aws-waf", .whole_space = false, .family_limit = 10000},
    {.target = Target::template_text, .format = "", .takes_name = false, .ranges = true, .routes = true},
};

// Words nft reads as its own in place of a name (nftables 1.0.6: the words of its manual,
// and each of them with a digit after it, tried one by one as a table and as a set name):
// a table or set of such a name makes the whole file fail to load.
constexpr std::string_view nft_keywords[] = {
    "accept", "add", "ah", "all", "and", "arp", "auto-merge", "bridge", "cgroup", "chain", "comment", "comp",
    "constant", "continue", "counter", "cpu", "create", "ct", "day", "dccp", "define", "delete", "describe",
    "device", "devices", "dnat", "drop", "dst", "dup", "dynamic", "ecn", "element", "elements", "esp", "ether",
    "exists", "expires", "export", "exthdr", "fib", "flags", "flow", "flowtable", "flush", "frag", "fwd",
    "gc-interval", "get", "goto", "handle", "hbh", "hook", "hour", "ibriport", "ibrname", "icmp", "icmpv6",
    "igmp", "iif", "iifgroup", "iifname", "iiftype", "import", "include", "index", "inet", "insert",
    "interval", "ip", "ip6", "ipsec", "jhash", "jump", "limit", "list", "log", "lt", "map", "mark",
    "masquerade", "meta", "meter", "mh", "missing", "monitor", "ne", "netdev", "nftrace", "not", "notrack",
    "numgen", "obriport", "obrname", "offload", "oif", "oifgroup", "oifname", "oiftype", "or", "osf",
    "pkttype", "policy", "position", "priority", "queue", "quota", "random", "redefine", "redirect", "reject",
    "rename", "replace", "reset", "return", "rt", "rt0", "rt2", "rtclassid", "rule", "ruleset", "sctp",
    "secmark", "set", "size", "skgid", "skuid", "snat", "socket", "srh", "symhash", "synproxy", "table", "tcp",
    "th", "time", "timeout", "tproxy", "type", "typeof", "udp", "udplite", "undefine", "update", "vlan",
    "vmap", "xt",
};

// Words BIRD 2.0 reads as its own (the words of its user's guide, tried one by one as a
// defined name): its keywords, lower case, so that "Filter" is a name, and its constants,
// upper case (RTS_STATIC).
constexpr std::string_view bird_keywords[] = {
#include "formats/bird_keywords.inc"
};

constexpr std::string_view nft_families[] = {"ip", "ip6", "inet", "arp", "bridge", "netdev"};

// iptables' chains of its own, which a file must not flush, and the targets a chain
// cannot be named after.
constexpr std::string_view iptables_reserved[] = {
    "ACCEPT", "DROP", "FORWARD", "INPUT", "OUTPUT", "POSTROUTING", "PREROUTING", "QUEUE", "RETURN",
};

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

template <std::size_t Size>
bool is_listed(const std::string_view (&words)[Size], std::string_view word) {
    return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

// A character of a refused name, shown so that the message itself stays plain text.
std::string shown_character(char c) {
    if (c >= ' ' && c < 0x7f) return std::string("'") + c + "'";
    unsigned byte = static_cast<unsigned char>(c);
    return std::string("byte 0x") + hex_digits[byte >> 4] + hex_digits[byte & 0xf];
}

// What is wrong with one name, `what` naming it in the message ("the set name"), given
// the longest the target takes and whether it takes a -.
std::string name_problem(std::string_view what, std::string_view name, std::size_t capacity, bool dash = true) {
    if (name.empty()) return std::string(what) + " is empty";
    if (!is_letter(name[0]) && name[0] != '_') {
        return std::string(what) + " starts with " + shown_character(name[0]) + ": it must start with a letter or _";
    }
    for (char c : name) {
        if (is_letter(c) || is_digit(c) || c == '_' || (dash && c == '-')) continue;
        return std::string(what) + " holds " + shown_character(c) + ": names hold letters, digits, _" +
               (dash ? " and - only" : " only (no -)");
    }
    if (name.size() > capacity) return std::string(what) + " is longer than " + std::to_string(capacity) + " characters";
    return "";
}

std::string nft_names(std::string_view value, SetFile& file) {
    std::size_t first_slash = value.find('/');
    std::size_t second_slash = first_slash == std::string_view::npos ? first_slash : value.find('/', first_slash + 1);
    if (second_slash == std::string_view::npos || value.find('/', second_slash + 1) != std::string_view::npos) {
        return "--set takes FAMILY/TABLE/NAME for nft";
    }
    std::string_view family = value.substr(0, first_slash);
    std::string_view table = value.substr(first_slash + 1, second_slash - first_slash - 1);
    std::string_view name = value.substr(second_slash + 1);
    if (!is_listed(nft_families, family)) {
        std::string problem = name_problem("the family", family, 16);
        if (!problem.empty()) return problem;
        return "unknown nftables family " + std::string(family) + ": ip, ip6, inet, arp, bridge or netdev";
    }
    // nftables names hold 255 characters, and NAME6 is one more than NAME.
    std::string problem = name_problem("the table name", table, 255);
    if (problem.empty()) problem = name_problem("the set name", name, 254);
    if (!problem.empty()) return problem;
    std::string name6 = std::string(name) + "6";
    for (auto [what, word] : {std::pair<const char*, std::string_view>{"the table name ", table},
                              {"the set name ", name}, {"the IPv6 set's name ", name6}}) {
        if (is_listed(nft_keywords, word)) {
            return what + std::string(word) + " is an nft keyword, which nft does not take as a name";
        }
    }
    file.nft_family = family;
    file.nft_table = table;
    file.name = name;
    return "";
}

std::string bird_name(std::string_view name) {
    // BIRD's symbols hold 64 characters, and NAME6 is one more.
    std::string problem = name_problem("the name", name, 63, false);
    if (!problem.empty()) return problem;
    std::string name6 = std::string(name) + "6";
    for (std::string_view word : {name, std::string_view(name6)}) {
        if (is_listed(bird_keywords, word)) return std::string(word) + " is a BIRD keyword, which BIRD does not take as a name";
        // BIRD reads an even run of 32 hex digits or more as a byte string.
        bool hex = std::all_of(word.begin(), word.end(), [](char c) {
            return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        });
        if (hex && word.size() >= 32 && word.size() % 2 == 0) {
            return std::string(word) + " is all hex digits, which BIRD reads as a byte string";
        }
    }
    return "";
}

std::string iptables_chain(std::string_view name) {
    // Chain names hold 28 characters (the kernel's 29 bytes with the last zero).
    std::string problem = name_problem("the chain name", name, 28);
    if (!problem.empty()) return problem;
    if (is_listed(iptables_reserved, name)) {
        return std::string(name) + " is one of iptables' own chains or targets, which a file of netsift must not flush";
    }
    return "";
}

}  // namespace

std::span<const TargetTraits> target_traits() { return traits_table; }

const TargetTraits& traits_of(Target target) { return traits_table[static_cast<std::size_t>(target)]; }

const TargetTraits* traits_of_format(std::string_view format) {
    if (format.empty()) return nullptr;
    for (const TargetTraits& traits : traits_table) {
        if (traits.format == format) return &traits;
    }
    return nullptr;
}

std::string read_set_name(std::string_view value, SetFile& file) {
    std::string problem;
    switch (file.target) {
    case Target::nft:
        return nft_names(value, file);
    case Target::ipset:
        // ipset names hold 31 characters; the IPv6 set's temporary NAME6.tmp is 5 more than NAME.
        problem = name_problem("the set name", value, 26);
        if (value.size() > 26 && problem.find("longer") != std::string::npos) {
            problem += " (ipset names hold 31, and NAME6.tmp needs 5 more)";
        }
        break;
    case Target::iptables:
    case Target::ip6tables:
        problem = iptables_chain(value);
        break;
    case Target::bird:
        problem = bird_name(value);
        break;
    case Target::aws_waf:
        // IP set names hold 128 characters, and NAME6 is one more.
        problem = name_problem("the IP set name", value, 127);
        break;
    case Target::frr:
    case Target::cisco:
    case Target::juniper:
        problem = name_problem("the prefix-list name", value, 63);
        break;
    case Target::cisco_acl:
        // A name of digits alone would be a numbered list; a letter first rules that out.
        problem = name_problem("the access-list name", value, 63);
        break;
    case Target::mikrotik:
        problem = name_problem("the address-list name", value, 63);
        break;
    case Target::windows:
        // NAME-N, N up to ten digits, within the 255 characters of a display name.
        problem = name_problem("the rule name", value, 200);
        break;
    case Target::nginx:
    case Target::apache:
    case Target::pf:
    case Target::template_text:
        return "--format " + std::string(traits_of(file.target).format) + " writes no name";
    }
    if (problem.empty()) file.name = value;
    return problem;
}

std::string jump_problem(std::string_view value) { return name_problem("the target", value, 28); }

}  // namespace netsift
