// The walk that cuts a capture for the engine, and the pieces' readers.
#include "threads/parallel_records.h"

#include <cstdint>

namespace netsift {

ParallelRecords::ParallelRecords(unsigned threads, std::size_t block)
    : engine_(threads, block),
      starts_(engine_.slots(), CaptureReader(CaptureKind::not_a_capture)),
      at_end_(engine_.slots(), 0) {}

bool ParallelRecords::run(LineReader& reader, CaptureKind kind, const Work& work, const ParallelLines::Take& take) {
    CaptureReader walk(kind);
    ParallelLines::Cut cut = [&](std::size_t slot, std::string_view bytes, bool at_end) {
        CaptureReader start = walk;
        std::size_t taken = walk.pass(bytes, at_end, SIZE_MAX);
        if (taken == 0) return taken;
        starts_[slot] = std::move(start);
        at_end_[slot] = at_end && taken == bytes.size();
        return taken;
    };
    ParallelLines::Work read = [&](std::size_t slot, unsigned, std::string_view bytes) {
        work(slot, {starts_[slot], bytes, at_end_[slot] != 0});
    };
    bool completed = engine_.run(reader, cut, read, take);
    if (!completed || walk.ended()) return completed;
    // The last piece ended where a read did, and the walk still waits for bytes.
    starts_[0] = walk;
    work(0, {starts_[0], {}, true});
    return take(0);
}

}  // namespace netsift
