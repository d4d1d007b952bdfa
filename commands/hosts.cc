// netsift hosts: every usable host of a network, or every address, one a line.
#include <string>

#include "address/address.h"
#include "address/host_range.h"
#include "commands/address_lines.h"
#include "commands/commands.h"
#include "commands/network_argument.h"
#include "commands/options.h"

namespace netsift {

namespace {

enum HostsOption { all_option };

constexpr OptionSpec hosts_options[] = {{all_option, "all", 0, false}};

}  // namespace

int run_hosts(CommandContext& context, Arguments arguments) {
    ParsedArguments parsed = parse_options(hosts_options, arguments);
    if (!parsed.ok()) return context.usage_error(parsed.error);
    std::size_t network_operands = network_operand_count(parsed.operands);
    if (network_operands == 0) return context.usage_error("missing NETWORK");
    if (parsed.operands.size() > network_operands) {
        return context.usage_error("unexpected argument " + std::string(parsed.operands[network_operands]));
    }
    Network network;
    std::string network_text;
    if (!read_network_operands(context, parsed.operands, network, network_text)) return 2;

    context.end_quietly_when_reader_gone();
    AddressRange range = parsed.has(all_option)
                             ? AddressRange{network.address.family, network_address(network).bits,
                                            last_address(network).bits}
                             : host_range(network).hosts;
    write_address_run(context.out, range.family, range.first, range.last, 0, {});
    return 0;
}

}  // namespace netsift
