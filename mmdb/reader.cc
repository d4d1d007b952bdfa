// MaxMind DB files read from their bytes, every offset checked before it is followed.
#include "mmdb/reader.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

#include "address/characters.h"
#include "address/text.h"
#include "mmdb/format.h"

namespace netsift::mmdb {

namespace {

// Every refusal of the reader, worded in one place.
namespace say {
constexpr std::string_view no_marker = "not a MaxMind DB file: no metadata marker in its last 128 KiB";
constexpr std::string_view metadata_not_map = "the metadata is not a map";
constexpr std::string_view metadata_type = "a metadata value has the wrong type";
constexpr std::string_view no_node_count = "the metadata has no node_count";
constexpr std::string_view no_record_size = "the metadata has no record_size";
constexpr std::string_view no_ip_version = "the metadata has no ip_version";
constexpr std::string_view no_major_version = "the metadata has no binary_format_major_version";
constexpr std::string_view record_size = "the record size is not 24, 28 or 32 bits";
constexpr std::string_view ip_version = "the IP version is not 4 or 6";
constexpr std::string_view major_version = "the format's major version is not 2";
constexpr std::string_view no_nodes = "the search tree has no nodes";
constexpr std::string_view tree_past_data = "the search tree runs past the start of the metadata";
constexpr std::string_view record_in_separator = "a search tree record points into the separator";
constexpr std::string_view record_past_data = "a search tree record points past the data section";
constexpr std::string_view tree_too_deep = "the search tree is deeper than an address is long";
constexpr std::string_view tree_loop = "the search tree reaches its nodes more than twice over (a loop)";
constexpr std::string_view field_past_end = "a data field runs past the end of its section";
constexpr std::string_view unknown_type = "a data field has an unknown type";
constexpr std::string_view pointer_past_end = "a pointer points past the end of its section";
constexpr std::string_view pointer_to_pointer = "a pointer points to a pointer";
constexpr std::string_view size_for_type = "a number's size does not fit its type";
// string_at compares an error's reason with this text to reword it as metadata_type, so the
// wording must stay distinct from the other refusals key_at can return.
constexpr std::string_view key_not_string = "a map key is not a string";
constexpr std::string_view not_a_value = "a data cache container or an end marker stands where a value should";
constexpr std::string_view too_deep = "the data nests maps and arrays more than 512 deep";
constexpr std::string_view too_long = "a record is longer as text than the limit";
}  // namespace say

// A field: its type and where its payload starts. `size` counts the payload's bytes, the
// entries of a map or an array, or for a pointer the offset it points to.
struct Field {
    Type type = Type::end_marker;
    std::uint32_t size = 0;
    // For a pointer this is the position just past the pointer's own bytes, which value() hands on
    // as the place where the next value starts.
    std::size_t payload = 0;
};

// The most bytes each number type may have.
constexpr std::uint32_t widest(Type type) {
    switch (type) {
        case Type::uint16: return 2;
        case Type::uint32:
        case Type::int32: return 4;
        case Type::uint64: return 8;
        default: return 16;
    }
}

constexpr bool is_unsigned(Type type) {
    return type == Type::uint16 || type == Type::uint32 || type == Type::uint64 || type == Type::uint128;
}

// Reads the fields of one section, the data section or the metadata, whose pointers count
// from the section's start.
class Decoder {
public:
    Decoder(std::string_view section, std::size_t limit) : section_(section), limit_(limit) {}

