// Backing a large block of memory with large pages, one implementation per platform.
#pragma once

#include <cstddef>

namespace netsift {

// Asks the system to back a large block of memory not yet touched with large pages,
// where it can; a hint only, which changes nothing else.
void advise_large_pages(void* data, std::size_t bytes);

}  // namespace netsift
