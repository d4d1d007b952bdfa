// The processors of a POSIX process: its affinity mask where Linux keeps one.
#include "platform/processors.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>

#if defined(__linux__)
#include <sched.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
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

// A thread of its own reserves address space it may never use: a stack as large as the
// stack limit (8 MB) and, with glibc, an allocator arena of 64 MB the first time it
// allocates. Under a limit on the address space that reserve, not the work, would run a
// threaded run out of memory where one thread fits; so there the threads share the
// calling thread's arena and take a stack that is ample for the work they do.
void reserve_little_per_thread() {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 1);
#endif
    constexpr std::size_t thread_stack = std::size_t{1} << 20;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return;
#if defined(__GLIBC__)
    if (pthread_attr_setstacksize(&attributes, thread_stack) == 0) pthread_setattr_default_np(&attributes);
#endif
    pthread_attr_destroy(&attributes);
}

}  // namespace

// Under a limit on the address space (ulimit -v) each thread reserves little (above), and
// there are no more threads than one each 64 MB of the limit, so that a run that fits on
// one thread is not pushed out of memory by the threads.
unsigned usable_processors() {
    unsigned count = processors_of_affinity();
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        reserve_little_per_thread();
        rlim_t per_thread = rlim_t{64} << 20;
        count = static_cast<unsigned>(std::min<rlim_t>(count, std::max<rlim_t>(1, limit.rlim_cur / per_thread)));
    }
    return count;
}

}  // namespace netsift
