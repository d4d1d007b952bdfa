// netsift split: a network cut into subnets of one length, or planned by host counts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "address/address.h"
#include "address/host_range.h"
#include "address/range_set.h"
#include "address/reader.h"
#include "address/text.h"
#include "cli/network_argument.h"
#include "cli/number_option.h"
#include "cli/options.h"
#include "cli/usage_messages.h"
#include "commands/commands.h"
#include "io/address_lines.h"
#include "io/buffer_text.h"

namespace netsift {

namespace {

// Turns a network and either a /PREFIX or --hosts lists into lines of subnets, as plain text or
// JSON. run_split settles which operands form the network and checks the rest, then hands over to
// split_by_hosts or split_by_length. The first sizes and sorts its requests, checks that they fit
// and lays them end to end through SplitLines; the second writes one evenly spaced run of
// addresses. Both make all their checks before writing to context.out, so a refusal returns 2 with
// no partial answer.
enum SplitOption { json_option, hosts_option };

constexpr OptionSpec split_options[] = {
    {json_option, "json", 0, false},
    {hosts_option, "hosts", 0, true},
};

// Only the bound of the type, 2^128 - 1; the family's own limit is applied in split_by_hosts, once
// the network is known.
constexpr uint128 largest_count = ~uint128{0};

// host_bits sets the subnet's size and its place in the order; hosts is kept just to be shown
// beside the subnet.
struct Request {
    uint128 hosts;
    int host_bits;
};

class SplitLines {
public:
    SplitLines(OutputStream& out, bool json) : out_(out), json_(json) {}

    void placed(Network subnet, uint128 hosts) {
        begin(subnet);
        // Closes the string that begin left open. The count is itself a JSON string, as 128 bits
        // exceed what many JSON readers hold exactly in a number.
        out_.write(json_ ? "\", \"requested\": \"" : " ");
        char text[count_text_capacity];
        out_.write({text, write_count(text, {0, hosts})});
        out_.write(json_ ? "\"}" : "");
        out_.end_line();
    }

    void free(Network subnet) {
        begin(subnet);
        out_.write(json_ ? "\", \"free\": true}" : " free");
        out_.end_line();
    }

private:
    // In JSON this stops inside the network's string, so the caller must write the closing quote
    // and brace.
    void begin(Network subnet) {
        if (json_) out_.write("{\"network\": \"");
        char text[network_text_capacity];
        out_.write({text, write_network(text, subnet)});
    }

