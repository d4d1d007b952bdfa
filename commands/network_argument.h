// The NETWORK of a command line: one argument, or a bare address and the /PREFIX or
// dotted mask in the argument after it.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "address/address.h"
#include "commands/command_context.h"

namespace netsift {

// How many of the operands make up the network: 2 when a bare address is followed by a
// /PREFIX or a dotted mask, else 1 (0 when there is no operand).
std::size_t network_operand_count(std::span<const std::string_view> operands);

// Reads the network from those operands (joined by a blank); a bad one is reported as
// "netsift: TEXT: REASON". `text` keeps the network as given, for later messages.
bool read_network_operands(CommandContext& context, std::span<const std::string_view> operands,
                           Network& network, std::string& text);

}  // namespace netsift
