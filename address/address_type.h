// The kind of an address after IANA's special-purpose address registries.
#pragma once

#include <string_view>

#include "address/address.h"

namespace netsift {

// The label of the most specific special-purpose block that holds the address
// ("private", "loopback", "documentation", ...), or "global".
std::string_view address_type(Address address);

}  // namespace netsift
