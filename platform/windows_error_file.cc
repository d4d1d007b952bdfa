// The error file on Windows.
#include "platform/windows_error_file.h"

#include "platform/windows_streams.h"

namespace netsift {

namespace {

bool same_path(const char* left, const char* right) {
    return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, left, -1, right, -1) == CSTR_EQUAL;
}

// True when the file stands in the current directory under the name, with no link
// between: its final path is the directory's own final path and the name.
bool opened_in_current_directory(HANDLE file, const char* name) {
    // Room for a current directory deeper than the classic path limit.
    static char file_path[1024];
    static char expected_path[sizeof file_path];
    const DWORD file_length = GetFinalPathNameByHandleA(file, file_path, sizeof file_path, FILE_NAME_NORMALIZED);
    if (file_length == 0 || file_length >= sizeof file_path) return false;
    // A directory opens only with backup semantics; nothing is read from it.
    HANDLE directory = CreateFileA(".", 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (!usable_handle(directory)) return false;
    DWORD length = GetFinalPathNameByHandleA(directory, expected_path, sizeof expected_path, FILE_NAME_NORMALIZED);
    CloseHandle(directory);
    if (length == 0 || length >= sizeof expected_path) return false;
    if (expected_path[length - 1] != '\\') expected_path[length++] = '\\';
    for (const char* rest = name; *rest != '\0'; ++rest) {
        if (length + 1 >= sizeof expected_path) return false;
        expected_path[length++] = *rest;
    }
    expected_path[length] = '\0';
    return same_path(file_path, expected_path);
}

}  // namespace

bool replace_error_file(const char* name, std::string_view content) {
    // A reparse point (a symbolic link or a junction) in place of the file is opened
    // as itself, never followed, and refused before anything is emptied, so the report
    // never lands elsewhere. Where the system follows a link all the same (Wine, for
    // the links of its host), the file's final path gives the link away. A file with
    // a second name, or a device, is not ours to overwrite either. No sharing for
    // writing: a concurrent run finds the file taken and skips it.
    HANDLE file = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (!usable_handle(file)) return false;
    BY_HANDLE_FILE_INFORMATION information;
    const bool ours = GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &information) &&
                      (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
                      information.nNumberOfLinks <= 1 && opened_in_current_directory(file, name);
    // The whole content in one write; a write that fails leaves an empty file, never a
    // part of a report.
    bool written = ours && SetEndOfFile(file) && write_all(file, content.data(), content.size());
    if (ours && !written) {
        SetFilePointer(file, 0, nullptr, FILE_BEGIN);
        SetEndOfFile(file);
    }
    CloseHandle(file);
    return written;
}

}  // namespace netsift
