// Kept threads: each idle one takes the oldest request for a helper, whichever run made it.
#include "threads/pool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace netsift {

// The steps of a sort are short, and starting and joining threads for each one cost more
// than some of the steps themselves: the threads wait for the next request instead.
class ThreadPool {
public:
    static ThreadPool& shared() {
        // Never destroyed: its threads wait until the process ends.
        static ThreadPool* const pool = new ThreadPool;
        return *pool;
    }

    bool add_helper(HelperRun& run) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (idle_ <= requests_.size()) {
            try {
                std::thread(&ThreadPool::serve, this).detach();
            } catch (const std::system_error&) {
                return false;
            }
            ++idle_;
        }
        requests_.emplace_back(&run, run.asked_++);
        ++run.waiting_;
        lock.unlock();
        request_.notify_one();
        return true;
    }

    void finish(HelperRun& run) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (run.waiting_ > 0) {
            std::erase_if(requests_, [&](const Request& request) { return request.first == &run; });
            run.waiting_ = 0;
        }
        returned_.wait(lock, [&] { return run.working_ == 0; });
    }

private:
    using Request = std::pair<HelperRun*, unsigned>;  // the run, the seat

    void serve() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            request_.wait(lock, [this] { return !requests_.empty(); });
            auto [run, seat] = requests_.front();
            requests_.pop_front();
            --idle_;
            --run->waiting_;
            ++run->working_;
            lock.unlock();
            run->work_(seat);
            lock.lock();
            ++idle_;
            if (--run->working_ == 0) returned_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable request_;
    std::condition_variable returned_;
    std::deque<Request> requests_;
    std::size_t idle_ = 0;  // threads started and not serving a request
};

bool HelperRun::add_helper() { return ThreadPool::shared().add_helper(*this); }

void HelperRun::finish() {
    // Only the calling thread asks: a run that asked for none has none to wait for.
    if (asked_ > 0) ThreadPool::shared().finish(*this);
}

}  // namespace netsift
