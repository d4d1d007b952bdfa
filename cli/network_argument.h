// Networks given as command-line arguments. Each argument is one input, except that
//  - an argument /PREFIX joins the address before it ("10.0.0.1 /24"), and
//  - a dotted mask joins the IPv4 address before it only when the operands are exactly
//    ADDRESS MASK ("10.0.0.1 255.255.255.0"), the way one network is typed by hand.
// A list of addresses given as arguments thus keeps one input for each, whatever it holds
// (224.0.0.0 and 0.0.0.0 are masks too); scripts pass lists on standard input.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "address/address.h"
#include "cli/command_context.h"

namespace netsift {

// How many operands from operands[at] make up one input: 1 or 2.
std::size_t input_operand_count(std::span<const std::string_view> operands, std::size_t at);

// Reads the network from those operands (joined by a blank); a bad one is reported as
// "netsift: TEXT: REASON". `text` keeps the network as given, for later messages.
bool read_network_operands(CommandContext& context, std::span<const std::string_view> operands,
                           Network& network, std::string& text);

}  // namespace netsift
