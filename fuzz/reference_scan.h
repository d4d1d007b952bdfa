// sift's rule for where the addresses of a line are, written plainly from the rule with the
// explaining readers of the address core: the reference of the targets that find addresses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "address/address_scanner.h"
#include "address/reader.h"

namespace netsift::fuzzing {

inline bool in_hex_run(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}
inline bool in_dotted_run(char c) { return (c >= '0' && c <= '9') || c == '.'; }

// [begin, end) less the dots at its two ends.
inline void trim_dots(std::string_view line, std::size_t& begin, std::size_t& end) {
    while (begin < end && line[begin] == '.') ++begin;
    while (end > begin && line[end - 1] == '.') --end;
}

// Each maximal run of hex digits, colons and dots is an IPv6 address when, dots trimmed, it
// has two colons and reads as one (after a letter, the part after a word's colon first);
// otherwise each maximal dotted run of digits inside it that reads as IPv4 is an address.
inline std::vector<netsift::FoundAddress> reference_scan(std::string_view line) {
    std::vector<netsift::FoundAddress> found;
    std::size_t index = 0;
    while (index < line.size()) {
        if (!in_hex_run(line[index])) {
            ++index;
            continue;
        }
        std::size_t run_end = index;
        while (run_end < line.size() && in_hex_run(line[run_end])) ++run_end;
        netsift::uint128 bits;
        netsift::ReadProblem problem;
        // Dots trimmed, two colons or more, and a strict IPv6 address.
        auto ipv6_from = [&](std::size_t begin) {
            std::size_t end = run_end;
            trim_dots(line, begin, end);
            std::string_view run = line.substr(begin, end - begin);
            std::size_t colons = 0;
            for (char c : run) colons += c == ':';
            if (colons < 2 || !netsift::read_ipv6(run, bits, problem)) return false;
            found.push_back({begin, end, netsift::Address::ipv6(bits)});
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
                    found.push_back({first, last, netsift::Address::ipv4(value)});
                }
                at = dotted_end;
            }
        }
        index = run_end;
    }
    return found;
}

}  // namespace netsift::fuzzing
