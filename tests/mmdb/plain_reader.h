// A plain reader of MaxMind DB files, the reference that the reader's tests and its fuzz
// target hold it to. Written from the format's rules for readability, not speed: the
// marker found by trying every place from the end, the tree walked by recursion, fields
// read into plain numbers before anything is made of them. It keeps the reader's limits
// (512 levels of nesting, twice the node count of visits, a bound on a record's text, no
// pointer to a pointer) and its choices (the IPv4 part of an IPv6 tree read once, as
// IPv4; a record over ::/96 given as the IPv4 space and the blocks beside it), so both
// must accept the same files and give the same networks and texts. Any failure is just
// "refused": the reasons are the reader's business and its own tests pin them.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "address/address.h"
#include "fuzz/plain_decimal.h"

namespace netsift::mmdb::plain {

// One range with the data section offset of its record. `prefix` counts within the family's own
// width, so an IPv4 network found at depth 120 of an IPv6 tree is stored as a /24 with its address
// in the low 32 bits. Equality covers all four fields.
struct PlainNetwork {
    Family family;
    uint128 bits;
    int prefix;
    std::uint32_t record;

    friend bool operator==(const PlainNetwork&, const PlainNetwork&) = default;
};

// Filled by PlainReader::open(). The first four numbers must be present in the file, while the
// others keep these defaults when their key is absent. A repeated number key overwrites the
// earlier value, but repeated lists append.
struct PlainMetadata {
    std::uint64_t node_count = 0;
    std::uint64_t record_size = 0;
    std::uint64_t ip_version = 0;
    std::uint64_t major_version = 0;
    std::uint64_t minor_version = 0;
    std::uint64_t build_epoch = 0;
    std::string database_type;
    std::vector<std::string> languages;
    std::vector<std::pair<std::string, std::string>> descriptions;
};

// One section's fields: the data section, or the metadata; pointers count from its start.
// A double or a float from the bits of its bytes, in JSON's shortest form; null where it is
// not finite.
template <class Floating, class Bits>
std::string floating_json(uint128 whole) {
    // The callers in json_of() check for exactly 8 or 4 bytes first, so this cast drops nothing.
    // The number was built from big-endian bytes, so the copy into the floating value does not
    // depend on the host's byte order.
    auto bits = static_cast<Bits>(whole);
    Floating value;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) return "null";
    // The shortest form of a double takes at most 24 characters, so the error code need not be
    // looked at. to_chars writes no terminator, so the string ends at the returned pointer.
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Decodes fields at offsets within one section, which it only views, so the bytes must outlive it.
// Methods return false for a refusal and may leave their outputs half written by then. `limit`
// bounds the text that add() builds up.
class PlainDecoder {
public:
    PlainDecoder(std::string_view section, std::size_t limit) : s_(section), limit_(limit) {}

    // Types are the format's numbers: 1 pointer, 2 text, 3 double, 4 bytes, 5, 6, 9 and 10
    // unsigned of 2, 4, 8 and 16 bytes, 7 map, 8 signed 32 bits, 11 array, 14 boolean, 15 float.
    // For a boolean, `size` is the value itself; for a map it counts pairs, not keys and values.
    struct Head {
        int type = 0;
        std::uint64_t size = 0;    // bytes, entries, or a pointer's target
        std::size_t payload = 0;  // just past the control bytes
    };

    bool byte_at(std::size_t at, std::uint64_t& value) const {
        if (at >= s_.size()) return false;
        value = static_cast<unsigned char>(s_[at]);
        return true;
    }

    // `count` bytes from `at` as one big-endian number.
    bool number_at(std::size_t at, std::size_t count, std::uint64_t& value) const {
        // A count of zero succeeds with 0. The callers ask for at most four bytes, so the
        // multiplication cannot overflow.
        value = 0;
        for (std::size_t index = 0; index < count; ++index) {
            std::uint64_t byte = 0;
            if (!byte_at(at + index, byte)) return false;
            value = value * 256 + byte;
        }
        return true;
    }

