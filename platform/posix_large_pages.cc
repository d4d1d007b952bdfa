// Large pages on POSIX systems: transparent huge pages where the kernel has them.
#include "platform/large_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace netsift {

void advise_large_pages(void* data, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
    // madvise takes whole pages: the part of the block that starts on a page boundary.
    auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    auto end = reinterpret_cast<std::uintptr_t>(data) + bytes;
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace netsift
