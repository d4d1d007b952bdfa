// Strict readers of address text: a text either reads as exactly what it says or is
// refused with the reason; no bad input is ever turned into some other address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "address/address.h"

namespace netsift {

// Why a text was refused, as a short phrase naming the offending part, such as
// "300 is above 255" or "a zone (%eth0) is not accepted". Held in place, without heap;
// a quoted piece of input longer than fits is cut.
class ReadProblem {
public:
    std::string_view text() const { return {buffer_, length_}; }
    // Replaces the text by the pieces joined, cut to the capacity.
    void say(std::initializer_list<std::string_view> pieces);
    // Replaces the text by `before`, the piece of input as every reader shows one (other
    // bytes than printable ASCII as \xNN, a long piece cut) and `after`.
    void say_about(std::string_view before, std::string_view input, std::string_view after);

private:
    static constexpr std::size_t capacity = 160;
    char buffer_[capacity];
    std::size_t length_ = 0;
};

// Four decimal groups 0-255, none empty, none with a leading zero, nothing else.
bool read_ipv4(std::string_view text, std::uint32_t& value, ReadProblem& problem);

// The text forms of RFC 4291 section 2.2: eight groups of 1 to 4 hex digits, at most one
// "::", a dotted IPv4 tail only in the last 32 bits. A zone ("%eth0") is refused.
bool read_ipv6(std::string_view text, uint128& value, ReadProblem& problem);

// The same two readers without a reason, for callers that try many texts and need only
// the answer: each accepts exactly what its explaining namesake accepts.
bool read_ipv4(std::string_view text, std::uint32_t& value);
bool read_ipv6(std::string_view text, uint128& value);

// Either family: IPv6 when the text holds a colon, else IPv4.
bool read_address(std::string_view text, Address& address, ReadProblem& problem);

// A decimal number as an address of the family, as tables of integer addresses hold
// them: 0 to 2^32-1 for IPv4, 0 to 2^128-1 for IPv6. Digits alone; a leading zero is a
// zero, since no table writes a number in octal.
bool read_address_number(std::string_view digits, Family family, Address& address, ReadProblem& problem);

// The range from first to last, refused when they are of two families or the first is
// above the last.
bool make_range(Address first, Address last, AddressRange& range, ReadProblem& problem);

// A prefix length in decimal (the digits after the slash), 0 to the family's width,
// without sign; leading zeros are allowed (/08), unlike in an IPv4 address's groups.
bool read_prefix_length(std::string_view digits, Family family, int& prefix, ReadProblem& problem);

// A dotted IPv4 mask whose one-bits are contiguous from the left.
bool read_ipv4_mask(std::string_view text, int& prefix, ReadProblem& problem);

// One network: ADDRESS/PREFIX, ADDRESS/MASK, a bare ADDRESS (a host: /32 or /128), or
// ADDRESS MASK and ADDRESS /PREFIX separated by blanks. Blanks (spaces, tabs, carriage
// returns) around the whole are ignored. The address keeps its host bits.
bool read_network(std::string_view text, Network& network, ReadProblem& problem);

// One entry of a list: anything read_network reads (standing for its whole network,
// host bits ignored), or a range FIRST-LAST of one family with FIRST <= LAST (blanks
// allowed around the dash), or a range A/P-B/Q of two networks, from the first's first
// address to the second's last.
bool read_entry(std::string_view text, AddressRange& range, ReadProblem& problem);

// The entry of most lines of a long list, read at once: exactly an IPv4 address, or one
// with /PREFIX of one or two digits, and nothing else (no blank). True gives the range
// read_entry gives; false only says the text is not of that form.
bool read_plain_ipv4_entry(std::string_view text, std::uint32_t& first, std::uint32_t& last);

}  // namespace netsift
