// The commands' files on Windows: Win32 handles, read and written as raw bytes.
#include "platform/files.h"

#include <windows.h>

namespace netsift {

namespace {

// The system's message for the error, without the period and line end it ends with.
std::string system_reason(DWORD error) {
    char text[256];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                  text, sizeof text, nullptr);
    std::string reason(text, length);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == ' ' || reason.back() == '.')) {
        reason.pop_back();
    }
    if (reason.empty()) reason = "system error " + std::to_string(error);
    return reason;
}

IoResult failure(DWORD error) {
    IoResult result;
    // A pipe whose reader has gone reports one of these two, depending on how it closed.
    result.status = error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA ? IoStatus::reader_gone
                                                                           : IoStatus::failed;
    result.reason = system_reason(error);
    return result;
}

HANDLE to_handle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

bool is_console(DWORD which) {
    // A console answers GetConsoleMode; the NUL device, a character device too, does not.
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

IoResult write_all(HANDLE handle, std::string_view bytes) {
    const char* next = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        DWORD piece = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(handle, next, piece, &written, nullptr)) return failure(GetLastError());
        if (written == 0) return failure(ERROR_WRITE_FAULT);
        next += written;
        left -= written;
    }
    IoResult result;
    result.bytes = bytes.size();
    return result;
}

IoResult write_in_place(const std::string& path, std::string_view bytes) {
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return failure(GetLastError());
    IoResult result = write_all(handle, bytes);
    if (!CloseHandle(handle) && result.ok()) return failure(GetLastError());
    return result;
}

class WindowsFiles final : public Files {
public:
    bool standard_input_is_terminal() override { return is_console(STD_INPUT_HANDLE); }
    bool standard_output_is_terminal() override { return is_console(STD_OUTPUT_HANDLE); }

    OpenResult open_for_reading(std::string_view path) override {
        std::string terminated(path);
        OpenResult result;
        HANDLE handle = CreateFileA(terminated.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            result.reason = system_reason(GetLastError());
            return result;
        }
        result.opened = true;
        result.handle = reinterpret_cast<FileHandle>(handle);
        return result;
    }

    OpenResult open_standard_input() override {
        OpenResult result;
        HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
            result.reason = "no standard input";
            return result;
        }
        result.opened = true;
        result.handle = reinterpret_cast<FileHandle>(handle);
        return result;
    }

    IoResult read(FileHandle file, char* buffer, std::size_t size) override {
        DWORD piece = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD count = 0;
        if (!ReadFile(to_handle(file), buffer, piece, &count, nullptr)) {
            DWORD error = GetLastError();
            // The writer of a pipe closing its end is the pipe's end of file.
            if (error != ERROR_BROKEN_PIPE) return failure(error);
        }
        IoResult result;
        result.bytes = count;
        return result;
    }

    bool regular_file_size(FileHandle file, std::uint64_t& size) override {
        if (GetFileType(to_handle(file)) != FILE_TYPE_DISK) return false;
        LARGE_INTEGER bytes;
        if (!GetFileSizeEx(to_handle(file), &bytes)) return false;
        size = static_cast<std::uint64_t>(bytes.QuadPart);
        return true;
    }

    IoResult read_at(FileHandle file, std::uint64_t offset, char* buffer, std::size_t size) override {
        DWORD piece = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        // A read at an offset moves the position of a handle opened for reads in order;
        // it is put back, so that a reader that looked at a file's end reads it from where
        // it stood. Reads at offsets on several threads at once leave the position to
        // chance, and no one reads that file in order after them.
        LARGE_INTEGER none{};
        LARGE_INTEGER position{};
        bool kept = SetFilePointerEx(to_handle(file), none, &position, FILE_CURRENT) != 0;
        DWORD count = 0;
        BOOL read = ReadFile(to_handle(file), buffer, piece, &count, &at);
        DWORD error = read ? ERROR_SUCCESS : GetLastError();
        if (kept) SetFilePointerEx(to_handle(file), position, nullptr, FILE_BEGIN);
        if (!read && error != ERROR_HANDLE_EOF) return failure(error);
        IoResult result;
        result.bytes = count;
        return result;
    }

    void close(FileHandle file) override {
        if (to_handle(file) != GetStdHandle(STD_INPUT_HANDLE)) CloseHandle(to_handle(file));
    }

    IoResult write_standard_output(std::string_view bytes) override {
        return write_all(GetStdHandle(STD_OUTPUT_HANDLE), bytes);
    }
    IoResult write_standard_error(std::string_view bytes) override {
        return write_all(GetStdHandle(STD_ERROR_HANDLE), bytes);
    }

    // As on POSIX: a disk file is replaced whole once every new byte is written, so a full
    // disk leaves it as it was; a device (NUL, CON), or a folder where no new file can be
    // made, is written in place.
    IoResult write_file(std::string_view path, std::string_view bytes) override {
        std::string target(path);
        HANDLE probe = CreateFileA(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe != INVALID_HANDLE_VALUE) {
            bool device = GetFileType(probe) != FILE_TYPE_DISK;
            CloseHandle(probe);
            if (device) return write_in_place(target, bytes);
        }
        std::string temporary = target + "." + std::to_string(GetCurrentProcessId()) + ".tmp";
        HANDLE handle = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
        if (handle == INVALID_HANDLE_VALUE) return write_in_place(target, bytes);
        IoResult result = write_all(handle, bytes);
        if (!CloseHandle(handle) && result.ok()) result = failure(GetLastError());
        if (result.ok() && !MoveFileExA(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            result = failure(GetLastError());
        }
        if (!result.ok()) DeleteFileA(temporary.c_str());
        return result;
    }

    OpenResult create_new_file(std::string_view path) override {
        std::string terminated(path);
        OpenResult result;
        HANDLE handle = CreateFileA(terminated.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            result.reason = failure(GetLastError()).reason;
            return result;
        }
        result.opened = true;
        result.handle = reinterpret_cast<FileHandle>(handle);
        return result;
    }

    IoResult write(FileHandle file, std::string_view bytes) override { return write_all(to_handle(file), bytes); }

    IoResult close_written(FileHandle file) override {
        if (!CloseHandle(to_handle(file))) return failure(GetLastError());
        return {};
    }

    // A file's readers are told by its access list, which this does not judge.
    bool readable_by_others(FileHandle) override { return false; }

    std::string_view line_end() const override { return "\r\n"; }

    // Windows has no signal for a closed pipe: the write itself reports it.
    void ignore_broken_pipe() override {}

    bool is_standard_output(FileHandle file) override {
        HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
        if (output == nullptr || output == INVALID_HANDLE_VALUE || GetFileType(output) != FILE_TYPE_DISK) return false;
        BY_HANDLE_FILE_INFORMATION input_information;
        BY_HANDLE_FILE_INFORMATION output_information;
        if (!GetFileInformationByHandle(to_handle(file), &input_information) ||
            !GetFileInformationByHandle(output, &output_information)) {
            return false;
        }
        return input_information.dwVolumeSerialNumber == output_information.dwVolumeSerialNumber &&
               input_information.nFileIndexHigh == output_information.nFileIndexHigh &&
               input_information.nFileIndexLow == output_information.nFileIndexLow;
    }
};

}  // namespace

Files& native_files() {
    static WindowsFiles files;
    return files;
}

}  // namespace netsift
