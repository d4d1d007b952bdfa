// MaxMind DB files written from labelled ranges: the search tree, a data section of one
// small map for each distinct label, and the metadata, streamed into the caller's sink.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "address/address.h"
#include "mmdb/reader.h"

namespace netsift::mmdb {

// Where the writer's bytes go, in order, a part at a time.
class ByteSink {
public:
    virtual void write(std::string_view bytes) = 0;

protected:
    ~ByteSink() = default;
};

struct WriterOptions {
    std::string key = "label";  // each record is {KEY: LABEL}
    std::string database_type = "netsift";
    std::string description;  // the metadata's description, as {"en": DESCRIPTION}
    std::uint64_t build_epoch = 0;
    // The records' size in bits is the smallest of 24, 28 and 32 that holds every record
    // and is at least this; a larger one writes every layout of a small tree.
    int least_record_size = 24;
};

// Collects ranges with their labels, then writes the file. An input of IPv4 alone makes
// an IPv4 tree; any IPv6 range makes an IPv6 tree, whose ::/96 holds the IPv4 space (so
// IPv6 addresses inside ::/96 are left to it) and whose ::ffff:0:0/96, 2001::/32 and
// 2002::/16 point there too, where the input has no IPv6 address of its own. The record
// size is the smallest of 24, 28 and 32 bits that holds every record. Memory follows the
// nodes of the tree and the distinct labels.
class Writer {
public:
    explicit Writer(WriterOptions options);

    // Every address of the range answers with the label. Ranges may come in any order but
    // must not share an address: the caller settles which label an address has.
    Error add(const AddressRange& range, std::string_view label);

    // Writes the whole file into the sink. Called once, after the last add.
    Error write(ByteSink& sink);

private:
    // A record while the tree is built: empty, a node (1 + its index) or a label (the top
    // bit and the label's number).
    using Ref = std::uint32_t;
    static constexpr Ref empty = 0;
    static constexpr Ref label_bit = 0x80000000u;

    struct Node {
        Ref child[2] = {empty, empty};
    };

    Error insert(std::uint32_t root, int width, uint128 bits, int prefix, Ref label);
    std::uint32_t new_node();
    // The node at (bits, depth) of the IPv6 tree, made where missing, or nothing when a
    // label of the input already covers it.
    bool point_to(uint128 bits, int depth, Ref target);

    WriterOptions options_;
    std::vector<Node> nodes_;
    std::vector<std::uint32_t> free_nodes_;
    std::unordered_map<std::string, std::uint32_t> label_numbers_;
    std::vector<const std::string*> labels_;  // in the map, by number
    std::uint32_t ipv4_root_;
    std::uint32_t ipv6_root_;
    bool any_ipv6_ = false;
};

}  // namespace netsift::mmdb
