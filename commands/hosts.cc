// netsift hosts: every usable host of a network, or every address, one a line.
#include <span>
#include <string>

#include "address/address.h"
#include "address/host_range.h"
#include "cli/network_argument.h"
#include "cli/options.h"
#include "cli/usage_messages.h"
#include "commands/commands.h"
#include "io/address_lines.h"

namespace netsift {

namespace {

enum HostsOption { all_option };

constexpr OptionSpec hosts_options[] = {{all_option, "all", 0, false}};

}  // namespace

int run_hosts(CommandContext& context, Arguments arguments) {
    ParsedArguments parsed = parse_options(hosts_options, arguments);
    if (!parsed.ok()) return context.usage_error(parsed.error);
    std::span<const std::string_view> operands = parsed.operands;
    // This check comes before the operands are counted from index 0, so that index refers to a
    // real operand.
    if (operands.empty()) return context.usage_error(usage::missing_operand("NETWORK"));
    // One network can take up two operands, which are then read together as one input.
    std::size_t network_operands = input_operand_count(operands, 0);
    Network network;
    std::string network_text;
    if (!read_network_operands(context, operands.first(network_operands), network, network_text)) return 2;
    // Checked only after the network has been read, so a bad network ends the run first. With
    // three operands of which the network takes two, operands[2] is the one named.
    if (operands.size() > network_operands) {
        return context.usage_error(usage::extra_operand(operands[network_operands]));
    }
    AddressRange range = parsed.has(all_option)
                             ? AddressRange{network.address.family, network_address(network).bits,
                                            last_address(network).bits}
                             : host_range(network).hosts;
    write_address_run(context.out, range.family, range.first, range.last, 0, {});
    return 0;
}

}  // namespace netsift
