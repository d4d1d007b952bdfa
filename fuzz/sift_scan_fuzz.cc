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

namespace {

using netsift::Address;
using netsift::FoundAddress;
using netsift::ReadProblem;
using netsift::uint128;
using netsift::fuzzing::require;

bool in_hex_run(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}
bool in_dotted_run(char c) { return (c >= '0' && c <= '9') || c == '.'; }

// [begin, end) less the dots at its two ends.
void trim_dots(std::string_view line, std::size_t& begin, std::size_t& end) {
    while (begin < end && line[begin] == '.') ++begin;
    while (end > begin && line[end - 1] == '.') --end;
}

// Each maximal run of hex digits, colons and dots is an IPv6 address when, dots trimmed, it
// has two colons and reads as one (after a letter, the part after a word's colon first);
// otherwise each maximal dotted run of digits inside it that reads as IPv4 is an address.
std::vector<FoundAddress> reference_scan(std::string_view line) {
    std::vector<FoundAddress> found;
    std::size_t index = 0;
    while (index < line.size()) {
        if (!in_hex_run(line[index])) {
            ++index;
            continue;
        }
        std::size_t run_end = index;
        while (run_end < line.size() && in_hex_run(line[run_end])) ++run_end;
        uint128 bits;
        ReadProblem problem;
        // Dots trimmed, two colons or more, and a strict IPv6 address.
        auto ipv6_from = [&](std::size_t begin) {
            std::size_t end = run_end;
            trim_dots(line, begin, end);
            std::string_view run = line.substr(begin, end - begin);
            std::size_t colons = 0;
            for (char c : run) colons += c == ':';
            if (colons < 2 || !netsift::read_ipv6(run, bits, problem)) return false;
            found.push_back({begin, end, Address::ipv6(bits)});
            return true;
        };
        // After a letter, a first colon that is single, with at most three hex digits
        // before it in the run, ends a word: the address is looked for after it first.
        std::size_t first_colon = line.substr(index, run_end - index).find(':');
        bool after_letter = index > 0 && ((line[index - 1] >= 'a' && line[index - 1] <= 'z') ||
                                          (line[index - 1] >= 'A' && line[index - 1] <= 'Z'));
        bool word_colon = after_letter && first_colon != std::string_view::npos && first_colon <= 3 &&
                          line.substr(index, first_colon).find('.') == std::string_view::npos &&
                          (index + first_colon + 1 == run_end || line[index + first_colon + 1] != ':');
        if (!(word_colon && ipv6_from(index + first_colon + 1)) && !ipv6_from(index)) {
            std::size_t at = index;
            while (at < run_end) {
                if (!in_dotted_run(line[at])) {
                    ++at;
                    continue;
                }
                std::size_t dotted_end = at;
                while (dotted_end < run_end && in_dotted_run(line[dotted_end])) ++dotted_end;
                std::size_t first = at;
                std::size_t last = dotted_end;
                trim_dots(line, first, last);
                std::uint32_t value;
                if (netsift::read_ipv4(line.substr(first, last - first), value, problem)) {
                    found.push_back({first, last, Address::ipv4(value)});
                }
                at = dotted_end;
            }
        }
        index = run_end;
    }
    return found;
}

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
