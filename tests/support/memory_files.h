// In-memory files for the commands' tests: standard input and named files as strings,
// captured output streams, and failures to order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"

namespace netsift::testing {

class MemoryFiles : public Files {
public:
    // Set-up, before a run.
    std::string standard_input;
    std::map<std::string, std::string> files;  // path -> contents; any other path is missing
    // Paths that open but whose reads fail with the reason once their contents are read.
    std::map<std::string, std::string> read_errors;
    // When not empty, reads of standard input fail with this reason once it is read.
    std::string standard_input_error;
    bool input_is_terminal = false;
    bool output_is_terminal = false;
    std::string line_ending = "\n";
    // Named files are regular files (read at offsets too); standard input is a pipe.
    bool files_are_regular = true;
    // The most bytes one read gives, to put chunk boundaries anywhere.
    std::size_t read_limit = std::numeric_limits<std::size_t>::max();
    // Standard output takes this many bytes, then every write fails as told.
    std::size_t output_room = std::numeric_limits<std::size_t>::max();
    IoStatus output_failure = IoStatus::failed;
    std::string output_failure_reason = "No space left on device";
    // The named file standard output is, as a shell's `>> FILE` makes it; empty for none.
    std::string output_path;
    bool input_is_output = false;  // standard input is the file standard output writes to

    // Paths whose writes fail with the reason.
    std::map<std::string, std::string> write_errors;
    // Paths whose permission bits let others read them.
    std::set<std::string> readable_by_all;

    // What the run did.
    std::string standard_output;
    std::string standard_error;
    std::vector<std::size_t> output_writes;  // the size of each write to standard output
    bool broken_pipe_ignored = false;
    int open_files = 0;  // opened and not yet closed, standard input aside

    bool standard_input_is_terminal() override { return input_is_terminal; }
    bool standard_output_is_terminal() override { return output_is_terminal; }
    OpenResult open_for_reading(std::string_view path) override;
    OpenResult open_standard_input() override;
    IoResult read(FileHandle file, char* buffer, std::size_t size) override;
    bool regular_file_size(FileHandle file, std::uint64_t& size) override;
    IoResult read_at(FileHandle file, std::uint64_t offset, char* buffer, std::size_t size) override;
    void close(FileHandle file) override;
    IoResult write_standard_output(std::string_view bytes) override;
    IoResult write_standard_error(std::string_view bytes) override;
    IoResult write_file(std::string_view path, std::string_view bytes) override;
    OpenResult create_new_file(std::string_view path) override;
    IoResult write(FileHandle file, std::string_view bytes) override;
    IoResult close_written(FileHandle file) override;
    bool readable_by_others(FileHandle file) override;
    std::string_view line_end() const override { return line_ending; }
    void ignore_broken_pipe() override { broken_pipe_ignored = true; }
    bool is_standard_output(FileHandle file) override;

private:
    struct OpenFile {
        const std::string* contents;
        const std::string* error;  // nullptr when reads do not fail
        std::string path;
        std::size_t position = 0;
        std::string* written = nullptr;  // a file create_new_file made
    };
    std::vector<OpenFile> open_;
    std::mutex reading_at_;  // read_at may come from several threads  // handle - 1; handle 0 is standard input
    std::size_t input_position_ = 0;
};

}  // namespace netsift::testing
