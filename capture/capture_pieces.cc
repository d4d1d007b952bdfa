// The walk that cuts a capture into pieces.
#include "capture/capture_pieces.h"

namespace netsift {

// Copies the reader before each pass, so a piece carries the state its first byte needs; a pass
// that takes nothing ends the walk and leaves the unfinished record to the caller.
std::size_t cut_capture(CaptureReader& reader, std::string_view bytes, bool at_end, std::size_t size,
                        std::vector<CapturePiece>& pieces) {
    std::size_t begin = 0;
    while (begin < bytes.size()) {
        CaptureReader at_begin = reader;
        std::size_t taken = reader.pass(bytes.substr(begin), at_end, size);
        if (taken == 0) break;
        std::size_t end = begin + taken;
        pieces.push_back({begin, end, std::move(at_begin), at_end && end == bytes.size()});
        begin = end;
    }
    return begin;
}

}  // namespace netsift
