// The NETWORK argument of split and hosts.
#include "commands/network_argument.h"

#include "address/reader.h"

namespace netsift {

namespace {

// Takes the network operands off the front of a command line in two steps: first their number is
// decided by shape alone, then exactly those operands are joined by blanks and given to
// read_network, which does the real checking.
bool is_dotted_mask_like(std::string_view text) {
    if (text.find('.') == std::string_view::npos) return false;
    for (char c : text) {
        if (c != '.' && (c < '0' || c > '9')) return false;
    }
    return true;
}

}  // namespace

std::size_t network_operand_count(std::span<const std::string_view> operands) {
    if (operands.empty()) return 0;
    if (operands.size() >= 2 && operands[0].find('/') == std::string_view::npos &&
        (operands[1].starts_with('/') || is_dotted_mask_like(operands[1]))) {
        return 2;
    }
    return 1;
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
