// The processors of a POSIX process: its affinity mask where Linux keeps one.
#include "platform/processors.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#if defined(__linux__)
#include <sched.h>
#endif

namespace netsift {

namespace {

unsigned processors_of_affinity() {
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

}  // namespace

// Each thread reserves address space for its stack and its allocations: under a limit on
// it (ulimit -v) no more threads than one each 64 MB of the limit, so that a run that
// fits on one thread is not pushed out of memory by the threads.
unsigned usable_processors() {
    unsigned count = processors_of_affinity();
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        rlim_t per_thread = rlim_t{64} << 20;
        count = static_cast<unsigned>(std::min<rlim_t>(count, std::max<rlim_t>(1, limit.rlim_cur / per_thread)));
    }
    return count;
}

}  // namespace netsift
