// The last-resort fault report on Windows, built without the heap and with little stack,
// since the stack may be the very thing that ran out.
#include "platform/windows_fault_report.h"

#include "platform/report_buffer.h"
#include "platform/windows_console.h"
#include "platform/windows_streams.h"

namespace netsift {

namespace {

constexpr UINT fault_exit_code = 0xFFFFFFFF;  // -1, all 32 bits set

ReportBuffer fault_report;  // static: no room for it on an overflowed stack

// The stack kept back for the handler after the thread's own stack has overflowed.
constexpr ULONG fault_handler_stack = 64 * 1024;

const char* fault_kind(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION: return "invalid memory access (EXCEPTION_ACCESS_VIOLATION)";
        case EXCEPTION_STACK_OVERFLOW: return "stack overflow (EXCEPTION_STACK_OVERFLOW)";
        case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction (EXCEPTION_ILLEGAL_INSTRUCTION)";
        case EXCEPTION_PRIV_INSTRUCTION: return "privileged instruction (EXCEPTION_PRIV_INSTRUCTION)";
        case EXCEPTION_INT_DIVIDE_BY_ZERO: return "integer division by zero (EXCEPTION_INT_DIVIDE_BY_ZERO)";
        case EXCEPTION_INT_OVERFLOW: return "integer overflow (EXCEPTION_INT_OVERFLOW)";
        case EXCEPTION_IN_PAGE_ERROR: return "page not readable (EXCEPTION_IN_PAGE_ERROR)";
        case EXCEPTION_DATATYPE_MISALIGNMENT: return "misaligned access (EXCEPTION_DATATYPE_MISALIGNMENT)";
        case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return "array bounds exceeded (EXCEPTION_ARRAY_BOUNDS_EXCEEDED)";
        default: return "fault";
    }
}

void add_exception(ReportBuffer& report, const EXCEPTION_RECORD* record) {
    report.add("\nnetsift: machine-level fault: ");
    report.add(fault_kind(record->ExceptionCode));
    report.add("\nexception code: ");
    report.add_hex(record->ExceptionCode, 8);
    report.add("\ncode address: ");
    report.add_hex(reinterpret_cast<unsigned long long>(record->ExceptionAddress));
    // An access violation also tells which data address it touched, and how.
    if ((record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION || record->ExceptionCode == EXCEPTION_IN_PAGE_ERROR) &&
        record->NumberParameters >= 2) {
        const ULONG_PTR access = record->ExceptionInformation[0];
        report.add("\nfault address: ");
        report.add_hex(record->ExceptionInformation[1]);
        report.add(access == 0 ? " (read)" : access == 1 ? " (write)" : access == 8 ? " (execute)" : "");
    }
    report.add("\n");
}

void add_registers(ReportBuffer& report, const CONTEXT* context) {
#if defined(__x86_64__)
    const unsigned long long values[ReportBuffer::register_count] = {
        context->Rip, context->Rsp, context->Rbp, context->EFlags, context->Rax, context->Rbx,
        context->Rcx, context->Rdx, context->Rsi, context->Rdi,    context->R8,  context->R9,
        context->R10, context->R11, context->R12, context->R13,    context->R14, context->R15,
    };
    report.add_registers(values);
#else
    (void)context;
    report.add("registers: not recorded on this processor\n");
#endif
}

unsigned long long stack_pointer(const CONTEXT* context) {
#if defined(__x86_64__)
    return context->Rsp;
#else
    (void)context;
    return 0;
#endif
}

// The system copies the words, refusing an unreadable address instead of faulting again.
bool copy_own_memory(unsigned long long address, unsigned long long* into, std::size_t bytes) {
    SIZE_T copied = 0;
    return ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(address), into, bytes, &copied) &&
           copied == bytes;
}

LONG WINAPI report_fault(EXCEPTION_POINTERS* fault) {
    // Without a console, or without a standard error to write to, the system's own
    // handling tells the user more than a report nobody can see.
    HANDLE standard_error = GetStdHandle(STD_ERROR_HANDLE);
    if (!usable_handle(standard_error) || !console_output_reachable()) return EXCEPTION_CONTINUE_SEARCH;

    ReportBuffer& report = fault_report;
    report.length = 0;
    add_exception(report, fault->ExceptionRecord);
    add_registers(report, fault->ContextRecord);
    report.add_stack_top(stack_pointer(fault->ContextRecord), copy_own_memory);
    if (!write_all(standard_error, report.text, report.length)) return EXCEPTION_CONTINUE_SEARCH;
    ExitProcess(fault_exit_code);
}

}  // namespace

void install_fault_handler() {
    ULONG guarantee = fault_handler_stack;
    SetThreadStackGuarantee(&guarantee);
    SetUnhandledExceptionFilter(report_fault);
}

}  // namespace netsift
