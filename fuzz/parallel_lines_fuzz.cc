// The parallel engine and the lists read on threads, on any text. The first bytes choose
// the threads, the block size and the most bytes one read gives; the rest is the input.
// The pieces, taken in order, must give back the input whole, each piece of whole lines,
// through standard input and through a file read at offsets; and a list read on threads
// must give the set of a list read on one, and the same entries in the same order (their
// texts, labels and lines), with the same messages. Lines longer than a block, in pieces
// cut where the scanners allow, must give the scanners' finds of the lines whole.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "address/address_scanner.h"
#include "address/entry_scanner.h"
#include "fuzz/fuzz_check.h"
#include "lists/list_files.h"
#include "tests/support/command_harness.h"
#include "threads/parallel_lines.h"

namespace {

using netsift::fuzzing::require;
using netsift::testing::MemoryFiles;

void check_pieces(const std::string& input, unsigned threads, std::size_t block, std::size_t read_limit,
                  std::string_view path) {
    MemoryFiles files;
    files.standard_input = input;
    files.files["file"] = input;
    files.read_limit = read_limit;
    netsift::LineReader reader(files, path);
    require(reader.open(), "the input opens");
    netsift::ParallelLines engine(threads, block);
    std::vector<std::string> results(engine.slots());
    std::string taken;
    bool open_line = false;  // the last piece taken ended inside a line
    bool completed = engine.run(
        reader, [&](std::size_t slot, unsigned, std::string_view text) { results[slot].assign(text); },
        [&](std::size_t slot) {
            const std::string& piece = results[slot];
            require(piece.empty() || !open_line, "only the input's last piece ends inside a line");
            if (!piece.empty()) open_line = piece.back() != '\n';
            taken += piece;
            return true;
        });
    require(completed, "a run over a readable input completes");
    require(taken == input, "the pieces in order are the input", [&] { return std::string(path) + " " + taken; });
}

// What a scanner finds in a text, each as it stands.
template <class Scanner, class Found>
std::string finds_in(std::string_view text) {
    std::string finds;
    Scanner scanner(text);
    Found found;
    while (scanner.next(found)) finds.append(text.substr(found.begin, found.end - found.begin)) += ' ';
    return finds;
}

std::string addresses_in(std::string_view text) { return finds_in<netsift::AddressScanner, netsift::FoundAddress>(text); }
std::string entries_in(std::string_view text) { return finds_in<netsift::EntryScanner, netsift::FoundEntry>(text); }

// Lines longer than a block in pieces: in order they are the input, a piece that runs on
// is one line's and the next continues it, and what the scanners find in the pieces is
// what they find in the whole, unless no cut was to be had and the block's end was taken.
void check_cut_pieces(const std::string& input, unsigned threads, std::size_t block, std::size_t read_limit) {
    MemoryFiles files;
    files.standard_input = input;
    files.read_limit = read_limit;
    netsift::LineReader reader(files, "-");
    require(reader.open(), "the input opens");
    netsift::ParallelLines engine(threads, block);
    engine.cut_long_lines();
    std::vector<std::string> results(engine.slots());
    std::vector<std::string> addresses(engine.slots());
    std::vector<std::string> entries(engine.slots());
    std::string taken;
    std::string addresses_in_pieces;
    std::string entries_in_pieces;
    bool running_on = false;
    bool forced = false;  // a cut where the scanners allow none
    bool completed = engine.run(
        reader,
        [&](std::size_t slot, unsigned, std::string_view text) {
            results[slot].assign(text);
            addresses[slot] = addresses_in(text);
            entries[slot] = entries_in(text);
        },
        [&](std::size_t slot) {
            const std::string& piece = results[slot];
            require(engine.continues_line(slot) == running_on, "a piece continues the line the one before ran on");
            running_on = engine.runs_on(slot);
            taken += piece;
            if (running_on) {
                require(piece.find('\n') == std::string::npos, "a piece that runs on is one line's");
                forced = forced || !netsift::is_entry_cut(input, taken.size());
            }
            addresses_in_pieces += addresses[slot];
            entries_in_pieces += entries[slot];
            return true;
        });
    require(completed, "a run over a readable input completes");
    require(!running_on, "the last piece ends its line");
    require(taken == input, "the pieces in order are the input");
    if (forced) return;
    require(addresses_in_pieces == addresses_in(input), "the addresses of the pieces are those of the whole");
    require(entries_in_pieces == entries_in(input), "the entries of the pieces are those of the whole");
}

struct ListEntry {
    netsift::AddressRange range;
    std::string text;
    std::string label;
    netsift::EntryOrigin origin;

