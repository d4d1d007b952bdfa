// What stands in place of one address of a text: the address with its host bits cleared,
// or its pseudonym with them cleared after, for the addresses chosen.
#pragma once

#include <memory>
#include <optional>

#include "address/address.h"
#include "address/range_set.h"
#include "pseudonyms/crypto_pan.h"

namespace netsift {

struct MaskRule {
    // The leading bits kept of each family's address or pseudonym.
    int ipv4_length = 32;
    int ipv6_length = 128;
    std::optional<PseudonymKey> key;
    // The addresses to replace; every address when null.
    const RangeSet* replaced = nullptr;
};

// The length kept of the family: the one given; else /24 and /48 without a key, since
// truncation is then the whole of the masking, and the whole pseudonym with one.
int kept_length(Family family, std::optional<int> given, bool keyed);

// The addresses to replace when --only and --preserve are given: those of `only` (every
// address when null) less those of `preserved`.
RangeSet addresses_to_replace(const RangeSet* only, const RangeSet& preserved);

// The rule at work on one thread, with a cipher and memos of prefixes of its own. It reads
// the rule, which must outlive it, at each address.
class AddressMask {
public:
    // Throws CipherUnavailable.
    explicit AddressMask(const MaskRule& rule);
    ~AddressMask();
    AddressMask(AddressMask&&) noexcept;
    AddressMask& operator=(AddressMask&&) noexcept;

    // False when the address stays as it is; else true with what replaces it.
    bool replace(Address address, Address& replacement);

private:
    const MaskRule* rule_;
    std::unique_ptr<CryptoPan> pseudonyms_;  // none without a key
};

}  // namespace netsift
