// The rewriting of mask on any text, against a plain reference: the reference scanner's
// addresses, each judged against the networks one by one, given its plain Crypto-PAn
// pseudonym (a block a bit, nothing remembered) or none, truncated, and spliced into the
// text. The first four bytes choose the rule: key or not and --preserve or --only, the two
// lengths kept, and which networks; the rest is the text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "address/reader.h"
#include "address/text.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/reference_scan.h"
#include "pseudonyms/masked_text.h"
#include "tests/support/plain_crypto_pan.h"

namespace {

using namespace netsift;

struct StringSink {
    std::string text;
    char room[masked_address_capacity];

    void write(std::string_view bytes) { text += bytes; }
    char* reserve(std::size_t) { return room; }
    void commit(char* end) { text.append(room, end); }
};

// Networks a text of a few bytes meets often: the seeds and the dictionary hold them.
constexpr const char* chosen_networks[] = {"10.0.0.0/8", "192.0.2.0/24", "1.2.3.4", "0.0.0.0/1",
                                           "2001:db8::/32", "::/112", "fe80::/10", "::ffff:0:0/96"};

struct PlainRule {
    bool keyed = false;
    bool only = false;
    std::vector<AddressRange> networks;  // --preserve, or --only
    int ipv4_length = 32;
    int ipv6_length = 128;
};

bool inside(const std::vector<AddressRange>& networks, Address address) {
    for (const AddressRange& range : networks) {
        if (range.family == address.family && range.first <= address.bits && address.bits <= range.last) return true;
    }
    return false;
}

// The text of what replaces one address as the rule reads, or nothing.
bool plain_replacement(const PlainRule& rule, testing::PlainCryptoPan& plain, std::string_view written,
                       Address address, std::string& text) {
    char out[address_text_capacity];
    std::string before;
    bool dotted = written.find('.') != std::string_view::npos;
    uint128 first_96 = address.bits >> 32;
    bool embedded = address.family == Family::ipv6 &&
                    (first_96 == 0xffff ||
                     (dotted && (first_96 == 0 || first_96 == 0xffff0000u || first_96 == uint128{0x64ff9b} << 64)));
    if (embedded) {
        before = dotted ? std::string(written.substr(0, written.rfind(':') + 1)) : "::ffff:";
        address = Address::ipv4(static_cast<std::uint32_t>(address.bits));
    }
    if (inside(rule.networks, address) != rule.only) return false;
    // Bit i counted from the most significant, i from 0, goes when i >= the length kept.
    uint128 bits = address.bits;
    if (address.family == Family::ipv4) {
        if (rule.keyed) bits = plain.ipv4(static_cast<std::uint32_t>(bits));
        for (int bit = rule.ipv4_length; bit < 32; ++bit) bits &= ~(uint128{1} << (31 - bit));
    } else {
        if (rule.keyed) bits = plain.ipv6(bits);
        for (int bit = rule.ipv6_length; bit < 128; ++bit) bits &= ~(uint128{1} << (127 - bit));
    }
    text = before + std::string(out, write_address(out, {address.family, bits}));
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    static const PseudonymKey key = [] {
        PseudonymKey bytes;
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
        return bytes;
    }();
    static testing::PlainCryptoPan plain(key);
    // Masks kept from one input to the next, as a thread's is over many blocks of text, so
    // that their memos hold what earlier inputs left; each reads its rule at every address.
    static MaskRule keyed_rule{32, 128, key, nullptr};
    static MaskRule plain_truncation{32, 128, {}, nullptr};
    static AddressMask keyed_mask(keyed_rule);
    static AddressMask truncating_mask(plain_truncation);

    PlainRule plain_rule;
    plain_rule.keyed = (data[0] & 1) != 0;
    int selection = data[0] >> 1 & 3;  // 0: every address, 1: --preserve, 2 and 3: --only
    plain_rule.only = selection >= 2;
    plain_rule.ipv4_length = data[1] % 33;
    plain_rule.ipv6_length = data[2] % 129;
    RangeSetBuilder chosen;
    if (selection != 0) {
        for (std::size_t i = 0; i < std::size(chosen_networks); ++i) {
            if ((data[3] >> i & 1) == 0) continue;
            AddressRange range;
            ReadProblem problem;
            read_entry(chosen_networks[i], range, problem);
            plain_rule.networks.push_back(range);
            chosen.add(range);
        }
    }
    std::string_view text(reinterpret_cast<const char*>(data) + 4, size - 4);

    RangeSet networks = chosen.build();
    RangeSet replaced = plain_rule.only ? addresses_to_replace(&networks, RangeSet{})
                                        : addresses_to_replace(nullptr, networks);
    MaskRule& rule = plain_rule.keyed ? keyed_rule : plain_truncation;
    rule.ipv4_length = plain_rule.ipv4_length;
    rule.ipv6_length = plain_rule.ipv6_length;
    rule.replaced = selection == 0 ? nullptr : &replaced;
    AddressMask& mask = plain_rule.keyed ? keyed_mask : truncating_mask;
    StringSink fast;
    std::vector<Replacement> told;
    write_masked_text(text, mask, fast, [&](const Replacement& replacement) { told.push_back(replacement); });

    std::string slow;
    std::size_t copied = 0;
    std::size_t replacements = 0;
    for (const FoundAddress& found : fuzzing::reference_scan(text)) {
        std::string replacement;
        if (!plain_replacement(plain_rule, plain, text.substr(found.begin, found.end - found.begin), found.address,
                               replacement)) {
            continue;
        }
        slow.append(text.substr(copied, found.begin - copied));
        slow += replacement;
        copied = found.end;
        ++replacements;
    }
    slow.append(text.substr(copied));
    fuzzing::require(fast.text == slow, "the text is rewritten as the plain reference rewrites it",
                     [&] { return "mask:      " + fast.text + "\nreference: " + slow; });
    fuzzing::require(told.size() == replacements, "each replacement is told once");
    return 0;
}
