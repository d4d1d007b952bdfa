// Networks given as command-line arguments.
#include "cli/network_argument.h"

#include "address/reader.h"

namespace netsift {

namespace {

// Sorts command-line operands into network inputs and reads them. input_operand_count tells
// whether one or two operands make up the input at a position, and read_network_operands joins the
// operands it is handed into one text for read_network. The helpers here only ask whether a text
// reads as an address or a mask, and drop the reason when it does not.
bool is_bare_address(std::string_view argument, Address& address) {
    ReadProblem problem;
    return read_address(argument, address, problem);
}

bool is_mask(std::string_view argument) {
    int prefix = 0;
    ReadProblem problem;
    return read_ipv4_mask(argument, prefix, problem);
}

}  // namespace

std::size_t input_operand_count(std::span<const std::string_view> operands, std::size_t at) {
    if (at + 1 >= operands.size()) return 1;
    Address address;
    if (!is_bare_address(operands[at], address)) return 1;
    std::string_view next = operands[at + 1];
    if (next.starts_with('/')) return 2;
    // The size is that of the whole list, not of what is left from `at`: with three operands, an
    // address and a mask at the end still count as two inputs.
    bool address_mask = operands.size() == 2 && address.family == Family::ipv4 && is_mask(next);
    return address_mask ? 2 : 1;
}

bool read_network_operands(CommandContext& context, std::span<const std::string_view> operands,
                           Network& network, std::string& text) {
    text.clear();
    for (std::string_view operand : operands) {
        if (!text.empty()) text += ' ';
        text += operand;
    }
    ReadProblem problem;
    if (read_network(text, network, problem)) return true;
    context.report(text, problem.text());
    return false;
}

}  // namespace netsift
