// The entry list: entries numbered in the order given across both families, the label
// shown beside each, and the narrowest entry found back by its number.
#include "address/entry_list.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace netsift {
namespace {

// The label comes through the callback in parts, as string views, so the parts are joined here and
// a case can compare "a.txt:7" as one string however it was split.
std::string shown_label(const EntryList& entries, std::size_t entry) {
    std::string label;
    entries.write_shown_label(entry, [&](std::string_view part) { label += part; });
    return label;
}

AddressRange ipv4(std::uint32_t first, std::uint32_t last) { return {Family::ipv4, first, last}; }
AddressRange ipv6(uint128 first, uint128 last) { return {Family::ipv6, first, last}; }

TEST(EntryList, ShowsTheOwnLabelElseListAndLine) {
    struct Case {
        std::size_t lists;
        std::string own_label;
        std::string shown;
        const char* fault;
    } cases[] = {
        {1, "lab", "lab", "one list: the label alone"},
        {1, "", "a.txt:7", "no label: where the entry stands"},
        {2, "lab", "a.txt:lab", "several lists: the list first"},
        {2, "", "a.txt:7", "several lists, no label"},
    };
    for (const Case& c : cases) {
        EntryList entries;
        std::uint32_t list = entries.add_list("a.txt");
        // The second list gets no entries. Registering it is enough to change what is shown: the
        // same entry reads "lab" with one list and "a.txt:lab" with two.
        if (c.lists > 1) entries.add_list("b.txt");
        entries.add(ipv4(1, 1), "0.0.0.1", c.own_label, {list, 7});
        EXPECT_EQ(shown_label(entries, 0), c.shown) << c.fault;
        EXPECT_EQ(entries.any_label(), !c.own_label.empty()) << c.fault;
    }
    EntryList given;
    given.add_list("a.txt");
    // The empty origin names no list even though one is registered, so there is neither an own
    // label nor a list and line to fall back on.
    given.add(ipv4(1, 1), "1", "", {});
    EXPECT_EQ(shown_label(given, 0), "") << "an entry of no list has no label";
}

// The families are interleaved, v6, v4, v4, v6, v4, so numbers 0 to 4 come out right only if both
// families share one numbering.
TEST(EntryList, NumbersEntriesInTheOrderGivenAcrossFamilies) {
    EntryList entries;
    std::uint32_t list = entries.add_list("list");
    const uint128 net = make_uint128(0x20010db800000000, 0);
    entries.add(ipv6(net, net + 0xffff), "2001:db8::/112", "v6 wide", {list, 1});
    entries.add(ipv4(0x0a000000, 0x0affffff), "10.0.0.0/8", "wide", {list, 2});
    entries.add(ipv4(0x0a000100, 0x0a0001ff), "10.0.1.0/24", "", {list, 4});
    entries.add(ipv6(net + 0x100, net + 0x1ff), "2001:db8::100/120", "v6 narrow", {list, 5});
    entries.add(ipv4(0x0a000100, 0x0a0001ff), "10.0.1.0 - 10.0.1.255", "same width, later", {list, 6});
    // The index is built after the last add and before the first lookup by address.
    entries.index_narrowest();
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries.size(Family::ipv4), 3u);
    EXPECT_EQ(entries.range(3), ipv6(net + 0x100, net + 0x1ff));
    EXPECT_EQ(entries.text(4), "10.0.1.0 - 10.0.1.255");
    EXPECT_EQ(entries.label(2), "");
    EXPECT_EQ(entries.label(3), "v6 narrow");
    EXPECT_EQ(entries.origin(4), (EntryOrigin{list, 6}));
    const struct {
        Address address;
        std::optional<std::size_t> entry;
    } lookups[] = {
        {Address::ipv4(0x0a000001), 1},
        {Address::ipv4(0x0a000180), 2},  // of two as narrow, the one given first
        {Address::ipv4(0x0b000000), std::nullopt},
        {Address::ipv6(net + 1), 0},
        {Address::ipv6(net + 0x180), 3},
        {Address::ipv6(net + 0x10000), std::nullopt},
    };
    for (const auto& lookup : lookups) EXPECT_EQ(entries.narrowest(lookup.address), lookup.entry);
}

}  // namespace
}  // namespace netsift