    // The field whose control byte is at `at`.
    Error field(std::size_t at, Field& out) const {
        // A control byte holds the type in its top three bits and the size in its low five. Only
        // the control bytes are checked against the section here; the payload may still run past
        // the end, so callers go through payload_end before they read it.
        std::size_t next = at;
        unsigned control = 0;
        if (Error error = take(next, control)) return error;
        unsigned type = control >> 5;
        if (type == static_cast<unsigned>(Type::pointer)) {
            unsigned size = (control >> 3) & 3;
            // The low three bits are the top bits of the offset, except with four offset bytes,
            // which fill the 32 bits alone. Control 0x21 followed by 0x05 has size class 0 and
            // gives 1 << 8 | 5 = 261. Classes 1 and 2 then add a base, so each longer form starts
            // counting from a higher offset.
            std::uint32_t value = size == 3 ? 0 : control & 7;
            for (unsigned index = 0; index <= size; ++index) {
                unsigned byte = 0;
                if (Error error = take(next, byte)) return error;
                value = value << 8 | byte;
            }
            if (size == 1) value += pointer_base_two_bytes;
            if (size == 2) value += pointer_base_three_bytes;
            out = {Type::pointer, value, next};
            return {};
        }
        if (type == 0) {
            unsigned extended = 0;
            if (Error error = take(next, extended)) return error;
            // Type 0 means that the next byte holds the type less 7, so a byte of 1 gives type 8.
            // A byte of 0 would give 7, which the three bits can already express, and is refused
            // with those above 15.
            type = extended + 7;
            if (type < 8 || type > 15) return {say::unknown_type};
        }
        std::uint32_t size = control & 31;
        if (size >= size_base_one_byte) {
            // Sizes 29, 30 and 31 are followed by one, two or three more bytes, which is what size
            // - 28 counts. Low bits of 30 followed by 0x01 0x02 give an extra of 258 on top of
            // size_base_two_bytes.
            std::uint32_t base = size == 29 ? size_base_one_byte : size == 30 ? size_base_two_bytes : size_base_three_bytes;
            std::uint32_t extra = 0;
            for (std::uint32_t index = 0; index < size - 28; ++index) {
                unsigned byte = 0;
                if (Error error = take(next, byte)) return error;
                extra = extra << 8 | byte;
            }
            size = base + extra;
        }
        out = {static_cast<Type>(type), size, next};
        return {};
    }

    // The value at `at` with one pointer followed. `after` is where the next value starts
    // when a pointer was followed; otherwise it is left unset, for the value's own end.
    Error value(std::size_t at, Field& out, std::optional<std::size_t>& after) const {
        if (Error error = field(at, out)) return error;
        if (out.type != Type::pointer) return {};
        // Saved before the second field() call, which overwrites `out` with the pointer's target.
        // Callers pass a fresh optional, since nothing here clears one that is already set.
        after = out.payload;
        if (out.size >= section_.size()) return {say::pointer_past_end};
        if (Error error = field(out.size, out)) return error;
        if (out.type == Type::pointer) return {say::pointer_to_pointer};
        return {};
    }

    // Where the value that `field` starts ends, its payload checked for size but not read.
    Error skip(const Field& field, int depth, std::size_t& end) const {
        switch (field.type) {
            case Type::map:
            case Type::array: {
                // The recursion goes one call deeper for each container, so this bound is what
                // keeps crafted nesting from using up the stack.
                if (depth >= deepest_nesting) return {say::too_deep};
                std::size_t at = field.payload;
                std::uint64_t values = field.type == Type::map ? 2 * std::uint64_t{field.size} : field.size;
                // A huge count in a short section ends soon: each value takes at least its control
                // byte, so the loop reaches field_past_end once the bytes run out. Passing `at` as
                // both start and end is sound because the start is taken by value.
                for (std::uint64_t index = 0; index < values; ++index) {
                    if (Error error = skip_at(at, depth + 1, at)) return error;
                }
                end = at;
                return {};
            }
            // The target is neither followed nor checked, so a skip moves forward through the
            // bytes and costs no more than the length of what it passes.
            case Type::pointer: end = field.payload; return {};
            case Type::boolean: return boolean(field, end);
            default: return payload_end(field, end);
        }
    }

    Error skip_at(std::size_t at, int depth, std::size_t& end) const {
        Field field;
        if (Error error = this->field(at, field)) return error;
        return skip(field, depth, end);
    }

