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

#include "capture/capture_reader.h"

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
// targets of text leave alone an input in which a capture could start anywhere, by the
// readers' own rule of the first bytes.
inline bool holds_capture_magic(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        if (capture_kind(bytes.substr(at, capture_kind_bytes)) != CaptureKind::not_a_capture) return true;
    }
    return false;
}

// An input some reader takes for a binary format, not the text the target is about.
inline bool holds_binary_format(const std::uint8_t* data, std::size_t size) {
    return holds_mmdb_marker(data, size) || holds_capture_magic(data, size);
}

}  // namespace netsift::fuzzing
