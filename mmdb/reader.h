// MaxMind DB files read from their bytes: the metadata, every network of the search tree
// that has a record, and each record as compact JSON or as the value at a label path.
//
// The reader is our own, over the bytes, rather than libmaxminddb: the list readers walk
// every network of a file, which that library does not offer (it looks addresses up and
// reads single nodes); they take standard input as readily as a file; and netsift.exe
// needs the reader too, while Debian has no MinGW build of the library. libmaxminddb and
// Python's maxminddb are the oracles of the tests instead.
//
// The bytes are hostile input: every pointer, size and count is checked against them
// before it is followed, the walk of the tree is bounded by the node count, a pointer may
// not lead to another pointer, nesting is bounded, and so is the text one record becomes.
// Any bytes give an answer or an Error.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "address/address.h"

namespace netsift::mmdb {

// Why a file cannot be read, worded for the message `FILE: REASON`; empty when all is well.
struct Error {
    std::string_view reason;  // one of the reader's or the writer's own texts

    explicit operator bool() const { return !reason.empty(); }
};

struct Metadata {
    std::uint32_t node_count = 0;
    int record_size = 0;  // bits: 24, 28 or 32
    int ip_version = 0;   // 4 or 6
    int major_version = 0;
    int minor_version = 0;
    std::uint64_t build_epoch = 0;
    std::string database_type;
    std::vector<std::string> languages;
    std::vector<std::pair<std::string, std::string>> descriptions;  // language, text
};

// The walk's output: each network that has a record and where the record starts in the
// data section. Networks come in address order, those of the IPv4 part of an IPv6 tree
// first and as IPv4.
class NetworkSink {
public:
    virtual void network(const Network& network, std::uint32_t record) = 0;

protected:
    ~NetworkSink() = default;
};

// The longest text a record or a label becomes unless told otherwise: far beyond any real
// record, and a bound on what pointers repeated within one record make of a small file.
inline constexpr std::size_t default_text_limit = std::size_t{1} << 24;
// The deepest nesting of maps and arrays in a record.
inline constexpr int deepest_nesting = 512;

class Database {
public:
    // Reads the metadata and checks that the search tree and the data section lie within
    // the bytes. The bytes stay the caller's and must outlive the database.
    static Error open(std::string_view file, Database& database);

    const Metadata& metadata() const { return metadata_; }

    // Every network with a record, in address order. The IPv4 part of an IPv6 tree
    // (::/96) is given once, as IPv4; the aliases that point back into it (::ffff:0:0/96,
    // 2001::/32, 2002::/16) are left out. The sink may have had some networks when an
    // Error comes back.
    Error for_each_network(NetworkSink& sink) const;

    template <std::invocable<const Network&, std::uint32_t> Visit>
    Error for_each_network(Visit&& visit) const {
        struct Adapter final : NetworkSink {
            Visit& visit;
            explicit Adapter(Visit& v) : visit(v) {}
            void network(const Network& network, std::uint32_t record) override { visit(network, record); }
        } adapter(visit);
        return for_each_network(static_cast<NetworkSink&>(adapter));
    }

    // The record as compact JSON, appended to `out`: strings escaped only where JSON
    // needs it, numbers in decimal (the shortest text that reads back as the same double
    // or float; not a number or an infinity as null), bytes as a string of hex digits.
    Error record_json(std::uint32_t record, std::string& out, std::size_t limit = default_text_limit) const;

    // The value at `path` in the record (map keys and array indexes joined by dots:
    // "country.iso_code", "subdivisions.0.names.en"; the empty path is the record itself)
    // as a label, appended to `out`: a string as it is, anything else as compact JSON.
    // `found` tells whether the path leads to a value.
    Error label(std::uint32_t record, std::string_view path, std::string& out, bool& found,
                std::size_t limit = default_text_limit) const;

private:
    std::string_view tree_;
    std::string_view data_;
    Metadata metadata_;
};

}  // namespace netsift::mmdb
