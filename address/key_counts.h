// Counts per key however many keys there are: a table while they sit in the cache, then
// sorted runs with batches merged in.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "address/bits.h"
#include "address/count_table.h"
#include "address/radix_sort.h"

namespace netsift {

// Counts per key that stay fast however many keys there are: a CountTable while the keys
// are few enough for its slots to sit in the cache, then sorted runs. Past that point a
// table waits on memory for every key; instead the keys are gathered as they come, and
// each full batch is radix sorted and merged into one key-ordered run of counts. A batch
// holds at least as many keys as the run, so each merge is paid for by the keys that
// filled the batch, and memory follows the distinct keys: the run, its merge buffer and
// the batch with its sort scratch. The run is already in key order when the counts are
// taken.
template <class Bits>
class KeyCounts {
public:
    // Adds `count` to the key's count. False when the sum would pass 2^64 - 1; the count
    // is then left as it was. Once sorting, a count of one joins the batch and another is
    // checked against the counts merged so far; a sum the batch would take past 2^64 - 1
    // stays at 2^64 - 1, as the table's does.
    bool add(Bits key, std::uint64_t count) {
        if (!sorted_) return add_to_table(key, count);
        if (count == 1) {
            add_ones(&key, 1);
            return true;
        }
        auto found = std::lower_bound(run_.begin(), run_.end(), key,
                                      [](const Counted<Bits>& record, Bits wanted) { return record.key < wanted; });
        if (found == run_.end() || found->key != key) return add_to_table(key, count);
        if (found->count > UINT64_MAX - count) return false;
        found->count += count;
        return true;
    }

    // Adds one to the count of each key: one occurrence each.
    void add_ones(const Bits* keys, std::size_t size) {
        if (!sorted_) {
            table_.add_ones(keys, size);
            if (table_.size() > table_limit) start_sorting();
            return;
        }
        if (batch_.capacity() < batch_limit()) batch_.reserve(batch_limit());
        batch_.insert(batch_.end(), keys, keys + size);
        if (batch_.size() >= batch_limit()) merge_batch();
    }

    // Adds weights[at] to the count of keys[at], for each: occurrences that weigh other than
    // one (a packet's bytes, a number a line gives); a weight of 0 adds no key. The caller
    // keeps every sum within 2^64 - 1: a total of all the weights that fits bounds them.
    // Once sorting, the keys and weights are gathered and merged into the run as a batch
    // of ones is.
    void add_weighted(const Bits* keys, const std::uint64_t* weights, std::size_t size) {
        if (!sorted_) {
            table_.add_weighted(keys, weights, size);
            if (table_.size() > table_limit) start_sorting();
            return;
        }
        if (weighted_.capacity() < batch_limit()) weighted_.reserve(batch_limit());
        for (std::size_t at = 0; at < size; ++at) {
            if (weights[at] != 0) weighted_.push_back({keys[at], weights[at]});
        }
        if (weighted_.size() >= batch_limit()) merge_weighted();
    }

    // Adds every count of another in: counts of pieces of one input add up to the counts
    // of the whole. False as add() is, the counts that would pass left as they were.
    bool add(const KeyCounts& other) {
        bool fits = true;
        other.table_.for_each([&](Bits key, std::uint64_t count) { fits = add(key, count) && fits; });
        if (!other.batch_.empty()) add_ones(other.batch_.data(), other.batch_.size());
        for (const Counted<Bits>& record : other.weighted_) fits = add(record.key, record.count) && fits;
        if (other.run_.empty()) return fits;
        start_sorting();
        merge_batch();
        merged_.clear();
        merged_.reserve(run_.size() + other.run_.size());
        auto mine = run_.begin();
        for (const Counted<Bits>& record : other.run_) {
            while (mine != run_.end() && mine->key < record.key) merged_.push_back(*mine++);
            if (mine != run_.end() && mine->key == record.key) {
                Counted<Bits> sum = *mine++;
                if (sum.count > UINT64_MAX - record.count) {
                    fits = false;
                } else {
                    sum.count += record.count;
                }
                merged_.push_back(sum);
            } else {
                merged_.push_back(record);
            }
        }
        merged_.insert(merged_.end(), mine, run_.end());
        run_.swap(merged_);
        return fits;
    }

    bool empty() const { return table_.size() == 0 && run_.empty() && batch_.empty() && weighted_.empty(); }

