// Tasks run on several threads at once, for the steps of a command that are not reading.
#pragma once

#include <cstddef>
#include <functional>

#include "address/radix_sort.h"

namespace netsift {

// Runs task(0) to task(count - 1), each once, in any order, on at most `threads` threads
// (the calling one among them), and returns when all are done.
void run_in_parallel(unsigned threads, std::size_t count, const std::function<void(std::size_t)>& task);

// The tasks of a set's sort run on that many threads.
radix::ForEachTask sort_tasks(unsigned threads);

}  // namespace netsift
