// Finds the IPv4 and IPv6 addresses that stand in a line of text.
#pragma once

#include <cstddef>
#include <string_view>

#include "address/address.h"

namespace netsift {

// One address as it stands in the line: the bytes [begin, end) and the value they read as.
struct FoundAddress {
    std::size_t begin = 0;
    std::size_t end = 0;
    Address address;
};

// An address in text is a maximal run of hex digits, colons and dots, the dots at its two
// ends left off, that holds at least two colons and reads as a strict IPv6 address; or a
// maximal run of digits and dots, the dots at its two ends left off, that reads as a
// strict IPv4 address and does not lie inside such an IPv6 address. Letters next to a
// dotted run do not hide it: "x1.2.3.4" holds 1.2.3.4. A run right after a letter whose
// first colon is a single one with at most three hex digits before it in the run ends a
// word there ("IPv6:2001:db8::25", "ip6:2001:db8::/32", "src:2001:db8::1",
// "addr:2001:db8::1"): the IPv6 address is read from just after that colon, and only when
// none is there is the whole run read as above. "x2001:db8::1" (four digits before the
// colon) and "xfe80::1" (a double colon) are read whole.
class AddressScanner {
public:
    explicit AddressScanner(std::string_view line) : line_(line) {}

    // The next address in the order of the line; false when there is none left.
    bool next(FoundAddress& found);

    // Goes on from `position`, which must not lie inside a run (the start of a line does
    // not): the text may hold many lines, since no address reaches over a line feed.
    void skip_to(std::size_t position) {
        position_ = position;
        run_end_ = 0;
    }

private:
    bool next_ipv4_in_run(FoundAddress& found);

    std::string_view line_;
    std::size_t position_ = 0;
    // While position_ < run_end_, the rest of a run that read as no IPv6 address is
    // searched for dotted IPv4 runs.
    std::size_t run_end_ = 0;
};

}  // namespace netsift
