// What the run does when memory runs out.
#pragma once

namespace netsift {

// Makes the first failed allocation of the run give the C library's free blocks back to
// the system and try once more; a failure after that ends the run through the fatal
// error report, which itself needs no heap.
void handle_memory_exhaustion();
// Forgets that a run released the free blocks; the program is loaded with this state.
void begin_memory_state();

}  // namespace netsift
