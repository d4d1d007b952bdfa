// The last-resort fault report on Windows.
#pragma once

namespace netsift {

// Reports an unhandled exception on standard error (its kind and code, the addresses,
// the registers and the top of the stack) and ends the process with -1. Without a
// console, or without a standard error to write to, the fault is left to the system.
void install_fault_handler();

}  // namespace netsift
