// MaxMind DB files read as lists.
#include "lists/mmdb_list.h"

#include <cstring>
#include <unordered_map>
#include <utility>

#include "address/text.h"
#include "mmdb/format.h"
#include "mmdb/reader.h"

namespace netsift {

namespace {

constexpr std::size_t stream_look = 4096;
constexpr std::size_t read_part = 1 << 20;

// Every list is looked at so before it is read: a search forward from the reach looks for
// the marker's first byte with memchr, which text seldom holds, where a search back from
// the end compared the whole marker at each place.
bool holds_marker_at_end(std::string_view bytes) {
    std::size_t reach = bytes.size() < mmdb::metadata_reach ? 0 : bytes.size() - mmdb::metadata_reach;
    return bytes.find(mmdb::metadata_marker, reach) != std::string_view::npos;
}

// Whether a stream's first bytes may be a search tree rather than a list: a NUL byte, which
// no list line holds, before the first line feed, and a first record that is not zero
// (node 0 leading to itself), which /dev/zero and runs of NUL bytes are.
bool may_start_a_tree(std::string_view start) {
    std::size_t nul = start.find('\0');
    if (nul == std::string_view::npos || nul > start.find('\n')) return false;
    return start.size() >= 4 && start.substr(0, 4) != std::string_view("\0\0\0\0", 4);
}

bool failed(CommandContext& context, LineReader& reader) {
    context.report(reader.name(), reader.reason());
    return false;
}

// The whole of a regular file, read at its offsets.
bool read_whole_file(CommandContext& context, LineReader& reader, std::uint64_t size, std::string& bytes) {
    bytes.resize(static_cast<std::size_t>(size));
    std::uint64_t at = 0;
    while (at < size) {
        IoResult read = reader.read_at(at, bytes.data() + at, static_cast<std::size_t>(std::min<std::uint64_t>(read_part, size - at)));
        if (!read.ok()) {
            reader.fail(read.reason.empty() ? "read failed" : read.reason);
            return failed(context, reader);
        }
        if (read.bytes == 0) break;  // the file shrank while it was read
        at += read.bytes;
    }
    bytes.resize(static_cast<std::size_t>(at));
    return true;
}

}  // namespace

MmdbCheck check_for_mmdb(CommandContext& context, LineReader& reader, std::string& bytes) {
    std::uint64_t size = 0;
    if (reader.regular_size(size)) {
        std::uint64_t tail = std::min<std::uint64_t>(size, mmdb::metadata_reach);
        std::string end(static_cast<std::size_t>(tail), '\0');
        IoResult read = reader.read_at(size - tail, end.data(), end.size());
        if (!read.ok()) {
            reader.fail(read.reason.empty() ? "read failed" : read.reason);
            failed(context, reader);
            return MmdbCheck::unreadable;
        }
        end.resize(read.bytes);
        if (!holds_marker_at_end(end)) return MmdbCheck::list;
        if (!read_whole_file(context, reader, size, bytes)) return MmdbCheck::unreadable;
        // A list whose last lines quote the marker (a comment, a label) is still a list: a
        // search tree starts as a stream's does.
        if (may_start_a_tree(std::string_view(bytes).substr(0, stream_look))) return MmdbCheck::mmdb;
        bytes.clear();
        return MmdbCheck::list;
    }
    std::string_view start;
    if (!reader.peek(stream_look, start)) {
        failed(context, reader);
        return MmdbCheck::unreadable;
    }
    if (!may_start_a_tree(start)) return MmdbCheck::list;
    bytes.clear();
    std::size_t got = 0;
    do {
        bytes.resize(bytes.size() + read_part);
        if (!reader.read_raw(bytes.data() + bytes.size() - read_part, read_part, got)) {
            failed(context, reader);
            return MmdbCheck::unreadable;
        }
        bytes.resize(bytes.size() - read_part + got);
    } while (got != 0);
    if (holds_marker_at_end(bytes)) return MmdbCheck::mmdb;
    reader.give_back(bytes);
    return MmdbCheck::list;
}

bool read_mmdb_entries(CommandContext& context, std::string_view name, std::string_view bytes,
                       std::string_view label_path, MmdbEntrySink& sink) {
    mmdb::Database database;
    if (mmdb::Error error = mmdb::Database::open(bytes, database)) {
        context.report(name, error.reason);
        return false;
    }
    // Each record's label once: many networks share a record.
    struct Label {
        std::string text;
        bool found;
    };
    std::unordered_map<std::uint32_t, Label> labels;
    mmdb::Error refused;
    std::uint64_t number = 0;
    char text[network_text_capacity];
    mmdb::Error walked = database.for_each_network([&](const Network& network, std::uint32_t record) {
        if (refused) return;
        auto [place, added] = labels.try_emplace(record);
        if (added) {
            Label& label = place->second;
            refused = label_path.empty() ? database.record_json(record, label.text)
                                         : database.label(record, label_path, label.text, label.found);
            if (label_path.empty()) label.found = true;
            if (refused) return;
        }
        const Label& label = place->second;
        AddressRange range{network.address.family, network_address(network).bits, last_address(network).bits};
        std::string_view written(text, static_cast<std::size_t>(write_network(text, network) - text));
        sink.entry({range, written, label.found ? std::string_view(label.text) : std::string_view(), ++number});
    });
    if (mmdb::Error error = refused ? refused : walked) {
        context.report(name, error.reason);
        return false;
    }
    return true;
}

}  // namespace netsift
