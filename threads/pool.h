// The threads every parallel step borrows: kept for the life of the process, lent to a
// run one helper at a time.
#pragma once

#include <cstddef>
#include <functional>

namespace netsift {

// One run's claim on the kept threads. Each helper that comes runs work(seat), the seat
// numbered from 0 in the order the helpers were asked for; the work must not throw.
class HelperRun {
public:
    explicit HelperRun(std::function<void(unsigned seat)> work) : work_(std::move(work)) {}
    ~HelperRun() { finish(); }
    HelperRun(const HelperRun&) = delete;
    HelperRun& operator=(const HelperRun&) = delete;

    // Asks one more helper to come, a kept thread or a new one. False when no thread can
    // start (a process short of address space): the work is then the calling thread's.
    bool add_helper();
    // Helpers asked for that have not come will not; returns when those that came have
    // returned from their work.
    void finish();

private:
    friend class ThreadPool;
    std::function<void(unsigned)> work_;
    unsigned asked_ = 0;    // seats given out
    unsigned waiting_ = 0;  // asked for and not come
    unsigned working_ = 0;  // come and not returned
};

}  // namespace netsift
