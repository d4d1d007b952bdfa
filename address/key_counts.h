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
// taken. A count past 2^64 - 2 is kept beside the run (CountedRecords), so a record stays
// a key and 64 bits.
template <class Bits>
class KeyCounts {
public:
    // Adds `count` (1 or more) to the key's count. The caller keeps every count within
    // 2^128 - 1, as the table's does. Once sorting, a count of one joins the batch and
    // another is added to the counts merged so far.
    void add(Bits key, Count count) {
        if (!sorted_) return add_to_table(key, count);
        if (count == 1) {
            add_ones(&key, 1);
            return;
        }
        auto found = std::lower_bound(run_.records.begin(), run_.records.end(), key,
                                      [](const Counted<Bits>& record, Bits wanted) { return record.key < wanted; });
        if (found == run_.records.end() || found->key != key) return add_to_table(key, count);
        add_to_record(*found, count);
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
    // one (a packet's bytes, a number a line gives); a weight of 0 adds no key. Once
    // sorting, the keys and weights are gathered and merged into the run as a batch of
    // ones is.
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
    // of the whole.
    void add(const KeyCounts& other) {
        other.table_.for_each([&](Bits key, Count count) { add(key, count); });
        if (!other.batch_.empty()) add_ones(other.batch_.data(), other.batch_.size());
        for (const Counted<Bits>& record : other.weighted_) add(record.key, record.count);
        if (other.run_.records.empty()) return;
        start_sorting();
        merge_batch();
        begin_merge(other.run_.records.size());
        auto mine = run_.records.begin();
        for (const Counted<Bits>& record : other.run_.records) {
            while (mine != run_.records.end() && mine->key < record.key) merged_.push_back(*mine++);
            if (mine != run_.records.end() && mine->key == record.key) {
                merged_.push_back(*mine++);
                add_to_record(merged_.back(), other.run_.count(record));
            } else {
                merged_.push_back(run_.record(record.key, other.run_.count(record)));
            }
        }
        end_merge(mine);
    }

    bool empty() const {
        return table_.size() == 0 && run_.records.empty() && batch_.empty() && weighted_.empty();
    }

    // Every key with its count in key order; the counts are left empty, their memory freed.
    CountedRecords<Bits> take_sorted() {
        std::vector<Counted<Bits>> scratch;
        return take_sorted(scratch);
    }
    // The same, handing over the merge buffer as `scratch` for a sort of the records: its
    // pages are in memory already.
    CountedRecords<Bits> take_sorted(std::vector<Counted<Bits>>& scratch) {
        start_sorting();
        merge_batch();
        merge_weighted();
        CountedRecords<Bits> records = std::move(run_);
        scratch = std::move(merged_);
        *this = KeyCounts();
        return records;
    }

private:
    // Past this many keys a table's slots no longer sit in the cache.
    static constexpr std::size_t table_limit = std::size_t{1} << 16;
    static constexpr std::size_t least_batch = (std::size_t{4} << 20) / sizeof(Bits);

    std::size_t batch_limit() const { return std::max(least_batch, run_.records.size()); }

    // The table holds no more keys than the run, so merging it in is paid for by the keys
    // that filled it.
    void add_to_table(Bits key, Count count) {
        table_.add(key, count);
        if (table_.size() > std::max(table_limit, run_.records.size())) start_sorting();
    }

    // Adds to a record of the run, or of the next run being merged: a count that passes
    // 2^64 - 2 moves beside the records, one moved already grows there.
    template <class Amount>
    void add_to_record(Counted<Bits>& record, Amount amount) {
        // The common sum, below the mark, in 64 bits; a moved record's mark fails the test.
        if (amount < moved_count && record.count < moved_count - low_half(amount)) {
            record.count += low_half(amount);
        } else if (record.count == moved_count) {
            run_.wide.add(record.key, amount);
        } else {
            record = run_.record(record.key, Count{record.count} + amount);
        }
    }

    void begin_merge(std::size_t more) {
        merged_.clear();
        merged_.reserve(run_.records.size() + more);
    }
    // The records of the run from `mine` on close the merged run, which becomes the run.
    void end_merge(typename std::vector<Counted<Bits>>::iterator mine) {
        merged_.insert(merged_.end(), mine, run_.records.end());
        run_.records.swap(merged_);
    }

    // Moves the table's keys into the run: once sorting, the table only holds keys added
    // with a count since the last merge, none of them in the run.
    void start_sorting() {
        if (table_.size() == 0 && sorted_) return;
        sorted_ = true;
        CountedRecords<Bits> table = table_.take_sorted(merged_);
        table.wide.for_each([&](Bits key, Count count) { run_.wide.add(key, count); });
        if (run_.records.empty()) {
            run_.records = std::move(table.records);
            return;
        }
        begin_merge(table.records.size());
        std::merge(run_.records.begin(), run_.records.end(), table.records.begin(), table.records.end(),
                   std::back_inserter(merged_),
                   [](const Counted<Bits>& a, const Counted<Bits>& b) { return a.key < b.key; });
        run_.records.swap(merged_);
    }

    // Sorts the batch and merges it into the run, each run of equal keys one count.
    void merge_batch() {
        if (batch_.empty()) return;
        if (table_.size() != 0) start_sorting();
        radix::sort_by_digits(batch_, bits_in<Bits>, [](Bits key) { return key; }, batch_scratch_);
        begin_merge(batch_.size());
        auto mine = run_.records.begin();
        const Bits* key = batch_.data();
        const Bits* end = key + batch_.size();
        while (key != end) {
            const Bits* same = key + 1;
            while (same != end && *same == *key) ++same;
            std::uint64_t ones = static_cast<std::uint64_t>(same - key);
            while (mine != run_.records.end() && mine->key < *key) merged_.push_back(*mine++);
            if (mine != run_.records.end() && mine->key == *key) {
                Counted<Bits> record = *mine++;
                add_to_record(record, ones);
                merged_.push_back(record);
            } else {
                merged_.push_back({*key, ones});
            }
            key = same;
        }
        end_merge(mine);
        batch_.clear();
    }

    // Sorts the weighted batch and merges it into the run, the weights of each key summed.
    void merge_weighted() {
        if (weighted_.empty()) return;
        if (table_.size() != 0) start_sorting();
        radix::sort_by_digits(weighted_, bits_in<Bits>, [](const Counted<Bits>& record) { return record.key; },
                              weighted_scratch_);
        begin_merge(weighted_.size());
        auto mine = run_.records.begin();
        for (auto record = weighted_.begin(); record != weighted_.end();) {
            Bits key = record->key;
            // The sum in 64 bits and the 2^64s it carried, nearly always none.
            std::uint64_t sum = 0;
            std::uint64_t carried = 0;
            for (; record != weighted_.end() && record->key == key; ++record) {
                carried += __builtin_add_overflow(sum, record->count, &sum);
            }
            while (mine != run_.records.end() && mine->key < key) merged_.push_back(*mine++);
            Counted<Bits> summed = mine != run_.records.end() && mine->key == key ? *mine++ : Counted<Bits>{key, 0};
            if (carried == 0) {
                add_to_record(summed, sum);
            } else {
                add_to_record(summed, make_uint128(carried, sum));
            }
            merged_.push_back(summed);
        }
        end_merge(mine);
        weighted_.clear();
    }

    CountTable<Bits> table_;
    bool sorted_ = false;
    CountedRecords<Bits> run_;           // key order, each key once
    std::vector<Counted<Bits>> merged_;  // the next run while a merge builds it
    std::vector<Bits> batch_;            // keys of one occurrence each, in the order added
    std::vector<Bits> batch_scratch_;
    std::vector<Counted<Bits>> weighted_;  // keys of a weight each (as a count), in the order added
    std::vector<Counted<Bits>> weighted_scratch_;
};

}  // namespace netsift
