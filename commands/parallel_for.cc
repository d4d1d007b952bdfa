// Tasks on threads: each thread takes the next task number until none is left.
#include "commands/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace netsift {

void run_in_parallel(unsigned threads, std::size_t count, const std::function<void(std::size_t)>& task) {
    std::atomic<std::size_t> next{0};
    std::mutex failing;
    std::exception_ptr failure;  // the first task's that threw, thrown again here
    auto work = [&] {
        try {
            for (std::size_t index = next++; index < count; index = next++) task(index);
        } catch (...) {
            std::lock_guard<std::mutex> lock(failing);
            if (!failure) failure = std::current_exception();
            next = count;
        }
    };
    std::size_t helpers = std::min<std::size_t>(threads, count);
    std::vector<std::thread> started;
    if (helpers > 1) {
        started.reserve(helpers - 1);
        // Short of address space, fewer helpers or none: the calling thread works on.
        try {
            for (std::size_t helper = 1; helper < helpers; ++helper) started.emplace_back(work);
        } catch (const std::system_error&) {
        }
    }
    work();
    for (std::thread& thread : started) thread.join();
    if (failure) std::rethrow_exception(failure);
}

radix::ForEachTask sort_tasks(unsigned threads) {
    if (threads <= 1) return radix::one_after_another;
    return [threads](std::size_t count, const std::function<void(std::size_t)>& task) {
        run_in_parallel(threads, count, task);
    };
}

}  // namespace netsift
