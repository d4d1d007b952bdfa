// A command whose memory runs out: its own program, since it replaces the global
// operator new with one that can be told to refuse large blocks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "tests/support/command_harness.h"

namespace {

// While not 0, any block larger than this is refused as an exhausted memory refuses it.
std::size_t largest_allowed_block = 0;

void* allocate(std::size_t size) {
    if (largest_allowed_block != 0 && size > largest_allowed_block) throw std::bad_alloc();
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace netsift {
namespace {

using namespace testing;

// The exit code is the one a failed output ends with: 1, or 2 for the commands whose 1
// is an answer (diff: the lists differ; overlaps: some overlap).
TEST(OutOfMemory, ACommandSaysSoAndEndsWithItsFailureExitCode) {
    // Every other address, so that no two merge: the list the command keeps grows with
    // every line until a block of it is refused.
    std::string input;
    for (unsigned value = 0; value < 400'000; value += 2) {
        input += "10." + std::to_string(value >> 16) + "." + std::to_string((value >> 8) & 255) + "." +
                 std::to_string(value & 255) + "\n";
    }
    struct Case {
        std::vector<std::string> arguments;
        int exit_code;
    } cases[] = {
        {{"merge", "big"}, 1},
        {{"diff", "big", "empty"}, 2},
        {{"overlaps", "big"}, 2},
    };
    for (const Case& c : cases) {
        MemoryFiles files;
        files.files["big"] = input;
        files.files["empty"] = "";
        largest_allowed_block = 1024 * 1024;
        CommandResult run = run_in_memory(files, c.arguments);
        largest_allowed_block = 0;
        EXPECT_EQ(run.exit_code, c.exit_code) << c.arguments[0];
        EXPECT_EQ(run.standard_error, "netsift: " + c.arguments[0] + ": out of memory\n");
        EXPECT_EQ(run.standard_output, "") << c.arguments[0];
    }
}

}  // namespace
}  // namespace netsift
