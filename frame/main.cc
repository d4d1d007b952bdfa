// The process entry: the start-up on this platform, then the calculator's run.
#include "calculator/run_flow.h"
#include "frame/run.h"

int main(int argc, char** argv) {
    netsift::run_process(netsift::native_platform(), argc, argv, netsift::run_calculator);
}
