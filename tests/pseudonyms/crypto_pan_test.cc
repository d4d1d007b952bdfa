// Crypto-PAn: the published answers, answers of the Python reference, the plain reference
// on texts that wear out the memos, and the properties that make the mapping useful.
#include "pseudonyms/crypto_pan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>
#include <string>
#include <vector>

#include "address/reader.h"
#include "address/text.h"
#include "tests/support/plain_crypto_pan.h"

namespace netsift {
namespace {

// The sample key published with the algorithm.
constexpr PseudonymKey sample_key = {21,  34,  23,  141, 51,  164, 207, 128, 19,  10, 91, 22, 73, 144, 125, 16,
                                     216, 152, 143, 131, 121, 121, 101, 39,  98,  87, 76, 45, 42, 132, 34,  2};

std::string pseudonym_text(CryptoPan& pseudonyms, std::string_view text) {
    char out[address_text_capacity];
    std::uint32_t ipv4 = 0;
    uint128 ipv6 = 0;
    if (read_ipv4(text, ipv4)) return {out, write_ipv4(out, pseudonyms.ipv4(ipv4))};
    if (read_ipv6(text, ipv6)) return {out, write_ipv6(out, pseudonyms.ipv6(ipv6))};
    return "unreadable";
}

TEST(CryptoPan, GivesThePublishedAndTheReferenceAnswers) {
    struct Case {
        const char* address;
        const char* pseudonym;
    } cases[] = {
        // The answers published with the sample key.
        {"128.11.68.132", "135.242.180.132"},
        {"129.118.74.4", "134.136.186.123"},
        {"130.132.252.244", "133.68.164.234"},
        // From tests/pseudonyms/crypto_pan_reference.py, on python3-cryptography's AES.
        {"0.0.0.0", "120.255.240.1"},
        {"255.255.255.255", "206.120.97.255"},
        {"10.0.0.1", "117.15.0.1"},
        {"192.0.2.1", "252.255.2.112"},
        {"::", "78ff:f001:9fc0:20df:8380:b1f1:704:ec"},  // IPv4's 0.0.0.0 in its first 32 bits
        {"::1", "78ff:f001:9fc0:20df:8380:b1f1:704:ed"},  // only the last bit differs
        {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "ce78:61ff:387e:8078:38c4:407:c3bf:f781"},
        {"2001:db8::1", "4401:2bc:603f:d91d:27f:ff8e:e6f1:dc1e"},
        {"2001:db8::2", "4401:2bc:603f:d91d:27f:ff8e:e6f1:dc1c"},
        {"2001:db8:1::1", "4401:2bc:603e:23c0:0:6fff:f0f8:c3ed"},
        {"fe80::1", "cf7f:c0e:1fc3:da1c:70:b18e:f7f3:2101"},
        {"2001:db8:85a3::8a2e:370:7334", "4401:2bc:867e:e401:fdff:85b2:fb57:7ccb"},
    };
    CryptoPan pseudonyms(sample_key);
    for (const Case& c : cases) {
        EXPECT_EQ(pseudonym_text(pseudonyms, c.address), c.pseudonym) << c.address;
        // The second time comes from the memo.
        EXPECT_EQ(pseudonym_text(pseudonyms, c.address), c.pseudonym) << c.address << ", again";
    }
}

// Addresses that share long prefixes with those before them, and more prefixes of each
// memo's depth than it has slots, so that found, missed and taken slots all serve.
template <class Bits>
std::vector<Bits> clustered_addresses(std::mt19937_64& random, std::size_t count) {
    constexpr int width = static_cast<int>(sizeof(Bits) * 8);
    std::vector<Bits> bases(5000);
    for (Bits& base : bases) base = static_cast<Bits>(make_uint128(random(), random()));
    std::vector<Bits> addresses;
    for (std::size_t i = 0; i < count; ++i) {
        Bits base = bases[random() % bases.size()];
        int shared = static_cast<int>(random() % static_cast<unsigned>(width + 1));
        Bits fresh = static_cast<Bits>(make_uint128(random(), random()));
        Bits kept = shared == 0 ? Bits{0} : static_cast<Bits>(~Bits{0} << (width - shared));
        addresses.push_back((base & kept) | (fresh & ~kept));
    }
    return addresses;
}

TEST(CryptoPan, MatchesThePlainReferenceThroughEveryMemo) {
    std::mt19937_64 random(20250301);
    PseudonymKey key;
    for (std::uint8_t& byte : key) byte = static_cast<std::uint8_t>(random());
    CryptoPan pseudonyms(key);
    testing::PlainCryptoPan plain(key);
    for (std::uint32_t address : clustered_addresses<std::uint32_t>(random, 200000)) {
        ASSERT_EQ(pseudonyms.ipv4(address), plain.ipv4(address)) << address;
    }
    for (uint128 address : clustered_addresses<uint128>(random, 50000)) {
        char text[address_text_capacity];
        ASSERT_EQ(pseudonyms.ipv6(address), plain.ipv6(address)) << std::string(text, write_ipv6(text, address));
    }
}

template <class Bits>
int common_prefix(Bits a, Bits b) {
    constexpr int width = static_cast<int>(sizeof(Bits) * 8);
    Bits differ = a ^ b;
    if (differ == 0) return width;
    return width - bit_width(static_cast<uint128>(differ));
}

TEST(CryptoPan, KeepsExactlyTheCommonPrefixOfEveryPair) {
    std::mt19937_64 random(7);
    CryptoPan pseudonyms(sample_key);
    for (int pair = 0; pair < 20000; ++pair) {
        // Pairs that part at every bit, the last included, and equal ones.
        int part = pair % 33;
        std::uint32_t a = static_cast<std::uint32_t>(random());
        std::uint32_t b = part == 32 ? a : (a ^ (std::uint32_t{1} << (31 - part))) ^ (static_cast<std::uint32_t>(random()) & (0xffffffffu >> part >> 1));
        ASSERT_EQ(common_prefix(a, b), part);
        ASSERT_EQ(common_prefix(pseudonyms.ipv4(a), pseudonyms.ipv4(b)), part) << a << " " << b;
    }
    for (int pair = 0; pair < 5000; ++pair) {
        int part = pair % 129;
        uint128 a = make_uint128(random(), random());
        uint128 below = part >= 127 ? 0 : (~uint128{0} >> part >> 1) & make_uint128(random(), random());
        uint128 b = part == 128 ? a : (a ^ (uint128{1} << (127 - part))) ^ below;
        ASSERT_EQ(common_prefix(a, b), part);
        ASSERT_EQ(common_prefix(pseudonyms.ipv6(a), pseudonyms.ipv6(b)), part);
    }
}

TEST(CryptoPan, IsOneToOneOnAMillionAddresses) {
    std::mt19937_64 random(11);
    CryptoPan pseudonyms(sample_key);
    // Distinct addresses, many of them neighbours: a /12 whole and random ones beside it.
    std::vector<std::uint32_t> addresses;
    for (std::uint32_t host = 0; host < (1u << 20); ++host) addresses.push_back(0x0a000000u | host);
    std::vector<std::uint32_t> ipv4;
    for (std::uint32_t address : addresses) ipv4.push_back(pseudonyms.ipv4(address));
    std::sort(ipv4.begin(), ipv4.end());
    EXPECT_EQ(std::adjacent_find(ipv4.begin(), ipv4.end()), ipv4.end());

    std::vector<uint128> ipv6;
    for (int i = 0; i < 1000000; ++i) {
        // Hosts of a few hundred /64s, as SLAAC addresses are.
        uint128 site = make_uint128(0x20010db800000000u | (random() % 300), 0);
        ipv6.push_back(site | random());
    }
    std::sort(ipv6.begin(), ipv6.end());
    ipv6.erase(std::unique(ipv6.begin(), ipv6.end()), ipv6.end());
    std::vector<uint128> images;
    for (uint128 address : ipv6) images.push_back(pseudonyms.ipv6(address));
    std::sort(images.begin(), images.end());
    EXPECT_EQ(std::adjacent_find(images.begin(), images.end()), images.end());
}

}  // namespace
}  // namespace netsift
