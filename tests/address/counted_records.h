// Counted records as tests compare them: each key with its whole count, however it is kept.
#pragma once

#include <vector>

#include "address/count_table.h"

namespace netsift::testing {

template <class Bits>
struct WholeCount {
    Bits key;
    Count count;

    friend bool operator==(const WholeCount&, const WholeCount&) = default;
};

template <class Bits>
std::vector<WholeCount<Bits>> whole_counts(const CountedRecords<Bits>& counted) {
    std::vector<WholeCount<Bits>> whole;
    for (const Counted<Bits>& record : counted.records) whole.push_back({record.key, counted.count(record)});
    return whole;
}

// Records of the given counts, in the order given, each kept as a table keeps it.
template <class Bits>
CountedRecords<Bits> counted_records(const std::vector<WholeCount<Bits>>& whole) {
    CountedRecords<Bits> counted;
    for (const WholeCount<Bits>& record : whole) counted.records.push_back(counted.record(record.key, record.count));
    return counted;
}

}  // namespace netsift::testing
