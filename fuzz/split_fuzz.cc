// split and hosts in-process on networks and requests made of any bytes, against a plain
// placement model. The first byte chooses the family and the mode, the second the
// network's prefix, then come its address and either the /PREFIX of the subnets (at most
// 4,096 of them) or up to six host counts of three bytes each. The model sizes each
// request by counting up from a /32 or /128, places them largest first (equal sizes in
// the order given) one after the other from the network's start, and covers what is left
// with the largest aligned blocks, walking up from the end of the last one. split's lines
// and exit code, and those of hosts and hosts --all on small networks, must be the model's.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "address/text.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/plain_decimal.h"
#include "tests/support/command_harness.h"

namespace {

using namespace netsift;
using netsift::fuzzing::plain_decimal;
using netsift::fuzzing::require;

std::string network_text(Family family, uint128 first, int prefix) {
    char text[netsift::network_text_capacity];
    return {text, netsift::write_network(text, Network{Address{family, first}, prefix})};
}

std::string address_text(Family family, uint128 bits) {
    char text[netsift::address_text_capacity];
    return {text, netsift::write_address(text, Address{family, bits})};
}

// A number of addresses that may pass 2^128: `high` counts the 2^128s.
struct Wide {
    unsigned high = 0;
    uint128 low = 0;
};

Wide power(int bits) { return bits == 128 ? Wide{1, 0} : Wide{0, uint128{1} << bits}; }

// The hosts a subnet of `bits` host bits holds.
uint128 capacity(int bits, Family family) {
    if (bits == 0) return 1;
    if (bits == 1) return 2;
    uint128 addresses_less_one = bits == 128 ? ~uint128{0} : (uint128{1} << bits) - 1;
    return family == Family::ipv4 ? addresses_less_one - 1 : addresses_less_one;
}

struct Placed {
    uint128 first;
    int bits;
    uint128 hosts;
    bool free;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    Family family = (data[0] & 1) != 0 ? Family::ipv6 : Family::ipv4;
    bool by_hosts = (data[0] & 2) != 0;
    int width = family == Family::ipv4 ? 32 : 128;
    int prefix = data[1] % (width + 1);
    std::size_t at = 2;
    uint128 bits = 0;
    for (int byte = 0; byte < width / 8; ++byte) bits = bits << 8 | (at < size ? data[at++] : 0);
    uint128 host_mask = width - prefix == 128 ? ~uint128{0} : (uint128{1} << (width - prefix)) - 1;
    uint128 start = bits & ~host_mask;
    uint128 last = start | host_mask;
    std::string network = address_text(family, bits) + "/" + std::to_string(prefix);

    std::vector<std::string> arguments = {"split", network};
    std::string expected;
    int expected_code = 0;
    if (!by_hosts) {
        int subnet_prefix = std::min(width, prefix + (at < size ? data[at++] : 0) % 13);
        arguments.push_back("/" + std::to_string(subnet_prefix));
        uint128 step_less_one = width - subnet_prefix == 128 ? ~uint128{0}
                                                              : (uint128{1} << (width - subnet_prefix)) - 1;
        for (uint128 first = start;; first += step_less_one + 1) {
            expected += network_text(family, first, subnet_prefix) + "\n";
            if (last - first == step_less_one) break;
        }
    } else {
        std::vector<Placed> requests;
        std::string counts;
        while (at + 3 <= size && requests.size() < 6) {
            uint128 mantissa = (uint128{data[at]} << 8 | data[at + 1]) + 1;
            int shift = data[at + 2] % width;
            at += 3;
            uint128 hosts = shift > 0 && mantissa > (~uint128{0} >> shift) ? ~uint128{0} : mantissa << shift;
            if (family == Family::ipv4 && hosts > 0xffffffffu) hosts = 0xffffffffu;
            counts += (counts.empty() ? "" : ",") + plain_decimal(hosts);
            int host_bits = 0;
            while (host_bits <= width && capacity(host_bits, family) < hosts) ++host_bits;
            requests.push_back({0, host_bits, hosts, false});
        }
        if (requests.empty()) return 0;
        arguments.insert(arguments.end(), {"--hosts", counts});
        bool too_large = false;
        for (const Placed& request : requests) too_large = too_large || request.bits > width;
        std::stable_sort(requests.begin(), requests.end(),
                         [](const Placed& a, const Placed& b) { return a.bits > b.bits; });
        // The sum of the subnets' addresses against the network's.
        Wide needed;
        if (!too_large) {
            for (const Placed& request : requests) {
                Wide add = power(request.bits);
                uint128 sum = needed.low + add.low;
                needed.high += add.high + (sum < needed.low ? 1 : 0);
                needed.low = sum;
            }
        }
        Wide room = power(width - prefix);
        bool fits = !too_large && (needed.high != room.high ? needed.high < room.high : needed.low <= room.low);
        if (!fits) {
            expected_code = 2;
        } else {
            uint128 next = start;
            bool filled = false;  // the plan reached the network's end
            for (Placed& request : requests) {
                request.first = next;
                expected += network_text(family, next, width - request.bits) + " " +
                            plain_decimal(request.hosts) + "\n";
                uint128 size_less_one = request.bits == 128 ? ~uint128{0} : (uint128{1} << request.bits) - 1;
                if (last - next == size_less_one) filled = true;
                next += size_less_one + 1;
            }
            while (!filled) {
                int block = 0;
                while (block < width) {
                    uint128 size_less_one = block + 1 == 128 ? ~uint128{0} : (uint128{1} << (block + 1)) - 1;
                    if ((next & size_less_one) != 0 || last - next < size_less_one) break;
                    ++block;
                }
                uint128 size_less_one = block == 128 ? ~uint128{0} : (uint128{1} << block) - 1;
                expected += network_text(family, next, width - block) + " free\n";
                if (last - next == size_less_one) break;
                next += size_less_one + 1;
            }
        }
    }
    netsift::testing::CommandResult result = netsift::testing::run_in_memory(arguments);
    require(result.exit_code == expected_code, "the model's exit code", [&] {
        return std::to_string(result.exit_code) + " " + result.standard_error;
    });
    if (expected_code == 0) {
        require(result.standard_output == expected, "the model's subnets, in address order", [&] {
            return "expected:\n" + expected + "got:\n" + result.standard_output;
        });
    }

    // hosts: every address, or the usable ones, of a network of at most 4,096 addresses.
    if (width - prefix <= 12) {
        for (bool all : {false, true}) {
            uint128 first = start;
            uint128 final = last;
            if (!all && width - prefix >= 2) {
                ++first;
                if (family == Family::ipv4) --final;
            }
            std::string addresses;
            for (uint128 value = first;; ++value) {
                addresses += address_text(family, value) + "\n";
                if (value == final) break;
            }
            netsift::testing::CommandResult listed = netsift::testing::run_in_memory(
                all ? std::vector<std::string>{"hosts", "--all", network} : std::vector<std::string>{"hosts", network});
            require(listed.exit_code == 0 && listed.standard_output == addresses, "hosts lists the model's addresses",
                    network);
        }
    }
    return 0;
}
