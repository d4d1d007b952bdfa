// The one way a fuzz target reports a broken property: a message, then abort, which
// libFuzzer records as a finding with its input.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace netsift::fuzzing {

[[noreturn]] inline void report_broken(std::string_view property, std::string_view detail) {
    std::fprintf(stderr, "property broken: %.*s\n%.*s\n", static_cast<int>(property.size()), property.data(),
                 static_cast<int>(detail.size()), detail.data());
    std::abort();
}

inline void require(bool holds, std::string_view property, std::string_view detail = {}) {
    if (!holds) report_broken(property, detail);
}

// A detail that costs copies of the outputs is worked out only once the property is broken.
template <std::invocable Detail>
void require(bool holds, std::string_view property, Detail&& detail) {
    if (!holds) report_broken(property, std::string(detail()));
}

// A list that holds the MaxMind DB marker may be read as a database, as every list reader
// takes one whatever it is called; mmdb_reader_fuzz holds those files to its own reference,
// and the targets of text leave such inputs alone.
inline bool holds_mmdb_marker(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    return bytes.find(std::string_view("\xAB\xCD\xEFMaxMind.com", 14)) != std::string_view::npos;
}

// A list that starts as a packet capture is refused as one, and tally, sift and map read
// such a text as a capture; capture_fuzz holds captures to their own reference, and the
// targets of text leave inputs holding a capture's magic alone: pcap's four bytes, or
// pcapng's section type with a byte-order magic where its header has one.
inline bool holds_capture_magic(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (std::string_view magic : {std::string_view("\xd4\xc3\xb2\xa1"), std::string_view("\xa1\xb2\xc3\xd4"),
                                   std::string_view("\x4d\x3c\xb2\xa1"), std::string_view("\xa1\xb2\x3c\x4d")}) {
        if (bytes.find(magic) != std::string_view::npos) return true;
    }
    for (std::size_t at = bytes.find("\n\r\r\n"); at != std::string_view::npos; at = bytes.find("\n\r\r\n", at + 1)) {
        if (at + 12 > bytes.size()) break;
        std::string_view order = bytes.substr(at + 8, 4);
        if (order == "\x4d\x3c\x2b\x1a" || order == "\x1a\x2b\x3c\x4d") return true;
    }
    return false;
}

// An input some reader takes for a binary format, not the text the target is about.
inline bool holds_binary_format(const std::uint8_t* data, std::size_t size) {
    return holds_mmdb_marker(data, size) || holds_capture_magic(data, size);
}

}  // namespace netsift::fuzzing
