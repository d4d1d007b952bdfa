// The calculator's built messages and its one way of rejecting input.
#include "classic/calculator/messages.h"

#include "classic/frame/output.h"
#include "classic/frame/stop.h"

namespace netsift {

std::string length_mismatch_message(std::int64_t address_groups, std::int64_t mask_groups) {
    return "sequence lengths are not the same (" + std::to_string(address_groups) + " != " +
           std::to_string(mask_groups) + ")";
}

void reject_input(std::string_view message) {
    write_text(message);
    stop_run(exit_rejected_input, UserStop::yes);
}

}  // namespace netsift
