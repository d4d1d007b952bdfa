// The tasks of a sort run on the calling thread.
#include "address/radix_sort.h"

namespace netsift::radix {

void one_after_another(std::size_t count, const std::function<void(std::size_t)>& task) {
    for (std::size_t index = 0; index < count; ++index) task(index);
}

}  // namespace netsift::radix
