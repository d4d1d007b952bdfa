// The run arena's block and its bump pointer.
#include "classic/frame/run_arena.h"

namespace netsift {

namespace {

constexpr std::size_t arena_size = 16 * 1024;
constexpr std::size_t alignment = alignof(std::max_align_t);

alignas(std::max_align_t) unsigned char arena[arena_size];
std::size_t arena_used = 0;

std::size_t rounded(std::size_t bytes) { return (bytes + alignment - 1) / alignment * alignment; }

bool in_arena(const void* block) {
    const auto* byte = static_cast<const unsigned char*>(block);
    // Compared as addresses: the block may come from the heap.
    return reinterpret_cast<std::uintptr_t>(byte) - reinterpret_cast<std::uintptr_t>(arena) < arena_size;
}

}  // namespace

void* run_arena_allocate(std::size_t bytes) {
    const std::size_t taken = rounded(bytes == 0 ? 1 : bytes);
    if (taken <= arena_size - arena_used) {
        void* block = arena + arena_used;
        arena_used += taken;
        return block;
    }
    return ::operator new(bytes);
}

void run_arena_release(void* block, std::size_t bytes) {
    if (!in_arena(block)) {
        ::operator delete(block);
        return;
    }
    const std::size_t taken = rounded(bytes == 0 ? 1 : bytes);
    if (static_cast<unsigned char*>(block) + taken == arena + arena_used) arena_used -= taken;
}

}  // namespace netsift
