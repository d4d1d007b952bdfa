// The process entry: a command when the first argument names one, else the start-up on
// this platform and then the classic calculator's run.
#include "classic/calculator/run_flow.h"
#include "commands/dispatch.h"
#include "classic/frame/run.h"
#include "platform/files.h"

int main(int argc, char** argv) {
    if (argc > 1 && netsift::is_command_word(argv[1])) {
        return netsift::run_command_line(argc, argv, netsift::native_files());
    }
    netsift::run_process(netsift::native_platform(), argc, argv, netsift::run_calculator);
}
