// Route lists and their aggregation: documented cases as text, and random lists of both
// families against a brute-force reference that lists every route each line permits.
#include "address/route_filter.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "address/bits.h"
#include "address/reader.h"
#include "address/text.h"

namespace netsift {
namespace {

std::string text_of(std::uint32_t first, int prefix) {
    char buffer[network_text_capacity];
    return std::string(buffer, write_network(buffer, {Address::ipv4(first), prefix}));
}
std::string text_of(uint128 first, int prefix) {
    char buffer[network_text_capacity];
    return std::string(buffer, write_network(buffer, {Address::ipv6(first), prefix}));
}

template <class Bits>
std::vector<Route<Bits>> routes_of(const std::vector<std::string>& texts) {
    std::vector<Route<Bits>> routes;
    for (const std::string& text : texts) {
        Network network;
        ReadProblem problem;
        EXPECT_TRUE(read_network(text, network, problem)) << text;
        routes.push_back({static_cast<Bits>(network_address(network).bits), network.prefix});
    }
    sort_routes(routes);
    return routes;
}

// The lines in the plain syntax: CIDR, CIDR le N or CIDR ge N le M.
template <class Bits>
std::string aggregated(const std::vector<std::string>& texts) {
    std::vector<Route<Bits>> routes = routes_of<Bits>(texts);
    std::string lines;
    for (const RouteRange<Bits>& line : aggregate_routes<Bits>(routes)) {
        if (!lines.empty()) lines += ", ";
        lines += text_of(line.first, line.prefix);
        if (line.shortest > line.prefix) lines += " ge " + std::to_string(line.shortest);
        if (line.longest > line.prefix) lines += " le " + std::to_string(line.longest);
    }
    return lines;
}

TEST(RouteFilter, DocumentedCases) {
    struct Case {
        std::vector<std::string> routes;
        std::string lines;
    } cases[] = {
        {{}, ""},
        {{"10.0.0.0/24"}, "10.0.0.0/24"},
        // Two /24s are not their /23: that route is not in the list.
        {{"10.0.0.0/24", "10.0.1.0/24"}, "10.0.0.0/23 ge 24 le 24"},
        // With the /23 itself, one line from 23 to 24.
        {{"10.0.0.0/23", "10.0.0.0/24", "10.0.1.0/24"}, "10.0.0.0/23 le 24"},
        // Side by side but not one block: two blocks of their length.
        {{"10.0.1.0/24", "10.0.2.0/24"}, "10.0.1.0/24, 10.0.2.0/24"},
        {{"10.0.1.0/24", "10.0.2.0/24", "10.0.3.0/24", "10.0.4.0/24"},
         "10.0.1.0/24, 10.0.2.0/23 ge 24 le 24, 10.0.4.0/24"},
        // A block filled at two lengths that do not follow each other stays two lines.
        {{"10.0.0.0/24", "10.0.1.0/24", "10.0.0.0/26", "10.0.0.64/26", "10.0.0.128/26", "10.0.0.192/26",
          "10.0.1.0/26", "10.0.1.64/26", "10.0.1.128/26", "10.0.1.192/26"},
         "10.0.0.0/23 ge 24 le 24, 10.0.0.0/23 ge 26 le 26"},
        // Repeats count once; host bits are no part of a route.
        {{"10.0.0.0/24", "10.0.0.0/24", "10.0.0.7/24"}, "10.0.0.0/24"},
        {{"0.0.0.0/0"}, "0.0.0.0/0"},
        {{"0.0.0.0/1", "128.0.0.0/1"}, "0.0.0.0/0 ge 1 le 1"},
        {{"255.255.255.254/32", "255.255.255.255/32"}, "255.255.255.254/31 ge 32 le 32"},
    };
    for (const Case& c : cases) EXPECT_EQ(aggregated<std::uint32_t>(c.routes), c.lines);

    EXPECT_EQ(aggregated<uint128>({"2001:db8::/48", "2001:db8:1::/48", "2001:db8::/47"}), "2001:db8::/47 le 48");
    EXPECT_EQ(aggregated<uint128>({"::/1", "8000::/1"}), "::/0 ge 1 le 1");
    EXPECT_EQ(aggregated<uint128>({"ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe/128",
                                   "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff/128"}),
              "ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe/127 ge 128 le 128");
}

// Every route a list of lines permits, by listing them one by one.
template <class Bits>
std::set<Route<Bits>> permitted(const std::vector<RouteRange<Bits>>& lines, int width) {
    std::set<Route<Bits>> routes;
    for (const RouteRange<Bits>& line : lines) {
        EXPECT_LE(line.prefix, line.shortest);
        EXPECT_LE(line.shortest, line.longest);
        EXPECT_LE(line.longest, width);
        for (int length = line.shortest; length <= line.longest; ++length) {
            Bits count = static_cast<Bits>(Bits{1} << (length - line.prefix));
            for (Bits index = 0; index < count; ++index) {
                Bits first = static_cast<Bits>(line.first + (length == 0 ? 0 : index << (width - length)));
                EXPECT_TRUE(routes.insert({first, length}).second) << "two lines permit one route";
            }
        }
    }
    return routes;
}

// Random lists in a window of 2^12 addresses at lengths from the window's to 12 more: whole
// blocks filled at a run of lengths, so that there is much to join, and single routes.
template <class Bits>
void check_random_lists(Bits base, int window_prefix, std::uint32_t seed) {
    constexpr int width = bits_in<Bits>;
    std::mt19937 rng(seed);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
    for (int round = 0; round < 300; ++round) {
        std::vector<Route<Bits>> routes;
        int groups = pick(0, 6);
        for (int group = 0; group < groups; ++group) {
            int block = pick(window_prefix, window_prefix + 8);
            auto offset = static_cast<Bits>(static_cast<Bits>(pick(0, (1 << 12) - 1)) << (width - window_prefix - 12));
            Bits first = static_cast<Bits>((base | offset) & ~low_ones<Bits>(width - block));
            int shortest = pick(block, block + 3);
            int longest = std::min(pick(shortest, shortest + 2), window_prefix + 12);
            for (int length = shortest; length <= longest; ++length) {
                Bits count = static_cast<Bits>(Bits{1} << (length - block));
                for (Bits index = 0; index < count; ++index) {
                    if (pick(0, 19) == 0) continue;  // a hole now and then
                    Bits step = length == 0 ? Bits{0} : static_cast<Bits>(index << (width - length));
                    routes.push_back({static_cast<Bits>(first + step), length});
                }
            }
        }
        for (int single = pick(0, 20); single > 0; --single) {
            int length = pick(window_prefix, window_prefix + 12);
            auto offset = static_cast<Bits>(static_cast<Bits>(pick(0, (1 << 12) - 1)) << (width - window_prefix - 12));
            routes.push_back({static_cast<Bits>((base | offset) & ~low_ones<Bits>(width - length)), length});
        }
        sort_routes(routes);
        std::vector<RouteRange<Bits>> lines = aggregate_routes<Bits>(routes);
        std::set<Route<Bits>> expected(routes.begin(), routes.end());
        ASSERT_EQ(permitted(lines, width), expected) << "seed " << seed << " round " << round;
        ASSERT_LE(lines.size(), routes.size());
    }
}

TEST(RouteFilter, PermitsExactlyTheRoutesOfRandomLists) {
    check_random_lists<std::uint32_t>(0x0a000000, 20, 1);
    check_random_lists<std::uint32_t>(0xfffff000, 20, 2);  // the top of the space
    check_random_lists<std::uint32_t>(0, 0, 3);            // whole halves and quarters of the space
    check_random_lists<uint128>(make_uint128(0x20010db800000000, 0), 32, 4);
    check_random_lists<uint128>(~uint128{0} << 12, 116, 5);
}

}  // namespace
}  // namespace netsift
