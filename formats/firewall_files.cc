// The ipset restore file and the nft file of a set.
#include "formats/firewall_files.h"

#include <bit>
#include <string>

#include "address/text.h"
#include "io/buffer_text.h"

namespace netsift {

namespace {

// The longest line: an element statement's head with nft's longest table and set names, then
// one element.
constexpr std::size_t line_capacity = 640;

char* write_block(char* out, const PrefixPlan& plan, uint128 first, int prefix) {
    return write_network(out, {{plan.family(), first}, prefix});
}

void write_line(OutputStream& out, std::string_view text) {
    char* p = out.reserve(text.size() + 1);
    p = put_text(p, text);
    *p++ = '\n';
    out.commit(p);
}

// Every set netsift writes may grow as the list does: one fixed maximum for NAME and its
// temporary alike, as ipset takes an existing set for the same only with the same maximum.
constexpr std::string_view ipset_maximum = " maxelem 4294967295 -exist";

// The initial table of the temporary set: a slot an entry up to 2^24, grown by ipset beyond.
std::uint64_t ipset_hash_size(uint128 entries) {
    constexpr std::uint64_t smallest = 1024;
    constexpr std::uint64_t largest = std::uint64_t{1} << 24;
    if (entries <= smallest) return smallest;
    if (entries >= largest) return largest;
    return std::bit_ceil(static_cast<std::uint64_t>(entries));
}

template <class Bits>
void write_ipset_family(OutputStream& out, const std::string& name, const PrefixPlan& plan, const RangeSet& set,
                        std::span<const Range<Bits>> ranges) {
    std::string family = plan.family() == Family::ipv4 ? " hash:net family inet" : " hash:net family inet6";
    std::string temporary = name + ".tmp";
    uint128 entries = planned_entries(plan, count_blocks(set, plan.family()));
    write_line(out, "create " + name + family + " hashsize 1024" + std::string(ipset_maximum));
    write_line(out, "create " + temporary + family + " hashsize " + std::to_string(ipset_hash_size(entries)) +
                        std::string(ipset_maximum));
    write_line(out, "flush " + temporary);
    std::string lead = "add " + temporary + " ";
    for (const Range<Bits>& range : ranges) {
        bool going = for_each_planned_block(range, plan, [&](Bits first, int prefix) {
            char* p = out.reserve(line_capacity);
            p = write_block(put_text(p, lead), plan, first, prefix);
            *p++ = '\n';
            out.commit(p);
            return !out.failed();
        });
        if (!going) return;
    }
    write_line(out, "swap " + temporary + " " + name);
    write_line(out, "destroy " + temporary);
}

// Element statements of nft_chunk elements each, one element a line.
class NftElements {
public:
    NftElements(OutputStream& out, std::string statement) : out_(out), statement_(std::move(statement)) {}
    ~NftElements() {
        if (in_chunk_ > 0) write_line(out_, "\n}");
    }
    NftElements(const NftElements&) = delete;
    NftElements& operator=(const NftElements&) = delete;

    // Room for one element; end() takes the end of what was written there.
    char* begin() {
        if (in_chunk_ == nft_chunk) {
            write_line(out_, "\n}");
            in_chunk_ = 0;
        }
        char* p = out_.reserve(line_capacity);
        if (in_chunk_ == 0) return put_text(put_text(p, statement_), " {\n\t");
        return put_text(p, ",\n\t");
    }
    bool end(char* p) {
        out_.commit(p);
        ++in_chunk_;
        return !out_.failed();
    }

private:
    OutputStream& out_;
    std::string statement_;
    std::size_t in_chunk_ = 0;
};

template <class Bits>
void write_nft_elements(OutputStream& out, const std::string& statement, const PrefixPlan& plan,
                        std::span<const Range<Bits>> ranges, bool as_ranges) {
    if (ranges.empty()) return;
    NftElements elements(out, statement);
    for (const Range<Bits>& range : ranges) {
        if (as_ranges) {
            char* p = write_address(elements.begin(), {plan.family(), range.first});
            if (range.last != range.first) p = write_address(put_text(p, "-"), {plan.family(), range.last});
            if (!elements.end(p)) return;
            continue;
        }
        bool going = for_each_planned_block(
            range, plan, [&](Bits first, int prefix) { return elements.end(write_block(elements.begin(), plan, first, prefix)); });
        if (!going) return;
    }
}

}  // namespace

void write_ipset_file(OutputStream& out, const SetOutput& output, const FamilyPlans& plans, const RangeSet& set) {
    write_ipset_family(out, output.name, plans.ipv4, set, set.ipv4());
    if (out.failed()) return;
    write_ipset_family(out, output.name + "6", plans.ipv6, set, set.ipv6());
}

void write_nft_file(OutputStream& out, const SetOutput& output, const FamilyPlans& plans, const RangeSet& set,
                    bool ranges) {
    std::string where = output.nft_family + " " + output.table + " ";
    std::string name6 = output.name + "6";
    write_line(out, "add table " + output.nft_family + " " + output.table);
    write_line(out, "add set " + where + output.name + " { type ipv4_addr; flags interval; }");
    write_line(out, "add set " + where + name6 + " { type ipv6_addr; flags interval; }");
    write_line(out, "flush set " + where + output.name);
    write_line(out, "flush set " + where + name6);
    write_nft_elements(out, "add element " + where + output.name, plans.ipv4, set.ipv4(), ranges);
    if (out.failed()) return;
    write_nft_elements(out, "add element " + where + name6, plans.ipv6, set.ipv6(), ranges);
}

}  // namespace netsift
