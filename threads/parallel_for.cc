// Tasks on threads: each thread takes the next task number until none is left.
#include "threads/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace netsift {

namespace {

// Threads kept for the life of the process: the steps of a sort are short, and starting
// and joining the helpers for each one cost more than some of the steps themselves.
class Helpers {
public:
    // Runs work() on the calling thread and on up to `wanted` helpers at once, and returns
    // when every one has returned; false, having run nothing, while another run is under
    // way (a task that runs tasks of its own), or when no helper thread can start.
    bool try_run(std::size_t wanted, const std::function<void()>& work) {
        // A flag, not a mutex: a task on the calling thread may ask again, and a mutex it
        // holds must not be tried once more.
        if (running_.exchange(true)) return false;
        struct Release {
            std::atomic<bool>& running;
            ~Release() { running = false; }
        } release{running_};
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Short of address space, fewer helpers or none.
            try {
                while (threads_.size() < wanted) threads_.emplace_back([this] { serve(); });
            } catch (const std::system_error&) {
            }
            if (threads_.empty()) return false;
            job_ = {&work, std::min(wanted, threads_.size()), 0, 0, job_.number + 1};
        }
        wake_.notify_all();
        try {
            work();
        } catch (...) {
            finish();
            throw;
        }
        finish();
        return true;
    }

private:
    struct Job {
        const std::function<void()>* work = nullptr;
        std::size_t seats = 0;    // helpers wanted
        std::size_t taken = 0;    // helpers that came
        std::size_t working = 0;  // helpers not yet returned
        std::uint64_t number = 0;
    };

    // Every task is taken once the calling thread's work returns: a helper that has not
    // woken yet has nothing left to do, so its seat is closed rather than waited for.
    void finish() {
        std::unique_lock<std::mutex> lock(mutex_);
        job_.seats = job_.taken;
        done_.wait(lock, [this] { return job_.working == 0; });
    }

    void serve() {
        std::uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return job_.number != seen; });
            seen = job_.number;
            if (job_.taken == job_.seats) continue;
            ++job_.taken;
            ++job_.working;
            const std::function<void()>& work = *job_.work;
            lock.unlock();
            work();
            lock.lock();
            if (--job_.working == 0) done_.notify_one();
        }
    }

    std::atomic<bool> running_{false};  // one run at a time
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<std::thread> threads_;
    Job job_;
};

// Never destroyed: its threads wait until the process ends.
Helpers& helpers() {
    static Helpers* const shared = new Helpers;
    return *shared;
}

}  // namespace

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
    std::size_t wanted = std::min<std::size_t>(threads, count);
    if (wanted <= 1 || !helpers().try_run(wanted - 1, work)) {
        // One thread is enough, the kept ones are busy with another run, or none could start.
        std::vector<std::thread> started;
        if (wanted > 1) {
            started.reserve(wanted - 1);
            // Short of address space, fewer helpers or none: the calling thread works on.
            try {
                for (std::size_t helper = 1; helper < wanted; ++helper) started.emplace_back(work);
            } catch (const std::system_error&) {
            }
        }
        work();
        for (std::thread& thread : started) thread.join();
    }
    if (failure) std::rethrow_exception(failure);
}

radix::ForEachTask sort_tasks(unsigned threads) {
    if (threads <= 1) return radix::one_after_another;
    return [threads](std::size_t count, const std::function<void(std::size_t)>& task) {
        run_in_parallel(threads, count, task);
    };
}

}  // namespace netsift
