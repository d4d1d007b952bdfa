// Strict readers of address text, each refusal naming the part that is wrong.
#include "address/reader.h"

#include <bit>
#include <cstring>

#include "address/bits.h"
#include "address/characters.h"
#include "address/text.h"

namespace netsift {

// Turns text into addresses, networks and ranges, or into one message about the first fault met.
// read_entry splits at a dash or passes the text to read_network, which splits at a slash or
// blank; both rest on read_address, which picks read_ipv6 or read_ipv4 by the presence of a colon.
// A reader sets its output only after its last check, so on false the output is unchanged and the
// problem holds the message. The functions in say build that message in a Message and return
// false, which the reader hands on to its caller.
void ReadProblem::say(std::initializer_list<std::string_view> pieces) {
    length_ = 0;
    for (std::string_view piece : pieces) {
        // Once the buffer is full the room is 0 and later pieces add nothing, so a long message is
        // cut rather than written past the end.
        std::size_t room = capacity - length_;
        std::size_t taken = piece.size() < room ? piece.size() : room;
        std::memcpy(buffer_ + length_, piece.data(), taken);
        length_ += taken;
    }
}

namespace {

// Every message a reader gives, in one place. Pieces of input are quoted through
// Message::quote, which shows other bytes than printable ASCII as \xNN and cuts long ones.
class Message {
public:
    Message& text(std::string_view piece) {
        for (char c : piece) put(c);
        return *this;
    }
    Message& quote(std::string_view input) {
        constexpr std::size_t longest = 40;  // characters shown, an escaped byte counting four
        std::size_t shown = 0;
        for (std::size_t start = length_; shown < input.size() && length_ - start < longest; ++shown) {
            unsigned char byte = static_cast<unsigned char>(input[shown]);
            if (byte >= 0x20 && byte < 0x7f) {
                put(static_cast<char>(byte));
            } else {
                put('\\');
                put('x');
                put(hex_digits[byte >> 4]);
                put(hex_digits[byte & 15]);
            }
        }
        if (shown < input.size()) text("...");
        return *this;
    }
    Message& number(std::size_t value) {
        char digits[decimal_text_capacity];
        return text({digits, static_cast<std::size_t>(write_decimal(digits, value) - digits)});
    }
    bool to(ReadProblem& problem) const {
        problem.say({std::string_view(buffer_, length_)});
        return false;
    }

private:
    // Characters beyond the buffer are dropped silently.
    void put(char c) {
        if (length_ < sizeof buffer_) buffer_[length_++] = c;
    }
    // Not initialized: only the first length_ characters are ever read. Each message quotes at
    // most one piece of input, so its length stays bounded well below this size.
    char buffer_[192];
    std::size_t length_ = 0;
};

namespace say {

bool empty_input(ReadProblem& p) { return Message().text("empty input").to(p); }
bool not_an_address(ReadProblem& p) { return Message().text("not an address").to(p); }
bool unexpected_character(ReadProblem& p, char c) {
    return Message().text("unexpected character '").quote({&c, 1}).text("'").to(p);
}

// IPv4
bool empty_group(ReadProblem& p) { return Message().text("empty group").to(p); }
bool ipv4_group_count(ReadProblem& p, std::size_t groups) {
    return Message().number(groups).text(groups == 1 ? " group" : " groups").text(", an IPv4 address has 4").to(p);
}
bool leading_zero(ReadProblem& p, std::string_view group) {
    return Message().text("leading zero in ").quote(group).to(p);
}
bool above_255(ReadProblem& p, std::string_view group) {
    return Message().quote(group).text(" is above 255").to(p);
}

// IPv6
bool zone(ReadProblem& p, std::string_view zone_text) {
    return Message().text("a zone (").quote(zone_text).text(") is not accepted").to(p);
}
bool more_than_one_gap(ReadProblem& p) { return Message().text("more than one ::").to(p); }
bool three_colons(ReadProblem& p) { return Message().text("three colons in a row").to(p); }
bool single_colon_at_start(ReadProblem& p) { return Message().text("starts with a single :").to(p); }
bool single_colon_at_end(ReadProblem& p) { return Message().text("ends with a single :").to(p); }
bool long_group(ReadProblem& p, std::string_view group) {
    return Message().text("group ").quote(group).text(" has more than 4 hex digits").to(p);
}
bool tail_not_last(ReadProblem& p, std::string_view tail) {
    return Message().text("dotted part ").quote(tail).text(" is not at the end").to(p);
}
// `groups` counts the hex groups alone; the caller has already taken off the two that a dotted
// tail counts for.
bool ipv6_group_count(ReadProblem& p, std::size_t groups, bool dotted_tail) {
    if (dotted_tail) {
        return Message().number(groups).text(groups == 1 ? " group" : " groups")
            .text(" and a dotted tail, an IPv6 address has 6 and the tail").to(p);
    }
    return Message().number(groups).text(groups == 1 ? " group" : " groups").text(", an IPv6 address has 8").to(p);
}
bool no_room_for_gap(ReadProblem& p, bool dotted_tail) {
    return Message().text(dotted_tail ? "6 groups and a dotted tail leave no room for ::"
                                      : "8 groups leave no room for ::").to(p);
}

// Prefixes and masks
bool empty_prefix(ReadProblem& p) { return Message().text("empty prefix length").to(p); }
bool prefix_above(ReadProblem& p, std::string_view digits, Family family) {
    return Message().text("prefix length ").quote(digits).text(" is above ")
        .number(static_cast<std::size_t>(bit_width(family))).to(p);
}
bool not_contiguous(ReadProblem& p, std::string_view mask) {
    return Message().quote(mask).text(" is not a contiguous mask").to(p);
}
bool ipv6_mask(ReadProblem& p) {
    return Message().text("an IPv6 network takes a prefix length, not a mask").to(p);
}

// Networks and ranges
bool no_address_before_slash(ReadProblem& p) { return Message().text("no address before /").to(p); }
bool more_than_one_slash(ReadProblem& p) { return Message().text("more than one /").to(p); }
bool neither_mask_nor_prefix(ReadProblem& p, std::string_view part) {
    return Message().quote(part).text(" is neither a mask nor a /prefix").to(p);
}
bool extra_text(ReadProblem& p, std::string_view part) {
    return Message().text("unexpected ").quote(part).text(" at the end").to(p);
}
bool no_first_address(ReadProblem& p) { return Message().text("no address before -").to(p); }
bool no_last_address(ReadProblem& p) { return Message().text("no address after -").to(p); }
bool two_families(ReadProblem& p) { return Message().text("range of two families").to(p); }
bool first_above_last(ReadProblem& p) { return Message().text("first address is above the last").to(p); }

// Numbers
bool number_above(ReadProblem& p, std::string_view digits, Family family) {
    return Message().quote(digits).text(family == Family::ipv4 ? " is above 2^32-1" : " is above 2^128-1").to(p);
}

}  // namespace say

}  // namespace

void ReadProblem::say_about(std::string_view before, std::string_view input, std::string_view after) {
    Message().text(before).quote(input).text(after).to(*this);
}

namespace {

std::size_t find_blank(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_blank(text[i])) return i;
    }
    return std::string_view::npos;
}

}  // namespace

