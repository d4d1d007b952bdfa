// tally in-process on any text with options taken from the input's first bytes: a view (by
// network, with distinct counts, the heavy hitters), --lines, the prefix lengths, the
// percentage, --top and --min. A plain reference counts the addresses the scanner finds
// (the scanner has its own target) in ordered maps and walks every prefix length for the
// heavy hitters; the output must be the reference's byte for byte, and the output read
// back with --counts must give itself again.
#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "address/address_scanner.h"
#include "address/text.h"
#include "capture/capture_reader.h"
#include "fuzz/fuzz_check.h"
#include "tests/support/command_harness.h"

namespace {

using netsift::Address;
using netsift::Family;
using netsift::uint128;
using netsift::fuzzing::require;

// Runs the tally command in memory and requires its output, messages and exit code to match what a
// slow count of the same text predicts. The first four bytes become an Options, read by both
// arguments_of and reference, so an option added to one must be added to the other. reference
// counts into ordered maps, turns the counts into Line tuples and leaves sorting, --top and --min
// to ordered. Plain network views are then read back through --counts, once from their own output
// and once from the counts of single addresses.
enum class View { networks, distinct, heavy_hitters };

// The defaults count each address by itself with no line held back, and the exit code check relies
// on this to learn whether the text holds any address at all.
struct Options {
    View view = View::networks;
    bool lines = false;
    int ipv4_prefix = 32;
    int ipv6_prefix = 128;
    int percent = 1;  // 1 to 100
    int top = -1;     // none
    int min = 0;
};

Address network(Address address, int prefix) {
    int width = netsift::bit_width(address.family);
    uint128 bits = address.bits;
    if (prefix == 0) {
        bits = 0;
    } else if (prefix < width) {
        bits = bits >> (width - prefix) << (width - prefix);
    }
    return {address.family, bits};
}

std::string network_text(Address address, int prefix, bool bare) {
    char buffer[netsift::network_text_capacity];
    char* end = bare && prefix == netsift::bit_width(address.family)
                    ? netsift::write_address(buffer, address)
                    : netsift::write_network(buffer, {address, prefix});
    return std::string(buffer, end);
}

// One output line before it is written: what it is ordered by and its text.
using Line = std::tuple<std::uint64_t, Address, int, std::string>;

std::string ordered(std::vector<Line> lines, const Options& options) {
    // By count, largest first, then address (IPv4 first), then shorter prefix.
    std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        // No two lines share both address and prefix, so these three keys settle every tie and the
        // unstable std::sort can give only one order.
        if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) > std::get<0>(b);
        if (std::get<1>(a) != std::get<1>(b)) return std::get<1>(a) < std::get<1>(b);
        return std::get<2>(a) < std::get<2>(b);
    });
    std::string out;
    int written = 0;
    for (const Line& line : lines) {
        // Only lines written count towards the limit, and a top of 0 writes nothing, which is why
        // none is -1.
        if (options.top >= 0 && written == options.top) break;
        if (std::get<0>(line) < static_cast<std::uint64_t>(options.min)) continue;
        out += std::get<3>(line) + "\n";
        ++written;
    }
    return out;
}

// Predicts tally's output in two steps: it collects the addresses line by line, then counts them
// for the chosen view.
std::string reference(std::string_view text, const Options& options) {
    // Every line's addresses, each as found.
    std::vector<std::vector<Address>> lines;
    std::size_t start = 0;
    // A newline at the very end starts no further line, and a last line without one is still read.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        netsift::AddressScanner scanner(text.substr(start, end - start));
        netsift::FoundAddress found;
        lines.emplace_back();
        while (scanner.next(found)) lines.back().push_back(found.address);
        start = end + 1;
    }
    auto prefix_of = [&](Address a) { return a.family == Family::ipv4 ? options.ipv4_prefix : options.ipv6_prefix; };
    std::map<Address, std::uint64_t> counts;
    std::map<Address, std::uint64_t> addresses;
    std::map<Address, std::set<Address>> distinct;
    for (const std::vector<Address>& line : lines) {
        std::set<Address> networks_seen;
        std::set<Address> addresses_seen;
        for (Address address : line) {
            Address key = network(address, prefix_of(address));
            if (!options.lines || networks_seen.insert(key).second) ++counts[key];
            if (!options.lines || addresses_seen.insert(address).second) ++addresses[address];
            distinct[key].insert(address);
        }
    }
    std::vector<Line> out;
    if (options.view != View::heavy_hitters) {
        for (auto [key, count] : counts) {
            std::string line = std::to_string(count) + " ";
            if (options.view == View::distinct) line += std::to_string(distinct[key].size()) + " ";
            out.emplace_back(count, key, prefix_of(key), line + network_text(key, prefix_of(key), true));
        }
        return ordered(out, options);
    }
    // The total spans both families, so the percentage is a share of all addresses counted, not of
    // IPv4 or IPv6 alone.
    std::uint64_t total = 0;
    for (auto [address, count] : addresses) total += count;
    std::set<Address> covered;
    for (Family family : {Family::ipv4, Family::ipv6}) {
        for (int prefix = netsift::bit_width(family); prefix >= 0; --prefix) {
            std::map<Address, std::vector<Address>> members;
            for (auto [address, count] : addresses) {
                if (address.family == family) members[network(address, prefix)].push_back(address);
            }
            for (const auto& [key, inside] : members) {
                std::uint64_t discounted = 0;
                std::uint64_t all = 0;
                for (Address address : inside) {
                    all += addresses[address];
                    if (!covered.contains(address)) discounted += addresses[address];
                }
                // Multiplying both sides avoids a rounded division: 1 percent of 250 is 2.5, so 2
                // is too few and 3 is enough.
                if (discounted == 0 || discounted * 100 < static_cast<std::uint64_t>(options.percent) * total) continue;
                // Every address inside is covered, including those covered before. Networks of one
                // length do not overlap, so this cannot change the others in this round.
                covered.insert(inside.begin(), inside.end());
                out.emplace_back(discounted, key, prefix,
                                 std::to_string(discounted) + " " + std::to_string(all) + " " +
                                     network_text(key, prefix, false));
            }
        }
    }
    return ordered(out, options);
}

