// The last-resort fault report on POSIX systems.
#pragma once

namespace netsift {

// Reports SIGSEGV, SIGBUS, SIGILL and SIGFPE on standard error (the kind of fault, its
// address, the registers and the top of the stack), puts the terminal's modes back when
// the pause had them changed, and ends the process with 255. Without a standard error
// to write to, the fault is left to the system.
void install_fault_handler();

}  // namespace netsift