    OutputStream& out_;
    bool json_;
};

int split_by_hosts(CommandContext& context, Network network, std::string_view network_text,
                   const std::vector<uint128>& counts, bool json) {
    Family family = network.address.family;
    int width = bit_width(family);
    std::vector<Request> requests;
    for (uint128 hosts : counts) {
        int host_bits = host_bits_for_hosts(hosts, family);
        if (host_bits > width) {
            context.report(network_text, count_decimal({0, hosts}) + " hosts are more than an IPv4 network holds (" +
                                             count_decimal({0, all_ones(family) - 1}) + " at most)");
            return 2;
        }
        requests.push_back({hosts, host_bits});
    }
    // Largest first, equal sizes in the order given. Each subnet then starts where the
    // one before it ended, which is the lowest free address and aligned for it.
    std::stable_sort(requests.begin(), requests.end(),
                     [](const Request& a, const Request& b) { return a.host_bits > b.host_bits; });

    // Summed as AddressCount because a full IPv6 space is 2^128 addresses, one more than uint128
    // can hold.
    AddressCount needed;
    for (const Request& request : requests) needed = needed + AddressCount::power_of_two(request.host_bits);
    AddressCount room = AddressCount::power_of_two(width - network.prefix);
    if (room < needed) {
        // The subtraction needs room < needed, which this branch ensures.
        context.report(network_text, "does not fit: the subnets need " + count_decimal(needed) + " addresses, " +
                                         count_decimal(needed - room) + " more than the network's " +
                                         count_decimal(room));
        return 2;
    }

    SplitLines lines(context.out, json);
    // Starts at the network's first address, even if the one given lies further in.
    uint128 next = network_address(network).bits;
    for (const Request& request : requests) {
        lines.placed({{family, next}, width - request.host_bits}, request.hosts);
        // Shifting a 128-bit value by 128 is undefined. A request that large fills all of IPv6, so
        // after the fit check it is the only one and next isn't needed again.
        if (request.host_bits < 128) next += uint128{1} << request.host_bits;
    }
    // Compares the counts and not next with the last address: when the subnets end at the top of
    // IPv6, next has wrapped to 0.
    if (needed < room) {
        Range<uint128> left_over{next, last_address(network).bits};
        for_each_block(left_over, width, [&](uint128 first, int prefix) {
            lines.free({{family, first}, prefix});
        });
    }
    return 0;
}

int split_by_length(CommandContext& context, Network network, std::string_view network_text,
                    std::string_view prefix_text, bool json) {
    Family family = network.address.family;
    if (!prefix_text.starts_with('/')) {
        context.report(prefix_text, "not a /PREFIX, such as /24");
        return 2;
    }
    int prefix = 0;
    ReadProblem problem;
    if (!read_prefix_length(prefix_text.substr(1), family, prefix, problem)) {
        context.report(prefix_text, problem.text());
        return 2;
    }
    // An equal length passes and yields the network itself as the only subnet.
    if (prefix < network.prefix) {
        context.report(network_text, "a " + std::string(prefix_text) + " is larger than the network");
        return 2;
    }
    char digits[decimal_text_capacity];
    // Every line ends alike, so the prefix and any JSON closing are built once.
    std::string trail = "/";
    trail.append(digits, write_decimal(digits, static_cast<unsigned>(prefix)));
    if (json) trail += "\"}";
    uint128 first = network_address(network).bits;
    uint128 last = last_address(network).bits & prefix_mask(family, prefix);
    write_address_run(context.out, family, first, last, bit_width(family) - prefix,
                      {json ? "{\"network\": \"" : "", trail});
    return 0;
}

}  // namespace

int run_split(CommandContext& context, Arguments arguments) {
    ParsedArguments parsed = parse_options(split_options, arguments);
    if (!parsed.ok()) return context.usage_error(parsed.error);
    std::span<const std::string_view> operands = parsed.operands;
    if (operands.empty()) return context.usage_error(usage::missing_operand("NETWORK"));
    bool by_hosts = parsed.has(hosts_option);
    // The /PREFIX to split by is no part of the network: "ADDRESS MASK /PREFIX" joins the
    // mask as "ADDRESS MASK" alone would.
    std::span<const std::string_view> network_part = operands;
    if (!by_hosts && operands.size() >= 3 && operands.back().starts_with('/')) {
        network_part = operands.first(operands.size() - 1);
    }
    std::size_t network_operands = input_operand_count(network_part, 0);
    Network network;
    std::string network_text;
    if (!read_network_operands(context, operands.first(network_operands), network, network_text)) return 2;

    // network_part is a leading part of operands, so the count taken from it also fits here, and a
    // /PREFIX set aside above comes back as rest[0].
    std::span<const std::string_view> rest = operands.subspan(network_operands);
    if (by_hosts && !rest.empty()) {
        return context.usage_error(rest[0].starts_with('/') ? usage::exclusive("/PREFIX", "--hosts")
                                                            : usage::extra_operand(rest[0]));
    }
    // With the check after it, this leaves exactly one operand for split_by_length, which makes
    // rest[0] valid below.
    if (!by_hosts && rest.empty()) return context.usage_error(usage::missing_operand("/PREFIX or --hosts"));
    if (rest.size() > 1) return context.usage_error(usage::extra_operand(rest[1]));

    std::vector<uint128> counts;
    for (std::string_view list : parsed.values(hosts_option)) {
        for (std::size_t start = 0;;) {
            // Without a further comma, find gives npos and min turns it into the list's end.
            // "50,20" reads 50 up to index 2, then 20 from index 3 to the end, where the loop
            // stops.
            std::size_t comma = std::min(list.find(',', start), list.size());
            uint128 count = 0;
            std::string problem;
            if (!read_number_option("--hosts", list.substr(start, comma - start), uint128{1}, largest_count, count,
                                    problem)) {
                return context.usage_error(problem);
            }
            counts.push_back(count);
            if (comma == list.size()) break;
            start = comma + 1;
        }
    }

    bool json = parsed.has(json_option);
    if (by_hosts) return split_by_hosts(context, network, network_text, counts, json);
    return split_by_length(context, network, network_text, rest[0], json);
}

}  // namespace netsift
