// The set file writers on any sets of either family, any labels and any names, against a
// plain reader of each target's syntax: every line must be one well-formed line of its
// file, the elements read back must hold exactly the addresses that went in, each with
// its range's label where comments are written (no label may end its quote or its line),
// and a file of changes applied to what the old file loads must load what the new file
// loads. A name the writers accept must keep to the target's rule of names.
//
// Input: the target, a byte of flags (bit 0: comments, 1: ranges, 2: timeout, 3: counters,
// 4: allow, 5: deny, 6: a file of changes, 7: the name from the input), the template, the
// name's length and bytes, four bytes of timeout, up to four labels (a length and its
// bytes), then two sides (the old and the new), each a count of ranges and for each a
// byte (bit 0: IPv6, bits 1-3: its label, 4: the middle of an IPv6 address all ones),
// the first address (4 bytes; IPv6 8, its high and low 32 bits), a length of bits and the
// size's bits.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "address/reader.h"
#include "address/text.h"
#include "formats/set_file.h"
#include "formats/parsed_template.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/input_bytes.h"
#include "io/output_stream.h"
#include "lists/set_file_output.h"
#include "lists/set_output.h"
#include "tests/support/memory_files.h"

namespace {

using namespace netsift;
using fuzzing::InputBytes;
using fuzzing::report_broken;
using fuzzing::require;

// ---------------------------------------------------------------------------------------
// The sets that go in.

struct Side {
    // Element i of a label vector is the number of the label of range i, so both vectors of a
    // family must keep one length and change together. After read_side the ranges are sorted and
    // disjoint, which check_family's single pass relies on.
    std::vector<Ipv4Range> ipv4;
    std::vector<Ipv6Range> ipv6;
    std::vector<std::uint32_t> ipv4_labels;
    std::vector<std::uint32_t> ipv6_labels;
};

// Pairs each range with its label, sorts by first address and sweeps once, growing the last range
// kept or starting a new one. With labels in brackets, 1-5 [0] and 4-9 [1] become 1-9 [0], while
// 1-5 [0] and 6-9 [1] stay two ranges, since a touching neighbour of another label must keep its
// own comment. Both vectors are rewritten in place.
template <class Bits>
void normalize(std::vector<Range<Bits>>& ranges, std::vector<std::uint32_t>& labels) {
    std::vector<std::pair<Range<Bits>, std::uint32_t>> pairs;
    for (std::size_t index = 0; index < ranges.size(); ++index) pairs.push_back({ranges[index], labels[index]});
    std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first.first < b.first.first; });
    ranges.clear();
    labels.clear();
    for (const auto& [range, label] : pairs) {
        if (!ranges.empty()) {
            // At the top of the space last.last + 1 wraps to 0, which does no harm: the comparison
            // before it already holds for any range that follows.
            Range<Bits>& last = ranges.back();
            // Overlapping ranges join under the first one's label, neighbours of one label too.
            if (range.first <= last.last || (range.first == last.last + 1 && label == labels.back())) {
                // The maximum matters when a range lies inside the one before: 1-9 followed by 2-3
                // must stay 1-9 and not shrink to 1-3.
                last.last = std::max(last.last, range.last);
                continue;
            }
        }
        ranges.push_back(range);
        labels.push_back(label);
    }
}

// Builds one side of at most eight ranges, in either family, and normalizes both families at the
// end. label_count must not be 0, since it is a divisor here.
Side read_side(InputBytes& bytes, std::size_t label_count) {
    Side side;
    int count = bytes.byte() % 9;
    for (int index = 0; index < count; ++index) {
        std::uint8_t kind = bytes.byte();
        // Three bits give 0 to 7, and the remainder keeps the number inside the label list: with
        // four labels, 7 becomes label 3.
        auto label = static_cast<std::uint32_t>(((kind >> 1) & 7) % label_count);
        if ((kind & 1) == 0) {
            std::uint32_t first = bytes.uint32();
            int bits = bytes.byte() % 33;
            // A shift by 32 of a 32-bit value is undefined, so a length of 32 gets the full mask
            // on its own. A length of 8 keeps sizes of 0 to 255, and since the size is the
            // distance from first to last, a size of 0 is a single address.
            std::uint32_t size = bytes.uint32() & (bits == 32 ? ~0u : (1u << bits) - 1);
            // A sum smaller than its start has wrapped, and the range then ends at the top of the
            // space: 0xfffffff0 plus 0x20 wraps to 0x10, so the last address becomes 0xffffffff.
            // Without this the range would end before it begins.
            std::uint32_t last = first + size < first ? ~0u : first + size;
            side.ipv4.push_back({first, last});
            side.ipv4_labels.push_back(label);
        } else {
            // Two reads of 32 bits fill the top and the bottom of the address and leave the 64
            // bits between them zero, so a few input bytes reach both ends of the number.
            uint128 first = uint128{bytes.uint32()} << 96 | bytes.uint32();
            // Sets bits 32 to 95. With the middle all ones, a carry out of the low 32 bits runs
            // through to bit 96, so ranges are made that cross a boundary high up in the address.
            if (kind & 16) first |= uint128{~0ull} << 32 & ((uint128{1} << 96) - 1);
            int bits = bytes.byte() % 129;
            uint128 spread = uint128{bytes.uint32()} << 96 | uint128{~0u} << 32 | bytes.uint32();
            // As for IPv4, the full length is a case of its own, because a shift by 128 is
            // undefined. Shorter lengths keep only that many low bits of the spread.
            uint128 size = bits == 128 ? spread : spread & ((uint128{1} << bits) - 1);
            uint128 last = first + size < first ? ~uint128{0} : first + size;
            side.ipv6.push_back({first, last});
            side.ipv6_labels.push_back(label);
        }
    }
    // Normalizing comes last because it needs all the ranges of a family, and the input gives them
    // in any order, overlapping or repeated.
    normalize(side.ipv4, side.ipv4_labels);
    normalize(side.ipv6, side.ipv6_labels);
    return side;
}

// ---------------------------------------------------------------------------------------
// What a file loads: elements, each a range of one family with its label as read back.

struct Element {
    // Both ends are inclusive, and IPv4 addresses sit in the low 32 bits of the 128-bit fields, so
    // one type and one comparison serve both families.
    Family family;
    uint128 first;
    uint128 last;
    std::string label;  // as read back; empty without a comment

    // The label is left out of the key, so that apply finds an element by its addresses alone and
    // can then compare or replace its comment.
    auto key() const { return std::tuple(family, first, last); }
};

using Loaded = std::map<std::tuple<Family, uint128, uint128>, std::string>;

// Makes text printable for a report: bytes outside printable ASCII become \x and two hex digits,
// so a line feed shows as \x0a and cannot break the report's own lines. A backslash in the text
// stays as it is, so the result is for reading and not for decoding.
std::string shown(std::string_view text) {
    std::string out;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f) {
            out += c;
        } else {
            constexpr char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 15];
        }
    }
    return out;
}

