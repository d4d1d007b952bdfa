// Numbers read out of capture bytes in a stated byte order, whatever the host's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace netsift {

// Each reads at `at` and assumes the caller has checked that the bytes are there.
inline std::uint8_t byte_at(std::string_view bytes, std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); }

inline std::uint16_t load16(std::string_view bytes, std::size_t at, bool big_endian) {
    unsigned first = byte_at(bytes, at);
    unsigned second = byte_at(bytes, at + 1);
    return static_cast<std::uint16_t>(big_endian ? first << 8 | second : second << 8 | first);
}

inline std::uint32_t load32(std::string_view bytes, std::size_t at, bool big_endian) {
    std::uint32_t high = load16(bytes, at + (big_endian ? 0 : 2), big_endian);
    std::uint32_t low = load16(bytes, at + (big_endian ? 2 : 0), big_endian);
    return high << 16 | low;
}

}  // namespace netsift
