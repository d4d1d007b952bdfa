// Tasks on threads: each thread takes the next task number until none is left.
#include "commands/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace netsift {

void run_in_parallel(unsigned threads, std::size_t count, const std::function<void(std::size_t)>& task) {
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t index = next++; index < count; index = next++) task(index);
    };
    std::size_t helpers = std::min<std::size_t>(threads, count);
    std::vector<std::thread> started;
    if (helpers > 1) {
        started.reserve(helpers - 1);
        for (std::size_t helper = 1; helper < helpers; ++helper) started.emplace_back(work);
    }
    work();
    for (std::thread& thread : started) thread.join();
}

radix::ForEachTask sort_tasks(unsigned threads) {
    if (threads <= 1) return radix::one_after_another;
    return [threads](std::size_t count, const std::function<void(std::size_t)>& task) {
        run_in_parallel(threads, count, task);
    };
}

}  // namespace netsift
