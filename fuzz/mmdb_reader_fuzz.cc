// The MaxMind DB reader on any bytes, against the plain reader of the tests: both must
// accept the same files with the same metadata, walk the same networks to the same
// records, and give the same JSON and labels, or refuse alike; and neither may crash,
// hang or read outside the bytes.
//
// Input: a first byte whose low bit chooses how the rest is read. 0: the rest is the
// file. 1: the rest makes a file that is hostile only where it should be: a byte of
// record size and IP version, a byte of node count, then a byte for each record (a node
// further on, any node, empty, or an offset of the data section), encoded in the chosen
// layout; the bytes left are the data section, and valid metadata follows.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "mmdb/reader.h"
#include "tests/mmdb/file_parts.h"
#include "tests/mmdb/plain_reader.h"

namespace {

using netsift::Network;
using netsift::mmdb::Database;
using netsift::mmdb::Error;
using netsift::mmdb::plain::PlainDecoder;
using netsift::mmdb::plain::PlainNetwork;
using netsift::mmdb::plain::PlainReader;
using netsift::fuzzing::require;
namespace parts = netsift::mmdb::parts;

// A bound on the text of one record that keeps pointers repeated within it cheap here.
constexpr std::size_t text_limit = 4096;
const char* const paths[] = {"", "a", "a.b", "0", "1.a", "b.0.a"};

std::string composed(std::string_view input) {
    std::size_t next = 0;
    auto take = [&]() -> unsigned { return next < input.size() ? static_cast<unsigned char>(input[next++]) : 0u; };
    unsigned layout = take();
    int record_size = layout % 3 == 0 ? 24 : layout % 3 == 1 ? 28 : 32;
    unsigned ip_version = (layout & 4) != 0 ? 6 : 4;
    std::uint32_t nodes = take() + 1;
    // An IPv6 tree may start with the zero path to ::/96, so that its IPv4 part is reached.
    std::uint32_t zero_path = ip_version == 6 && (layout & 8) != 0 ? 96 : 0;
    nodes += zero_path;
    std::vector<unsigned> record_bytes;
    for (std::uint32_t index = zero_path; index < nodes; ++index) {
        record_bytes.push_back(take());
        record_bytes.push_back(take());
    }
    auto value = [&](std::uint32_t node, unsigned byte) -> std::uint32_t {
        if (byte < 0x60) return node + 1 + byte % 8 < nodes ? node + 1 + byte % 8 : nodes;
        if (byte < 0x70) return byte % nodes;
        if (byte < 0xa0) return nodes;
        return nodes + 16 + (byte - 0xa0);
    };
    std::string tree;
    for (std::uint32_t node = 0; node < nodes; ++node) {
        if (node < zero_path) {
            tree += parts::node(record_size, node + 1, nodes);
            continue;
        }
        std::size_t at = 2 * (node - zero_path);
        tree += parts::node(record_size, value(node, record_bytes[at]), value(node, record_bytes[at + 1]));
    }
    std::string data(input.substr(next < input.size() ? next : input.size()));
    return parts::file(tree, data,
                       parts::metadata(nodes, static_cast<unsigned>(record_size), ip_version, 2,
                                       parts::text("database_type") + parts::text("fuzz"), 1));
}

std::string describe(const std::vector<PlainNetwork>& networks) {
    std::string text;
    for (const PlainNetwork& network : networks) {
        text += std::to_string(static_cast<int>(network.family)) + " " + std::to_string(static_cast<std::uint64_t>(network.bits >> 64)) +
                ":" + std::to_string(static_cast<std::uint64_t>(network.bits)) + "/" + std::to_string(network.prefix) +
                " " + std::to_string(network.record) + "\n";
    }
    return text;
}

void compare_record(const Database& database, const PlainReader& plain, std::uint32_t record) {
    PlainDecoder decoder(plain.data(), text_limit);
    std::string json;
    Error error = database.record_json(record, json, text_limit);
    std::string plain_json;
    std::size_t next = 0;
    bool plain_ok = decoder.json(record, 0, plain_json, next);
    require(!error == plain_ok, "a record is refused by one reader only", [&] {
        return "record " + std::to_string(record) + ": " + std::string(error.reason) + " / plain: " + plain_json;
    });
    if (plain_ok) require(json == plain_json, "a record's JSON differs", [&] { return json + "\n" + plain_json; });
    for (const char* path : paths) {
        std::string label;
        bool found = false;
        error = database.label(record, path, label, found, text_limit);
        std::string plain_label;
        bool plain_found = false;
        plain_ok = decoder.label(record, path, plain_label, plain_found);
        require(!error == plain_ok, "a label is refused by one reader only", [&] {
            return std::string(path) + ": " + std::string(error.reason);
        });
        if (plain_ok) {
            require(found == plain_found && label == plain_label, "a label differs",
                    [&] { return std::string(path) + ": " + label + "\n" + plain_label; });
        }
    }
}

void check(const std::string& file) {
    Database database;
    Error opened = Database::open(file, database);
    PlainReader plain(file);
    bool plain_opened = plain.open();
    require(!opened == plain_opened, "a file is opened by one reader only", [&] { return std::string(opened.reason); });
    if (opened) return;
    const auto& metadata = database.metadata();
    const auto& plain_metadata = plain.metadata();
    require(metadata.node_count == plain_metadata.node_count &&
                static_cast<std::uint64_t>(metadata.record_size) == plain_metadata.record_size &&
                static_cast<std::uint64_t>(metadata.ip_version) == plain_metadata.ip_version &&
                static_cast<std::uint64_t>(metadata.minor_version) == plain_metadata.minor_version &&
                metadata.build_epoch == plain_metadata.build_epoch &&
                metadata.database_type == plain_metadata.database_type &&
                metadata.languages == plain_metadata.languages && metadata.descriptions == plain_metadata.descriptions,
            "the metadata differs");

    std::vector<PlainNetwork> networks;
    Error walked = database.for_each_network([&](const Network& network, std::uint32_t record) {
        networks.push_back({network.address.family, network.address.bits, network.prefix, record});
    });
    auto plain_networks = plain.networks();
    require(!walked == plain_networks.has_value(), "a tree is walked by one reader only",
            [&] { return std::string(walked.reason); });
    if (!walked) {
        require(networks == *plain_networks, "the networks differ",
                [&] { return describe(networks) + "--- plain:\n" + describe(*plain_networks); });
    }

    // The records the walk reached, and the first few offsets of the data section whatever
    // the tree is like.
    std::set<std::uint32_t> records;
    for (std::uint32_t offset = 0; offset < 4 && offset < plain.data().size(); ++offset) records.insert(offset);
    if (!walked) {
        for (const PlainNetwork& network : networks) {
            if (records.size() >= 20) break;
            records.insert(network.record);
        }
    }
    for (std::uint32_t record : records) compare_record(database, plain, record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    check((data[0] & 1) == 0 ? std::string(input) : composed(input));
    return 0;
}
