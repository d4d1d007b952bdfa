// A packet capture worked on several threads: the calling thread walks its records and
// cuts it into pieces of whole records, each worked on a thread of its own by a reader
// that starts where the piece does, the results taken back in the input's order.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "capture/capture_reader.h"
#include "io/line_reader.h"
#include "threads/parallel_lines.h"

namespace netsift {

class ParallelRecords {
public:
    // A piece of whole records: read them to the piece's end with `reader`, the reader as
    // it stands where the piece starts (the section's interfaces, the next packet's number).
    struct Piece {
        CaptureReader& reader;
        std::string_view bytes;
        bool at_end;  // the input ends with the piece: a record left in it is cut short
    };
    using Work = std::function<void(std::size_t slot, Piece piece)>;

    explicit ParallelRecords(unsigned threads, std::size_t block = default_block_size());

    std::size_t slots() const { return engine_.slots(); }

    // Works every record of an open reader's capture of the kind given; false as
    // ParallelLines::run is. An input that ends inside a record the walk was passing over
    // (a block too large to hold) ends with a piece of no bytes, which tells it.
    bool run(LineReader& reader, CaptureKind kind, const Work& work, const ParallelLines::Take& take);

private:
    ParallelLines engine_;
    std::vector<CaptureReader> starts_;  // of each slot's piece
    std::vector<char> at_end_;           // of each slot's piece
};

}  // namespace netsift
