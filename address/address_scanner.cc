// The address scanner: a quick skip to the next dot or colon, then the run around it.
#include "address/address_scanner.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "address/characters.h"
#include "address/reader.h"

namespace netsift {

namespace {

enum : unsigned char { other = 0, hex_letter = 1, digit = 2, colon = 4, dot = 8 };

// The classes follow the readers' own hex table.
constexpr std::array<unsigned char, 256> byte_classes = [] {
    std::array<unsigned char, 256> classes{};
    for (std::size_t c = 0; c < classes.size(); ++c) {
        unsigned value = hex_table.values[c];
        if (value < 10) classes[c] = digit;
        else if (value < 16) classes[c] = hex_letter;
    }
    classes[':'] = colon;
    classes['.'] = dot;
    return classes;
}();

inline unsigned char class_of(char c) { return byte_classes[static_cast<unsigned char>(c)]; }

// The first dot or colon at or after `from`. Every address holds one, and most bytes of a
// text are neither, so the search skips many bytes at a time: sixteen with SSE2 (baseline
// on x86-64), else eight in a 64-bit word.
std::size_t find_dot_or_colon(const char* data, std::size_t from, std::size_t size) {
    std::size_t index = from;
#if defined(__SSE2__)
    const __m128i dots = _mm_set1_epi8('.');
    const __m128i colons = _mm_set1_epi8(':');
    while (size - index >= 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + index));
        __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(block, dots), _mm_cmpeq_epi8(block, colons));
        // One bit a byte, the first byte in the lowest bit.
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
        if (mask != 0) return index + static_cast<std::size_t>(std::countr_zero(mask));
        index += 16;
    }
#else
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highs = 0x8080808080808080u;
    constexpr std::uint64_t dots = ones * '.';
    constexpr std::uint64_t colons = ones * ':';
    while (size - index >= 8) {
        std::uint64_t block;
        std::memcpy(&block, data + index, 8);
        std::uint64_t at_dot = block ^ dots;
        std::uint64_t at_colon = block ^ colons;
        // Nonzero exactly when some byte of at_dot or at_colon is zero.
        if ((((at_dot - ones) & ~at_dot) | ((at_colon - ones) & ~at_colon)) & highs) break;
        index += 8;
    }
#endif
    for (; index < size; ++index) {
        if (data[index] == '.' || data[index] == ':') return index;
    }
    return size;
}

// What the forward part of a run holds.
struct RunTail {
    std::size_t end = 0;
    int colons = 0;
    int dots = 0;
    bool letters = false;
    bool double_colon = false;
};

#if defined(__SSE2__)
// std::popcount is a library call unless the CPU's own instruction is enabled; sixteen bits
// take four steps.
inline int bit_count(unsigned mask) {
    mask = mask - ((mask >> 1) & 0x5555u);
    mask = (mask & 0x3333u) + ((mask >> 2) & 0x3333u);
    mask = (mask + (mask >> 4)) & 0x0f0fu;
    return static_cast<int>((mask + (mask >> 8)) & 0x1fu);
}

// One bit for each of the sixteen bytes in [low, high]; the bytes above 0x7f, negative as
// signed bytes, fall outside every range asked for here.
inline unsigned in_range(__m128i block, char low, char high) {
    __m128i above = _mm_cmpgt_epi8(block, _mm_set1_epi8(static_cast<char>(low - 1)));
    __m128i below = _mm_cmplt_epi8(block, _mm_set1_epi8(static_cast<char>(high + 1)));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(above, below)));
}

inline unsigned equal_to(__m128i block, char byte) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(byte))));
}
#endif

// The run from `from` on: where it ends, its colons and dots, whether it holds a hex letter
// and a "::". A run is 7 to 45 bytes when it is an address, so with SSE2 it is classified
// sixteen bytes at a time rather than a byte at a time, each with a branch of its own.
RunTail extend_run(const char* data, std::size_t from, std::size_t size) {
    RunTail tail;
    std::size_t index = from;
    bool after_colon = false;
#if defined(__SSE2__)
    while (size - index >= 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + index));
        unsigned colons = equal_to(block, ':');
        unsigned dots = equal_to(block, '.');
        // Digits and the colon are neighbours in ASCII; OR 0x20 makes a letter lower case.
        unsigned letters = in_range(_mm_or_si128(block, _mm_set1_epi8(0x20)), 'a', 'f');
        unsigned inside = in_range(block, '0', ':') | dots | letters;
        unsigned outside = ~inside & 0xffffu;
        // The bytes before the first one outside the run.
        unsigned taken = outside == 0 ? 0xffffu : (outside & (0u - outside)) - 1;
        colons &= taken;
        tail.colons += bit_count(colons);
        tail.dots += bit_count(dots & taken);
        tail.letters = tail.letters || (letters & taken) != 0;
        tail.double_colon = tail.double_colon || (colons & (colons >> 1)) != 0 || (after_colon && (colons & 1u) != 0);
        if (outside != 0) {
            tail.end = index + static_cast<std::size_t>(std::countr_zero(outside));
            return tail;
        }
        after_colon = (colons & 0x8000u) != 0;
        index += 16;
    }
