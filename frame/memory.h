// What the run does when memory runs out.
#pragma once

namespace netsift {

// Keeps a reserve block and makes every failed allocation release it and try once more;
// a failure after that ends the run through the fatal error report.
void keep_memory_reserve();

}  // namespace netsift
