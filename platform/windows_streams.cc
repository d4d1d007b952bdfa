// The standard streams on Windows.
#include "platform/windows_streams.h"

namespace netsift {

namespace {

// The system's text for the last error, its line end taken off.
const char* last_error_text() {
    // One static buffer serves every call, so a returned text holds only until the next call.
    static char text[256];
    const DWORD code = GetLastError();
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                  sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' ')) --length;
    // Zero means FormatMessageA failed, or its text was only line ends and spaces.
    if (length == 0) return "the write failed";
    text[length] = '\0';
    return text;
}

}  // namespace

bool write_all(HANDLE handle, const char* bytes, std::size_t length) {
    if (!usable_handle(handle)) return false;
    while (length > 0) {
        // Pieces of at most 64 KiB fit a DWORD whatever the length: 150000 bytes, taken whole, go
        // as 65536, 65536 and 18928.
        const DWORD piece = length > 0x10000 ? 0x10000 : static_cast<DWORD>(length);
        DWORD written = 0;
        // A success that took no bytes counts as failure, since the loop could otherwise repeat
        // forever.
        if (!WriteFile(handle, bytes, piece, &written, nullptr) || written == 0) return false;
        bytes += written;
        length -= written;
    }
    return true;
}

WriteResult write_stream(DWORD which, std::string_view bytes) {
    const HANDLE handle = GetStdHandle(which);
    if (!usable_handle(handle)) {
        // A null handle comes without an error code, so one is set for last_error_text to read.
        SetLastError(ERROR_INVALID_HANDLE);
        return {false, last_error_text()};
    }
    if (!write_all(handle, bytes.data(), bytes.size())) return {false, last_error_text()};
    return {};
}

}  // namespace netsift
