// Large pages on Windows: not asked for.
#include "platform/large_pages.h"

namespace netsift {

// Large pages need a privilege that a program run by a user does not hold.
void advise_large_pages(void*, std::size_t) {}

}  // namespace netsift
