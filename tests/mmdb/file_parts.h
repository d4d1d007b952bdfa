// Parts of MaxMind DB files spelled out byte by byte for the tests and the fuzz target:
// fields of the data section, nodes of the tree, metadata, and a file put together from
// them, so that a hostile file is a line of its table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace netsift::mmdb::parts {

// A control byte (and the extended type byte for types past 7) with the size's bytes.
inline std::string control(int type, std::uint64_t size) {
    std::string out;
    int first = type <= 7 ? type << 5 : 0;
    std::string tail;
    if (size < 29) {
        first |= static_cast<int>(size);
    } else if (size < 285) {
        first |= 29;
        tail += static_cast<char>(size - 29);
    } else if (size < 65821) {
        first |= 30;
        tail += static_cast<char>((size - 285) >> 8);
        tail += static_cast<char>(size - 285);
    } else {
        first |= 31;
        tail += static_cast<char>((size - 65821) >> 16);
        tail += static_cast<char>((size - 65821) >> 8);
        tail += static_cast<char>(size - 65821);
    }
    out += static_cast<char>(first);
    if (type > 7) out += static_cast<char>(type - 7);
    return out + tail;
}

inline std::string text(std::string_view value) { return control(2, value.size()) + std::string(value); }
inline std::string map(std::uint64_t pairs) { return control(7, pairs); }
inline std::string array(std::uint64_t values) { return control(11, values); }
inline std::string boolean(bool value) { return control(14, value ? 1 : 0); }

// An unsigned number of a type (5, 6, 9 or 10) in as few bytes as it needs.
inline std::string number(int type, std::uint64_t value) {
    std::string bytes;
    for (; value != 0; value >>= 8) bytes.insert(bytes.begin(), static_cast<char>(value & 0xff));
    return control(type, bytes.size()) + bytes;
}

// A pointer in its smallest form.
inline std::string pointer(std::uint32_t target) {
    std::string out;
    if (target < 2048) {
        out += static_cast<char>(0x20 | target >> 8);
        out += static_cast<char>(target);
    } else if (target < 2048 + (1u << 19)) {
        std::uint32_t value = target - 2048;
        out += static_cast<char>(0x28 | value >> 16);
        out += static_cast<char>(value >> 8);
        out += static_cast<char>(value);
    } else if (target < 526336 + (1u << 27)) {
        std::uint32_t value = target - 526336;
        out += static_cast<char>(0x30 | value >> 24);
        out += static_cast<char>(value >> 16);
        out += static_cast<char>(value >> 8);
        out += static_cast<char>(value);
    } else {
        out += static_cast<char>(0x38);
        for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(target >> shift);
    }
    return out;
}

// One node of the tree: two records of 24, 28 or 32 bits.
inline std::string node(int record_size, std::uint32_t left, std::uint32_t right) {
    std::string out;
    auto bytes = [&](std::uint32_t value, int count) {
        for (int index = count - 1; index >= 0; --index) out += static_cast<char>(value >> (8 * index));
    };
    if (record_size == 28) {
        bytes(left, 3);
        out += static_cast<char>((left >> 24 & 15) << 4 | (right >> 24 & 15));
        bytes(right, 3);
    } else {
        bytes(left, record_size / 8);
        bytes(right, record_size / 8);
    }
    return out;
}

inline const std::string marker("\xAB\xCD\xEFMaxMind.com", 14);

// The metadata map with the four keys a reader needs, and `more` pairs after them (whose
// count goes in `more_pairs`).
inline std::string metadata(std::uint64_t node_count, std::uint64_t record_size, std::uint64_t ip_version,
                            std::uint64_t major_version = 2, std::string_view more = {}, int more_pairs = 0) {
    return map(4 + static_cast<std::uint64_t>(more_pairs)) + text("node_count") + number(6, node_count) +
           text("record_size") + number(5, record_size) + text("ip_version") + number(5, ip_version) +
           text("binary_format_major_version") + number(5, major_version) + std::string(more);
}

// A whole file: the tree, the separator, the data section, the marker and the metadata.
inline std::string file(std::string_view tree, std::string_view data, std::string_view metadata_map) {
    return std::string(tree) + std::string(16, '\0') + std::string(data) + marker + std::string(metadata_map);
}

}  // namespace netsift::mmdb::parts
