// The MaxMind DB writer, read back by the reader and by the plain reader's lookups:
// random labelled ranges of both families in every record size, the aliases of an IPv6
// tree, the record size at its thresholds, the metadata, and what it refuses.
#include "mmdb/writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "address/range_set.h"
#include "mmdb/reader.h"
#include "tests/mmdb/plain_reader.h"

namespace netsift::mmdb {
namespace {

struct Labelled {
    AddressRange range;
    std::string label;
};

struct StringSink final : ByteSink {
    std::string bytes;
    int parts = 0;
    void write(std::string_view part) override {
        bytes += part;
        ++parts;
    }
};

std::string written(const std::vector<Labelled>& input, WriterOptions options = {}) {
    Writer writer(std::move(options));
    for (const Labelled& entry : input) EXPECT_FALSE(writer.add(entry.range, entry.label));
    StringSink sink;
    EXPECT_FALSE(writer.write(sink));
    return sink.bytes;
}

// For each label, the ranges of its addresses, joined: what the input said, and what the
// file's walk gives back.
using ByLabel = std::map<std::string, std::pair<std::vector<Ipv4Range>, std::vector<Ipv6Range>>>;

ByLabel joined(std::map<std::string, RangeSetBuilder>& builders) {
    ByLabel out;
    for (auto& [label, builder] : builders) {
        RangeSet set = builder.build();
        out[label] = {{set.ipv4().begin(), set.ipv4().end()}, {set.ipv6().begin(), set.ipv6().end()}};
    }
    return out;
}

constexpr uint128 past_ipv4 = uint128{1} << 32;

ByLabel expected_of(const std::vector<Labelled>& input) {
    std::map<std::string, RangeSetBuilder> builders;
    for (const Labelled& entry : input) {
        AddressRange range = entry.range;
        // An IPv6 tree keeps ::/96 for the IPv4 space.
        if (range.family == Family::ipv6) {
            if (range.last < past_ipv4) continue;
            range.first = std::max(range.first, past_ipv4);
        }
        builders[entry.label].add(range);
    }
    return joined(builders);
}

ByLabel read_back(const std::string& bytes) {
    Database database;
    EXPECT_FALSE(Database::open(bytes, database));
    std::map<std::string, RangeSetBuilder> builders;
    Error error = database.for_each_network([&](const Network& network, std::uint32_t record) {
        std::string label;
        bool found = false;
        EXPECT_FALSE(database.label(record, "label", label, found));
        EXPECT_TRUE(found);
        builders[label].add({network.address.family, network_address(network).bits, last_address(network).bits});
    });
    EXPECT_FALSE(error) << error.reason;
    return joined(builders);
}

// The label of an address by the plain reader's lookup through the tree.
std::optional<std::string> looked_up(const plain::PlainReader& reader, Address address) {
    std::optional<std::uint32_t> record = reader.lookup(address);
    if (!record) return std::nullopt;
    plain::PlainDecoder decoder(reader.data(), default_text_limit);
    std::string label;
    bool found = false;
    EXPECT_TRUE(decoder.label(*record, "label", label, found));
    return label;
}

// The label of the range that holds the address; an IPv6 address inside ::/96 is the
// IPv4 address of its last 32 bits in an IPv6 tree.
// `sorted` is the input in address order.
std::optional<std::string> label_in(const std::vector<Labelled>& sorted, Address address) {
    if (address.family == Family::ipv6 && address.bits < past_ipv4) address.family = Family::ipv4;
    auto after = std::upper_bound(sorted.begin(), sorted.end(), address, [](const Address& a, const Labelled& entry) {
        return a < Address{entry.range.family, entry.range.first};
    });
    if (after == sorted.begin()) return std::nullopt;
    const AddressRange& range = std::prev(after)->range;
    if (range.family != address.family || address.bits > range.last) return std::nullopt;
    return std::prev(after)->label;
}

// Disjoint ranges between sorted random cut points, most with one of a few labels (with
// quotes, commas and bytes past ASCII), some left out; clustered at the bottom of the
// space, spread over it, and at its top.
template <class Bits>
void add_random_ranges(std::mt19937_64& random, Family family, int count, std::vector<Labelled>& out) {
    const char* labels[] = {"A", "b,c", "\"quoted\"", "caf\xc3\xa9", "AS13335 Cloudflare, Inc."};
    const Bits top = static_cast<Bits>(~Bits{0});
    std::vector<Bits> cuts;
    for (int index = 0; index < count; ++index) {
        uint128 wide = make_uint128(random(), random());
        Bits value = static_cast<Bits>(wide);
        switch (index % 4) {
            case 0: value = static_cast<Bits>(value % 100000); break;
            case 1: value = static_cast<Bits>(top - value % 100000); break;
            default: break;
        }
        cuts.push_back(value);
    }
    cuts.push_back(0);
    cuts.push_back(top);
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    for (std::size_t index = 0; index + 1 < cuts.size(); ++index) {
        if (random() % 4 == 0) continue;
        Bits last = index + 2 == cuts.size() ? top : static_cast<Bits>(cuts[index + 1] - 1);
        out.push_back({{family, cuts[index], last}, labels[random() % 5]});
    }
}

TEST(MmdbWriter, RandomRangesReadBackInEveryLayout) {
    std::mt19937_64 random(26);
    for (int round = 0; round < 6; ++round) {
        std::vector<Labelled> input;
        add_random_ranges<std::uint32_t>(random, Family::ipv4, round == 0 ? 20000 : 300, input);
        bool ipv6 = round % 2 == 1;
        if (ipv6) add_random_ranges<uint128>(random, Family::ipv6, 300, input);
        std::shuffle(input.begin(), input.end(), random);
        WriterOptions options;
        options.least_record_size = round < 2 ? 24 : round < 4 ? 28 : 32;
        std::string bytes = written(input, options);
        SCOPED_TRACE("round " + std::to_string(round));

        Database database;
        ASSERT_FALSE(Database::open(bytes, database));
        EXPECT_EQ(database.metadata().ip_version, ipv6 ? 6 : 4);
        EXPECT_EQ(database.metadata().record_size, options.least_record_size);
        EXPECT_EQ(read_back(bytes), expected_of(input));

        // Lookups at random addresses and at each range's edges and just outside them;
        // IPv4 through the aliases of an IPv6 tree too.
        plain::PlainReader reader(bytes);
        ASSERT_TRUE(reader.open());
        std::vector<Address> probes;
        for (const Labelled& entry : input) {
            const AddressRange& range = entry.range;
            for (uint128 bits : {range.first, range.last, range.first - 1, range.last + 1}) {
                probes.push_back({range.family, range.family == Family::ipv4 ? bits & 0xffffffffu : bits});
            }
        }
        for (int index = 0; index < 2000; ++index) {
            probes.push_back(Address::ipv4(static_cast<std::uint32_t>(random())));
            if (ipv6) probes.push_back(Address::ipv6(make_uint128(random(), random())));
        }
        std::vector<Labelled> sorted = input;
        std::sort(sorted.begin(), sorted.end(), [](const Labelled& a, const Labelled& b) {
            return Address{a.range.family, a.range.first} < Address{b.range.family, b.range.first};
        });
        for (const Address& probe : probes) {
            std::optional<std::string> expected = label_in(sorted, probe);
            ASSERT_EQ(looked_up(reader, probe), expected);
            if (probe.family == Family::ipv4 && ipv6) {
                auto ipv4 = static_cast<std::uint64_t>(probe.bits);
                for (uint128 alias : {make_uint128(0, 0x0000ffff00000000u | ipv4),
                                      make_uint128(0x2002000000000000u | ipv4 << 16, 0),
                                      make_uint128(0x2001000000000000u, ipv4 << 32)}) {
                    std::optional<std::string> own = label_in(sorted, Address::ipv6(alias));
                    ASSERT_EQ(looked_up(reader, Address::ipv6(alias)), own ? own : expected);
                }
            }
        }
    }
}

TEST(MmdbWriter, AliasesStandAsideForIpv6OfTheInput) {
    const uint128 six_to_four = make_uint128(0x2002000000000000u, 0);
    std::vector<Labelled> input = {
        {{Family::ipv4, 0x0a000000u, 0x0affffffu}, "ten"},
        {{Family::ipv6, six_to_four | (uint128{0x0a00} << 96), six_to_four | (uint128{0x0a00} << 96) | 0xff}, "own"},
        // Inside ::/96, which the IPv4 space holds: left out.
        {{Family::ipv6, 0x0a000001u, 0x0a000001u}, "compatible"},
    };
    std::string bytes = written(input);
    plain::PlainReader reader(bytes);
    ASSERT_TRUE(reader.open());
    EXPECT_EQ(looked_up(reader, Address::ipv6(make_uint128(0, 0x0000ffff0a000001u))), "ten");
    EXPECT_EQ(looked_up(reader, Address::ipv6(make_uint128(0x200100000a000001u, 0))), "ten");
    EXPECT_EQ(looked_up(reader, Address::ipv6(six_to_four | (uint128{0x0a00} << 96))), "own");
    EXPECT_EQ(looked_up(reader, Address::ipv6(make_uint128(0x20020a0000010000u, 0))), std::nullopt);
    EXPECT_EQ(looked_up(reader, Address::ipv6(0x0a000001u)), "ten");
    ByLabel back = read_back(bytes);
    EXPECT_EQ(back.count("compatible"), 0u);
    EXPECT_EQ(back["ten"].first, (std::vector<Ipv4Range>{{0x0a000000u, 0x0affffffu}}));
    EXPECT_EQ(back["own"].second.size(), 1u);
}

TEST(MmdbWriter, HalvesOfOneLabelMakeOneRecord) {
    std::vector<Labelled> halves = {{{Family::ipv4, 0x0a000000u, 0x0a7fffffu}, "x"},
                                    {{Family::ipv4, 0x0a800000u, 0x0affffffu}, "x"}};
    std::vector<Labelled> whole = {{{Family::ipv4, 0x0a000000u, 0x0affffffu}, "x"}};
    Database split;
    Database one;
    std::string split_bytes = written(halves);
    std::string one_bytes = written(whole);
    ASSERT_FALSE(Database::open(split_bytes, split));
    ASSERT_FALSE(Database::open(one_bytes, one));
    EXPECT_EQ(split.metadata().node_count, one.metadata().node_count);
    EXPECT_EQ(split.metadata().node_count, 8u);
    EXPECT_EQ(split_bytes, one_bytes);
}

TEST(MmdbWriter, RefusesRangesThatShareAddresses) {
    struct Case {
        AddressRange first;
        AddressRange second;
        bool shared;
    } cases[] = {
        {{Family::ipv4, 10, 20}, {Family::ipv4, 10, 20}, true},
        {{Family::ipv4, 0, 0xffffffffu}, {Family::ipv4, 7, 7}, true},
        {{Family::ipv4, 7, 7}, {Family::ipv4, 0, 0xffffffffu}, true},
        {{Family::ipv4, 16, 31}, {Family::ipv4, 20, 40}, true},
        {{Family::ipv4, 16, 31}, {Family::ipv4, 32, 40}, false},
        {{Family::ipv4, 16, 31}, {Family::ipv6, 16, 31}, false},
        {{Family::ipv6, past_ipv4, ~uint128{0}}, {Family::ipv6, ~uint128{0}, ~uint128{0}}, true},
        // Inside ::/96 an IPv6 range is left out, so it shares nothing.
        {{Family::ipv6, 0, 5}, {Family::ipv6, 3, 9}, false},
    };
    for (const Case& c : cases) {
        Writer writer{WriterOptions{}};
        EXPECT_FALSE(writer.add(c.first, "a"));
        Error error = writer.add(c.second, "b");
        EXPECT_EQ(error.reason, c.shared ? "two ranges given to the MaxMind DB writer share addresses" : "")
            << static_cast<std::uint64_t>(c.second.first);
    }
}

TEST(MmdbWriter, MetadataAsTold) {
    WriterOptions options;
    options.key = "asn";
    options.database_type = "netsift-asn";
    options.description = "AS table";
    options.build_epoch = 1700000000;
    std::string bytes = written({{{Family::ipv4, 1, 1}, "13335"}}, options);
    Database database;
    ASSERT_FALSE(Database::open(bytes, database));
    const Metadata& metadata = database.metadata();
    EXPECT_EQ(metadata.major_version, 2);
    EXPECT_EQ(metadata.minor_version, 0);
    EXPECT_EQ(metadata.database_type, "netsift-asn");
    EXPECT_EQ(metadata.build_epoch, 1700000000u);
    EXPECT_EQ(metadata.descriptions, (std::vector<std::pair<std::string, std::string>>{{"en", "AS table"}}));
    EXPECT_TRUE(metadata.languages.empty());
    EXPECT_EQ(metadata.ip_version, 4);
    std::string json;
    ASSERT_FALSE(database.record_json(0, json));
    EXPECT_EQ(json, "{\"asn\":\"13335\"}");

    // Nothing at all still makes a file, with no network in it.
    std::string empty = written({});
    ASSERT_FALSE(Database::open(empty, database));
    EXPECT_TRUE(database.metadata().descriptions.empty());
    int networks = 0;
    EXPECT_FALSE(database.for_each_network([&](const Network&, std::uint32_t) { ++networks; }));
    EXPECT_EQ(networks, 0);

    WriterOptions marked;
    marked.description = "holds \xAB\xCD\xEFMaxMind.com";
    Writer writer(marked);
    StringSink sink;
    EXPECT_EQ(writer.write(sink).reason, "a metadata text holds the MaxMind DB metadata marker");
    EXPECT_EQ(sink.parts, 0);
}

// The records of a file with two labels, the first `length` bytes long: the second
// label's record value is node_count + 16 + 11 + length (one node; a map byte, the key
// "label" in six bytes, the label's control in four), so 24-bit records hold it up to a
// length of 2^24 - 29.
TEST(MmdbWriter, RecordSizeGrowsAtTwoToTheTwentyFour) {
    for (std::size_t length : {(std::size_t{1} << 24) - 29, (std::size_t{1} << 24) - 28}) {
        std::vector<Labelled> input = {{{Family::ipv4, 0, 0x7fffffffu}, std::string(length, 'x')},
                                       {{Family::ipv4, 0x80000000u, 0xffffffffu}, "second"}};
        std::string bytes = written(input);
        Database database;
        ASSERT_FALSE(Database::open(bytes, database));
        EXPECT_EQ(database.metadata().record_size, length == (std::size_t{1} << 24) - 29 ? 24 : 28);
        ByLabel back = read_back(bytes);
        EXPECT_EQ(back["second"].first, (std::vector<Ipv4Range>{{0x80000000u, 0xffffffffu}}));
        EXPECT_EQ(back[std::string(length, 'x')].first, (std::vector<Ipv4Range>{{0, 0x7fffffffu}}));
    }
}

}  // namespace
}  // namespace netsift::mmdb
