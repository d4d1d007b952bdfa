// A set written as the file a firewall loads in one step: `ipset restore` or `nft -f`.
// Both replace what the named sets held, whether or not they exist yet; IPv4 goes into
// NAME, IPv6 into NAME6. Lines end with a line feed on every platform: the loaders are Linux's.
#pragma once

#include "address/range_set.h"
#include "io/output_stream.h"
#include "lists/set_output.h"

namespace netsift {

// ipset: NAME and NAME6 are created when missing (hash:net), a temporary NAME.tmp is
// filled and swapped with NAME, then destroyed; so is NAME6.tmp for NAME6.
void write_ipset_file(OutputStream& out, const SetOutput& output, const FamilyPlans& plans, const RangeSet& set);

// nft: the table and both interval sets are added when missing, flushed and filled in the
// one transaction of `nft -f`, the elements in statements of `nft_chunk` each. With
// `ranges`, each range is one element FIRST-LAST instead of its blocks.
inline constexpr std::size_t nft_chunk = 4096;
void write_nft_file(OutputStream& out, const SetOutput& output, const FamilyPlans& plans, const RangeSet& set,
                    bool ranges);

}  // namespace netsift
