// A run that faults at the machine level: "null" writes through a null pointer,
// "recursion" overflows the stack.
#include <cstring>

#include "classic/frame/output.h"
#include "classic/frame/run.h"
#include "classic/frame/stop.h"

namespace {

const char* chosen_fault = "";

// Called through a pointer the compiler cannot see through, so the recursion stays.
int recurse(int depth);
int (*volatile next_call)(int) = recurse;

int recurse(int depth) {
    volatile char frame[256];
    frame[0] = static_cast<char>(depth);
    return next_call(depth + 1) + frame[0];
}

// The null write is the fault under test, not a finding for the sanitizer.
__attribute__((no_sanitize("undefined"))) void fault() {
    if (std::strcmp(chosen_fault, "null") == 0) {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    } else if (std::strcmp(chosen_fault, "recursion") == 0) {
        recurse(0);
    }
    netsift::stop_run(0, netsift::UserStop::no);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) chosen_fault = argv[1];
    netsift::run_process(netsift::native_platform(), argc, argv, fault);
}