    bool head(std::size_t at, Head& h) const {
        std::uint64_t control = 0;
        if (!byte_at(at, control)) return false;
        h.type = static_cast<int>(control / 32);
        std::size_t next = at + 1;
        if (h.type == 1) {
            // Two bits choose the pointer's length and the lowest three are the top of its value.
            // For bytes 29 00 05 in hex, ss is 1, low is 1 and tail is 5, so the target is 65536 +
            // 5 + 2048 = 67589. With ss at 3 the four bytes after are the whole target and the low
            // bits are ignored.
            std::uint64_t ss = (control / 8) % 4;
            std::uint64_t low = control % 8;
            std::uint64_t tail = 0;
            if (!number_at(next, ss + 1, tail)) return false;
            static const std::uint64_t bases[] = {0, 2048, 526336, 0};
            static const std::uint64_t widths[] = {256, 65536, 16777216, 0};
            h.size = ss == 3 ? tail : low * widths[ss] + tail + bases[ss];
            h.payload = next + ss + 1;
            return true;
        }
        // The extended type byte comes before any size bytes, so `next` must move past it before
        // the size is read. Only values 1 to 8 pass, giving types 8 to 15.
        if (h.type == 0) {
            std::uint64_t extended = 0;
            if (!byte_at(next, extended)) return false;
            h.type = static_cast<int>(extended) + 7;
            ++next;
            if (h.type < 8 || h.type > 15) return false;
        }
        std::uint64_t five = control % 32;
        if (five < 29) {
            h.size = five;
        } else {
            // Values 29, 30 and 31 mean one, two or three more bytes, each form starting where the
            // shorter one ends. With 30 and the bytes 01 00, the size is 285 + 256 = 541.
            std::size_t more = static_cast<std::size_t>(five - 28);
            std::uint64_t tail = 0;
            if (!number_at(next, more, tail)) return false;
            h.size = (five == 29 ? 29 : five == 30 ? 285 : 65821) + tail;
            next += more;
        }
        h.payload = next;
        return true;
    }

    // A value's head with one pointer followed, and where the next value starts when
    // that pointer was there.
    bool resolve(std::size_t at, Head& h, std::optional<std::size_t>& after) const {
        if (!head(at, h)) return false;
        if (h.type != 1) return true;
        // Set before `h` is overwritten with the target's head. The next sibling lies behind the
        // pointer, not behind the target, so callers go on from here; without a pointer `after`
        // stays as it was.
        after = h.payload;
        if (h.size >= s_.size()) return false;
        if (!head(static_cast<std::size_t>(h.size), h)) return false;
        return h.type != 1;
    }

    // The first test keeps the subtraction from wrapping round, and comparing with the bytes left
    // avoids a sum that could overflow.
    bool payload_fits(const Head& h) const { return h.payload <= s_.size() && h.size <= s_.size() - h.payload; }

    // Finds where the next value starts without making text. A pointer is stepped over unfollowed,
    // so its target is not checked, and number widths and key types are not looked at either.
    bool skip(std::size_t at, int depth, std::size_t& next) const {
        Head h;
        if (!head(at, h)) return false;
        if (h.type == 1) {
            next = h.payload;
            return true;
        }
        if (h.type == 7 || h.type == 11) {
            if (depth >= 512) return false;
            std::uint64_t children = h.type == 7 ? h.size * 2 : h.size;
            next = h.payload;
            // Each child takes at least one byte, so a huge count fails as soon as the section
            // runs out. `next` may be both argument and result because the offset is passed by
            // value.
            for (std::uint64_t child = 0; child < children; ++child) {
                if (!skip(next, depth + 1, next)) return false;
            }
            return true;
        }
        if (h.type == 14) {
            next = h.payload;
            return h.size <= 1;
        }
        if (!payload_fits(h)) return false;
        next = h.payload + static_cast<std::size_t>(h.size);
        return true;
    }

    // The limit applies to the whole text so far, and reaching it exactly is allowed. A piece that
    // does not fit is left out entirely.
    bool add(std::string& out, std::string_view text) const {
        if (out.size() + text.size() > limit_) return false;
        out += text;
        return true;
    }

    bool quoted(std::string& out, std::string_view text) const {
        std::string piece = "\"";
        for (char c : text) {
            unsigned byte = static_cast<unsigned char>(c);
            if (c == '"') {
                piece += "\\\"";
            } else if (c == '\\') {
                piece += "\\\\";
            } else if (byte < 32) {
                char code[8];
                std::snprintf(code, sizeof code, "\\u%04x", byte);
                piece += code;
            } else {
                piece += c;
            }
        }
        piece += '"';
        return add(out, piece);
    }