namespace {

// Each reader comes in two: one that explains a refusal in *problem, and a quiet one for
// callers that try many texts (the scanner) and need only the answer. A refusal goes
// through `refuse`, so the quiet reader builds no message and stays a plain test.
template <bool explain, class Say>
bool refuse(ReadProblem* problem, Say say) {
    if constexpr (explain) {
        return say(*problem);
    } else {
        (void)problem;
        (void)say;
        return false;
    }
}

template <bool explain>
bool ipv4_reader(std::string_view text, std::uint32_t& value, ReadProblem* problem) {
    if constexpr (explain) {
        if (text.empty()) return say::empty_input(*problem);
        // The characters and the number of groups first, so that "1.2.3" is told as such.
        std::size_t dots = 0;
        for (char c : text) {
            if (c == '.') {
                ++dots;
            } else if (!is_digit(c)) {
                return say::unexpected_character(*problem, c);
            }
        }
        if (dots != 3) return say::ipv4_group_count(*problem, dots + 1);
    } else {
        if (text.size() < 7 || text.size() > 15) return false;  // "0.0.0.0", "255.255.255.255"
    }
    const char* at = text.data();
    const char* end = at + text.size();
    // The quiet reader reads a copy ended by NUL bytes, which are no digit and no dot: no
    // test of each byte's place against the end.
    char padded[16] = {};
    if constexpr (!explain) {
        std::memcpy(padded, text.data(), text.size());
        at = padded;
        end = padded + text.size();
    }
    auto digit_at = [&](const char* p) {
        if constexpr (explain) {
            if (p == end) return false;
        }
        return is_digit(*p);
    };
    auto group_from = [end](const char* start) {
        const char* stop = start;
        while (stop != end && *stop != '.') ++stop;
        return std::string_view(start, static_cast<std::size_t>(stop - start));
    };
    std::uint32_t result = 0;
    // Four groups unrolled by digit: a group is one to three digits, so no loop counts them.
    for (int group = 0; group < 4; ++group) {
        if (group > 0) {
            // Only the quiet reader comes here: the explaining one has counted three dots.
            if ((explain && at == end) || *at != '.') return false;
            ++at;
        }
        const char* start = at;
        if (!digit_at(at)) return refuse<explain>(problem, say::empty_group);
        auto number = static_cast<std::uint32_t>(*at++ - '0');
        if (digit_at(at)) {
            if (number == 0) {
                return refuse<explain>(problem, [&](ReadProblem& p) { return say::leading_zero(p, group_from(start)); });
            }
            number = number * 10 + static_cast<std::uint32_t>(*at++ - '0');
            if (digit_at(at)) {
                number = number * 10 + static_cast<std::uint32_t>(*at++ - '0');
                if (number > 255 || digit_at(at)) {
                    return refuse<explain>(problem, [&](ReadProblem& p) { return say::above_255(p, group_from(start)); });
                }
            }
        }
        result = result << 8 | number;
    }
    if (at != end) return false;  // the quiet reader's only: the text holds three dots
    value = result;
    return true;
}

template <bool explain>
bool ipv6_reader(std::string_view text, uint128& value, ReadProblem* problem) {
    if constexpr (explain) {
        if (text.empty()) return say::empty_input(*problem);
        if (std::size_t percent = text.find('%'); percent != std::string_view::npos) {
            return say::zone(*problem, text.substr(percent));
        }
    } else {
        // "::" and six groups of four hex digits before a dotted tail of fifteen.
        if (text.size() < 2 || text.size() > 45) return false;
    }
    const char* p = text.data();
    const char* const end = p + text.size();

    std::uint16_t groups[8] = {};
    std::size_t count = 0;    // groups written, a dotted tail counting as two
    constexpr std::size_t no_gap = ~std::size_t{0};
    std::size_t gap = no_gap;  // where "::" stands among the groups
    bool dotted_tail = false;

    if (*p == ':') {
        if (p + 1 == end || p[1] != ':') return refuse<explain>(problem, say::single_colon_at_start);
        gap = 0;
        p += 2;
        if (p != end && *p == ':') return refuse<explain>(problem, say::three_colons);
    }
    while (p != end) {
        // A group starts at p, which is not a colon.
        const char* start = p;
        unsigned number = 0;
        while (p != end) {
            unsigned digit = hex_value(*p);
            if (digit == 16) break;
            number = number << 4 | digit;  // a group too long is refused below
            ++p;
        }
        if (p != end && *p == '.') {
            const char* tail_end = p;
            while (tail_end != end && *tail_end != ':') ++tail_end;
            std::string_view tail(start, static_cast<std::size_t>(tail_end - start));
            if (tail_end != end) {
                return refuse<explain>(problem, [&](ReadProblem& q) { return say::tail_not_last(q, tail); });
            }
            std::uint32_t ipv4 = 0;
            if (!ipv4_reader<explain>(tail, ipv4, problem)) return false;
            if (count < 7) {
                groups[count] = static_cast<std::uint16_t>(ipv4 >> 16);
                groups[count + 1] = static_cast<std::uint16_t>(ipv4);
            }
            count += 2;
            dotted_tail = true;
            break;
        }
        if (p != end && *p != ':') {
            return refuse<explain>(problem, [&](ReadProblem& q) { return say::unexpected_character(q, *p); });
        }
        std::string_view group(start, static_cast<std::size_t>(p - start));
        if (group.size() > 4) return refuse<explain>(problem, [&](ReadProblem& q) { return say::long_group(q, group); });
        if (count < 8) groups[count] = static_cast<std::uint16_t>(number);
        ++count;
        if (p == end) break;
        ++p;  // the colon after the group
        if (p == end) return refuse<explain>(problem, say::single_colon_at_end);
        if (*p == ':') {
            if (gap != no_gap) return refuse<explain>(problem, say::more_than_one_gap);
            gap = count;
            ++p;
            if (p != end && *p == ':') return refuse<explain>(problem, say::three_colons);
        }
    }

    auto wrong_count = [&](ReadProblem& q) {
        return say::ipv6_group_count(q, dotted_tail ? count - 2 : count, dotted_tail);
    };
    if (gap == no_gap) {
        if (count != 8) return refuse<explain>(problem, wrong_count);
    } else if (count > 8) {
        return refuse<explain>(problem, wrong_count);
    } else if (count == 8) {
        // "::" stands for one zero group or more.
        return refuse<explain>(problem, [&](ReadProblem& q) { return say::no_room_for_gap(q, dotted_tail); });
    }

    uint128 result = 0;
    if (gap == no_gap) {
        for (std::size_t i = 0; i < 8; ++i) result = result << 16 | groups[i];
    } else {
        for (std::size_t i = 0; i < gap; ++i) result = result << 16 | groups[i];
        if (count != 0) result <<= 16 * (8 - count);  // "::" alone would shift by 128
        for (std::size_t i = gap; i < count; ++i) result = result << 16 | groups[i];
    }
    value = result;
    return true;
}

}  // namespace