    // The value at `at` as compact JSON; `next` is where the value after it starts.
    Error json_at(std::size_t at, int depth, std::string& out, std::size_t& next) const {
        Field field;
        std::optional<std::size_t> after;
        if (Error error = value(at, field, after)) return error;
        std::size_t end = 0;
        if (Error error = json(field, depth, out, end)) return error;
        // After a pointer, reading resumes behind the pointer and not behind its target. A
        // two-byte pointer at 10 that leads to a string at 500 makes `next` 12, wherever the
        // string ends.
        next = after ? *after : end;
        return {};
    }

    Error json(const Field& field, int depth, std::string& out, std::size_t& end) const {
        switch (field.type) {
            case Type::utf8_string: {
                if (Error error = payload_end(field, end)) return error;
                return json_string(section_.substr(field.payload, field.size), out);
            }
            case Type::bytes: {
                if (Error error = payload_end(field, end)) return error;
                // Two quotes and two digits a byte are reserved before anything is written, so the
                // loop needs no check of its own. Three bytes need 8 characters.
                if (Error error = fits(out, 2 + 2 * std::size_t{field.size})) return error;
                out += '"';
                for (char c : section_.substr(field.payload, field.size)) {
                    auto byte = static_cast<unsigned char>(c);
                    out += hex_digits[byte >> 4];
                    out += hex_digits[byte & 15];
                }
                out += '"';
                return {};
            }
            case Type::map:
            case Type::array: {
                // json_at follows pointers, so a map may contain a pointer back to itself, and the
                // length of the section does not end the recursion. The depth does, while the text
                // limit bounds the breadth, since each value written adds at least one character.
                if (depth >= deepest_nesting) return {say::too_deep};
                bool map = field.type == Type::map;
                if (Error error = append(out, map ? "{" : "[")) return error;
                std::size_t at = field.payload;
                for (std::uint32_t index = 0; index < field.size; ++index) {
                    if (index > 0) {
                        if (Error error = append(out, ",")) return error;
                    }
                    if (map) {
                        std::string_view key;
                        // The key is read first and moves `at` to its value, which json_at then
                        // reads and moves to the next key. Repeated keys are written as often as
                        // they occur.
                        if (Error error = key_at(at, key, at)) return error;
                        if (Error error = json_string(key, out)) return error;
                        if (Error error = append(out, ":")) return error;
                    }
                    if (Error error = json_at(at, depth + 1, out, at)) return error;
                }
                end = at;
                return append(out, map ? "}" : "]");
            }
            case Type::boolean: {
                if (Error error = boolean(field, end)) return error;
                return append(out, field.size == 1 ? "true" : "false");
            }
            default: return number(field, out, end);
        }
    }

    // A map key at `at`, a string or a pointer to one.
    Error key_at(std::size_t at, std::string_view& key, std::size_t& next) const {
        Field field;
        std::optional<std::size_t> after;
        if (Error error = value(at, field, after)) return error;
        if (field.type != Type::utf8_string) return {say::key_not_string};
        std::size_t end = 0;
        if (Error error = payload_end(field, end)) return error;
        // The key is a view into the section, not a copy, so it lasts as long as the file's bytes
        // do.
        key = section_.substr(field.payload, field.size);
        next = after ? *after : end;
        return {};
    }

    // An unsigned number of any width, as long as it fits 64 bits.
    Error unsigned_at(std::size_t at, std::uint64_t& value_out, std::size_t& next) const {
        Field field;
        std::optional<std::size_t> after;
        if (Error error = value(at, field, after)) return error;
        if (!is_unsigned(field.type)) return {say::metadata_type};
        std::size_t end = 0;
        if (Error error = payload_end(field, end)) return error;
        // This must come before big_endian, which would shift the leading bytes of anything over
        // 16 bytes out of the number. An empty payload passes and reads as 0.
        if (field.size > widest(field.type)) return {say::size_for_type};
        uint128 number = big_endian(field);
        if (high_half(number) != 0) return {say::metadata_type};
        value_out = low_half(number);
        next = after ? *after : end;
        return {};
    }