#endif
    for (; index < size; ++index) {
        unsigned char kind = class_of(data[index]);
        if (kind == other) break;
        tail.colons += kind == colon;
        tail.dots += kind == dot;
        tail.letters = tail.letters || kind == hex_letter;
        tail.double_colon = tail.double_colon || (after_colon && kind == colon);
        after_colon = kind == colon;
    }
    tail.end = index;
    return tail;
}

// Reads the run [begin, end), the dots at its two ends left off, as an address of the family.
template <Family family>
bool read_run(const char* data, std::size_t begin, std::size_t end, FoundAddress& found) {
    while (begin < end && data[begin] == '.') ++begin;
    while (end > begin && data[end - 1] == '.') --end;
    std::string_view text(data + begin, end - begin);
    if constexpr (family == Family::ipv4) {
        std::uint32_t bits;
        if (!read_ipv4(text, bits)) return false;
        found = {begin, end, Address::ipv4(bits)};
    } else {
        uint128 bits;
        if (!read_ipv6(text, bits)) return false;
        found = {begin, end, Address::ipv6(bits)};
    }
    return true;
}

// Where an IPv6 address may start in the run [begin, end) that directly follows a letter:
// when the run's first colon is a single one with at most three hex digits before it
// ("IPv6:", "ip6:", "src:", or just ":" after "addr"), those digits and the colon end the
// word, and the address starts just after. Else, and for a run after any other byte, begin.
std::size_t address_after_word(const char* data, std::size_t begin, std::size_t end) {
    if (begin == 0) return begin;
    char before = data[begin - 1];
    if (!((before >= 'a' && before <= 'z') || (before >= 'A' && before <= 'Z'))) return begin;
    std::size_t colon = begin;
    while (colon < end && colon - begin < 3 && (class_of(data[colon]) & (digit | hex_letter)) != 0) ++colon;
    if (colon == end || data[colon] != ':' || (colon + 1 < end && data[colon + 1] == ':')) return begin;
    return colon + 1;
}

}  // namespace

bool AddressScanner::next(FoundAddress& found) {
    const char* data = line_.data();
    std::size_t size = line_.size();
    for (;;) {
        if (position_ < run_end_) {
            if (next_ipv4_in_run(found)) return true;
            position_ = run_end_;
        }
        std::size_t run_floor = position_;
        std::size_t mark = find_dot_or_colon(data, position_, size);
        if (mark == size) {
            position_ = size;
            return false;
        }
        // A dot or colon with no run byte after it ends a run of hex digits and that one
        // mark, which is no address ("sshd[42]: ", "/index.html"): skip it unread.
        if (mark + 1 == size || class_of(data[mark + 1]) == other) {
            position_ = mark + 1;
            continue;
        }
        RunTail tail = extend_run(data, mark, size);
        std::size_t end = tail.end;
        int colons = tail.colons;
        int dots = tail.dots;
        position_ = end;
        // Without "::" an IPv6 address has seven colons, or six before a dotted tail, and
        // IPv4 needs three dots: times of day in a log ("10:05:00.123") end here, before
        // the run is traced back to its start.
        bool maybe_ipv6 = colons >= 2 && (tail.double_colon || colons >= 6);
        if (!maybe_ipv6 && dots < 3) continue;
        // Before the mark the run holds hex digits only; the byte at the old position ends
        // the run before, so the run cannot reach back past it.
        std::size_t begin = mark;
        bool letters = tail.letters;
        for (; begin > run_floor && class_of(data[begin - 1]) != other; --begin) {
            letters |= class_of(data[begin - 1]) == hex_letter;
        }
        if (maybe_ipv6) {
            std::size_t after_word = address_after_word(data, begin, end);
            if (after_word != begin && read_run<Family::ipv6>(data, after_word, end, found)) return true;
            if (read_run<Family::ipv6>(data, begin, end, found)) return true;
        }
        if (dots >= 3 && colons == 0 && !letters) {
            // The common case, a run of digits and dots alone, is its own dotted run: read it
            // here rather than search it again for dotted runs.
            if (read_run<Family::ipv4>(data, begin, end, found)) return true;
            continue;
        }
        // Four dotted groups need three dots.
        if (dots >= 3) {
            position_ = begin;
            run_end_ = end;
        }
    }
}

// The dotted runs of digits inside the run [position_, run_end_).
bool AddressScanner::next_ipv4_in_run(FoundAddress& found) {
    const char* data = line_.data();
    while (position_ < run_end_) {
        std::size_t begin = position_;
        while (begin < run_end_ && (class_of(data[begin]) & (digit | dot)) == 0) ++begin;
        std::size_t end = begin;
        int dots = 0;
        for (; end < run_end_ && (class_of(data[end]) & (digit | dot)) != 0; ++end) dots += data[end] == '.';
        position_ = end;
        if (dots >= 3 && read_run<Family::ipv4>(data, begin, end, found)) return true;
    }
    return false;
}

}  // namespace netsift