    // Reads a text, direct or behind one pointer; open() uses it for text values too. `text` views
    // the section and is not a copy. Callers pass the same variable as `at` and `next` to move
    // along a map.
    bool key(std::size_t at, std::string_view& text, std::size_t& next) const {
        Head h;
        std::optional<std::size_t> after;
        if (!resolve(at, h, after) || h.type != 2 || !payload_fits(h)) return false;
        text = s_.substr(h.payload, static_cast<std::size_t>(h.size));
        next = after ? *after : h.payload + static_cast<std::size_t>(h.size);
        return true;
    }

    // The value at `at` as JSON.
    bool json(std::size_t at, int depth, std::string& out, std::size_t& next) const {
        Head h;
        std::optional<std::size_t> after;
        if (!resolve(at, h, after)) return false;
        std::size_t end = 0;
        if (!json_of(h, depth, out, end)) return false;
        next = after ? *after : end;
        return true;
    }

    bool json_of(const Head& h, int depth, std::string& out, std::size_t& end) const {
        if (h.type == 7 || h.type == 11) {
            // The outermost container has depth 0, so 512 may nest. This also ends the recursion
            // when a pointer leads back to a container that encloses it.
            if (depth >= 512) return false;
            if (!add(out, h.type == 7 ? "{" : "[")) return false;
            std::size_t at = h.payload;
            for (std::uint64_t index = 0; index < h.size; ++index) {
                if (index > 0 && !add(out, ",")) return false;
                if (h.type == 7) {
                    std::string_view name;
                    if (!key(at, name, at) || !quoted(out, name) || !add(out, ":")) return false;
                }
                if (!json(at, depth + 1, out, at)) return false;
            }
            end = at;
            return add(out, h.type == 7 ? "}" : "]");
        }
        if (h.type == 14) {
            end = h.payload;
            return h.size <= 1 && add(out, h.size == 1 ? "true" : "false");
        }
        // These types have no JSON form here, though skip() passes over them by their size.
        if (h.type == 12 || h.type == 13) return false;
        if (!payload_fits(h)) return false;
        end = h.payload + static_cast<std::size_t>(h.size);
        std::string_view payload = s_.substr(h.payload, static_cast<std::size_t>(h.size));
        // An empty payload gives 0, which is how the format stores a zero number. A long text
        // overflows this value, so only the cases that check the size may use it.
        uint128 whole = 0;
        for (char c : payload) whole = whole * 256 + static_cast<unsigned char>(c);
        switch (h.type) {
            case 2: return quoted(out, payload);
            case 4: {
                std::string hex = "\"";
                for (char c : payload) {
                    char pair[3];
                    std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(c));
                    hex += pair;
                }
                return add(out, hex + "\"");
            }
            case 3: return h.size == 8 && add(out, floating_json<double, std::uint64_t>(whole));
            case 15: return h.size == 4 && add(out, floating_json<float, std::uint32_t>(whole));
            case 8: {
                if (h.size > 4) return false;
                auto value = static_cast<std::int64_t>(whole);
                // Only a full four bytes can set the sign: FF FF FF FF is 4294967295 - 4294967296
                // = -1, while the single byte FF stays 255.
                if (value >= (std::int64_t{1} << 31)) value -= std::int64_t{1} << 32;
                return add(out, std::to_string(value));
            }
            case 5:
            case 6:
            case 9:
            case 10: {
                std::uint64_t widest = h.type == 5 ? 2 : h.type == 6 ? 4 : h.type == 9 ? 8 : 16;
                if (h.size > widest) return false;
                return add(out, fuzzing::plain_decimal(whole));
            }
            default: return false;
        }
    }

