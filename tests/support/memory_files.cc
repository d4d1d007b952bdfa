// The in-memory files of the commands' tests.
#include "tests/support/memory_files.h"

#include <algorithm>
#include <cstring>

namespace netsift::testing {

namespace {

// Serves a command's file operations from strings held in memory and fails them on request with
// the reasons a test has set. Opening stores pointers into the file map and hands out a number,
// which later reads and writes turn back into that entry. Reads go through one helper that copies
// the smallest of the buffer, the read limit and what remains, then advances the position, which
// must not be past the end. Ordered read failures come only once the contents are used up.
IoResult read_from(const std::string& contents, std::size_t& position, char* buffer,
                   std::size_t size, std::size_t limit) {
    IoResult result;
    result.bytes = std::min({size, limit, contents.size() - position});
    std::memcpy(buffer, contents.data() + position, result.bytes);
    position += result.bytes;
    return result;
}

}  // namespace

OpenResult MemoryFiles::open_for_reading(std::string_view path) {
    OpenResult result;
    std::string key(path);
    // A path listed only in read_errors still opens: it acts as an empty file whose first read
    // fails.
    auto error = read_errors.find(key);
    auto found = files.find(key);
    if (found == files.end() && error == read_errors.end()) {
        result.reason = "No such file or directory";
        return result;
    }
    // Static because the open entry keeps a pointer to it after this call returns.
    static const std::string empty;
    open_.push_back(OpenFile{found != files.end() ? &found->second : &empty,
                     error != read_errors.end() ? &error->second : nullptr, key});
    ++open_files;
    result.opened = true;
    // The handle is the index plus one, since 0 means standard input: the first file opened gets
    // 1.
    result.handle = static_cast<FileHandle>(open_.size());
    return result;
}

// The read position is not reset, so a second open goes on where the first stopped.
OpenResult MemoryFiles::open_standard_input() {
    OpenResult result;
    result.opened = true;
    result.handle = 0;
    return result;
}

IoResult MemoryFiles::read(FileHandle file, char* buffer, std::size_t size) {
    if (file == 0) {
        // The position stays at the end, so reads keep failing: "ab" gives its two bytes first,
        // then the reason each time.
        if (!standard_input_error.empty() && input_position_ == standard_input.size()) {
            IoResult failed;
            failed.status = IoStatus::failed;
            failed.reason = standard_input_error;
            return failed;
        }
        return read_from(standard_input, input_position_, buffer, size, read_limit);
    }
    OpenFile& open = open_.at(static_cast<std::size_t>(file) - 1);
    if (open.error != nullptr && open.position == open.contents->size()) {
        IoResult failed;
        failed.status = IoStatus::failed;
        failed.reason = *open.error;
        return failed;
    }
    return read_from(*open.contents, open.position, buffer, size, read_limit);
}

bool MemoryFiles::regular_file_size(FileHandle file, std::uint64_t& size) {
    if (file == 0 || !files_are_regular) return false;
    size = open_.at(static_cast<std::size_t>(file) - 1).contents->size();
    return true;
}

IoResult MemoryFiles::read_at(FileHandle file, std::uint64_t offset, char* buffer, std::size_t size) {
    std::lock_guard<std::mutex> lock(reading_at_);
    const OpenFile& open = open_.at(static_cast<std::size_t>(file) - 1);
    // Clamping keeps the remaining length from wrapping below zero: offset 100 in a 40-byte file
    // becomes 40. The position is local, so sequential reads of the same handle are not moved.
    std::size_t position = std::min<std::size_t>(static_cast<std::size_t>(offset), open.contents->size());
    // A file whose reads fail fails at its end, as when it is read from the start.
    if (open.error != nullptr && position == open.contents->size()) {
        IoResult failed;
        failed.status = IoStatus::failed;
        failed.reason = *open.error;
        return failed;
    }
    return read_from(*open.contents, position, buffer, size, read_limit);
}

bool MemoryFiles::is_standard_output(FileHandle file) {
    if (file == 0) return input_is_output;
    return !output_path.empty() && open_.at(static_cast<std::size_t>(file) - 1).path == output_path;
}

// The entry stays in open_, so the other handles keep their numbers and none is reused.
void MemoryFiles::close(FileHandle file) {
    if (file != 0) --open_files;
}

IoResult MemoryFiles::write_standard_output(std::string_view bytes) {
    output_writes.push_back(bytes.size());
    // With room for 5, a write of 8 appends 5 bytes and then fails, leaving no room; result.bytes
    // is not set to those 5.
    std::size_t taken = std::min(bytes.size(), output_room);
    standard_output.append(bytes.substr(0, taken));
    output_room -= taken;
    IoResult result;
    if (taken < bytes.size()) {
        result.status = output_failure;
        result.reason = output_failure_reason;
        return result;
    }
    result.bytes = taken;
    return result;
}

IoResult MemoryFiles::write_standard_error(std::string_view bytes) {
    standard_error.append(bytes);
    IoResult result;
    result.bytes = bytes.size();
    return result;
}

IoResult MemoryFiles::write_file(std::string_view path, std::string_view bytes) {
    IoResult result;
    auto error = write_errors.find(std::string(path));
    if (error != write_errors.end()) {
        result.status = IoStatus::failed;
        result.reason = error->second;
        return result;
    }
    files[std::string(path)] = std::string(bytes);
    result.bytes = bytes.size();
    return result;
}

OpenResult MemoryFiles::create_new_file(std::string_view path) {
    OpenResult result;
    std::string key(path);
    if (files.count(key) != 0) {
        result.reason = "File exists";
        return result;
    }
    // The empty file is in the map from here on, before any write. Map elements do not move when
    // others are added, so the stored pointer holds.
    std::string& contents = files[key];
    open_.push_back(OpenFile{&contents, nullptr, key, 0, &contents});
    ++open_files;
    result.opened = true;
    result.handle = static_cast<FileHandle>(open_.size());
    return result;
}

// Takes only handles from create_new_file, as others have no string to write to.
IoResult MemoryFiles::write(FileHandle file, std::string_view bytes) {
    OpenFile& open = open_.at(static_cast<std::size_t>(file) - 1);
    IoResult result;
    auto error = write_errors.find(open.path);
    if (error != write_errors.end()) {
        result.status = IoStatus::failed;
        result.reason = error->second;
        return result;
    }
    open.written->append(bytes);
    result.bytes = bytes.size();
    return result;
}

IoResult MemoryFiles::close_written(FileHandle) {
    --open_files;
    return {};
}

bool MemoryFiles::readable_by_others(FileHandle file) {
    return file != 0 && readable_by_all.count(open_.at(static_cast<std::size_t>(file) - 1).path) != 0;
}

}  // namespace netsift::testing