    Error string_at(std::size_t at, std::string& text, std::size_t& next) const {
        std::string_view view;
        // key_at does the reading, pointer included. Only its complaint about the type is
        // reworded, because what stands here is a metadata value and not a key.
        if (Error error = key_at(at, view, next)) return error.reason == say::key_not_string ? Error{say::metadata_type} : error;
        text.assign(view);
        return {};
    }

    std::string_view bytes() const { return section_; }
    std::size_t limit() const { return limit_; }

    // Appends text, or refuses when the text would pass the limit.
    Error append(std::string& out, std::string_view text) const {
        if (Error error = fits(out, text.size())) return error;
        out += text;
        return {};
    }

    // The payload's end, once it is known to lie within the section.
    Error payload_end(const Field& field, std::size_t& end) const {
        // The size is compared with the bytes that are left instead of being added to the start,
        // and the first test keeps that subtraction from wrapping. An empty payload right at the
        // section's end is accepted.
        if (field.payload > section_.size() || section_.size() - field.payload < field.size) return {say::field_past_end};
        end = field.payload + field.size;
        return {};
    }

private:
    Error take(std::size_t& at, unsigned& byte) const {
        if (at >= section_.size()) return {say::field_past_end};
        // The cast through unsigned char keeps bytes from 0x80 up positive where char is signed;
        // otherwise the shifts and masks in field() would work on a sign-extended value.
        byte = static_cast<unsigned char>(section_[at++]);
        return {};
    }

    Error fits(const std::string& out, std::size_t more) const {
        // The limit covers the whole of `out`, with whatever the caller had in it before. With a
        // limit of 100 and 90 characters present, 11 more are refused because 90 > 89. The first
        // test keeps limit_ - more from wrapping.
        if (more > limit_ || out.size() > limit_ - more) return {say::too_long};
        return {};
    }

    static Error boolean(const Field& field, std::size_t& end) {
        // A boolean has no payload: its size, 0 or 1, is the value itself, so it ends where its
        // payload would start.
        if (field.size > 1) return {say::size_for_type};
        end = field.payload;
        return {};
    }

    uint128 big_endian(const Field& field) const {
        uint128 number = 0;
        // Callers check beforehand that the payload lies within the section and has at most 16
        // bytes.
        for (char c : section_.substr(field.payload, field.size)) number = number << 8 | static_cast<unsigned char>(c);
        return number;
    }

    Error json_string(std::string_view text, std::string& out) const {
        // Quotes, backslashes and control bytes are all JSON asks to escape; other bytes,
        // UTF-8 as the format holds, go as they are.
        std::size_t escaped = 0;
        // Counts the extra characters first, so that the text is refused as a whole or written as
        // a whole. A quote or backslash costs one more and a control byte five more, as it becomes
        // six characters. For the three bytes a, quote and tab that is 3 + 6 + 2 = 11.
        for (char c : text) escaped += c == '"' || c == '\\' ? 1 : static_cast<unsigned char>(c) < 0x20 ? 5 : 0;
        if (Error error = fits(out, text.size() + escaped + 2)) return error;
        out += '"';
        for (char c : text) {
            auto byte = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                out += '\\';
                out += c;
            } else if (byte < 0x20) {
                out += "\\u00";
                out += hex_digits[byte >> 4];
                out += hex_digits[byte & 15];
            } else {
                out += c;
            }
        }
        out += '"';
        return {};
    }