    // The label at the path, as the reader defines it.
    bool label(std::size_t at, std::string_view path, std::string& out, bool& found) const {
        found = false;
        // The steps still to take; none at all for the empty path.
        std::vector<std::string_view> steps;
        // `path` does not change, so the loop ends at the break after the last step. Empty steps
        // are kept: "a..b" gives "a", "" and "b", and the empty one can match an empty key in a
        // map but no place in an array.
        for (std::size_t start = 0; !path.empty();) {
            std::size_t dot = path.find('.', start);
            steps.push_back(path.substr(start, dot == std::string_view::npos ? path.size() - start : dot - start));
            if (dot == std::string_view::npos) break;
            start = dot + 1;
        }
        std::size_t taken = 0;
        // Each turn goes down one level, so a path can take up to 512 steps before it is refused.
        // The depth is handed to json_of(), so levels passed on the way count towards its nesting
        // limit.
        for (int depth = 0; depth <= 512; ++depth) {
            Head h;
            std::optional<std::size_t> after;
            if (!resolve(at, h, after)) return false;
            if (taken == steps.size()) {
                found = true;
                if (h.type == 2) return payload_fits(h) && add(out, s_.substr(h.payload, static_cast<std::size_t>(h.size)));
                std::size_t end = 0;
                return json_of(h, depth, out, end);
            }
            std::string_view step = steps[taken++];
            at = h.payload;
            if (h.type == 7) {
                bool matched = false;
                // The first equal key wins, and the pairs behind it are not read. On a match the
                // loop stops before skip(), which leaves `at` on the value for the next turn.
                for (std::uint64_t pair = 0; pair < h.size && !matched; ++pair) {
                    std::string_view name;
                    if (!key(at, name, at)) return false;
                    matched = name == step;
                    if (!matched && !skip(at, depth + 1, at)) return false;
                }
                if (!matched) return true;
            } else if (h.type == 11) {
                // Ten digits at most fit 64 bits, so stoull cannot throw. Leading zeros are
                // accepted, "007" being element 7, and a step such as "-1" is simply not found.
                if (step.empty() || step.size() > 10 || step.find_first_not_of("0123456789") != std::string_view::npos) {
                    return true;
                }
                std::uint64_t index = std::stoull(std::string(step));
                if (index >= h.size) return true;
                for (std::uint64_t skipped = 0; skipped < index; ++skipped) {
                    if (!skip(at, depth + 1, at)) return false;
                }
            } else {
                return true;
            }
        }
        return false;
    }

    std::string_view section() const { return s_; }

private:
    std::string_view s_;
    std::size_t limit_;
};

// open() must return true before the other methods are used, since they index the sections it
// sets. The file is viewed, not copied. networks() keeps its working state in members, so one
// reader must not run it from two threads at once.
class PlainReader {
public:
    explicit PlainReader(std::string_view file) : file_(file) {}