std::vector<std::string> arguments_of(const Options& options) {
    std::vector<std::string> arguments = {"tally", "--by4", "/" + std::to_string(options.ipv4_prefix), "--by6",
                                          "/" + std::to_string(options.ipv6_prefix)};
    if (options.view == View::distinct) arguments.push_back("--distinct");
    // Replaces the whole list, dropping --by4 and --by6, because this view walks all prefix
    // lengths itself.
    if (options.view == View::heavy_hitters) arguments = {"tally", "--hhh", std::to_string(options.percent)};
    if (options.lines) arguments.push_back("--lines");
    if (options.top >= 0) arguments.insert(arguments.end(), {"--top", std::to_string(options.top)});
    if (options.min > 0) arguments.insert(arguments.end(), {"--min", std::to_string(options.min)});
    return arguments;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (netsift::fuzzing::holds_binary_format(data, size)) return 0;
    if (size < 4) return 0;
    Options options;
    // The view comes from the whole byte modulo 3 and the flags from bits 4, 8 and 16. The two
    // lowest bits stay free to reach any remainder, so each view can meet each mix of flags.
    options.view = static_cast<View>(data[0] % 3);
    options.lines = (data[0] & 4) != 0;
    options.ipv4_prefix = data[1] % 33;
    options.ipv6_prefix = data[2] % 129;
    options.percent = data[3] % 100 + 1;
    // Shares its byte with the IPv4 prefix, as the minimum does with the IPv6 prefix, so these
    // values vary together.
    if ((data[0] & 8) != 0) options.top = data[1] % 5;
    if ((data[0] & 16) != 0) options.min = data[2] % 4;
    std::string text(reinterpret_cast<const char*>(data + 4), size - 4);
    // Text that starts as a capture does is a capture, which capture_fuzz reads.
    std::string_view start = std::string_view(text).substr(0, netsift::capture_kind_bytes);
    if (netsift::capture_kind(start) != netsift::CaptureKind::not_a_capture) return 0;

    std::vector<std::string> arguments = arguments_of(options);
    netsift::testing::CommandResult run = netsift::testing::run_in_memory(arguments, text);
    std::string expected = reference(text, options);
    require(run.standard_output == expected, "tally prints the reference's counts",
            [&] { return "netsift:\n" + run.standard_output + "reference:\n" + expected; });
    require(run.standard_error.empty(), "text gives no message", run.standard_error);
    // Asks with default options, because --min or --top 0 can leave the output empty although
    // addresses were counted, and the exit code must still be 0.
    bool counted = !reference(text, Options{}).empty();
    require(run.exit_code == (counted ? 0 : 1), "exit code 0 when something was counted, else 1");

    // A network count read back is itself again, and the addresses' counts add up to any
    // network view.
    if (options.view == View::networks && !options.lines && options.top < 0 && options.min == 0) {
        arguments.push_back("--counts");
        netsift::testing::CommandResult again = netsift::testing::run_in_memory(arguments, run.standard_output);
        // The printed networks are already cut to their prefix, so cutting them again changes
        // nothing and each count must return as it was.
        require(again.standard_output == run.standard_output, "the counts read back give the same counts",
                [&] { return again.standard_output + again.standard_error; });
        netsift::testing::CommandResult addresses = netsift::testing::run_in_memory({"tally"}, text);
        netsift::testing::CommandResult summed = netsift::testing::run_in_memory(arguments, addresses.standard_output);
        require(summed.standard_output == run.standard_output, "address counts add up to each network's",
                [&] { return summed.standard_output + summed.standard_error; });
    }
    return 0;
}
