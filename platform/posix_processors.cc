// The processors of a POSIX process: its affinity mask where Linux keeps one.
#include "platform/processors.h"

#include <unistd.h>

#if defined(__linux__)
#include <sched.h>
#endif

namespace netsift {

unsigned usable_processors() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
#endif
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1u;
}

}  // namespace netsift
