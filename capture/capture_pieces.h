// A capture cut at record boundaries into pieces that threads read at once, each with the
// reader as it stands where the piece starts.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "capture/capture_reader.h"

namespace netsift {

struct CapturePiece {
    std::size_t begin = 0;
    std::size_t end = 0;
    // Reads bytes [begin, end) to their end: a copy of the walk's reader at begin, with the
    // section's interfaces, the number of the next packet and its offset.
    CaptureReader reader{CaptureKind::not_a_capture};
    bool at_end = false;  // the piece ends the input, so a record left in it is cut short
};

// Walks `bytes`, the input from the reader's place on, and adds pieces of `size` bytes or
// more (the last may be less) that end where records end; the reader moves past them.
// Returns the bytes the pieces hold: what is left is a record not yet whole, to be given
// again with the bytes that follow. The walk reads only the records' lengths, so it costs
// little beside the reading of the pieces.
std::size_t cut_capture(CaptureReader& reader, std::string_view bytes, bool at_end, std::size_t size,
                        std::vector<CapturePiece>& pieces);

}  // namespace netsift