    Error number(const Field& field, std::string& out, std::size_t& end) const {
        // Tested ahead of payload_end, so that these two types get this refusal whatever size they
        // claim.
        if (field.type == Type::data_cache_container || field.type == Type::end_marker) return {say::not_a_value};
        if (Error error = payload_end(field, end)) return error;
        char text[count_text_capacity];
        char* stop = text;
        switch (field.type) {
            case Type::double_value:
            case Type::float_value: {
                bool is_double = field.type == Type::double_value;
                if (field.size != (is_double ? 8u : 4u)) return {say::size_for_type};
                std::uint64_t bits = low_half(big_endian(field));
                double value = 0;
                if (is_double) {
                    std::memcpy(&value, &bits, sizeof value);
                } else {
                    float single = 0;
                    auto narrow = static_cast<std::uint32_t>(bits);
                    std::memcpy(&single, &narrow, sizeof single);
                    // Widening is exact, so the cast back before to_chars restores the same float.
                    // That matters for the text: the float nearest 0.1 prints as 0.1, but as a
                    // double it would print as 0.10000000149011612.
                    value = single;
                }
                // JSON has no spelling for infinities or for a value that is not a number.
                if (!std::isfinite(value)) return append(out, "null");
                // A float is written as the shortest text of the float, not of the double
                // it widens to.
                stop = is_double ? std::to_chars(text, text + sizeof text, value).ptr
                                 : std::to_chars(text, text + sizeof text, static_cast<float>(value)).ptr;
                break;
            }
            case Type::int32: {
                if (field.size > 4) return {say::size_for_type};
                // Fewer than four bytes are the low bytes of a non-negative number, as the
                // format's own readers take them.
                auto bits = static_cast<std::uint32_t>(big_endian(field));
                // Only a full four-byte payload can set the top bit, so a single byte 0xff is 255.
                // For a negative number the magnitude is the two's complement: 0xffffffd6 inverts
                // to 41, plus 1 is 42, written as -42. This also works for the lowest value, whose
                // magnitude does not fit an int32.
                if (bits >> 31 != 0) {
                    *stop++ = '-';
                    stop = write_decimal(stop, std::uint64_t{~bits} + 1);
                } else {
                    stop = write_decimal(stop, bits);
                }
                break;
            }
            case Type::uint16:
            case Type::uint32:
            case Type::uint64:
            case Type::uint128: {
                if (field.size > widest(field.type)) return {say::size_for_type};
                stop = write_count(text, AddressCount{0, big_endian(field)});
                break;
            }
            default: return {say::unknown_type};
        }
        return append(out, std::string_view(text, static_cast<std::size_t>(stop - text)));
    }

