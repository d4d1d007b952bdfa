// An input fed a chunk at a time, as a command's buffer feeds its reader, for the tests
// and the fuzz targets of readers that take what they can and leave the rest.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace netsift::testing {

// Feeds `bytes` `chunk` at a time: `read(held, at_end, offset)` is given what is held,
// whether the input ends there and where in the input what is held starts, and says how
// much it took; what it leaves is held again with the next chunk. Returns what is held
// once the input has ended.
template <class Read>
std::string fed_in_chunks(std::string_view bytes, std::size_t chunk, Read read) {
    std::string held;
    std::size_t at = 0;
    for (;;) {
        std::size_t more = std::min(chunk, bytes.size() - at);
        std::size_t offset = at - held.size();
        held.append(bytes.substr(at, more));
        at += more;
        bool at_end = at == bytes.size();
        held.erase(0, read(std::string_view(held), at_end, offset));
        if (at_end) return held;
    }
}

}  // namespace netsift::testing