    // Reads the metadata and checks the sections' bounds.
    bool open() {
        const std::string_view marker("\xAB\xCD\xEFMaxMind.com", 14);
        std::optional<std::size_t> found;
        if (file_.size() >= marker.size()) {
            // The marker must start within the last 131072 bytes, and the last one in the file
            // wins. The decrement in the loop's condition makes the first place tried the size
            // less 14.
            std::size_t lowest = file_.size() > 131072 ? file_.size() - 131072 : 0;
            for (std::size_t at = file_.size() - marker.size() + 1; at-- > lowest;) {
                if (file_.substr(at, marker.size()) == marker) {
                    found = at;
                    break;
                }
            }
        }
        if (!found) return false;
        PlainDecoder meta(file_.substr(*found + marker.size()), std::size_t{1} << 24);
        PlainDecoder::Head map;
        std::optional<std::size_t> after;
        if (!meta.resolve(0, map, after) || map.type != 7) return false;
        bool seen[4] = {false, false, false, false};
        std::size_t at = map.payload;
        for (std::uint64_t pair = 0; pair < map.size; ++pair) {
            std::string_view name;
            if (!meta.key(at, name, at)) return false;
            // Reads the number at `at` and moves past it, but only on success. Any unsigned type
            // will do for any field, as long as its bytes suit the type and its value is no more
            // than `most`.
            auto unsigned_value = [&](std::uint64_t& into, std::uint64_t most) {
                PlainDecoder::Head h;
                std::optional<std::size_t> value_after;
                if (!meta.resolve(at, h, value_after)) return false;
                std::uint64_t widest = h.type == 5 ? 2 : h.type == 6 ? 4 : h.type == 9 ? 8 : h.type == 10 ? 16 : 0;
                if (widest == 0 || !meta.payload_fits(h) || h.size > widest) return false;
                uint128 whole = 0;
                for (char c : meta.section().substr(h.payload, static_cast<std::size_t>(h.size))) {
                    whole = whole * 256 + static_cast<unsigned char>(c);
                }
                if (whole > most) return false;
                into = static_cast<std::uint64_t>(whole);
                at = value_after ? *value_after : h.payload + static_cast<std::size_t>(h.size);
                return true;
            };
            bool ok = true;
            if (name == "node_count") {
                ok = unsigned_value(metadata_.node_count, 0xffffffffu);
                seen[0] = true;
            } else if (name == "record_size") {
                ok = unsigned_value(metadata_.record_size, 0xffff);
                seen[1] = true;
            } else if (name == "ip_version") {
                ok = unsigned_value(metadata_.ip_version, 0xffff);
                seen[2] = true;
            } else if (name == "binary_format_major_version") {
                ok = unsigned_value(metadata_.major_version, 0xffff);
                seen[3] = true;
            } else if (name == "binary_format_minor_version") {
                ok = unsigned_value(metadata_.minor_version, 0xffff);
            } else if (name == "build_epoch") {
                ok = unsigned_value(metadata_.build_epoch, ~std::uint64_t{0});
            } else if (name == "database_type") {
                std::string_view text;
                ok = meta.key(at, text, at);
                metadata_.database_type = text;
            } else if (name == "languages" || name == "description") {
                bool languages = name == "languages";
                PlainDecoder::Head list;
                std::optional<std::size_t> list_after;
                // Languages must be an array of texts and descriptions a map from text to text, so
                // key() reads every item. When the list sat behind a pointer, reading goes on
                // after the pointer and not after the list.
                if (!meta.resolve(at, list, list_after) || list.type != (languages ? 11 : 7)) return false;
                std::size_t inside = list.payload;
                for (std::uint64_t index = 0; index < list.size && ok; ++index) {
                    std::string_view first;
                    ok = meta.key(inside, first, inside);
                    if (ok && languages) metadata_.languages.emplace_back(first);
                    std::string_view second;
                    if (ok && !languages) {
                        ok = meta.key(inside, second, inside);
                        metadata_.descriptions.emplace_back(first, second);
                    }
                }
                at = list_after ? *list_after : inside;
            } else {
                ok = meta.skip(at, 0, at);
            }
            if (!ok) return false;
        }
        if (!seen[0] || !seen[1] || !seen[2] || !seen[3]) return false;
        if (metadata_.major_version != 2) return false;
        if (metadata_.record_size != 24 && metadata_.record_size != 28 && metadata_.record_size != 32) return false;
        if (metadata_.ip_version != 4 && metadata_.ip_version != 6) return false;
        if (metadata_.node_count == 0) return false;
        // The checks above keep the product below 2^38, so it cannot overflow, and a node is a
        // whole 6, 7 or 8 bytes. One node of 28 bits gives 1 * 28 * 2 / 8 = 7.
        std::uint64_t tree = metadata_.node_count * metadata_.record_size * 2 / 8;
        // The data section starts after the 16 bytes of separator, whose content is not checked,
        // and ends at the marker. It may be empty, in which case walk() refuses any record.
        if (tree + 16 > *found) return false;
        tree_ = file_.substr(0, static_cast<std::size_t>(tree));
        data_ = file_.substr(static_cast<std::size_t>(tree) + 16, *found - static_cast<std::size_t>(tree) - 16);
        return true;
    }

    const PlainMetadata& metadata() const { return metadata_; }
    std::string_view data() const { return data_; }

    // Record `side` of a node, bit by bit from the node's bytes.
    std::uint64_t record(std::uint64_t node, int side) const {
        // `node` must be below the node count, or the bits lie outside the tree.
        std::uint64_t size = metadata_.record_size;
        std::size_t first_bit = static_cast<std::size_t>(node * size * 2);
        auto bit = [&](std::size_t index) {
            unsigned byte = static_cast<unsigned char>(tree_[index / 8]);
            return byte >> (7 - index % 8) & 1u;
        };
        std::uint64_t value = 0;
        if (size == 28) {
            // 24 bits, then the middle byte's nibble: the left record's the high one.
            std::size_t low = first_bit + (side == 0 ? 0 : 32);
            std::size_t nibble = first_bit + 24 + (side == 0 ? 0 : 4);
            // The nibble holds the top four bits, so it is read first. For the node 00 00 01 20 00
            // 00 02 the left record is 2 * 2^24 + 1 = 33554433 and the right one is 2.
            for (std::size_t index = 0; index < 4; ++index) value = value * 2 + bit(nibble + index);
            for (std::size_t index = 0; index < 24; ++index) value = value * 2 + bit(low + index);
            return value;
        }
        std::size_t start = first_bit + (side == 0 ? 0 : static_cast<std::size_t>(size));
        for (std::size_t index = 0; index < size; ++index) value = value * 2 + bit(start + index);
        return value;
    }