// The lengths of a well-formed UTF-8 character at `at`, or 0: by the table of the Unicode
// standard (no overlong forms, no surrogates, nothing above U+10FFFF).
std::size_t utf8_length(std::string_view text, std::size_t at) {
    // Past the end this gives 0x100, a value no byte has. It fails every range test below, so a
    // sequence cut off by the end of the text counts as malformed without separate length checks.
    auto byte = [&](std::size_t index) -> unsigned {
        return at + index < text.size() ? static_cast<unsigned char>(text[at + index]) : 0x100;
    };
    auto in = [](unsigned value, unsigned low, unsigned high) { return value >= low && value <= high; };
    unsigned lead = byte(0);
    if (lead < 0x80) return 1;
    if (in(lead, 0xc2, 0xdf)) return in(byte(1), 0x80, 0xbf) ? 2 : 0;
    if (in(lead, 0xe0, 0xef)) {
        // The second byte's range is narrower after some leads: e0 80 80 would be an overlong form
        // and ed a0 80 a surrogate, so e0 needs at least a0 and ed at most 9f. The leads f0 and f4
        // are narrowed below in the same way.
        unsigned low = lead == 0xe0 ? 0xa0 : 0x80;
        unsigned high = lead == 0xed ? 0x9f : 0xbf;
        return in(byte(1), low, high) && in(byte(2), 0x80, 0xbf) ? 3 : 0;
    }
    if (in(lead, 0xf0, 0xf4)) {
        unsigned low = lead == 0xf0 ? 0x90 : 0x80;
        unsigned high = lead == 0xf4 ? 0x8f : 0xbf;
        return in(byte(1), low, high) && in(byte(2), 0x80, 0xbf) && in(byte(3), 0x80, 0xbf) ? 4 : 0;
    }
    // Reached by leads that begin no character: the continuation bytes 80 to bf, c0, c1, and f5
    // upwards.
    return 0;
}

// How a label is escaped. Inside quotes and on a comment line an escape is \x with two lower-case
// hex digits, and only on a comment line may a double quote stand as itself. For RouterOS it is a
// backslash with two upper-case digits, and bytes above ASCII must be escaped as well.
enum class Quoting { quoted, line, routeros };

// Whether the byte may stand as itself in a label's text.
bool plain_byte(unsigned char byte, Quoting quoting) {
    // A backslash is never plain, so each one in a text begins an escape. That leaves a single way
    // to read a text back, even when the label itself contains something like \x41.
    if (byte < 0x20 || byte == 0x7f || byte == '\\') return false;
    if (byte == '"') return quoting == Quoting::line;
    if (quoting == Quoting::routeros) return byte != '$' && byte != '?' && byte < 0x80;
    return true;
}

// The bytes of the label's character at `at`: a well-formed UTF-8 sequence, or one byte.
std::size_t character_size(std::string_view label, std::size_t at) {
    // The floor of 1 lets a walk over a label move on past a malformed byte, where utf8_length
    // gives 0. Without it the loop in check_label would never end.
    return std::max<std::size_t>(1, utf8_length(label, at));
}

// The bytes the next piece of the label takes in its text: a character as it is, or an
// escape of each of its bytes, since no character may be cut.
std::size_t piece_size(std::string_view label, std::size_t at, Quoting quoting) {
    // An e with an acute accent, two bytes in UTF-8, takes 2 bytes as itself in quoted text but 6
    // for RouterOS, as two escapes of 3. A lone byte ff is no character, so it takes one escape: 4
    // bytes, or 3 for RouterOS.
    auto byte = static_cast<unsigned char>(label[at]);
    if (plain_byte(byte, quoting) && utf8_length(label, at) > 0) return utf8_length(label, at);
    return (quoting == Quoting::routeros ? 3 : 4) * character_size(label, at);
}