    bool operator==(const ListEntry&) const = default;
};

struct ListRead {
    std::vector<netsift::Ipv4Range> ipv4;
    std::vector<netsift::Ipv6Range> ipv6;
    std::vector<ListEntry> entries;
    std::string messages;
    std::uint64_t bad_lines = 0;

    bool operator==(const ListRead&) const = default;
};

// Runs read(context) on fresh files holding the input; the messages it gave.
template <class Read>
std::string with_input(const std::string& input, Read&& read) {
    MemoryFiles files;
    files.standard_input = input;
    files.files["file"] = input;
    netsift::OutputStream out(files, netsift::StreamTarget::standard_output, false);
    netsift::OutputStream err(files, netsift::StreamTarget::standard_error, false);
    netsift::CommandContext context(files, out, err, "merge", "");
    read(context);
    err.flush();
    return files.standard_error;
}

// The list read once into a set and once into an entry list.
ListRead read_list(const std::string& input, std::string_view path, const netsift::ListLayout& layout,
                   netsift::EntryThreads* threads) {
    ListRead read;
    read.messages = with_input(input, [&](netsift::CommandContext& context) {
        netsift::RangeSetBuilder builder;
        read.bad_lines = netsift::read_list_into_set(context, path, layout, builder, threads).bad_lines;
        netsift::RangeSet set = builder.build();
        read.ipv4.assign(set.ipv4().begin(), set.ipv4().end());
        read.ipv6.assign(set.ipv6().begin(), set.ipv6().end());
    });
    read.messages += with_input(input, [&](netsift::CommandContext& context) {
        netsift::EntryList entries;
        read.bad_lines += netsift::read_list_into_entry_list(context, path, layout, entries, threads).bad_lines;
        for (std::size_t entry = 0; entry < entries.size(); ++entry) {
            read.entries.push_back({entries.range(entry), std::string(entries.text(entry)),
                                    std::string(entries.label(entry)), entries.origin(entry)});
        }
    });
    return read;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Blocks this small cut the inputs of a fuzz run into many pieces.
    setenv("NETSIFT_BLOCK_BYTES", "64", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (netsift::fuzzing::holds_binary_format(data, size)) return 0;
    if (size < 3) return 0;
    unsigned threads = 1 + data[0] % 8;
    std::size_t block = 2 + data[1] % 62;
    std::size_t read_limit = data[2] % 4 == 0 ? SIZE_MAX : 1 + data[2] % 29;
    std::string input(reinterpret_cast<const char*>(data) + 3, size - 3);
    // Plain list lines, a CSV table with the entry in its second field or a range in its
    // first two, the rows of delegated statistics, or entries found in any text.
    netsift::ListLayout layout;
    switch ((data[0] >> 3) % 5) {
    case 1:
        layout.lines.field = 2;
        layout.lines.delimiter = ',';
        break;
    case 2:
        layout.lines.field = 1;
        layout.lines.last_field = 2;
        layout.lines.delimiter = ',';
        break;
    case 3:
        layout.lines.form = netsift::ListForm::rir;
        break;
    case 4:
        layout.lines.form = netsift::ListForm::find;
        break;
    default:
        break;
    }
    for (std::string_view path : {"-", "file"}) {
        check_pieces(input, threads, block, read_limit, path);
        // Blocks long enough to hold the room a cut looks at on both sides.
        if (path == "-") check_cut_pieces(input, threads, 2 * netsift::entry_cut_reach + 2 + data[1] % 200, read_limit);
        netsift::EntryThreads entry_threads(threads);
        ListRead one = read_list(input, path, layout, nullptr);
        ListRead many = read_list(input, path, layout, &entry_threads);
        require(many == one, "a list read on threads is the list read on one", [&] { return one.messages; });
    }
    return 0;
}
