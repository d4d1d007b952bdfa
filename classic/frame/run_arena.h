// A monotonic arena for the small values a run builds, such as the calculator's lists:
// a bump pointer over a fixed block, cheaper than the general heap by far. A piece is
// taken back only when it was the last one taken; past the block the heap serves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace netsift {

void* run_arena_allocate(std::size_t bytes);
void run_arena_release(void* block, std::size_t bytes);

template <typename T>
struct RunArenaAllocator {
    using value_type = T;

    RunArenaAllocator() = default;
    template <typename U>
    RunArenaAllocator(const RunArenaAllocator<U>&) {}

    T* allocate(std::size_t count) {
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(run_arena_allocate(count * sizeof(T)));
    }
    void deallocate(T* block, std::size_t count) { run_arena_release(block, count * sizeof(T)); }

    // One arena for the process: any allocator frees what any other took.
    template <typename U>
    bool operator==(const RunArenaAllocator<U>&) const {
        return true;
    }
};

}  // namespace netsift
