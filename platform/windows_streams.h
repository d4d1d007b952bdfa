// The standard streams on Windows, written through their Win32 handles.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstddef>
#include <string_view>

#include "platform/platform.h"

namespace netsift {

inline bool usable_handle(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// Writes every byte; false when the handle takes none of them.
bool write_all(HANDLE handle, const char* bytes, std::size_t length);

// One of the standard handles (STD_OUTPUT_HANDLE, STD_ERROR_HANDLE): the system's reason
// when it cannot be written.
WriteResult write_stream(DWORD which, std::string_view bytes);

}  // namespace netsift
