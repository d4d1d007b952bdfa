// A run that keeps taking memory until none is left.
#include <memory>
#include <vector>

#include "classic/frame/run.h"

namespace {

void exhaust_memory() {
    std::vector<std::unique_ptr<char[]>> blocks;
    while (true) {
        blocks.emplace_back(new char[1 << 20]);
        blocks.back()[0] = 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    netsift::run_process(netsift::native_platform(), argc, argv, exhaust_memory);
}
