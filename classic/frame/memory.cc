// The out-of-memory stop.
#include "classic/frame/memory.h"

#include <new>

#include "classic/frame/output.h"
#include "classic/frame/stop.h"

namespace netsift {

namespace {

bool free_memory_released = false;

// Called by operator new whenever an allocation fails; it retries when this returns.
void release_free_memory_or_stop() {
    if (!free_memory_released) {
        free_memory_released = true;
        output_platform().release_free_memory();
        return;
    }
    fatal_error("Your program has run out of memory.\nOne moment please...");
}

}  // namespace

void handle_memory_exhaustion() { std::set_new_handler(release_free_memory_or_stop); }

void begin_memory_state() { free_memory_released = false; }

}  // namespace netsift
