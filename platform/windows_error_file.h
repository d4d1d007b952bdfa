// The error file on Windows, written in the current directory.
#pragma once

#include <string_view>

namespace netsift {

// Replaces the file's whole content, or leaves it empty when the write fails; false, with
// nothing written, when the name is not a plain file of its own there.
bool replace_error_file(const char* name, std::string_view content);

}  // namespace netsift
