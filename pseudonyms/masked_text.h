// The rewriting of text: every byte as it stands, but each address the scanner finds
// replaced by the text of what the mask puts in its place.
#pragma once

#include <concepts>
#include <cstddef>
#include <string_view>

#include "address/address.h"
#include "address/address_scanner.h"
#include "pseudonyms/address_mask.h"

namespace netsift {

// Where text goes: bytes copied in, or written in place after reserve() and taken by
// commit(). The commands' output stream and the pieces of a parallel run both are one.
template <class Sink>
concept TextSink = requires(Sink& sink, std::string_view bytes, std::size_t size, char* end) {
    sink.write(bytes);
    { sink.reserve(size) } -> std::same_as<char*>;
    sink.commit(end);
};

// The longest text that replaces one address: an IPv6 address of 39 characters, or the
// 30 characters before the IPv4 part of an embedded form and 15 of that part.
inline constexpr std::size_t masked_address_capacity = 48;

// One address replaced: what was found and what stands there now. For an IPv4 address
// in IPv6 form, both are the IPv4 addresses.
struct Replacement {
    Address original;
    Address replacement;
};

// The text to stand in place of the address found as `found` in `text`: written at out
// (masked_address_capacity bytes), its end returned, the pair in `replaced`; nullptr when
// the address stays as it stands. An IPv4 address in IPv6 form is masked as the IPv4
// address it stands for, so that one host gets one replacement in both forms: an
// IPv4-mapped address (::ffff:0:0/96) in any text, and an IPv4 address written dotted
// after ::, ::ffff:0: or 64:ff9b:: (the compatible, translated and NAT64 forms). Written
// dotted, the text before the IPv4 part stays as it stands; else the replacement is in
// RFC 5952 text, as every other IPv6 replacement, and an IPv4 one dotted.
char* write_masked_address(std::string_view text, const FoundAddress& found, AddressMask& mask, char* out,
                           Replacement& replaced);

// Writes the text with each address replaced; noted(replacement) hears of each
// replacement in the order of the text. The text may hold many lines, or part of one
// cut where no address can reach over the cut.
template <TextSink Out, class Noted>
void write_masked_text(std::string_view text, AddressMask& mask, Out& out, Noted&& noted) {
    AddressScanner scanner(text);
    FoundAddress found;
    std::size_t copied = 0;
    char replacement[masked_address_capacity];
    while (scanner.next(found)) {
        Replacement replaced;
        char* end = write_masked_address(text, found, mask, replacement, replaced);
        if (end == nullptr) continue;
        out.write(text.substr(copied, found.begin - copied));
        out.write({replacement, static_cast<std::size_t>(end - replacement)});
        copied = found.end;
        noted(replaced);
    }
    out.write(text.substr(copied));
}

template <TextSink Out>
void write_masked_text(std::string_view text, AddressMask& mask, Out& out) {
    write_masked_text(text, mask, out, [](const Replacement&) {});
}

}  // namespace netsift