// Gives -1 for anything but a digit of the wanted case, so an escape written in the wrong case
// makes the whole text malformed. The digits 0 to 9 pass in both cases.
int hex_value(char c, bool upper) {
    if (c >= '0' && c <= '9') return c - '0';
    if (!upper && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (upper && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The label a comment's text stands for; nullopt when the text is not well formed: a byte
// that ends a quote or a line, a control byte, a stray escape, or no UTF-8.
std::optional<std::string> decode_label(std::string_view text, Quoting quoting) {
    std::string label;
    std::size_t at = 0;
    while (at < text.size()) {
        auto byte = static_cast<unsigned char>(text[at]);
        if (byte == '\\') {
            bool routeros = quoting == Quoting::routeros;
            // The distance from the backslash to the first hex digit: 1 for \0A, 2 for \x0a. An
            // escape is therefore digits + 2 bytes long, which is what the bounds check and the
            // step forward both use.
            std::size_t digits = routeros ? 1 : 2;
            if (!routeros && (at + 1 >= text.size() || text[at + 1] != 'x')) return std::nullopt;
            if (at + digits + 2 > text.size()) return std::nullopt;
            int high = hex_value(text[at + digits], routeros);
            int low = hex_value(text[at + digits + 1], routeros);
            if (high < 0 || low < 0) return std::nullopt;
            // An escaped byte is not tested against UTF-8, since a label may hold any bytes. Only
            // bytes that stand as themselves must form whole characters.
            label += static_cast<char>(high * 16 + low);
            at += digits + 2;
            continue;
        }
        if (!plain_byte(byte, quoting)) return std::nullopt;
        std::size_t length = utf8_length(text, at);
        if (length == 0) return std::nullopt;
        label.append(text.substr(at, length));
        at += length;
    }
    return label;
}

// The text must stand for the label whole, or for as much of it as `limit` bytes hold.
void check_label(std::string_view text, std::string_view label, Quoting quoting, std::size_t limit) {
    // Decodes the written text and compares it with the label. The order of the checks matters:
    // the value is used only after it is known to exist, and the walk over the label's characters
    // assumes that the decoded text is a prefix of the label.
    std::optional<std::string> read = decode_label(text, quoting);
    require(read.has_value(), "a comment's text is not well formed", [&] { return shown(text); });
    require(text.size() <= limit, "a comment passes its limit", [&] { return shown(text); });
    require(label.starts_with(*read), "a comment is not the label", [&] { return shown(text) + " for " + shown(label); });
    // Steps through the label character by character until the decoded length is reached or
    // passed. For a label of one ASCII letter and a two-byte character the stops are 1 and 3, so a
    // decoded length of 2 means that the second character was cut.
    std::size_t boundary = 0;
    while (boundary < read->size()) boundary += character_size(label, boundary);
    require(boundary == read->size(), "a comment cuts a character", [&] { return shown(text) + " for " + shown(label); });
    // A shortened comment must be as long as the limit allows. With a limit of 128 and 126 bytes
    // written, stopping before an escape of 4 bytes is right, as 130 would not fit, but stopping
    // before a plain letter is an error, as 127 would.
    if (read->size() < label.size()) {
        // Shorter only where the next piece would pass the limit; and never mid-escape of
        // the label's own text, which the decoded prefix shows.
        require(text.size() + piece_size(label, read->size(), quoting) > limit, "a comment was cut short",
                [&] { return shown(text) + " for " + shown(label); });
    }
}

// ---------------------------------------------------------------------------------------
// Reading the files back.

class Lines {
public:
    // Splits the text into views without their line feeds. The views point into the caller's text,
    // which must outlive this object. An empty text gives no lines, and the check of the last byte
    // ensures that the search below finds an end for each line.
    explicit Lines(std::string_view text) {
        require(text.empty() || text.back() == '\n', "the file does not end with a line feed", [&] { return shown(text); });
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find('\n', at);
            lines_.push_back(text.substr(at, end - at));
            at = end + 1;
        }
    }
    bool done() const { return next_ == lines_.size(); }
    // At the end this gives an empty view instead of failing, so the parsers can look ahead for a
    // prefix without testing done() first. take() does fail there, which stops a loop that waits
    // for a closing line the file lacks.
    std::string_view peek() const { return done() ? std::string_view() : lines_[next_]; }
    std::string_view take() {
        require(!done(), "the file ends early");
        return lines_[next_++];
    }
    void expect(std::string_view line) {
        std::string_view got = take();
        require(got == line, "a line is not the one expected", [&] { return shown(got) + "\nwanted " + shown(line); });
    }
    std::size_t number() const { return next_; }

private:
    std::vector<std::string_view> lines_;
    std::size_t next_ = 0;
};

// Never returns, so the parsers can use a value right after the test that guards it, and a
// function may end in this call without returning anything.
[[noreturn]] void bad_line(std::string_view line, std::string_view why) {
    report_broken("a line is not well formed", std::string(why) + ": " + shown(line));
}

// Takes the prefix off only when it matches and otherwise leaves the text untouched, so callers
// can try one alternative after another.
bool eat(std::string_view& text, std::string_view prefix) {
    if (!text.starts_with(prefix)) return false;
    text.remove_prefix(prefix.size());
    return true;
}

// The whole line is passed along for the report, because by now text holds only what is left of
// it.
void must_eat(std::string_view& text, std::string_view prefix, std::string_view line) {
    if (!eat(text, prefix)) bad_line(line, "wanted " + std::string(prefix));
}

bool address_character(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '.' || c == ':';
}

// The family of the element at the front of text, by the colons of its own characters.
Family family_ahead(std::string_view text) {
    // Stops at the first character that cannot belong to an element, so a colon further on, in a
    // label for instance, does not turn an IPv4 element into an IPv6 one.
    for (char c : text) {
        if (c == ':') return Family::ipv6;
        if (!address_character(c) && c != '/' && c != '-') break;
    }
    return Family::ipv4;
}

// An element's text: CIDR, FIRST-LAST, or an address alone, as `forms` allows.
struct Forms {
    // Blocks alone are accepted by default. Setting bare or range adds a form to that, so a target
    // that must not write blocks has to switch block off explicitly.
    bool range = false;
    bool bare = false;
    bool block = true;
};

// Cuts the longest run of address characters, slashes and dashes off the front of text, then reads
// it by the separator it holds. What follows stays in text, so the caller must check the rest of
// the line itself.
Element read_element(std::string_view& text, Family family, Forms forms, std::string_view line) {
    std::size_t end = 0;
    while (end < text.size() && (address_character(text[end]) || text[end] == '/' || text[end] == '-')) ++end;
    std::string_view token = text.substr(0, end);
    text.remove_prefix(end);
    Element element{family, 0, 0, {}};
    ReadProblem problem;
    std::size_t slash = token.find('/');
    std::size_t dash = token.find('-');
    if (slash != std::string_view::npos) {
        if (!forms.block) bad_line(line, "a block where ranges are written");
        Network network;
        if (!read_network(token, network, problem) || network.address.family != family) bad_line(line, "no block of the family");
        element.first = network.address.bits;
        element.last = last_address(network).bits;
        if (element.first != network_address(network).bits) bad_line(line, "a block with host bits");
    } else if (dash != std::string_view::npos) {
        Address first, last;
        // The ends must differ strictly, so a single address written as a range from itself to
        // itself is refused. It has to come as a block or, where allowed, as a bare address.
        if (!forms.range || !read_address(token.substr(0, dash), first, problem) ||
            !read_address(token.substr(dash + 1), last, problem) || first.family != family ||
            last.family != family || !(first.bits < last.bits)) {
            bad_line(line, "no range of the family");
        }
        element.first = first.bits;
        element.last = last.bits;
    } else {
        Address address;
        if (!forms.bare || !read_address(token, address, problem) || address.family != family) {
            bad_line(line, "no address of the family");
        }
        element.first = element.last = address.bits;
    }
    return element;
}

// A quoted comment: `"TEXT"` at the front of text, TEXT holding no quote.
std::string_view read_quoted(std::string_view& text, std::string_view line) {
    // The first quote found is taken as the closing one, because a quote that belongs to the label
    // must be written as an escape. A raw one would end the text early and leave a remainder for
    // the caller to trip over.
    must_eat(text, "\"", line);
    std::size_t close = text.find('"');
    if (close == std::string_view::npos) bad_line(line, "a quote not closed");
    std::string_view inside = text.substr(0, close);
    text.remove_prefix(close + 1);
    return inside;
}

// A comment's text as written; held to its label once the element is known.
std::string comment_text(std::string_view text, std::string_view line) {
    // An element without a comment has an empty label, so an empty comment could not be told from
    // none later on. It is refused here: an empty label must be written as no comment at all.
    if (text.empty()) bad_line(line, "an empty comment");
    return std::string(text);
}

struct Setting {
    const SetFile* file;
    const TargetTraits* traits;
    // The number of seconds in decimal, without a unit. The nft and RouterOS parsers add an s when
    // they compare, the ipset parser does not.
    std::string timeout_text;
};

// One parsed operation of a file of changes.
struct Operation {
    // Operations stay in the order of the file, and apply replays them in that order, so an add
    // that depends on an earlier delete is judged as the target would judge it.
    bool add;
    Element element;
};

struct Parsed {
    std::vector<Element> elements;      // a whole file's
    std::vector<Operation> operations;  // a file of changes'
};

// The comments these targets write, and the most bytes each takes.
constexpr std::size_t ipset_limit = 255, nft_limit = 128, iptables_limit = 255, line_limit = 1024;

// Tells the family by the set's name, which the lines of ipset and nft repeat. The element is then
// read strictly as that family, so an address put in the other family's set is caught.
Family family_of_name(std::string_view name, const SetFile& file, std::string_view line) {
    if (name == file.name) return Family::ipv4;
    if (name == file.name6()) return Family::ipv6;
    bad_line(line, "no set of the file");
}

// ipset: create, create the temporary, flush, add, swap, destroy; or add/del in place.
void parse_ipset(Lines& lines, const Setting& setting, bool delta, Parsed& parsed) {
    const SetFile& file = *setting.file;
    // The options are built once, in their fixed order, and serve both creates, so the set and its
    // temporary must agree in all of them but the hash size.
    std::string options = " maxelem 4294967295";
    if (file.timeout) options += " timeout " + setting.timeout_text;
    if (file.counters) options += " counters";
    if (file.comments) options += " comment";
    options += " -exist";
    auto element_tail = [&](std::string_view& rest, Element& element, bool adding, std::string_view line) {
        // A delete carries neither timeout nor comment, so for a delete they stay in the rest of
        // the line and fail the caller's last check. For an add the timeout is required but the
        // comment is optional, because an empty label writes none.
        if (adding && file.timeout) must_eat(rest, " timeout " + setting.timeout_text, line);
        if (adding && file.comments && eat(rest, " comment ")) element.label = comment_text(read_quoted(rest, line), line);
    };
    if (!delta) {
        for (Family family : {Family::ipv4, Family::ipv6}) {
            std::string name = family == Family::ipv4 ? file.name : file.name6();
            std::string kind = family == Family::ipv4 ? " hash:net family inet" : " hash:net family inet6";
            std::string temporary = name + ".tmp";
            lines.expect("create " + name + kind + " hashsize 1024" + options);
            std::string_view line = lines.take();
            std::string_view rest = line;
            must_eat(rest, "create " + temporary + kind + " hashsize ", line);
            while (!rest.empty() && rest[0] >= '0' && rest[0] <= '9') rest.remove_prefix(1);
            if (rest != options) bad_line(line, "the temporary's options");
            lines.expect("flush " + temporary);
            while (lines.peek().starts_with("add ")) {
                line = lines.take();
                rest = line;
                must_eat(rest, "add " + temporary + " ", line);
                Element element = read_element(rest, family, {.bare = true}, line);
                element_tail(rest, element, true, line);
                if (!rest.empty()) bad_line(line, "more after the element");
                parsed.elements.push_back(element);
            }
            lines.expect("swap " + temporary + " " + name);
            lines.expect("destroy " + temporary);
        }
        return;
    }
    while (!lines.done()) {
        std::string_view line = lines.take();
        std::string_view rest = line;
        bool adding = eat(rest, "add ");
        if (!adding) must_eat(rest, "del ", line);
        std::size_t space = rest.find(' ');
        Family family = family_of_name(rest.substr(0, space), file, line);
        // Without a space the whole remainder was the name, and nothing is left for the element.
        rest.remove_prefix(space == std::string_view::npos ? rest.size() : space + 1);
        Element element = read_element(rest, family, {.bare = true}, line);
        element_tail(rest, element, adding, line);
        if (rest != " -exist") bad_line(line, "wanted -exist at the end");
        parsed.operations.push_back({adding, element});
    }
}

// nft: the table, both sets, both flushed, then statements of elements; or statements of
// deleted and added elements.
void parse_nft(Lines& lines, const Setting& setting, bool delta, Parsed& parsed) {
    const SetFile& file = *setting.file;
    std::string where = file.nft_family + " " + file.nft_table + " ";
    if (!delta) {
        // A whole file begins with the table, both sets and both flushes, even when a family is
        // empty. A file of changes has none of this and goes straight to its statements.
        std::string flags = file.timeout ? "flags interval, timeout; " : "flags interval; ";
        if (file.counters) flags += "counter; ";
        lines.expect("add table " + file.nft_family + " " + file.nft_table);
        lines.expect("add set " + where + file.name + " { type ipv4_addr; " + flags + "}");
        lines.expect("add set " + where + file.name6() + " { type ipv6_addr; " + flags + "}");
        lines.expect("flush set " + where + file.name);
        lines.expect("flush set " + where + file.name6());
    }
    while (!lines.done()) {
        std::string_view line = lines.take();
        std::string_view rest = line;
        bool adding = eat(rest, "add element ");
        if (!adding && !(delta && eat(rest, "delete element "))) bad_line(line, "no statement of elements");
        must_eat(rest, where, line);
        if (!rest.ends_with(" {")) bad_line(line, "no { to end the statement's line");
        // The two characters cut off are the space and the brace tested just above, so what
        // remains must be exactly one of the two set names.
        Family family = family_of_name(rest.substr(0, rest.size() - 2), file, line);
        bool more = true;
        std::size_t count = 0;
        while (more) {
            line = lines.take();
            rest = line;
            must_eat(rest, "\t", line);
            // With ranges on, all three forms are accepted: a block, a range or a single address.
            // Without them each element must be a block, single addresses included.
            Element element = read_element(rest, family, {.range = file.ranges, .bare = file.ranges}, line);
            if (adding && file.timeout) must_eat(rest, " timeout " + setting.timeout_text + "s", line);
            if (adding && file.comments && eat(rest, " comment ")) element.label = comment_text(read_quoted(rest, line), line);
            // The comma alone decides whether another element follows. One after the last element
            // would make the loop read the closing brace as an element and fail, and a missing one
            // leaves an element where the brace is expected.
            more = eat(rest, ",");
            if (!rest.empty()) bad_line(line, "more after the element");
            ++count;
            if (delta) parsed.operations.push_back({adding, element});
            else parsed.elements.push_back(element);
        }
        require(count <= 4096, "a statement of more than 4096 elements");
        lines.expect("}");
    }
}

// iptables-restore: a chain of its own and a rule an element, or rules deleted and appended.
void parse_iptables(Lines& lines, const Setting& setting, bool delta, Parsed& parsed) {
    const SetFile& file = *setting.file;
    // The target fixes the family of the whole file, so it is not guessed from each address.
    Family family = file.target == Target::iptables ? Family::ipv4 : Family::ipv6;
    lines.expect("*filter");
    if (!delta) lines.expect(":" + file.name + " - [0:0]");
    // At the end of the text peek() is empty, which is not COMMIT, so a file without its COMMIT
    // fails in take() and does not loop for ever.
    while (lines.peek() != "COMMIT") {
        std::string_view line = lines.take();
        std::string_view rest = line;
        bool adding = eat(rest, "-A " + file.name + " ");
        if (!adding && !(delta && eat(rest, "-D " + file.name + " "))) bad_line(line, "no rule of the chain");
        Element element{};
        if (eat(rest, "-s ")) {
            element = read_element(rest, family, {}, line);
        } else {
            must_eat(rest, "-m iprange --src-range ", line);
            if (!file.ranges) bad_line(line, "a range without --ranges");
            element = read_element(rest, family, {.range = true, .block = false}, line);
            // One block is written as -s.
            uint128 size = element.last - element.first + 1;
            if ((size & (size - 1)) == 0 && size != 0 && (element.first & (size - 1)) == 0) {
                bad_line(line, "a block as a range");
            }
        }
        // Unlike the other formats with changes, the comment is read on a delete too, since
        // iptables compares the whole rule and apply checks the label for that reason.
        if (file.comments && eat(rest, " -m comment --comment ")) element.label = comment_text(read_quoted(rest, line), line);
        if (rest != " -j " + file.jump) bad_line(line, "wanted the jump at the end");
        if (delta) parsed.operations.push_back({adding, element});
        else parsed.elements.push_back(element);
    }
    lines.expect("COMMIT");
    require(lines.done(), "lines after COMMIT");
}

// A comment line before its element: "INDENT# TEXT".
std::optional<std::string> comment_line(Lines& lines, std::string_view indent) {
    // Looks before it takes: when the next line is no comment, nothing is consumed and the caller
    // reads that line as the element. A comment with no element after it therefore fails in the
    // caller.
    std::string_view peek = lines.peek();
    if (!peek.starts_with(std::string(indent) + "#")) return std::nullopt;
    std::string_view line = lines.take();
    std::string_view rest = line.substr(indent.size());
    must_eat(rest, "# ", line);
    return comment_text(rest, line);
}

// nginx, Apache and pf: one element a line, a comment line before it.
void parse_server(Lines& lines, const Setting& setting, Parsed& parsed) {
    const SetFile& file = *setting.file;
    std::string indent, lead, tail;
    // For pf both lead and tail stay empty, so its line is the element alone.
    if (file.target == Target::nginx) {
        lead = file.allow ? "allow " : "deny ";
        tail = ";";
    } else if (file.target == Target::apache) {
        indent = "    ";
        lead = file.allow ? "    Require ip " : "    Require not ip ";
        lines.expect(file.allow ? "<RequireAny>" : "<RequireAll>");
        lines.expect(file.allow ? "    Require all denied" : "    Require all granted");
    }
    std::string end = file.target == Target::apache ? (file.allow ? "</RequireAny>" : "</RequireAll>") : "";
    // Only Apache has a closing line. For the others end is empty, so an empty line in the file
    // also stops the loop, and the check after it reports the lines left over.
    while (!lines.done() && lines.peek() != end) {
        std::optional<std::string> label = file.comments ? comment_line(lines, indent) : std::nullopt;
        std::string_view line = lines.take();
        std::string_view rest = line;
        must_eat(rest, lead, line);
        // Both families are mixed in one list here, so each line's family comes from its own
        // characters.
        Element element = read_element(rest, family_ahead(rest), {}, line);
        if (rest != tail) bad_line(line, "more after the element");
        if (label) element.label = *label;
        parsed.elements.push_back(element);
    }
    if (!end.empty()) lines.expect(end);
    require(lines.done(), "lines after the list");
}

// BIRD: define NAME = [ elements, a comma after each but the last ]; and NAME6.
void parse_bird(Lines& lines, const Setting& setting, Parsed& parsed) {
    const SetFile& file = *setting.file;
    for (Family family : {Family::ipv4, Family::ipv6}) {
        lines.expect("define " + (family == Family::ipv4 ? file.name : file.name6()) + " = [");
        // An empty set closes right after its opening line, so the loop may start only if there is
        // an element. Once inside, the comma decides: one too many makes the loop read the closing
        // bracket as an element, which fails for want of a tab.
        bool more = lines.peek() != "];";
        while (more) {
            std::optional<std::string> label = file.comments ? comment_line(lines, "\t") : std::nullopt;
            std::string_view line = lines.take();
            std::string_view rest = line;
            must_eat(rest, "\t", line);
            Element element = read_element(rest, family, {}, line);
            more = eat(rest, ",");
            if (!rest.empty()) bad_line(line, "more after the element");
            if (label) element.label = *label;
            parsed.elements.push_back(element);
        }
        lines.expect("];");
    }
    require(lines.done(), "lines after the sets");
}

// FRR and IOS prefix lists, numbered by 5 from 5; Junos's one list of both families.
void parse_prefix_lists(Lines& lines, const Setting& setting, Parsed& parsed) {
    const SetFile& file = *setting.file;
    if (file.target == Target::juniper) {
        lines.expect("delete policy-options prefix-list " + file.name);
        while (!lines.done()) {
            std::string_view line = lines.take();
            std::string_view rest = line;
            must_eat(rest, "set policy-options prefix-list " + file.name + " ", line);
            // No form but a block is accepted, so a single address must show its full prefix
            // length.
            parsed.elements.push_back(read_element(rest, family_ahead(rest), {}, line));
            if (!rest.empty()) bad_line(line, "more after the element");
        }
        return;
    }
    for (Family family : {Family::ipv4, Family::ipv6}) {
        std::string list = (family == Family::ipv4 ? "ip prefix-list " : "ipv6 prefix-list ") + file.name;
        lines.expect("no " + list);
        // The count starts anew for each family's list, and each number is checked exactly: the
        // third element must carry seq 15, so a gap, a repeat or a wrong order is an error.
        std::uint64_t sequence = 0;
        while (lines.peek().starts_with(list + " ")) {
            std::string_view line = lines.take();
            std::string_view rest = line;
            sequence += 5;
            must_eat(rest, list + " seq " + std::to_string(sequence) + (file.deny ? " deny " : " permit "), line);
            parsed.elements.push_back(read_element(rest, family, {}, line));
            if (!rest.empty()) bad_line(line, "more after the element");
        }
    }
    require(lines.done(), "lines after the lists");
}

// IOS access lists: ADDRESS WILDCARD for IPv4, prefixes for IPv6, a permit of the rest
// after denials.
void parse_cisco_acl(Lines& lines, const Setting& setting, Parsed& parsed) {
    const SetFile& file = *setting.file;
    std::string action = file.allow ? " permit " : " deny ";
    for (Family family : {Family::ipv4, Family::ipv6}) {
        bool ipv4 = family == Family::ipv4;
        std::string list = ipv4 ? "ip access-list extended " + file.name : "ipv6 access-list " + file.name6();
        lines.expect("no " + list);
        lines.expect(list);
        std::string rest_line = ipv4 ? " permit ip any any" : " permit ipv6 any any";
        // A permit of everything is never read as an element. After denials it is the closing line
        // expected below. In a list of permits it stops the loop, and the next expected line or
        // the final check then fails.
        while (!lines.done() && lines.peek().starts_with(action) && lines.peek() != rest_line) {
            std::string_view line = lines.take();
            std::string_view rest = line;
            must_eat(rest, action, line);
            Element element{};
            if (ipv4) {
                must_eat(rest, "ip ", line);
                Address address, wildcard;
                ReadProblem problem;
                std::size_t space = rest.find(' ');
                std::size_t second = space == std::string_view::npos ? space : rest.find(' ', space + 1);
                if (second == std::string_view::npos || !read_address(rest.substr(0, space), address, problem) ||
                    !read_address(rest.substr(space + 1, second - space - 1), wildcard, problem) ||
                    address.family != Family::ipv4 || wildcard.family != Family::ipv4) {
                    bad_line(line, "no address and wildcard");
                }
                // A wildcard is ones from the right; the address has none of its bits.
                if ((wildcard.bits & (wildcard.bits + 1)) != 0 || (address.bits & wildcard.bits) != 0) {
                    bad_line(line, "a wildcard that is no block");
                }
                element = {family, address.bits, address.bits | wildcard.bits, {}};
                rest.remove_prefix(second);
            } else {
                must_eat(rest, "ipv6 ", line);
                element = read_element(rest, family, {}, line);
            }
            if (rest != " any") bad_line(line, "wanted any at the end");
            parsed.elements.push_back(element);
        }
        if (!file.allow) lines.expect(rest_line);
    }
    require(lines.done(), "lines after the lists");
}

// RouterOS: the menu, the list's entries removed, an add an element; or the changes.
void parse_mikrotik(Lines& lines, const Setting& setting, bool delta, Parsed& parsed) {
    const SetFile& file = *setting.file;
    // The menu last seen sets the family of the elements after it. In a whole file each menu comes
    // once and is followed by the removal of the old entries. In a file of changes neither is
    // required, and a menu may come again.
    std::optional<Family> family;
    bool seen[2] = {false, false};
    while (!lines.done()) {
        std::string_view line = lines.take();
        if (line == "/ip firewall address-list" || line == "/ipv6 firewall address-list") {
            family = line.starts_with("/ipv6") ? Family::ipv6 : Family::ipv4;
            if (!delta) {
                bool& was = seen[family == Family::ipv6];
                require(!was, "a menu twice in a whole file");
                was = true;
                lines.expect("remove [find list=" + file.name + "]");
            }
            continue;
        }
        if (!family) bad_line(line, "an element before a menu");
        std::string_view rest = line;
        bool adding = eat(rest, "add list=" + file.name + " address=");
        if (!adding && !(delta && eat(rest, "remove [find list=" + file.name + " address="))) {
            bad_line(line, "no add or remove of the list");
        }
        // An IPv4 /32 is written bare.
        std::string_view written = rest.substr(0, rest.find(' '));
        Element element = read_element(rest, *family, {.bare = *family == Family::ipv4}, line);
        // read_element takes a bare address and a /32 alike, so the text as written, kept from
        // before it was consumed, is searched for the slash.
        if (*family == Family::ipv4 && element.first == element.last && written.find('/') != std::string_view::npos) {
            bad_line(line, "an IPv4 /32 not bare");
        }
        if (adding) {
            if (file.timeout) must_eat(rest, " timeout=" + setting.timeout_text + "s", line);
            if (file.comments && eat(rest, " comment=")) element.label = comment_text(read_quoted(rest, line), line);
        } else {
            must_eat(rest, "]", line);
        }
        if (!rest.empty()) bad_line(line, "more after the element");
        if (delta) parsed.operations.push_back({adding, element});
        else parsed.elements.push_back(element);
    }
    if (!delta) require(seen[0] && seen[1], "a family's menu missing from a whole file");
}

// PowerShell: the old rules removed, then rules of 1,000 addresses at most.
void parse_windows(Lines& lines, const Setting& setting, Parsed& parsed) {
    const SetFile& file = *setting.file;
    // The wildcard of the first filter would also match rules of another list whose name begins
    // with this one and a dash. The pattern after it keeps only names that end in a number, so
    // that list's rules are not removed.
    lines.expect("Get-NetFirewallRule -DisplayName '" + file.name +
                 "-*' -ErrorAction SilentlyContinue | Where-Object { $_.DisplayName -match '^" + file.name +
                 "-[0-9]+$' } | Remove-NetFirewallRule");
    std::uint64_t rule = 0;
    // Starts at the full count so that the first rule passes the test in the loop. From then on
    // each rule must be full before another may follow, and only the last can hold fewer.
    std::size_t last_count = 1000;
    while (!lines.done()) {
        std::string_view line = lines.take();
        std::string_view rest = line;
        require(last_count == 1000, "a rule of fewer than 1,000 addresses before another");
        must_eat(rest, "New-NetFirewallRule -DisplayName '" + file.name + "-" + std::to_string(++rule) + "'", line);
        must_eat(rest, file.allow ? " -Direction Inbound -Action Allow -RemoteAddress "
                                  : " -Direction Inbound -Action Block -RemoteAddress ", line);
        std::size_t count = 0;
        // The body runs before the comma is tested, so a rule with no address at all is refused.
        do {
            must_eat(rest, "'", line);
            // Here the forms exclude each other: with ranges on, only ranges and single addresses
            // are accepted, without them only blocks.
            parsed.elements.push_back(read_element(rest, family_ahead(rest), {.range = file.ranges, .bare = file.ranges, .block = !file.ranges}, line));
            must_eat(rest, "'", line);
            ++count;
        } while (eat(rest, ","));
        if (rest != " | Out-Null") bad_line(line, "wanted | Out-Null at the end");
        require(count <= 1000, "a rule of more than 1,000 addresses");
        last_count = count;
    }
}

// AWS WAF: one JSON object a line for each family.
void parse_aws_waf(Lines& lines, const Setting& setting, Parsed& parsed) {
    const SetFile& file = *setting.file;
    for (Family family : {Family::ipv4, Family::ipv6}) {
        bool ipv4 = family == Family::ipv4;
        std::string_view line = lines.take();
        std::string_view rest = line;
        must_eat(rest, "{\"Name\": \"" + (ipv4 ? file.name : file.name6()) + "\", \"IPAddressVersion\": \"" +
                           (ipv4 ? "IPV4" : "IPV6") + "\", \"Addresses\": [",
                 line);
        // The separator is wanted before each element but the first, so a trailing comma is
        // refused, while an empty set is simply an opening and a closing bracket.
        bool first = true;
        while (!rest.starts_with("]")) {
            if (!first) must_eat(rest, ", ", line);
            must_eat(rest, "\"", line);
            parsed.elements.push_back(read_element(rest, family, {}, line));
            must_eat(rest, "\"", line);
            first = false;
        }
        if (rest != "]}") bad_line(line, "wanted ]} at the end");
    }
    require(lines.done(), "lines after the sets");
}

// The templates tried, each read back by its own rule.
constexpr std::string_view templates[] = {
    "%c",
    "%n %c %L",
    "route add %a/%p mask %m wc %w #%n",
    "%f..%l 100%%",
};

// which is an index into templates, and the cases below follow its order. A template added or
// moved there needs its case here, and its place for the address in the line that works out from.
void parse_template(Lines& lines, std::size_t which, const Setting& setting, Parsed& parsed) {
    std::uint64_t number = 0;
    while (!lines.done()) {
        std::string_view line = lines.take();
        std::string_view rest = line;
        ++number;
        std::size_t space = which == 1 ? line.find(' ') : std::string_view::npos;
        std::size_t from = which == 0 || which == 3 ? 0 : which == 1 ? space + 1 : std::string_view("route add ").size();
        // The family must be known before the element is read, so the place of the address is
        // found first: after the number's space, after the fixed words, or at the start. The
        // minimum guards short lines, since substr throws when it starts past the end.
        Family family = family_ahead(line.substr(std::min(from, line.size())));
        Forms forms{.range = setting.file->ranges, .bare = setting.file->ranges, .block = !setting.file->ranges};
        Element element{};
        ReadProblem problem;
        switch (which) {
        case 0:
            element = read_element(rest, family, forms, line);
            if (!rest.empty()) bad_line(line, "more after the element");
            break;
        case 1:
            must_eat(rest, std::to_string(number) + " ", line);
            element = read_element(rest, family, forms, line);
            must_eat(rest, " ", line);
            element.label = std::string(rest);  // %L quotes the label as a comment line does
            break;
        case 2: {
            must_eat(rest, "route add ", line);
            element = read_element(rest, family, {}, line);
            int prefix = 0;
            for (uint128 size = element.last - element.first; size != 0; size >>= 1) ++prefix;
            prefix = (family == Family::ipv4 ? 32 : 128) - prefix;
            char text[2 * address_text_capacity + 16];
            std::string wanted = " mask " + std::string(text, write_address(text, {family, prefix_mask(family, prefix)})) +
                                 " wc " + std::string(text, write_address(text, {family, host_mask(family, prefix)})) +
                                 " #" + std::to_string(number);
            if (rest != wanted) bad_line(line, "wanted" + wanted);
            break;
        }
        default: {
            // The 7 subtracted below is the two dots and the five characters of the ending, where
            // the template's doubled percent sign came out as one. In 1.1.1.1..1.1.1.9 100% the
            // length is 21 and the dots are at 7, which leaves 7 characters for the last address.
            // Here a range may be a single address.
            std::size_t dots = rest.find("..");
            Address first, last;
            if (dots == std::string_view::npos || !rest.ends_with(" 100%") ||
                !read_address(rest.substr(0, dots), first, problem) ||
                !read_address(rest.substr(dots + 2, rest.size() - dots - 7), last, problem) || first.family != family ||
                last.family != family || last.bits < first.bits) {
                bad_line(line, "wanted FIRST..LAST 100%");
            }
            element = {family, first.bits, last.bits, {}};
            break;
        }
        }
        parsed.elements.push_back(element);
    }
}

// ---------------------------------------------------------------------------------------
// Holding the elements to the sets.

template <class Bits>
void check_family(const std::vector<Element>& elements, Family family, std::span<const Range<Bits>> ranges,
                  std::span<const std::uint32_t> labels, const std::vector<std::string>& texts, bool labelled, Quoting quoting, std::size_t limit) {
    // First compares the addresses covered, whatever way they were split into elements, then the
    // label of each element. Ranges must be sorted and disjoint, with labels numbering them into
    // texts.
    std::vector<Element> mine;
    for (const Element& element : elements) {
        if (element.family == family) mine.push_back(element);
    }
    std::sort(mine.begin(), mine.end(), [](const Element& a, const Element& b) { return a.first < b.first; });
    // The elements, joined where they touch, must be the ranges joined where they touch.
    std::vector<std::pair<uint128, uint128>> got, wanted;
    for (std::size_t index = 0; index < mine.size(); ++index) {
        // After the sort, comparing neighbours is enough to find any overlap, and an element
        // written twice fails here as well.
        if (index > 0) require(mine[index].first > mine[index - 1].last, "elements overlap");
        if (!got.empty() && got.back().second + 1 == mine[index].first) got.back().second = mine[index].last;
        else got.push_back({mine[index].first, mine[index].last});
    }
    for (const Range<Bits>& range : ranges) {
        // The ranges need joining too, because neighbours with different labels were kept apart by
        // normalize and would otherwise differ from the joined elements.
        if (!wanted.empty() && wanted.back().second + 1 == uint128{range.first}) wanted.back().second = range.last;
        else wanted.push_back({range.first, range.last});
    }
    require(got == wanted, "the elements do not hold the set's addresses", [&] {
        std::string detail = family == Family::ipv4 ? "IPv4" : "IPv6";
        char text[address_text_capacity];
        for (auto [first, last] : got) {
            detail += " " + std::string(text, write_address(text, {family, first})) + "-" +
                      std::string(text, write_address(text, {family, last}));
        }
        detail += "\nwanted";
        for (auto [first, last] : wanted) {
            detail += " " + std::string(text, write_address(text, {family, first})) + "-" +
                      std::string(text, write_address(text, {family, last}));
        }
        return detail;
    });
    // Each element's label is its range's.
    std::size_t range = 0;
    // Elements and ranges are both in order, so the range index only moves forward. An element
    // must lie inside one range even where two touch, since one comment could not serve both
    // labels.
    for (const Element& element : mine) {
        while (range < ranges.size() && uint128{ranges[range].last} < element.first) ++range;
        require(range < ranges.size() && uint128{ranges[range].first} <= element.first &&
                    element.last <= uint128{ranges[range].last},
                "an element spans two ranges");
        std::string_view label = texts[labels[range]];
        // An empty label counts as none even where comments are on, and then the element must have
        // been read back without one.
        if (!labelled || label.empty()) {
            require(element.label.empty(), "a comment where none is written", element.label);
        } else {
            check_label(element.label, label, quoting, limit);
        }
    }
}

// A name the writers took keeps to its target's rule: letters, digits, _ and -, a letter
// or _ first, within the target's length.
void check_name(std::string_view name, std::size_t longest, bool dash) {
    // The test for an empty name comes first, because the tests after it read name[0]. Letters are
    // compared by value, so bytes above ASCII are refused whatever the locale.
    bool good = !name.empty() && name.size() <= longest &&
                ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z') || name[0] == '_');
    for (char c : name) {
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        good = good && (letter || (c >= '0' && c <= '9') || c == '_' || (dash && c == '-'));
    }
    require(good, "a name was taken that breaks the target's rule", shown(name));
}

// Run only on a name that read_set_name accepted. The lengths differ by target, and for ipset the
// bound leaves room for the .tmp that the temporary set adds.
void check_names(const SetFile& file) {
    switch (file.target) {
    case Target::ipset: check_name(file.name, 26, true); break;
    case Target::nft:
        check_name(file.nft_table, 255, true);
        check_name(file.name, 254, true);
        require(file.nft_family == "ip" || file.nft_family == "ip6" || file.nft_family == "inet" ||
                    file.nft_family == "arp" || file.nft_family == "bridge" || file.nft_family == "netdev",
                "an nft family taken that nft has not", file.nft_family);
        break;
    case Target::iptables:
    case Target::ip6tables:
        check_name(file.name, 28, true);
        for (std::string_view own : {"ACCEPT", "DROP", "FORWARD", "INPUT", "OUTPUT", "POSTROUTING", "PREROUTING",
                                     "QUEUE", "RETURN"}) {
            require(file.name != own, "one of iptables' own chains taken", file.name);
        }
        break;
    case Target::bird: check_name(file.name, 63, false); break;
    case Target::aws_waf: check_name(file.name, 127, true); break;
    case Target::windows: check_name(file.name, 200, true); break;
    default: check_name(file.name, 63, true); break;
    }
}

std::string write(const SetOutput& output, const SetSide& side) {
    testing::MemoryFiles files;
    {
        // The stream lives in a block of its own and is flushed there, so everything has reached
        // files before its text is returned.
        OutputStream out(files, StreamTarget::standard_output, false);
        write_set_file(out, output, side, plan_side(output, side));
        out.flush();
    }
    return files.standard_output;
}

std::string write_changes(const SetOutput& output, const SetSide& old_side, const SetSide& new_side) {
    testing::MemoryFiles files;
    {
        OutputStream out(files, StreamTarget::standard_output, false);
        // Each side gets its own plan, made with the same output settings as in write, so the
        // changes are worked out over the same elements that the two whole files hold.
        write_set_changes(out, output, old_side, plan_side(output, old_side), new_side, plan_side(output, new_side));
        out.flush();
    }
    return files.standard_output;
}

// Picks the parser for the target. Only those for ipset, nft, iptables and RouterOS are told about
// changes, as they alone read both kinds of file.
Parsed parse(const std::string& text, const Setting& setting, bool delta, std::size_t which_template) {
    Lines lines(text);
    Parsed parsed;
    switch (setting.file->target) {
    case Target::ipset: parse_ipset(lines, setting, delta, parsed); break;
    case Target::nft: parse_nft(lines, setting, delta, parsed); break;
    case Target::iptables:
    case Target::ip6tables: parse_iptables(lines, setting, delta, parsed); break;
    case Target::nginx:
    case Target::apache:
    case Target::pf: parse_server(lines, setting, parsed); break;
    case Target::bird: parse_bird(lines, setting, parsed); break;
    case Target::frr:
    case Target::cisco:
    case Target::juniper: parse_prefix_lists(lines, setting, parsed); break;
    case Target::cisco_acl: parse_cisco_acl(lines, setting, parsed); break;
    case Target::mikrotik: parse_mikrotik(lines, setting, delta, parsed); break;
    case Target::windows: parse_windows(lines, setting, parsed); break;
    case Target::aws_waf: parse_aws_waf(lines, setting, parsed); break;
    case Target::template_text: parse_template(lines, which_template, setting, parsed); break;
    }
    // Holds every parser to the end of the text, including those that return at the first line
    // they do not know and make no such check themselves.
    require(lines.done(), "lines after the file's end");
    return parsed;
}

// Returns the way of quoting and sets limit alongside it, so the two cannot be mixed up between
// targets. The template's %L falls under the default, the rules of a comment line.
Quoting quoting_of(const SetFile& file, std::size_t& limit) {
    switch (file.target) {
    case Target::ipset: limit = ipset_limit; return Quoting::quoted;
    case Target::nft: limit = nft_limit; return Quoting::quoted;
    case Target::iptables:
    case Target::ip6tables: limit = iptables_limit; return Quoting::quoted;
    case Target::mikrotik: limit = line_limit; return Quoting::routeros;
    default: limit = line_limit; return Quoting::line;
    }
}

// No key can occur twice here, because the whole file's elements were already checked for
// overlaps.
Loaded load(const std::vector<Element>& elements) {
    Loaded loaded;
    for (const Element& element : elements) loaded[element.key()] = element.label;
    return loaded;
}

// A file of changes applied to what the old file loads, as the target applies it.
void apply(Loaded& loaded, const std::vector<Operation>& operations, const SetFile& file) {
    // Each operation sees the set as the ones before it left it. The lookup is by exact first and
    // last address, so deleting only a part of an element fails.
    for (const Operation& operation : operations) {
        auto found = loaded.find(operation.element.key());
        if (!operation.add) {
            require(found != loaded.end(), "a change deletes an element the set does not hold");
            // iptables deletes the rule that matches whole, its comment too.
            if (file.target == Target::iptables || file.target == Target::ip6tables) {
                require(found->second == operation.element.label, "a change deletes a rule by another comment");
            }
            loaded.erase(found);
            continue;
        }
        if (found != loaded.end()) {
            // ipset's add -exist gives an element present its new comment; the others refuse
            // or would hold it twice.
            require(file.target == Target::ipset, "a change adds an element the set holds");
            found->second = operation.element.label;
            continue;
        }
        if (file.target == Target::nft) {
            // An interval set takes no element that overlaps one it holds.
            for (const auto& [key, label] : loaded) {
                // To split a /24 into two halves the /24 must be deleted first: added before that,
                // either half would overlap it and fail here. Elements of the other family never
                // conflict.
                auto [family, first, last] = key;
                require(family != operation.element.family || last < operation.element.first ||
                            operation.element.last < first,
                        "a change adds an element that overlaps one the set holds");
            }
        }
        loaded[operation.element.key()] = operation.element.label;
    }
}

}  // namespace

// Turns the input into settings, labels and two sides, then writes and reads back a whole file for
// the old side. Only for targets with changes, and when the flag asks for them, does it go on to
// the new side's file and the changes between the two. The order of the reads defines the input
// format, so changing it gives saved inputs another meaning.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputBytes bytes(data, size);
    std::span<const TargetTraits> all = target_traits();
    const TargetTraits& traits = all[bytes.byte() % all.size()];
    std::uint8_t flags = bytes.byte();
    std::size_t which_template = bytes.byte() % std::size(templates);
    std::size_t name_size = bytes.byte();
    std::string name_text(bytes.text(name_size));
    // The remainder by one more than the bound lets the longest timeout itself occur, and 0 too.
    std::uint32_t timeout = bytes.uint32() % (longest_timeout + 1);

    SetOutput output;
    output.file.emplace();
    SetFile& file = *output.file;
    file.target = traits.target;
    // Each option is taken from the flags only if the target supports it, so the writers are never
    // asked for something a target does not have.
    file.comments = traits.comments && (flags & 1) != 0;
    file.ranges = traits.ranges && (flags & 2) != 0;
    if (traits.timeout && (flags & 4) != 0) file.timeout = timeout;
    file.counters = traits.counters && (flags & 8) != 0;
    file.allow = traits.allow && (flags & 16) != 0;
    file.deny = traits.deny && (flags & 32) != 0;
    bool delta = traits.changes && (flags & 64) != 0;
    if (traits.takes_name) {
        bool taken = false;
        if (flags & 128) {
            // An empty result means the name was accepted. A refused one is no error, as the input
            // may hold any bytes: the plain name below is used instead, and that one must be
            // accepted.
            taken = read_set_name(name_text, file).empty();
            if (taken) check_names(file);
        }
        if (!taken) {
            require(read_set_name(traits.target == Target::nft ? "inet/filter/blocked" : "blocked", file).empty(),
                    "a plain name refused");
        }
    }
    if (traits.target == Target::template_text) {
        require(read_template(templates[which_template], file.text).empty(), "a template refused");
        // A template that needs blocks cannot print ranges, so the setting is cleared before
        // writing. The parser takes its forms from the same field and so expects blocks as well.
        if (file.text.needs_blocks()) file.ranges = false;
    }

    std::vector<std::string> labels;
    // One to four labels and never none, because read_side divides by this count.
    std::size_t label_count = 1 + bytes.byte() % 4;
    for (std::size_t index = 0; index < label_count; ++index) {
        // One byte gives the length, so a label asks for at most 255 bytes. Fully escaped that is
        // 1020, which stays below the 1024 of a comment line, while the limits of 128 and 255 can
        // be passed and shortening is tested there.
        std::string label(bytes.text(bytes.byte()));
        labels.push_back(label);
    }
    Side old_ranges = read_side(bytes, label_count);
    Side new_ranges = read_side(bytes, label_count);
    // The labels as entries that carry them, numbered as the ranges name them; where the
    // entries lie does not matter to the writers.
    EntryList label_entries(EntryTexts::dropped);
    for (const std::string& label : labels) label_entries.add({}, {}, label, {});
    // Each side keeps the address of label_entries, so the list must outlive both and stay
    // unchanged while they are in use.
    auto side_of = [&](const Side& side) {
        return SetSide{side.ipv4, side.ipv6, side.ipv4_labels, side.ipv6_labels, &label_entries};
    };
    SetSide old_side = side_of(old_ranges);
    SetSide new_side = side_of(new_ranges);

    Setting setting{&file, &traits, std::to_string(timeout)};
    // The second template prints the label through %L whatever the comments flag says, so its
    // labels are checked as well.
    bool labelled = file.comments || (traits.target == Target::template_text && which_template == 1);
    std::size_t limit = 0;
    Quoting quoting = quoting_of(file, limit);

    // Writes a side as a whole file, reads it back and holds it to the side it came from. The
    // parsed elements are returned because they later serve as the start and the goal of the
    // changes.
    auto whole = [&](const SetSide& side) {
        std::string text = write(output, side);
        Parsed parsed = parse(text, setting, false, which_template);
        if (traits.ipv4) {
            check_family<std::uint32_t>(parsed.elements, Family::ipv4, side.ipv4, side.ipv4_entries, labels,
                                        labelled, quoting, limit);
        }
        if (traits.ipv6) {
            check_family<uint128>(parsed.elements, Family::ipv6, side.ipv6, side.ipv6_entries, labels, labelled,
                                  quoting, limit);
        }
        // A family the target does not take was not compared above, so here its elements must be
        // missing altogether.
        for (const Element& element : parsed.elements) {
            require(traits.ipv4 || element.family != Family::ipv4, "an IPv4 element in a file of IPv6");
            require(traits.ipv6 || element.family != Family::ipv6, "an IPv6 element in a file of IPv4");
            if (!traits.whole_space) require(element.first != 0 || element.last != all_ones(element.family), "a /0 where the target takes none");
        }
        return parsed;
    };
    Parsed old_file = whole(old_side);
    if (!delta) return 0;
    Parsed new_file = whole(new_side);
    std::string changes = write_changes(output, old_side, new_side);
    Parsed parsed = parse(changes, setting, true, which_template);
    Loaded loaded = load(old_file.elements);
    // The start is the old file as read back and not the ranges, so the changes are judged against
    // the elements and the shortened comments a target would really hold.
    apply(loaded, parsed.operations, file);
    Loaded wanted = load(new_file.elements);
    // The comparison covers labels as well as addresses, so a range whose label alone changed must
    // appear in the changes too.
    require(loaded == wanted, "the changes do not turn the old set into the new", [&] { return shown(changes); });
    return 0;
}