    // Every key with its count in key order; the counts are left empty, their memory freed.
    std::vector<Counted<Bits>> take_sorted() {
        std::vector<Counted<Bits>> scratch;
        return take_sorted(scratch);
    }
    // The same, handing over the merge buffer as `scratch` for a sort of the records: its
    // pages are in memory already.
    std::vector<Counted<Bits>> take_sorted(std::vector<Counted<Bits>>& scratch) {
        start_sorting();
        merge_batch();
        merge_weighted();
        std::vector<Counted<Bits>> records = std::move(run_);
        scratch = std::move(merged_);
        *this = KeyCounts();
        return records;
    }

private:
    // Past this many keys a table's slots no longer sit in the cache.
    static constexpr std::size_t table_limit = std::size_t{1} << 16;
    static constexpr std::size_t least_batch = (std::size_t{4} << 20) / sizeof(Bits);

    std::size_t batch_limit() const { return std::max(least_batch, run_.size()); }

    // The table holds no more keys than the run, so merging it in is paid for by the keys
    // that filled it.
    bool add_to_table(Bits key, std::uint64_t count) {
        bool fits = table_.add(key, count);
        if (table_.size() > std::max(table_limit, run_.size())) start_sorting();
        return fits;
    }

    // Moves the table's keys into the run: once sorting, the table only holds keys added
    // with a count since the last merge, none of them in the run.
    void start_sorting() {
        if (table_.size() == 0 && sorted_) return;
        sorted_ = true;
        std::vector<Counted<Bits>> table = table_.take_sorted(merged_);
        if (run_.empty()) {
            run_ = std::move(table);
            return;
        }
        merged_.clear();
        merged_.reserve(run_.size() + table.size());
        std::merge(run_.begin(), run_.end(), table.begin(), table.end(), std::back_inserter(merged_),
                   [](const Counted<Bits>& a, const Counted<Bits>& b) { return a.key < b.key; });
        run_.swap(merged_);
    }

    // Sorts the batch and merges it into the run, each run of equal keys one count.
    void merge_batch() {
        if (batch_.empty()) return;
        if (table_.size() != 0) start_sorting();
        radix::sort_by_digits(batch_, bits_in<Bits>, [](Bits key) { return key; }, batch_scratch_);
        merged_.clear();
        merged_.reserve(run_.size() + batch_.size());
        auto mine = run_.begin();
        const Bits* key = batch_.data();
        const Bits* end = key + batch_.size();
        while (key != end) {
            const Bits* same = key + 1;
            while (same != end && *same == *key) ++same;
            std::uint64_t ones = static_cast<std::uint64_t>(same - key);
            while (mine != run_.end() && mine->key < *key) merged_.push_back(*mine++);
            if (mine != run_.end() && mine->key == *key) {
                // A count at 2^64 - 1 stays there, as the table leaves it.
                std::uint64_t count = mine->count;
                merged_.push_back({*key, count > UINT64_MAX - ones ? UINT64_MAX : count + ones});
                ++mine;
            } else {
                merged_.push_back({*key, ones});
            }
            key = same;
        }
        merged_.insert(merged_.end(), mine, run_.end());
        run_.swap(merged_);
        batch_.clear();
    }

    // Sorts the weighted batch and merges it into the run, the weights of each key summed.
    void merge_weighted() {
        if (weighted_.empty()) return;
        if (table_.size() != 0) start_sorting();
        radix::sort_by_digits(weighted_, bits_in<Bits>, [](const Counted<Bits>& record) { return record.key; },
                              weighted_scratch_);
        merged_.clear();
        merged_.reserve(run_.size() + weighted_.size());
        auto mine = run_.begin();
        for (auto record = weighted_.begin(); record != weighted_.end();) {
            Bits key = record->key;
            std::uint64_t sum = 0;
            for (; record != weighted_.end() && record->key == key; ++record) sum = saturated_sum(sum, record->count);
            while (mine != run_.end() && mine->key < key) merged_.push_back(*mine++);
            if (mine != run_.end() && mine->key == key) sum = saturated_sum(sum, (mine++)->count);
            merged_.push_back({key, sum});
        }
        merged_.insert(merged_.end(), mine, run_.end());
        run_.swap(merged_);
        weighted_.clear();
    }

    // A sum the caller's bound keeps within 2^64 - 1 stays at 2^64 - 1 past it, as the
    // table's does.
    static std::uint64_t saturated_sum(std::uint64_t a, std::uint64_t b) {
        return a > UINT64_MAX - b ? UINT64_MAX : a + b;
    }

    CountTable<Bits> table_;
    bool sorted_ = false;
    std::vector<Counted<Bits>> run_;     // key order, each key once
    std::vector<Counted<Bits>> merged_;  // the next run while a merge builds it
    std::vector<Bits> batch_;            // keys of one occurrence each, in the order added
    std::vector<Bits> batch_scratch_;
    std::vector<Counted<Bits>> weighted_;  // keys of a weight each, in the order added
    std::vector<Counted<Bits>> weighted_scratch_;
};

}  // namespace netsift
