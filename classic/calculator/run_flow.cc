// The calculator's run flow: from the arguments to the report or a message.
#include "classic/calculator/run_flow.h"

#include "classic/calculator/address_arithmetic.h"
#include "classic/calculator/messages.h"
#include "classic/calculator/readers.h"
#include "classic/calculator/report.h"
#include "classic/frame/arguments.h"

namespace netsift {

namespace {

// The second argument is the prefix form by its length alone: /24, 024 and 2/4 alike.
constexpr std::size_t prefix_form_length = 3;

}  // namespace

void run_calculator() {
    clear_scratch();
    const ArgumentList& arguments = argument_list();
    // The program path stands twice at the front; the user's arguments follow.
    if (arguments.size() < 4) reject_input(usage_text);

    const OctetList address = read_address(arguments[2]);
    // A group above 255 is not an IPv4 address; checked before the second argument is read.
    if (!within_octet_range(address)) reject_input(address_message);
    const std::optional<ClassEntry> class_entry = address_class(address);

    const std::string_view second = arguments[3];
    const SubnetMask subnet = second.size() == prefix_form_length ? read_prefix(second) : read_mask(second);
    print_report(address, class_entry, subnet.mask, subnet.prefix_length);
}

}  // namespace netsift
