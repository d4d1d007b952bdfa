// Tasks on threads: each thread takes the next task number until none is left.
#include "threads/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>

#include "threads/pool.h"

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
            // Moves the counter to the end, so no further task is taken; tasks already under way
            // on other threads still finish.
            next = count;
        }
    };
    std::size_t wanted = std::min<std::size_t>(threads, count);
    HelperRun helpers([&](unsigned) { work(); });
    // Counts from 1 because the calling thread works too: 4 threads and 3 tasks ask for at most 2
    // helpers. When one is refused, those present share the tasks.
    for (std::size_t helper = 1; helper < wanted && helpers.add_helper(); ++helper) {
    }
    work();
    // Must come before failure is read without the lock, and before the locals that work holds by
    // reference go.
    helpers.finish();
    if (failure) std::rethrow_exception(failure);
}

radix::ForEachTask sort_tasks(unsigned threads) {
    if (threads <= 1) return radix::one_after_another;
    // Copies threads, since the returned function outlives this call.
    return [threads](std::size_t count, const std::function<void(std::size_t)>& task) {
        run_in_parallel(threads, count, task);
    };
}

}  // namespace netsift
