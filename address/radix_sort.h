// Sorting fixed-size records by an integer key, least significant digit first; and ranges
// by their first address: one pass deals them into 2^11 buckets by the top digit of the
// bits they differ in, then each bucket, small enough to stay in the cache, is sorted by
// digits on the bits below.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <span>
#include <vector>

#include "address/bits.h"
#include "address/uint128.h"

namespace netsift {
template <class Bits>
struct Range;
}  // namespace netsift

namespace netsift::radix {

inline constexpr int digit_bits = 11;
inline constexpr std::size_t digit_count = std::size_t{1} << digit_bits;
using Counts = std::array<std::size_t, digit_count>;

// The top digit of a key is (first - low) >> shift: below 2^11 and in the keys' order for
// every first in [low, high]; the bits below the shift are left to the buckets.
template <class Bits>
struct TopDigit {
    Bits low = 0;
    int shift = 0;

    TopDigit() = default;
    TopDigit(Bits lowest, Bits highest) : low(lowest) {
        if (lowest != highest) shift = std::max(0, highest_bit(static_cast<Bits>(highest ^ lowest)) + 1 - digit_bits);
    }
    std::size_t of(Bits first) const { return static_cast<std::size_t>((first - low) >> shift); }
};

// The lowest and highest first address of a list that is not empty, and whether its
// ranges already stand in order of their first addresses.
template <class Bits>
struct FirstBounds {
    Bits low;
    Bits high;
    bool in_order;
};

template <class Bits>
FirstBounds<Bits> first_bounds(std::span<const Range<Bits>> ranges) {
    Bits low = ranges[0].first;
    Bits high = low;
    Bits previous = low;
    bool in_order = true;
    for (const Range<Bits>& range : ranges) {
        low = std::min(low, range.first);
        high = std::max(high, range.first);
        in_order = in_order && previous <= range.first;
        previous = range.first;
    }
    return {low, high, in_order};
}

template <class Bits>
void count_top(std::span<const Range<Bits>> ranges, const TopDigit<Bits>& top, Counts& counts) {
    for (const Range<Bits>& range : ranges) ++counts[top.of(range.first)];
}

// Moves each range to next[its bucket], the next free place of that bucket in `out`.
template <class Bits>
void deal_top(std::span<const Range<Bits>> ranges, const TopDigit<Bits>& top, Counts& next, Range<Bits>* out) {
    for (const Range<Bits>& range : ranges) out[next[top.of(range.first)]++] = range;
}

// Sorts `size` records by key(record), an unsigned integer of `key_bits` bits, stable,
// least significant digit first: digits of at most 11 bits each and no wider than the
// count needs, since a pass costs its digit's counts beside the records; as few as cover
// the bits. One pass counts them all, and a digit every record shares costs no pass. The
// deals go back and forth between `records` and the room for `size` records that
// spare_of() gives, asked for at the first pass; returns where the sorted records are. A
// few passes over fixed-size records, where a comparison sort of a million of them
// spends most of its time.
namespace digits_detail {

// The passes of sort_by_digits with digits of `width` bits; `fixed` is that width when it
// is known when compiled (the whole 11 bits), so that its shifts and masks are constants.
template <int fixed, class Record, class Key, class SpareOf>
Record* sort_passes(Record* records, std::size_t size, int passes, int width, Key& key, SpareOf& spare_of) {
    const int bits = fixed != 0 ? fixed : width;
    const std::size_t mask = (std::size_t{1} << bits) - 1;
    auto digit_of = [&](const Record& record, int pass) {
        return static_cast<std::size_t>(key(record) >> (pass * bits)) & mask;
    };
    thread_local std::vector<std::size_t> counts;
    counts.assign(static_cast<std::size_t>(passes) << bits, 0);
    for (std::size_t index = 0; index < size; ++index) {
        auto value = key(records[index]);
        for (int pass = 0; pass < passes; ++pass) {
            ++counts[(static_cast<std::size_t>(pass) << bits) + (static_cast<std::size_t>(value >> (pass * bits)) & mask)];
        }
    }
    Record* source = records;
    Record* target = nullptr;
    for (int pass = 0; pass < passes; ++pass) {
        std::size_t* digit = counts.data() + (static_cast<std::size_t>(pass) << bits);
        if (digit[digit_of(source[0], pass)] == size) continue;
        if (target == nullptr) target = spare_of();
        std::size_t sum = 0;
        for (std::size_t value = 0; value <= mask; ++value) {
            std::size_t here = digit[value];
            digit[value] = sum;
            sum += here;
        }
        for (std::size_t index = 0; index < size; ++index) target[digit[digit_of(source[index], pass)]++] = source[index];
        std::swap(source, target);
    }
    return source;
}

}  // namespace digits_detail

template <class Record, class Key, class SpareOf>
Record* sort_by_digits(Record* records, std::size_t size, int key_bits, Key&& key, SpareOf&& spare_of) {
    if (size < 2 || key_bits == 0) return records;
    int widest = std::clamp(static_cast<int>(std::bit_width(size)), 8, digit_bits);
    int passes = (key_bits + widest - 1) / widest;
    int width = (key_bits + passes - 1) / passes;
    if (width == digit_bits) {
        return digits_detail::sort_passes<digit_bits>(records, size, passes, width, key, spare_of);
    }
    return digits_detail::sort_passes<0>(records, size, passes, width, key, spare_of);
}

// The same over a list: `scratch` is the second buffer of the deals, kept for the next
// sort, so that its pages are touched once.
template <class Record, class Key>
void sort_by_digits(std::vector<Record>& records, int key_bits, Key&& key, std::vector<Record>& scratch) {
    Record* sorted = sort_by_digits(records.data(), records.size(), key_bits, key, [&] {
        scratch.resize(records.size());
        return scratch.data();
    });
    if (sorted != records.data()) records.swap(scratch);
}

// Sorts one bucket, in place, whose keys differ only in the low `bits` bits of first - low;
// the passes go through a buffer of the bucket's size that each thread keeps.
template <class Bits>
void sort_bucket(std::span<Range<Bits>> bucket, Bits low, int bits) {
    std::size_t size = bucket.size();
    if (bits == 0) return;
    if (size < 64) {
        std::sort(bucket.begin(), bucket.end(), [](const Range<Bits>& a, const Range<Bits>& b) { return a.first < b.first; });
        return;
    }
    thread_local std::vector<Range<Bits>> spare;
    Range<Bits>* sorted = sort_by_digits(
        bucket.data(), size, bits, [low](const Range<Bits>& range) { return static_cast<Bits>(range.first - low); },
        [&] {
            if (spare.size() < size) spare.resize(size);
            return spare.data();
        });
    if (sorted != bucket.data()) std::memcpy(static_cast<void*>(bucket.data()), sorted, size * sizeof(Range<Bits>));
}

// Runs task(i) for each i below count, in any order, perhaps on several threads at once:
// how the caller lends its threads to a sort.
using ForEachTask = std::function<void(std::size_t count, const std::function<void(std::size_t)>& task)>;

void one_after_another(std::size_t count, const std::function<void(std::size_t)>& task);

// The ranges of every part in one list sorted by first address, ranges with the same first
// address in any order; the parts are left empty. Each step that reads every range runs
// one task a part or a group of buckets through for_each.
template <class Bits>
std::vector<Range<Bits>> sort_parts_by_first(std::vector<std::vector<Range<Bits>>>& parts,
                                             const ForEachTask& for_each = one_after_another) {
    auto by_first = [](const Range<Bits>& a, const Range<Bits>& b) { return a.first < b.first; };
    std::size_t total = 0;
    for (const auto& part : parts) total += part.size();
    auto flattened = [&] {
        std::vector<Range<Bits>> all;
        if (parts.size() == 1) {
            all.swap(parts[0]);
        } else {
            all.reserve(total);
            for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        }
        parts.clear();
        return all;
    };
    if (total < 256) {
        std::vector<Range<Bits>> all = flattened();
        std::sort(all.begin(), all.end(), by_first);
        return all;
    }
    // The steps that read every range go a chunk at a time, so that one large part (a
    // list read into one builder) is counted and dealt on every thread too, and many small
    // parts (the pieces of a list read on threads) make few chunks, each worth a thread.
    // The chunks follow the parts' order whatever the threads, so the answer is the same
    // bytes. A chunk is a run of spans, each within one part.
    std::size_t chunk_size = std::max<std::size_t>(std::size_t{1} << 16, total / 64);
    std::vector<std::span<const Range<Bits>>> spans;
    std::vector<std::size_t> chunk_starts{0};  // spans
    std::size_t in_chunk = 0;
    for (const auto& part : parts) {
        for (std::size_t begin = 0; begin < part.size(); begin += chunk_size) {
            spans.emplace_back(part.data() + begin, std::min(chunk_size, part.size() - begin));
            in_chunk += spans.back().size();
            if (in_chunk >= chunk_size) {
                chunk_starts.push_back(spans.size());
                in_chunk = 0;
            }
        }
    }
    if (chunk_starts.back() != spans.size()) chunk_starts.push_back(spans.size());
    const std::size_t chunks = chunk_starts.size() - 1;
    auto each_span = [&](std::size_t chunk, auto&& step) {
        for (std::size_t span = chunk_starts[chunk]; span < chunk_starts[chunk + 1]; ++span) step(spans[span]);
    };
    std::vector<FirstBounds<Bits>> bounds(spans.size());
    for_each(chunks, [&](std::size_t chunk) {
        for (std::size_t span = chunk_starts[chunk]; span < chunk_starts[chunk + 1]; ++span) {
            bounds[span] = first_bounds(spans[span]);
        }
    });
    Bits low = bounds[0].low;
    Bits high = bounds[0].high;
    // Ranges that came in order (a sorted list, a table, the parts of one read in pieces)
    // are in order as they stand: each span is, and starts where the one before ended.
    bool in_order = true;
    for (std::size_t span = 0; span < spans.size(); ++span) {
        low = std::min(low, bounds[span].low);
        high = std::max(high, bounds[span].high);
        in_order = in_order && bounds[span].in_order &&
                   (span == 0 || spans[span - 1].back().first <= spans[span].front().first);
    }
    if (low == high || in_order) return flattened();
    TopDigit<Bits> top(low, high);
    std::vector<Counts> counts(chunks);
    for_each(chunks, [&](std::size_t chunk) {
        counts[chunk].fill(0);
        each_span(chunk, [&](std::span<const Range<Bits>> ranges) { count_top(ranges, top, counts[chunk]); });
    });
    // Each chunk deals into its own places of each bucket: after the chunks before it. The
    // counts are walked a chunk at a time, in the order they lie in memory.
    std::vector<std::size_t> starts(digit_count + 1, 0);
    for (const Counts& chunk_counts : counts) {
        for (std::size_t bucket = 0; bucket < digit_count; ++bucket) starts[bucket + 1] += chunk_counts[bucket];
    }
    for (std::size_t bucket = 0; bucket < digit_count; ++bucket) starts[bucket + 1] += starts[bucket];
    std::vector<std::size_t> places(starts.begin(), starts.end() - 1);
    for (Counts& chunk_counts : counts) {
        for (std::size_t bucket = 0; bucket < digit_count; ++bucket) {
            std::size_t here = chunk_counts[bucket];
            chunk_counts[bucket] = places[bucket];
            places[bucket] += here;
        }
    }
    // Ranges are left unset when made, so the list costs no pass of zeros; its pages are
    // first touched by the tasks that deal into it.
    std::vector<Range<Bits>> sorted(total);
    for_each(chunks, [&](std::size_t chunk) {
        each_span(chunk, [&](std::span<const Range<Bits>> ranges) { deal_top(ranges, top, counts[chunk], sorted.data()); });
    });
    spans.clear();
    parts.clear();
    constexpr std::size_t groups = 64;
    std::vector<std::size_t> group_starts{0};  // buckets
    for (std::size_t bucket = 0; bucket < digit_count; ++bucket) {
        if (starts[bucket + 1] * groups >= total * group_starts.size()) group_starts.push_back(bucket + 1);
    }
    if (group_starts.back() != digit_count) group_starts.push_back(digit_count);
    for_each(group_starts.size() - 1, [&](std::size_t group) {
        for (std::size_t bucket = group_starts[group]; bucket < group_starts[group + 1]; ++bucket) {
            std::size_t begin = starts[bucket];
            std::size_t size = starts[bucket + 1] - begin;
            if (size > 1) sort_bucket(std::span<Range<Bits>>(sorted.data() + begin, size), low, top.shift);
        }
    });
    return sorted;
}

// Sorts one list by first address, ranges with the same first address in any order.
template <class Bits>
void sort_by_first(std::vector<Range<Bits>>& ranges, const ForEachTask& for_each = one_after_another) {
    std::vector<std::vector<Range<Bits>>> parts;
    parts.push_back(std::move(ranges));
    ranges = sort_parts_by_first(parts, for_each);
}

}  // namespace netsift::radix