bool read_ipv4(std::string_view text, std::uint32_t& value, ReadProblem& problem) {
    return ipv4_reader<true>(text, value, &problem);
}

bool read_ipv6(std::string_view text, uint128& value, ReadProblem& problem) {
    return ipv6_reader<true>(text, value, &problem);
}

bool read_ipv4(std::string_view text, std::uint32_t& value) { return ipv4_reader<false>(text, value, nullptr); }

bool read_ipv6(std::string_view text, uint128& value) { return ipv6_reader<false>(text, value, nullptr); }

// The quiet readers take what they accept in one pass; only a text they refuse goes
// through the explaining reader's checks, to be told why.
bool read_address(std::string_view text, Address& address, ReadProblem& problem) {
    if (text.empty()) return say::empty_input(problem);
    // Most addresses of a list are IPv4, which holds no colon: no search for one first.
    std::uint32_t ipv4 = 0;
    if (read_ipv4(text, ipv4)) {
        address = Address::ipv4(ipv4);
        return true;
    }
    if (text.find(':') != std::string_view::npos) {
        uint128 bits = 0;
        if (!read_ipv6(text, bits) && !read_ipv6(text, bits, problem)) return false;
        address = Address::ipv6(bits);
        return true;
    }
    if (text.find('.') == std::string_view::npos) return say::not_an_address(problem);
    if (!read_ipv4(text, ipv4, problem)) return false;
    address = Address::ipv4(ipv4);
    return true;
}

