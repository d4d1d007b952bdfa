// The line reader on any text, with any chunk size and reads of any length: the first two
// bytes choose the chunk (1 to 256 bytes, so that lines outgrow it and the buffer grows),
// the third the most one read gives and whether next() keeps at most 1 to 64 bytes of a
// line (chosen by the first). next() must give the text's lines in order with their
// numbers, cut where they are longer, and next_lines() blocks of whole lines that put the
// text back together.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "io/line_reader.h"
#include "tests/support/memory_files.h"

namespace {

using netsift::fuzzing::require;

// The lines of a text as a plain reader sees them: split at each line feed, and the bytes
// after the last one a line too when there are any.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    std::size_t chunk = 1 + ((std::size_t{data[0]} << 8 | data[1]) % 256);
    std::size_t read_limit = 1 + data[2] % 64;
    std::size_t keep = (data[2] & 0x40) != 0 ? 1 + data[0] % 64 : SIZE_MAX;
    std::string text(reinterpret_cast<const char*>(data) + 3, size - 3);
    std::vector<std::string> expected = lines_of(text);

    netsift::testing::MemoryFiles files;
    files.files["text"] = text;
    files.read_limit = read_limit;
    {
        netsift::LineReader reader(files, "text", chunk);
        reader.keep_at_most(keep);
        require(reader.open(), "the file opens");
        std::string_view line;
        std::size_t count = 0;
        while (reader.next(line)) {
            require(count < expected.size(), "no more lines than the text holds", text);
            require(line == std::string_view(expected[count]).substr(0, keep), "each line as it stands, or its start",
                    expected[count]);
            require(reader.cut() == (expected[count].size() > keep), "a longer line is told as cut");
            ++count;
            require(reader.line_number() == count, "lines are numbered from 1");
            bool last_without_feed = count == expected.size() && !text.empty() && text.back() != '\n';
            require(reader.ended_with_line_feed() == !last_without_feed, "the line feed is told");
        }
        require(count == expected.size(), "every line is given", text);
        require(!reader.failed(), "no read fails");
    }
    {
        netsift::LineReader reader(files, "text", chunk);
        require(reader.open(), "the file opens");
        std::string_view lines;
        std::string joined;
        while (reader.next_lines(lines)) {
            require(!lines.empty(), "a block holds a line at least");
            bool final_part = lines.back() != '\n';
            require(!final_part || joined.size() + lines.size() == text.size(),
                    "only the input's last line comes without its line feed");
            require(reader.ended_with_line_feed() == !final_part, "the line feed is told");
            joined.append(lines);
        }
        require(joined == text, "the blocks put the text back together", text);
        require(!reader.failed(), "no read fails");
    }
    return 0;
}
