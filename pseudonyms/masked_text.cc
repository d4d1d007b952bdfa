// One address's replacement text, and the IPv6 forms of an IPv4 address.
#include "pseudonyms/masked_text.h"

#include <algorithm>

#include "address/text.h"

namespace netsift {

namespace {

constexpr uint128 ipv4_mapped = uint128{0xffff} << 32;

// Whether the first 96 bits of an IPv6 address written with an IPv4 part (dotted) make it
// the IPv6 form of that IPv4 address: the compatible (::/96), mapped (::ffff:0:0/96),
// translated (::ffff:0:0:0/96) and NAT64 (64:ff9b::/96) forms.
bool embeds_ipv4(uint128 bits) {
    uint128 first_96 = bits >> 32;
    return first_96 == 0 || first_96 == 0xffff || first_96 == 0xffff0000u ||
           first_96 == make_uint128(0x64ff9b, 0);
}

}  // namespace

char* write_masked_address(std::string_view text, const FoundAddress& found, AddressMask& mask, char* out,
                           Replacement& replaced) {
    Address address = found.address;
    if (address.family == Family::ipv6) {
        std::string_view written = text.substr(found.begin, found.end - found.begin);
        bool dotted = written.find('.') != std::string_view::npos;
        bool mapped = (address.bits >> 32) == 0xffff;
        if (mapped || (dotted && embeds_ipv4(address.bits))) {
            Address ipv4 = Address::ipv4(static_cast<std::uint32_t>(address.bits));
            Address masked;
            if (!mask.replace(ipv4, masked)) return nullptr;
            replaced = {ipv4, masked};
            if (!dotted) return write_ipv6(out, ipv4_mapped | masked.bits);
            std::size_t ipv4_part = written.rfind(':') + 1;
            out = std::copy_n(written.data(), ipv4_part, out);
            return write_ipv4(out, static_cast<std::uint32_t>(masked.bits));
        }
    }
    Address masked;
    if (!mask.replace(address, masked)) return nullptr;
    replaced = {address, masked};
    return write_address(out, masked);
}

}  // namespace netsift
