// The last-resort fault report on POSIX systems: a signal handler on a stack of its own
// that reports the fault on standard error and ends the process with 255.
#include "platform/posix_fault_report.h"

#include <errno.h>
#include <signal.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstddef>

#include "platform/posix_raw_mode.h"
#include "platform/report_buffer.h"

namespace netsift {

namespace {

alignas(16) char fault_stack[64 * 1024];  // the handler's own stack, so a stack overflow is caught
constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};

const char* fault_kind(int signal_number) {
    switch (signal_number) {
        case SIGSEGV: return "invalid memory access (SIGSEGV)";
        case SIGBUS: return "bus error (SIGBUS)";
        case SIGILL: return "illegal instruction (SIGILL)";
        case SIGFPE: return "arithmetic fault (SIGFPE)";
        default: return "fault";
    }
}

void add_registers(ReportBuffer& report, const ucontext_t* context) {
#if defined(__x86_64__)
    static constexpr int places[ReportBuffer::register_count] = {
        REG_RIP, REG_RSP, REG_RBP, REG_EFL, REG_RAX, REG_RBX, REG_RCX, REG_RDX, REG_RSI,
        REG_RDI, REG_R8,  REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15,
    };
    unsigned long long values[ReportBuffer::register_count];
    for (int index = 0; index < ReportBuffer::register_count; ++index) {
        values[index] = static_cast<unsigned long long>(context->uc_mcontext.gregs[places[index]]);
    }
    report.add_registers(values);
#else
    (void)context;
    report.add("registers: not recorded on this processor\n");
#endif
}

unsigned long long stack_pointer(const ucontext_t* context) {
#if defined(__x86_64__)
    return static_cast<unsigned long long>(context->uc_mcontext.gregs[REG_RSP]);
#else
    (void)context;
    return 0;
#endif
}

// The kernel copies the words, refusing an unreadable address instead of faulting again.
bool copy_own_memory(unsigned long long address, unsigned long long* into, std::size_t bytes) {
    iovec local{into, bytes};
    iovec remote{reinterpret_cast<void*>(address), bytes};
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(bytes);
}

void leave_fault_to_system(int signal_number) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signal_number, &fallback, nullptr);
    // Returning re-runs the faulting instruction, which now meets the default action.
}

void report_fault(int signal_number, siginfo_t* info, void* raw_context) {
    // A fault at the pause must not leave the shell a terminal in raw mode.
    restore_terminal_modes_in_signal_handler();
    const auto* context = static_cast<const ucontext_t*>(raw_context);
    ReportBuffer report;
    report.add("\nnetsift: machine-level fault: ");
    report.add(fault_kind(signal_number));
    report.add("\nfault address: ");
    report.add_hex(reinterpret_cast<unsigned long long>(info->si_addr));
    report.add("\n");
    add_registers(report, context);
    report.add_stack_top(stack_pointer(context), copy_own_memory);

    if (::write(STDERR_FILENO, report.text, 0) < 0) {
        leave_fault_to_system(signal_number);
        return;
    }
    const char* bytes = report.text;
    std::size_t left = report.length;
    while (left > 0) {
        ssize_t written = ::write(STDERR_FILENO, bytes, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            leave_fault_to_system(signal_number);
            return;
        }
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
    _exit(255);  // all bits set, as the low 8 bits that a POSIX exit status carries
}

}  // namespace

void install_fault_handler() {
    stack_t alternate{};
    alternate.ss_sp = fault_stack;
    alternate.ss_size = sizeof fault_stack;
    sigaltstack(&alternate, nullptr);
    struct sigaction action {};
    action.sa_sigaction = report_fault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal_number : fault_signals) sigaction(signal_number, &action, nullptr);
}

}  // namespace netsift
