// The readers of map's option values on any text: the first byte picks --size, --max or
// --grid (IPv4 or IPv6), the rest is the value. A plain reference, written from the rules,
// must accept exactly what the reader accepts, with the same value.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "commands/map/map_options.h"
#include "fuzz/fuzz_check.h"

namespace {

using netsift::fuzzing::require;

bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The digits without their leading zeros, one zero left of a text of zeros alone: a
// number option's value may carry them (--size 0256 is --size 256).
std::string_view without_leading_zeros(std::string_view digits) {
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    return digits;
}

// 16, 32, ... 4096 written out in full.
std::optional<int> reference_size(std::string_view text) {
    if (!all_digits(text)) return std::nullopt;
    text = without_leading_zeros(text);
    for (int order = 4; order <= 12; ++order) {
        if (text == std::to_string(1 << order)) return order;
    }
    return std::nullopt;
}

// A count from 1 to 2^128: compared as digit strings, then rounded by the C library.
std::optional<double> reference_top(std::string_view text) {
    static const std::string two_to_128 = "340282366920938463463374607431768211456";
    if (!all_digits(text)) return std::nullopt;
    text = without_leading_zeros(text);
    if (text == "0") return std::nullopt;
    if (text.size() > two_to_128.size() || (text.size() == two_to_128.size() && text > two_to_128)) {
        return std::nullopt;
    }
    return std::strtod(std::string(text).c_str(), nullptr);
}

// A prefix length may carry leading zeros, which are only zeros (/08 is /8).
std::optional<int> reference_grid(std::string_view text, int width) {
    if (text == "none") return -1;
    if (!text.starts_with('/')) return std::nullopt;
    std::string_view digits = text.substr(1);
    if (!all_digits(digits)) return std::nullopt;
    digits = without_leading_zeros(digits);
    if (digits.size() > 3) return std::nullopt;
    int prefix = std::atoi(std::string(digits).c_str());
    if (prefix > width) return std::nullopt;
    return prefix;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    netsift::ReadProblem problem;
    switch (data[0] % 4) {
        case 0: {
            int order = -1;
            bool read = netsift::read_map_size(text, order, problem);
            std::optional<int> expected = reference_size(text);
            require(read == expected.has_value(), "--size accepts what the reference accepts", text);
            require(!read || order == *expected, "--size gives the reference's order", text);
            break;
        }
        case 1: {
            double top = 0;
            bool read = netsift::read_scale_top(text, top, problem);
            std::optional<double> expected = reference_top(text);
            require(read == expected.has_value(), "--max accepts what the reference accepts", text);
            require(!read || top == *expected, "--max gives the reference's value", text);
            break;
        }
        default: {
            bool ipv6 = data[0] % 4 == 3;
            int prefix = -2;
            bool read = netsift::read_grid_prefix(text, ipv6 ? netsift::Family::ipv6 : netsift::Family::ipv4,
                                                  prefix, problem);
            std::optional<int> expected = reference_grid(text, ipv6 ? 128 : 32);
            require(read == expected.has_value(), "--grid accepts what the reference accepts", text);
            require(!read || prefix == *expected, "--grid gives the reference's prefix", text);
            break;
        }
    }
    require(problem.text().size() <= 160, "a reason fits its buffer");
    return 0;
}
