// MaxMind DB files read as lists: a list reader takes an input for one by its metadata
// marker, whatever it is called, and each network with a record is then an entry,
// labelled by the value at a path in its record, or by the whole record as compact JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "address/address.h"
#include "cli/command_context.h"
#include "io/line_reader.h"

namespace netsift {

// One network of the file as an entry; the views last for the call.
struct MmdbEntry {
    AddressRange range;
    std::string_view text;   // the network in canonical form
    std::string_view label;  // empty when the record has no value at the path
    std::uint64_t number;    // from 1, in address order: where a list has its line number
};

class MmdbEntrySink {
public:
    virtual void entry(const MmdbEntry& entry) = 0;

protected:
    ~MmdbEntrySink() = default;
};

// What looking at an input's start came to.
enum class MmdbCheck {
    list,        // a list of lines: read on as one
    mmdb,        // a MaxMind DB file, whose bytes are given
    unreadable,  // reported as "netsift: NAME: REASON"
};

// Whether the input open in `reader` is a MaxMind DB file. A regular file is one when the
// marker stands in its last 128 KiB. A stream may be one when a NUL byte, which no list
// line holds, stands before its first line feed and its first record is not zero: it is
// then read whole, and given back to the reader as lines when the marker is not there.
// The file's bytes go to `bytes`; a list is left to be read from its start.
MmdbCheck check_for_mmdb(CommandContext& context, LineReader& reader, std::string& bytes);

// Every network with a record in the file, in address order, the IPv4 part of an IPv6
// tree once, as IPv4. `label_path` names the label's value (`country.iso_code`); empty,
// the label is the record as compact JSON. A label is decoded once for each record. A
// refused file is reported as "netsift: NAME: REASON", the entries before its fault given.
bool read_mmdb_entries(CommandContext& context, std::string_view name, std::string_view bytes,
                       std::string_view label_path, MmdbEntrySink& sink);

template <class Add>
bool read_mmdb_entries(CommandContext& context, std::string_view name, std::string_view bytes,
                       std::string_view label_path, Add&& add) {
    struct Adapter final : MmdbEntrySink {
        Add& add;
        explicit Adapter(Add& a) : add(a) {}
        void entry(const MmdbEntry& entry) override { add(entry); }
    } adapter(add);
    return read_mmdb_entries(context, name, bytes, label_path, static_cast<MmdbEntrySink&>(adapter));
}

}  // namespace netsift
