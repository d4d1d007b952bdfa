// MaxMind DB files written from labelled ranges.
#include "mmdb/writer.h"

#include <utility>

#include "address/range_set.h"
#include "mmdb/format.h"

namespace netsift::mmdb {

namespace {

// Every refusal of the writer, worded in one place.
namespace say {
constexpr std::string_view overlap = "two ranges given to the MaxMind DB writer share addresses";
constexpr std::string_view long_text = "a label or a metadata text is longer than a MaxMind DB string may be";
constexpr std::string_view too_many_nodes = "the search tree would have more nodes than a record can number";
constexpr std::string_view too_large = "the data is too large for a MaxMind DB file";
constexpr std::string_view marker_in_metadata = "a metadata text holds the MaxMind DB metadata marker";
constexpr std::string_view long_metadata = "the metadata is longer than the 128 KiB a MaxMind DB file allows";
}  // namespace say

// A field's control byte (and its extended type byte) and the bytes of its size.
void put_control(std::string& out, Type type, std::uint32_t size) {
    // Sizes beyond what the first byte can hold continue in extra bytes, minus the base of their
    // range. With the format's bases of 29, 285 and 65821, a size of 300 sets the low bits to 30
    // and leaves 300 - 285 = 15 for two bytes, 0x00 0x0f.
    auto number = static_cast<unsigned>(type);
    // Type numbers above 7 do not fit the three top bits: those stay zero, and the number less 7
    // follows in a byte of its own, before the size bytes.
    unsigned first = number <= 7 ? number << 5 : 0;
    std::uint32_t extra = 0;
    int extra_bytes = 0;
    if (size < size_base_one_byte) {
        first |= size;
    } else if (size < size_base_two_bytes) {
        first |= 29;
        extra = size - size_base_one_byte;
        extra_bytes = 1;
    } else if (size < size_base_three_bytes) {
        first |= 30;
        extra = size - size_base_two_bytes;
        extra_bytes = 2;
    } else {
        first |= 31;
        extra = size - size_base_three_bytes;
        extra_bytes = 3;
    }
    out += static_cast<char>(first);
    if (number > 7) out += static_cast<char>(number - 7);
    // Most significant byte first, as the format stores its numbers.
    for (int index = extra_bytes - 1; index >= 0; --index) out += static_cast<char>(extra >> (8 * index));
}

Error put_string(std::string& out, std::string_view text) {
    // Checked before anything is appended, so a refusal leaves out unchanged and the narrowing of
    // the size below loses nothing.
    if (text.size() > largest_size) return {say::long_text};
    put_control(out, Type::utf8_string, static_cast<std::uint32_t>(text.size()));
    out += text;
    return {};
}

// An unsigned number in as few bytes as it needs: zero in none.
void put_unsigned(std::string& out, Type type, std::uint64_t value) {
    // 256 takes two bytes, 0x01 0x00; zero is a control byte alone. The loop tests size < 8 first,
    // because shifting a 64-bit value by 64 bits is undefined.
    std::uint32_t size = 0;
    while (size < 8 && value >> (8 * size) != 0) ++size;
    put_control(out, type, size);
    for (std::uint32_t index = size; index > 0; --index) out += static_cast<char>(value >> (8 * (index - 1)));
}

// The smallest record size whose records hold every value up to `largest`.
int record_size_for(std::uint64_t largest, int least) {
    // 16777215 still fits 24 bits and 16777216 moves to 28. A least between two sizes rounds up:
    // 25 gives at least 28.
    if (largest < (std::uint64_t{1} << 24) && least <= 24) return 24;
    if (largest < (std::uint64_t{1} << 28) && least <= 28) return 28;
    return 32;
}

// Bytes pass to the sink in parts of this size.
constexpr std::size_t part_size = 64 * 1024;

}  // namespace

// The two address families grow as separate trees in one node vector, and write joins them if
// needed. Merging in insert stops at a root, so these two indices stay valid for the writer's
// life.
Writer::Writer(WriterOptions options) : options_(std::move(options)) {
    ipv4_root_ = new_node();
    ipv6_root_ = new_node();
}

// Hands out a node with two empty records, reusing one freed by a merge before growing the vector.
// Growth may move the nodes, so callers hold indices and look a node up again after this call.
std::uint32_t Writer::new_node() {
    if (!free_nodes_.empty()) {
        std::uint32_t node = free_nodes_.back();
        free_nodes_.pop_back();
        nodes_[node] = Node{};
        return node;
    }
    nodes_.emplace_back();
    return static_cast<std::uint32_t>(nodes_.size() - 1);
}

Error Writer::add(const AddressRange& range, std::string_view label) {
    auto [place, added] = label_numbers_.try_emplace(std::string(label), static_cast<std::uint32_t>(labels_.size()));
    if (added) {
        if (label.size() > largest_size) return {say::long_text};
        if (labels_.size() >= label_bit) return {say::too_many_nodes};
        // An unordered_map keeps its keys in place when it rehashes, so the pointer stays good.
        // The position here equals the number stored in the map.
        labels_.push_back(&place->first);
    }
    Ref ref = label_bit | place->second;
    if (range.family == Family::ipv4) {
        Error error;
        for_each_block(Ipv4Range(static_cast<std::uint32_t>(range.first), static_cast<std::uint32_t>(range.last)), 32,
                       [&](std::uint32_t first, int prefix) {
                           // After the first failure the remaining blocks are passed over, while
                           // those already inserted stay in the tree.
                           if (!error) error = insert(ipv4_root_, 32, first, prefix, ref);
                       });
        return error;
    }
    // Set before the ::/96 test, so a range wholly inside ::/96 still makes the output an IPv6
    // tree although it adds no record.
    any_ipv6_ = true;
    // ::/96 is the IPv4 space's in an IPv6 tree.
    constexpr uint128 past_ipv4 = uint128{1} << 32;
    if (range.last < past_ipv4) return {};
    Error error;
    // A range that starts inside ::/96 is cut, not dropped: ::1 to ::1:0:0 keeps its last address,
    // 2^32.
    for_each_block(Ipv6Range(range.first < past_ipv4 ? past_ipv4 : range.first, range.last), 128,
                   [&](uint128 first, int prefix) {
                       if (!error) error = insert(ipv6_root_, 128, first, prefix, ref);
                   });
    return error;
}

Error Writer::insert(std::uint32_t root, int width, uint128 bits, int prefix, Ref label) {
    if (prefix == 0) {
        // A block of the whole space has no single record to stand in, so both records of the root
        // take the label.
        Node& whole = nodes_[root];
        if (whole.child[0] != empty || whole.child[1] != empty) return {say::overlap};
        whole.child[0] = whole.child[1] = label;
        return {};
    }
    // The nodes passed on the way down, for the way back up.
    std::uint32_t path[128];
    std::uint32_t node = root;
    for (int depth = 0;; ++depth) {
        int side = static_cast<int>(bits >> (width - 1 - depth) & 1);
        Ref ref = nodes_[node].child[side];
        if (depth == prefix - 1) {
            // Anything already here shares addresses with the block, whether it is a label or a
            // node leading to smaller blocks.
            if (ref != empty) return {say::overlap};
            nodes_[node].child[side] = label;
            // Two halves of one label make their parent that label, up to the root.
            while (node != root && nodes_[node].child[0] == nodes_[node].child[1]) {
                std::uint32_t parent = path[--depth];
                int parent_side = static_cast<int>(bits >> (width - 1 - depth) & 1);
                nodes_[parent].child[parent_side] = label;
                // The parent's record was overwritten first, so nothing refers to the node when it
                // becomes free for reuse.
                free_nodes_.push_back(node);
                node = parent;
            }
            return {};
        }
        // A label above the block's own depth already covers the whole block.
        if ((ref & label_bit) != 0) return {say::overlap};
        if (ref == empty) {
            // A new node's reference is its index plus 1, which must stay below label_bit or it
            // would read as a label.
            if (free_nodes_.empty() && nodes_.size() + 1 >= label_bit) return {say::too_many_nodes};
            std::uint32_t child = new_node();
            ref = child + 1;
            // Indexed afresh, since new_node may have moved the nodes.
            nodes_[node].child[side] = ref;
        }
        path[depth] = node;
        node = ref - 1;
    }
}

// Sets the record at depth - 1 to target if it is empty, making nodes on the way. A label or
// subtree from the input keeps its place, and the result is then false.
bool Writer::point_to(uint128 bits, int depth, Ref target) {
    std::uint32_t node = ipv6_root_;
    for (int at = 0;; ++at) {
        int side = static_cast<int>(bits >> (127 - at) & 1);
        Ref ref = nodes_[node].child[side];
        if (at == depth - 1) {
            if (ref != empty) return false;
            nodes_[node].child[side] = target;
            return true;
        }
        if ((ref & label_bit) != 0) return false;
        if (ref == empty) {
            ref = new_node() + 1;
            nodes_[node].child[side] = ref;
        }
        node = ref - 1;
    }
}

// Joins the trees, numbers the nodes, builds the data and then the metadata in memory, and starts
// on the sink after the last check that can fail. Joining changes the tree, which is why add must
// not follow.
Error Writer::write(ByteSink& sink) {
    std::uint32_t root = ipv4_root_;
    if (any_ipv6_) {
        root = ipv6_root_;
        // This reference is good only until the first point_to, which may grow nodes_.
        const Node& ipv4 = nodes_[ipv4_root_];
        if (ipv4.child[0] != empty || ipv4.child[1] != empty) {
            // Add keeps IPv6 ranges out of ::/96, so this record is free; an alias the input
            // already occupies is left as it is.
            point_to(0, ipv4_depth, ipv4_root_ + 1);
            for (const Alias& alias : ipv4_aliases) point_to(alias.bits, alias.depth, ipv4_root_ + 1);
        }
    }

    // The nodes numbered depth first from the root, each once though aliases reach the
    // IPv4 part again; the labels met on the way are the ones written.
    constexpr std::uint32_t unnumbered = ~std::uint32_t{0};
    // Sized after the joining, which may have added nodes. Freed nodes are not reached from the
    // root and get no number.
    std::vector<std::uint32_t> number(nodes_.size(), unnumbered);
    std::vector<std::uint32_t> order;
    std::vector<bool> label_used(labels_.size(), false);
    std::vector<std::uint32_t> pending{root};
    number[root] = 0;
    while (!pending.empty()) {
        std::uint32_t node = pending.back();
        pending.pop_back();
        order.push_back(node);
        // Side 1 is pushed first so that side 0 is popped first.
        for (int side = 1; side >= 0; --side) {
            Ref ref = nodes_[node].child[side];
            if ((ref & label_bit) != 0) {
                label_used[ref & ~label_bit] = true;
            } else if (ref != empty && number[ref - 1] == unnumbered) {
                // A mark that the node is already waiting, so a second link does not push it
                // again; the real number is set after the walk.
                number[ref - 1] = 0;
                pending.push_back(ref - 1);
            }
        }
    }
    for (std::uint32_t index = 0; index < order.size(); ++index) number[order[index]] = index;
    const auto node_count = static_cast<std::uint32_t>(order.size());

    // The data section: {KEY: LABEL} for each label used, the key written once and
    // pointed to after.
    std::string data;
    std::vector<std::uint32_t> offsets(labels_.size(), 0);
    // An empty record is written as node_count, so the record size must hold at least that.
    std::uint64_t largest = node_count;
    for (std::uint32_t label = 0; label < labels_.size(); ++label) {
        if (!label_used[label]) continue;
        if (data.size() > 0xffffffffu) return {say::too_large};
        offsets[label] = static_cast<std::uint32_t>(data.size());
        // Offsets only grow, so the last label's value ends up the largest.
        largest = std::uint64_t{node_count} + separator_size + data.size();
        put_control(data, Type::map, 1);
        // True for the first label written alone, when the data is just its map's control byte.
        // Later entries begin 0xe1 0x20 0x01: a map of one pair, then the pointer to offset 1.
        if (data.size() == 1) {
            if (Error error = put_string(data, options_.key)) return error;
        } else {
            // A pointer of one byte more to the key at offset 1.
            data += static_cast<char>(static_cast<unsigned>(Type::pointer) << 5);
            data += static_cast<char>(1);
        }
        put_string(data, *labels_[label]);
    }
    // Also keeps the 32-bit sums in value_of from wrapping.
    if (largest > 0xffffffffu) return {say::too_large};
    const int record_size = record_size_for(largest, options_.least_record_size);

    // The metadata first, so that nothing is written when it cannot be.
    std::string metadata(metadata_marker);
    // The count must match the keys written below; a new key needs it raised.
    put_control(metadata, Type::map, 9);
    auto key = [&](std::string_view name) { put_string(metadata, name); };
    key("binary_format_major_version");
    put_unsigned(metadata, Type::uint16, 2);
    key("binary_format_minor_version");
    put_unsigned(metadata, Type::uint16, 0);
    key("build_epoch");
    put_unsigned(metadata, Type::uint64, options_.build_epoch);
    key("database_type");
    if (Error error = put_string(metadata, options_.database_type)) return error;
    key("description");
    put_control(metadata, Type::map, options_.description.empty() ? 0 : 1);
    if (!options_.description.empty()) {
        key("en");
        if (Error error = put_string(metadata, options_.description)) return error;
    }
    key("ip_version");
    put_unsigned(metadata, Type::uint16, any_ipv6_ ? 6 : 4);
    key("languages");
    put_control(metadata, Type::array, 0);
    key("node_count");
    put_unsigned(metadata, Type::uint32, node_count);
    key("record_size");
    put_unsigned(metadata, Type::uint16, static_cast<std::uint64_t>(record_size));
    if (metadata.size() > metadata_reach) return {say::long_metadata};
    // A reader takes the last marker for the start of the metadata.
    if (metadata.find(metadata_marker, 1) != std::string::npos) return {say::marker_in_metadata};

    std::string part;
    // A part is handed over once it reaches part_size, so one more node, at most 8 bytes, is the
    // furthest it runs past.
    part.reserve(part_size + 8);
    auto value_of = [&](Ref ref) -> std::uint32_t {
        if (ref == empty) return node_count;
        // Label values start after the nodes and the separator: with 5 nodes and 16 separator
        // bytes, offset 0 is written as 21.
        if ((ref & label_bit) != 0) return node_count + separator_size + offsets[ref & ~label_bit];
        return number[ref - 1];
    };
    for (std::uint32_t node : order) {
        unsigned char bytes[8];
        write_node(bytes, record_size, value_of(nodes_[node].child[0]), value_of(nodes_[node].child[1]));
        // Two records of record_size bits take record_size / 4 bytes: 6, 7 or 8.
        part.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(record_size) / 4);
        if (part.size() >= part_size) {
            sink.write(part);
            part.clear();
        }
    }
    part.append(separator_size, '\0');
    sink.write(part);
    sink.write(data);

    // The sink's write returns nothing, so success here means that the bytes were handed over; a
    // sink that can fail has to keep that outcome itself.
    sink.write(metadata);
    return {};
}

}  // namespace netsift::mmdb