    std::string_view section_;
    std::size_t limit_;
};

// The record value of one side of a node: 0 the left, 1 the right.
std::uint32_t record_of(std::string_view tree, int record_size, std::uint32_t node, int side) {
    // A node is two records of record_size bits, so its bytes are 2 * record_size / 8: 6, 7 or 8
    // for 24, 28 or 32 bits. The node must be below node_count; Database::open has checked that
    // the tree holds that many.
    std::size_t node_bytes = static_cast<std::size_t>(record_size) / 4;
    const auto* bytes = reinterpret_cast<const unsigned char*>(tree.data()) + std::size_t{node} * node_bytes;
    return node_record(bytes, record_size, side);
}

Error read_metadata(std::string_view section, Metadata& metadata) {
    Decoder decoder(section, default_text_limit);
    Field map;
    std::optional<std::size_t> after;
    if (Error error = decoder.value(0, map, after)) return error;
    if (map.type != Type::map) return {say::metadata_not_map};
    // These flags keep a missing key apart from one whose value is zero: a file without node_count
    // gets no_node_count, while one that says 0 gets no_nodes.
    bool node_count = false;
    bool record_size = false;
    bool ip_version = false;
    bool major_version = false;
    std::size_t at = map.payload;
    // Each branch below must leave `at` behind the value it handled, or the next key would be read
    // from the middle of it. If a key comes twice, the later number or database_type replaces the
    // earlier, while languages and descriptions add up.
    for (std::uint32_t pair = 0; pair < map.size; ++pair) {
        std::string_view key;
        if (Error error = decoder.key_at(at, key, at)) return error;
        std::uint64_t number = 0;
        auto small = [&](int& into, bool& seen) -> Error {
            if (Error error = decoder.unsigned_at(at, number, at)) return error;
            // Keeps the number well within an int. A larger one is refused instead of being cut
            // down to something that might pass the checks at the end.
            if (number > 0xffff) return {say::metadata_type};
            into = static_cast<int>(number);
            seen = true;
            return {};
        };
        Error error;
        // The minor version may be missing, so the flag that `small` sets for it is not looked at.
        bool unused = false;
        if (key == "node_count") {
            error = decoder.unsigned_at(at, number, at);
            if (!error && number > 0xffffffffu) error = {say::metadata_type};
            metadata.node_count = static_cast<std::uint32_t>(number);
            node_count = true;
        } else if (key == "record_size") {
            error = small(metadata.record_size, record_size);
        } else if (key == "ip_version") {
            error = small(metadata.ip_version, ip_version);
        } else if (key == "binary_format_major_version") {
            error = small(metadata.major_version, major_version);
        } else if (key == "binary_format_minor_version") {
            error = small(metadata.minor_version, unused);
        } else if (key == "build_epoch") {
            error = decoder.unsigned_at(at, metadata.build_epoch, at);
        } else if (key == "database_type") {
            error = decoder.string_at(at, metadata.database_type, at);
        } else if (key == "languages" || key == "description") {
            bool languages = key == "languages";
            Field list;
            std::optional<std::size_t> list_after;
            error = decoder.value(at, list, list_after);
            if (!error && list.type != (languages ? Type::array : Type::map)) error = {say::metadata_type};
            // Returned at once, because the payload of a value of another type does not start with
            // entries to walk.
            if (error) return error;
            std::size_t inside = list.payload;
            for (std::uint32_t index = 0; index < list.size; ++index) {
                std::string text;
                if (Error failed = decoder.string_at(inside, text, inside)) return failed;
                // An array holds one string per entry and a map two, the language and then its
                // text, so one loop serves both.
                if (languages) {
                    metadata.languages.push_back(std::move(text));
                    continue;
                }
                std::string description;
                if (Error failed = decoder.string_at(inside, description, inside)) return failed;
                metadata.descriptions.emplace_back(std::move(text), std::move(description));
            }
            // `inside` has followed the entries, perhaps at a pointer's target elsewhere in the
            // section; after a pointer, the next key lies behind the pointer itself.
            at = list_after ? *list_after : inside;
        } else {
            // Keys unknown here are stepped over, so further metadata does not make a file
            // unreadable.
            error = decoder.skip_at(at, 0, at);
        }
        if (error) return error;
    }
    if (!node_count) return {say::no_node_count};
    if (!record_size) return {say::no_record_size};
    if (!ip_version) return {say::no_ip_version};
    if (!major_version) return {say::no_major_version};
    if (metadata.major_version != 2) return {say::major_version};
    if (metadata.record_size != 24 && metadata.record_size != 28 && metadata.record_size != 32) {
        return {say::record_size};
    }
    if (metadata.ip_version != 4 && metadata.ip_version != 6) return {say::ip_version};
    if (metadata.node_count == 0) return {say::no_nodes};
    return {};
}

}  // namespace

Error Database::open(std::string_view file, Database& database) {
    std::size_t reach = file.size() < metadata_reach ? 0 : file.size() - metadata_reach;
    // The last marker counts, since the same bytes may also occur within the data. `reach` is the
    // earliest position accepted for it, 0 for a file shorter than metadata_reach.
    std::size_t marker = file.rfind(metadata_marker);
    if (marker == std::string_view::npos || marker < reach) return {say::no_marker};
    // Starts from an empty database, as read_metadata appends to the lists and would otherwise add
    // to those of an earlier file. The tree and data views are set at the very end, so after an
    // Error they are empty, though some metadata may be filled in.
    database = Database();
    Metadata& metadata = database.metadata_;
    if (Error error = read_metadata(file.substr(marker + metadata_marker.size()), metadata)) return error;
    // Computed in 64 bits, as a 32-bit node count times 8 can pass 32 bits. 1000 nodes of 28-bit
    // records take 7000 bytes, and the data runs from 7000 + separator_size to the marker. A tree
    // that leaves no data at all is still accepted.
    std::uint64_t tree_bytes = std::uint64_t{metadata.node_count} * static_cast<std::uint64_t>(metadata.record_size / 4);
    if (tree_bytes + separator_size > marker) return {say::tree_past_data};
    database.tree_ = file.substr(0, tree_bytes);
    database.data_ = file.substr(tree_bytes + separator_size, marker - tree_bytes - separator_size);
    return {};
}

