// How many processors this process may run on, one implementation per platform.
#pragma once

namespace netsift {

// At least 1; the processors of its affinity where the system keeps one, fewer under a
// limit on the address space.
unsigned usable_processors();

}  // namespace netsift
