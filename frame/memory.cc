// The memory reserve and the out-of-memory stop.
#include "frame/memory.h"

#include <cstdlib>
#include <new>

#include "frame/stop.h"

namespace netsift {

namespace {

constexpr std::size_t reserve_size = 64 * 1024;
void* reserve = nullptr;

// Called by operator new whenever an allocation fails; it retries when this returns.
void release_reserve_or_stop() {
    if (reserve != nullptr) {
        std::free(reserve);
        reserve = nullptr;
        return;
    }
    fatal_error("Your program has run out of memory.\nOne moment please...");
}

}  // namespace

void keep_memory_reserve() {
    if (reserve == nullptr) reserve = std::malloc(reserve_size);
    std::set_new_handler(release_reserve_or_stop);
}

}  // namespace netsift