    // Every network with a record, by recursion, or nothing when the tree is refused.
    std::optional<std::vector<PlainNetwork>> networks() const {
        std::vector<PlainNetwork> out;
        ipv6_ = metadata_.ip_version == 6;
        ipv4_root_.reset();
        if (ipv6_) {
            std::uint64_t at = 0;
            int depth = 0;
            // Follows 96 zero bits to the root of the IPv4 part. If the path ends sooner, or in a
            // record, there is no such node and walk() has no repeats to leave out.
            while (depth < 96 && at < metadata_.node_count) {
                at = record(at, 0);
                ++depth;
            }
            if (depth == 96 && at < metadata_.node_count) ipv4_root_ = at;
        }
        visits_ = 0;
        if (!walk(0, 0, 0, out)) return std::nullopt;
        return out;
    }

    // The record of one address by the format's lookup: IPv4 in an IPv6 tree under 96 zero bits.
    std::optional<std::uint32_t> lookup(Address address) const {
        int width = metadata_.ip_version == 6 ? 128 : 32;
        if (address.family == Family::ipv6 && width == 32) return std::nullopt;
        uint128 bits = address.bits;
        std::uint64_t at = 0;
        for (int depth = 0; depth < width; ++depth) {
            int side = static_cast<int>((bits >> (width - 1 - depth)) & 1);
            at = record(at, side);
            if (at == metadata_.node_count) return std::nullopt;
            // Data offsets in the tree count from the node count plus the separator: with 100
            // nodes, the value 150 means offset 34.
            if (at > metadata_.node_count) return static_cast<std::uint32_t>(at - metadata_.node_count - 16);
        }
        return std::nullopt;
    }

private:
    bool walk(std::uint64_t value, int depth, uint128 bits, std::vector<PlainNetwork>& out) const {
        const std::uint64_t nodes = metadata_.node_count;
        const int width = ipv6_ ? 128 : 32;
        if (value == nodes) return true;
        if (value > nodes) {
            // Refuses values that point into the separator or past the data. The first test must
            // come first, or the subtraction of 16 would wrap round.
            if (value - nodes < 16 || value - nodes - 16 >= data_.size()) return false;
            auto record_at = static_cast<std::uint32_t>(value - nodes - 16);
            if (!ipv6_) {
                out.push_back({Family::ipv4, bits, depth, record_at});
            } else if (depth >= 96 && (bits >> 32) == 0) {
                out.push_back({Family::ipv4, bits, depth - 96, record_at});
            } else if (bits == 0) {
                out.push_back({Family::ipv4, 0, 0, record_at});
                for (int prefix = 96; prefix > depth; --prefix) {
                    out.push_back({Family::ipv6, uint128{1} << (128 - prefix), prefix, record_at});
                }
            } else {
                out.push_back({Family::ipv6, bits, depth, record_at});
            }
            return true;
        }
        // Other ways into the IPv4 part are left out at exactly three places: ::ffff:0:0/96,
        // 2001::/32 and 2002::/16. They return before the visit is counted. Anywhere else a shared
        // subtree is walked again.
        if (ipv4_root_ && value == *ipv4_root_) {
            bool mapped = depth == 96 && bits == (uint128{0xffff} << 32);
            bool teredo = depth == 32 && bits == (uint128{0x20010000} << 96);
            bool six_to_four = depth == 16 && bits == (uint128{0x2002} << 112);
            if (mapped || teredo || six_to_four) return true;
        }
        // All address bits are used up but the value is still a node. This also bounds the
        // recursion when nodes form a loop.
        if (depth == width) return false;
        // Nodes shared by many parents could make the walk grow exponentially, so it is refused
        // once the visits pass twice the node count.
        if (++visits_ > 2 * nodes) return false;
        // Left goes before right, so networks come out in address order, and a refusal on the left
        // stops the walk.
        return walk(record(value, 0), depth + 1, bits, out) &&
               walk(record(value, 1), depth + 1, bits | (uint128{1} << (width - 1 - depth)), out);
    }

    std::string_view file_;
    std::string_view tree_;
    std::string_view data_;
    PlainMetadata metadata_;
    // Working state of networks(), which sets all three before it calls walk(); they are mutable
    // because both methods are const.
    mutable bool ipv6_ = false;
    mutable std::optional<std::uint64_t> ipv4_root_;
    mutable std::uint64_t visits_ = 0;
};

}  // namespace netsift::mmdb::plain
