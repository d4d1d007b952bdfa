// The address scanner of sift on any line. A plain reference scanner, written from the rule
// with the explaining readers of the address core, must find the same addresses at the same
// places; the quiet readers the scanner uses must accept exactly what the explaining ones do.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "address/reader.h"
#include "address/address_scanner.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/reference_scan.h"

namespace {

using namespace netsift;
using netsift::fuzzing::reference_scan;
using netsift::fuzzing::require;

std::string describe(const std::vector<FoundAddress>& found) {
    std::string text;
    for (const FoundAddress& address : found) {
        text += std::to_string(address.begin) + "-" + std::to_string(address.end) + " ";
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view line(reinterpret_cast<const char*>(data), size);

    std::vector<FoundAddress> fast;
    netsift::AddressScanner scanner(line);
    FoundAddress next;
    while (scanner.next(next)) fast.push_back(next);
    std::vector<FoundAddress> slow = reference_scan(line);
    bool same = fast.size() == slow.size();
    for (std::size_t i = 0; same && i < fast.size(); ++i) {
        same = fast[i].begin == slow[i].begin && fast[i].end == slow[i].end && fast[i].address == slow[i].address;
    }
    require(same, "the scanner and the reference find the same addresses",
            "scanner: " + describe(fast) + "\nreference: " + describe(slow));

    ReadProblem problem;
    uint128 six_fast = 0;
    uint128 six_slow = 0;
    bool six = netsift::read_ipv6(line, six_fast);
    require(six == netsift::read_ipv6(line, six_slow, problem) && (!six || six_fast == six_slow),
            "the quiet read_ipv6 accepts what the explaining one accepts, with the same value");
    std::uint32_t four_fast = 0;
    std::uint32_t four_slow = 0;
    bool four = netsift::read_ipv4(line, four_fast);
    require(four == netsift::read_ipv4(line, four_slow, problem) && (!four || four_fast == four_slow),
            "the quiet read_ipv4 accepts what the explaining one accepts, with the same value");
    return 0;
}