Error Database::for_each_network(NetworkSink& sink) const {
    const std::uint32_t nodes = metadata_.node_count;
    const bool ipv6 = metadata_.ip_version == 6;
    const int width = ipv6 ? 128 : 32;
    auto record = [&](std::uint32_t node, int side) { return record_of(tree_, metadata_.record_size, node, side); };

    // The node at ::/96, where an IPv6 tree keeps the IPv4 space, if the zero path gets
    // there through nodes; the aliases point to it.
    std::optional<std::uint32_t> ipv4_root;
    if (ipv6) {
        std::uint32_t at = 0;
        int depth = 0;
        // Takes the left record once for each zero bit. A record that is not a node ends the walk
        // early, and one met at the last step leaves ipv4_root unset too; then no network is taken
        // for an alias.
        for (; depth < ipv4_depth && at < nodes; ++depth) at = record(at, 0);
        if (depth == ipv4_depth && at < nodes) ipv4_root = at;
    }
    auto is_alias = [&](uint128 bits, int depth) {
        for (const Alias& alias : ipv4_aliases) {
            if (alias.bits == bits && alias.depth == depth) return true;
        }
        return false;
    };

    auto yield = [&](uint128 bits, int depth, std::uint32_t offset) {
        if (!ipv6) {
            sink.network({Address::ipv4(static_cast<std::uint32_t>(bits)), depth}, offset);
        } else if (depth >= ipv4_depth && high_half(bits) == 0 && low_half(bits) >> 32 == 0) {
            sink.network({Address::ipv4(static_cast<std::uint32_t>(bits)), depth - ipv4_depth}, offset);
        } else if (bits == 0) {
            // A record over more than ::/96: the IPv4 space, then the rest of the network
            // as the blocks beside the zero path, in address order.
            sink.network({Address::ipv4(0), 0}, offset);
            // At depth 94 this gives ::1:0:0/96 and then ::2:0:0/95, which together with the IPv4
            // space make up ::/94. Counting the prefix down makes the addresses go up.
            for (int prefix = ipv4_depth; prefix > depth; --prefix) {
                sink.network({Address::ipv6(uint128{1} << (128 - prefix)), prefix}, offset);
            }
        } else {
            sink.network({Address::ipv6(bits), depth}, offset);
        }
    };

    // Depth first, the left record first, so that networks come in address order.
    struct Step {
        std::uint32_t record;
        int depth;
        uint128 bits;
    };
    std::vector<Step> steps{{0, 0, 0}};
    std::uint64_t visits = 0;
    while (!steps.empty()) {
        Step step = steps.back();
        steps.pop_back();
        if (step.record < nodes) {
            // Both tests are needed: a record at an alias's place that leads elsewhere has
            // networks of its own, and one that leads to the IPv4 root from any other place is
            // walked like the rest.
            if (ipv4_root && step.record == *ipv4_root && is_alias(step.bits, step.depth)) continue;
            // A node here would need one bit more than the address has, and the shift below would
            // be negative.
            if (step.depth == width) return {say::tree_too_deep};
            // The depth alone does not bound the work. 31 nodes that each have both records on the
            // next one would make 2^31 - 1 visits without getting too deep; here they stop after
            // 62.
            if (++visits > 2 * std::uint64_t{nodes}) return {say::tree_loop};
            uint128 bit = uint128{1} << (width - 1 - step.depth);
            // The right record goes on the stack first, so that the left one is taken off first.
            steps.push_back({record(step.record, 1), step.depth + 1, step.bits | bit});
            steps.push_back({record(step.record, 0), step.depth + 1, step.bits});
        } else if (step.record > nodes) {
            // A record equal to the node count means no data and matches neither branch. Above it,
            // the offset is what remains after the nodes and the separator: with 1000 nodes and a
            // 16-byte separator, record 1500 gives 484. The separator test also keeps the
            // subtraction from wrapping.
            std::uint32_t past_nodes = step.record - nodes;
            if (past_nodes < separator_size) return {say::record_in_separator};
            std::uint32_t offset = past_nodes - separator_size;
            if (offset >= data_.size()) return {say::record_past_data};
            yield(step.bits, step.depth, offset);
        }
    }
    return {};
}