bool read_address_number(std::string_view digits, Family family, Address& address, ReadProblem& problem) {
    if (digits.empty()) return say::empty_input(problem);
    const uint128 largest = all_ones(family);
    uint128 value = 0;
    for (char c : digits) {
        if (!is_digit(c)) return say::unexpected_character(problem, c);
        auto digit = static_cast<unsigned>(c - '0');
        // value * 10 + digit stays within the family exactly when value is at most this.
        if (value > (largest - digit) / 10) return say::number_above(problem, digits, family);
        value = value * 10 + digit;
    }
    address = {family, value};
    return true;
}

bool make_range(Address first, Address last, AddressRange& range, ReadProblem& problem) {
    if (first.family != last.family) return say::two_families(problem);
    if (first.bits > last.bits) return say::first_above_last(problem);
    range = {first.family, first.bits, last.bits};
    return true;
}

bool read_prefix_length(std::string_view digits, Family family, int& prefix, ReadProblem& problem) {
    if (digits.empty()) return say::empty_prefix(problem);
    for (char c : digits) {
        if (!is_digit(c)) return say::unexpected_character(problem, c);
    }
    // A prefix length has no octal reading: leading zeros are only zeros (/08 is /8).
    std::string_view significant = digits;
    while (significant.size() > 1 && significant.front() == '0') significant.remove_prefix(1);
    if (significant.size() > 3) return say::prefix_above(problem, digits, family);
    int number = 0;
    for (char c : significant) number = number * 10 + (c - '0');
    if (number > bit_width(family)) return say::prefix_above(problem, digits, family);
    prefix = number;
    return true;
}

bool read_ipv4_mask(std::string_view text, int& prefix, ReadProblem& problem) {
    std::uint32_t mask = 0;
    if (!read_ipv4(text, mask) && !read_ipv4(text, mask, problem)) return false;
    std::uint32_t free_bits = ~mask;
    if ((free_bits & (free_bits + 1)) != 0) return say::not_contiguous(problem, text);
    prefix = std::popcount(mask);
    return true;
}

