// The replacement of one address: which are replaced, pseudonym, then truncation.
#include "pseudonyms/address_mask.h"

namespace netsift {

int kept_length(Family family, std::optional<int> given, bool keyed) {
    if (given) return *given;
    if (keyed) return bit_width(family);
    return family == Family::ipv4 ? 24 : 48;
}

RangeSet addresses_to_replace(const RangeSet* only, const RangeSet& preserved) {
    if (only != nullptr) return subtract(*only, preserved);
    // With no set given, both families' full ranges stand in, so that the preserved ones can be
    // cut out of them.
    RangeSetBuilder everything;
    everything.add({Family::ipv4, 0, all_ones(Family::ipv4)});
    everything.add({Family::ipv6, 0, all_ones(Family::ipv6)});
    return subtract(everything.build(), preserved);
}

AddressMask::AddressMask(const MaskRule& rule) : rule_(&rule) {
    // The key is read only here, while replace reads the lengths and the set through rule_ at each
    // call.
    if (rule.key) pseudonyms_ = std::make_unique<CryptoPan>(*rule.key);
}

AddressMask::~AddressMask() = default;
AddressMask::AddressMask(AddressMask&&) noexcept = default;
AddressMask& AddressMask::operator=(AddressMask&&) noexcept = default;

bool AddressMask::replace(Address address, Address& replacement) {
    // An address outside the set leaves `replacement` untouched.
    if (rule_->replaced != nullptr && !rule_->replaced->contains(address)) return false;
    uint128 bits = address.bits;
    int kept = rule_->ipv6_length;
    if (address.family == Family::ipv4) {
        kept = rule_->ipv4_length;
        if (pseudonyms_) bits = pseudonyms_->ipv4(static_cast<std::uint32_t>(bits));
    } else if (pseudonyms_) {
        bits = pseudonyms_->ipv6(bits);
    }
    replacement = {address.family, bits & prefix_mask(address.family, kept)};
    return true;
}

}  // namespace netsift