Error Database::record_json(std::uint32_t record, std::string& out, std::size_t limit) const {
    Decoder decoder(data_, limit);
    std::size_t next = 0;
    // `record` is an offset as for_each_network hands it to its sink. An Error midway leaves the
    // text written so far in `out`.
    return decoder.json_at(record, 0, out, next);
}

Error Database::label(std::uint32_t record, std::string_view path, std::string& out, bool& found,
                      std::size_t limit) const {
    Decoder decoder(data_, limit);
    // A path that leads nowhere returns no Error and leaves this false. It turns true before the
    // value is written, so it can be true alongside an Error; check the Error first.
    found = false;
    std::size_t at = record;
    // Where the next step of the path starts; past the end once every step is taken.
    std::size_t next_step = path.empty() ? std::string_view::npos : 0;
    for (int depth = 0;; ++depth) {
        // Allows what json allows: a container at depth 512 is refused there, but a plain value
        // inside the deepest container sits at exactly 512.
        if (depth > deepest_nesting) return {say::too_deep};
        Field field;
        std::optional<std::size_t> after;
        if (Error error = decoder.value(at, field, after)) return error;
        if (next_step == std::string_view::npos) {
            found = true;
            if (field.type != Type::utf8_string) {
                std::size_t end = 0;
                return decoder.json(field, depth, out, end);
            }
            std::size_t end = 0;
            if (Error error = decoder.payload_end(field, end)) return error;
            return decoder.append(out, decoder.bytes().substr(field.payload, field.size));
        }
        std::size_t dot = path.find('.', next_step);
        std::string_view step = path.substr(next_step, dot - next_step);
        // "a.b" gives the step "a" and then "b". A trailing dot leaves one more, empty step, which
        // can match an empty map key but no array index.
        next_step = dot == std::string_view::npos ? dot : dot + 1;
        at = field.payload;
        if (field.type == Type::map) {
            bool matched = false;
            for (std::uint32_t pair = 0; pair < field.size; ++pair) {
                std::string_view key;
                // On a match `at` stays on the value, where the next turn of the outer loop picks
                // it up; otherwise skip_at moves it to the next key. Of repeated keys the first
                // wins.
                if (Error error = decoder.key_at(at, key, at)) return error;
                matched = key == step;
                if (matched) break;
                if (Error error = decoder.skip_at(at, depth + 1, at)) return error;
            }
            if (!matched) return {};
        } else if (field.type == Type::array) {
            std::uint64_t index = 0;
            // Ten digits cover any 32-bit count and cannot overflow the 64-bit index. Other steps
            // still run through the loop, but `digits` then rejects whatever number came out.
            // Leading zeros are accepted, so "007" is entry 7.
            bool digits = !step.empty() && step.size() <= 10;
            for (char c : step) {
                digits = digits && c >= '0' && c <= '9';
                index = index * 10 + static_cast<std::uint64_t>(c - '0');
            }
            if (!digits || index >= field.size) return {};
            // Entries differ in length and have no table of positions, so the ones before the
            // wanted entry have to be skipped one by one.
            for (std::uint64_t skipped = 0; skipped < index; ++skipped) {
                if (Error error = decoder.skip_at(at, depth + 1, at)) return error;
            }
        } else {
            // A plain value has nothing inside it, so a path with steps left leads nowhere.
            return {};
        }
    }
}

}  // namespace netsift::mmdb
