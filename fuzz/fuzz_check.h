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

}  // namespace netsift::fuzzing