namespace {

// The part after the address: "/PREFIX" without its slash, or a dotted mask.
bool read_network_part(std::string_view part, bool after_slash, Address address, Network& network,
                       ReadProblem& problem) {
    int prefix = 0;
    if (part.find('.') != std::string_view::npos) {
        if (address.family == Family::ipv6) return say::ipv6_mask(problem);
        if (!read_ipv4_mask(part, prefix, problem)) return false;
    } else if (after_slash) {
        if (part.find('/') != std::string_view::npos) return say::more_than_one_slash(problem);
        if (!read_prefix_length(part, address.family, prefix, problem)) return false;
    } else {
        return say::neither_mask_nor_prefix(problem, part);
    }
    // The address goes in unmasked, keeping host bits as Network promises.
    network = {address, prefix};
    return true;
}

}  // namespace

bool read_network(std::string_view text, Network& network, ReadProblem& problem) {
    text = trim_blanks(text);
    if (text.empty()) return say::empty_input(problem);
    Address address;
    if (std::size_t slash = text.find('/'); slash != std::string_view::npos) {
        std::string_view address_text = trim_blanks(text.substr(0, slash));
        if (address_text.empty()) return say::no_address_before_slash(problem);
        if (!read_address(address_text, address, problem)) return false;
        return read_network_part(text.substr(slash + 1), true, address, network, problem);
    }
    if (std::size_t blank = find_blank(text); blank != std::string_view::npos) {
        if (!read_address(text.substr(0, blank), address, problem)) return false;
        std::string_view part = trim_blanks(text.substr(blank));
        if (std::size_t more = find_blank(part); more != std::string_view::npos) {
            return say::extra_text(problem, trim_blanks(part.substr(more)));
        }
        return read_network_part(part, false, address, network, problem);
    }
    if (!read_address(text, address, problem)) return false;
    network = {address, bit_width(address.family)};
    return true;
}

namespace {

// The ends of a range: two addresses, or two networks ADDRESS/PREFIX, the range running
// from the first network's first address to the second's last.
bool read_range_ends(std::string_view first_text, std::string_view last_text, Address& first, Address& last,
                     ReadProblem& problem) {
    bool networks = first_text.find('/') != std::string_view::npos && last_text.find('/') != std::string_view::npos;
    if (!networks) return read_address(first_text, first, problem) && read_address(last_text, last, problem);
    Network first_network;
    Network last_network;
    if (!read_network(first_text, first_network, problem) || !read_network(last_text, last_network, problem)) {
        return false;
    }
    first = network_address(first_network);
    last = last_address(last_network);
    return true;
}

}  // namespace

bool read_plain_ipv4_entry(std::string_view text, std::uint32_t& first, std::uint32_t& last) {
    std::uint32_t address;
    // The slash of a prefix of one or two digits stands second or third from the end; a
    // slash anywhere else is no byte of an IPv4 address, which the reader then refuses.
    std::size_t size = text.size();
    std::size_t slash = size >= 2 && text[size - 2] == '/'   ? size - 2
                        : size >= 3 && text[size - 3] == '/' ? size - 3
                                                             : std::string_view::npos;
    if (slash == std::string_view::npos) {
        if (!read_ipv4(text, address)) return false;
        first = last = address;
        return true;
    }
    std::string_view digits = text.substr(slash + 1);
    if (!is_digit(digits[0]) || !is_digit(digits.back())) return false;
    int prefix = digits.size() == 1 ? digits[0] - '0' : (digits[0] - '0') * 10 + (digits[1] - '0');
    if (prefix > 32 || !read_ipv4(text.substr(0, slash), address)) return false;
    std::uint32_t host_bits = low_ones<std::uint32_t>(32 - prefix);
    first = address & ~host_bits;
    last = first | host_bits;
    return true;
}

bool read_entry(std::string_view text, AddressRange& range, ReadProblem& problem) {
    text = trim_blanks(text);
    // Most lines of a long list are an IPv4 address or network: those are read at once.
    std::uint32_t plain_first;
    std::uint32_t plain_last;
    if (read_plain_ipv4_entry(text, plain_first, plain_last)) {
        range = {Family::ipv4, plain_first, plain_last};
        return true;
    }
    std::size_t dash = text.find('-');
    if (dash == std::string_view::npos) {
        Network network;
        if (!read_network(text, network, problem)) return false;
        range = {network.address.family, network_address(network).bits, last_address(network).bits};
        return true;
    }
    std::string_view first_text = trim_blanks(text.substr(0, dash));
    std::string_view last_text = trim_blanks(text.substr(dash + 1));
    if (first_text.empty()) return say::no_first_address(problem);
    if (last_text.empty()) return say::no_last_address(problem);
    Address first;
    Address last;
    return read_range_ends(first_text, last_text, first, last, problem) && make_range(first, last, range, problem);
}

}  // namespace netsift
