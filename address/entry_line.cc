// Splitting a list's line into its entry and its label, as views into the line.
#include "address/entry_line.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "address/characters.h"
#include "address/text.h"

namespace netsift {

namespace {

constexpr std::string_view byte_order_mark = "\xef\xbb\xbf";

#if defined(__SSE2__)
// The first byte of data[pos, size) that hits(block) marks among sixteen, or `size`; a
// text shorter than sixteen bytes is tested byte by byte with stops(c). The bytes after
// the last whole block are tested in the sixteen that end the text, those before `pos`
// shifted out, so that a field's end is found without a loop over its last bytes.
template <class Hits, class Stops>
std::size_t first_hit(const char* data, std::size_t pos, std::size_t size, Hits&& hits, Stops&& stops) {
    while (size - pos >= 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
        // One bit a byte, the first byte in the lowest bit.
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits(block)));
        if (mask != 0) return pos + static_cast<std::size_t>(std::countr_zero(mask));
        pos += 16;
    }
    if (pos < size && size >= 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + size - 16));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits(block))) >> (16 - (size - pos));
        return mask != 0 ? pos + static_cast<std::size_t>(std::countr_zero(mask)) : size;
    }
    while (pos < size && !stops(data[pos])) ++pos;
    return pos;
}
#else
template <class Stops>
std::size_t first_hit(const char* data, std::size_t pos, std::size_t size, Stops&& stops) {
    while (pos < size && !stops(data[pos])) ++pos;
    return pos;
}
#endif

// The bytes that matter to a layout: blanks and comment marks, less its own delimiter, so
// that a tab- or semicolon-separated table keeps its fields.
class LineBytes {
public:
    explicit LineBytes(char delimiter) : delimiter_(delimiter) {}

    bool blank(char c) const { return is_blank(c) && c != delimiter_; }
    bool comment(char c) const { return (c == '#' || c == ';') && c != delimiter_; }
    // Where an unquoted field stops.
    bool field_end(char c) const { return delimiter_ == 0 ? blank(c) || comment(c) : c == delimiter_ || comment(c); }

    // The first byte at or after `pos` where an unquoted field stops, or `size`. The
    // fields of a long table are most of its bytes, so with SSE2 (baseline on x86-64)
    // sixteen are tested at once: for a delimiter, it and the two comment marks; for
    // runs of blanks, the three blanks and the marks.
    std::size_t field_end_from(const char* data, std::size_t pos, std::size_t size) const {
#if defined(__SSE2__)
        const __m128i hash = _mm_set1_epi8('#');
        const __m128i semicolon = _mm_set1_epi8(';');
        const __m128i first = _mm_set1_epi8(delimiter_ == 0 ? ' ' : delimiter_);
        const __m128i tab = _mm_set1_epi8('\t');
        const __m128i carriage_return = _mm_set1_epi8('\r');
        auto hits = [&](__m128i block) {
            __m128i found = _mm_or_si128(_mm_cmpeq_epi8(block, first),
                                         _mm_or_si128(_mm_cmpeq_epi8(block, hash), _mm_cmpeq_epi8(block, semicolon)));
            if (delimiter_ == 0) {
                found = _mm_or_si128(found, _mm_or_si128(_mm_cmpeq_epi8(block, tab), _mm_cmpeq_epi8(block, carriage_return)));
            }
            return found;
        };
        return first_hit(data, pos, size, hits, [this](char c) { return field_end(c); });
#else
        return first_hit(data, pos, size, [this](char c) { return field_end(c); });
#endif
    }

    // The first byte at or after `pos` that is a quote or a comment mark, or `size`: past
    // the fields a layout reads, only these can still change what the line gives.
    std::size_t quote_or_comment_from(const char* data, std::size_t pos, std::size_t size) const {
        auto stops = [this](char c) { return c == '"' || comment(c); };
#if defined(__SSE2__)
        // A comment mark that is the delimiter marks nothing: a quote stands in its place.
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i hash = _mm_set1_epi8(comment('#') ? '#' : '"');
        const __m128i semicolon = _mm_set1_epi8(comment(';') ? ';' : '"');
        auto hits = [&](__m128i block) {
            return _mm_or_si128(_mm_cmpeq_epi8(block, quote),
                                _mm_or_si128(_mm_cmpeq_epi8(block, hash), _mm_cmpeq_epi8(block, semicolon)));
        };
        return first_hit(data, pos, size, hits, stops);
#else
        return first_hit(data, pos, size, stops);
#endif
    }

    std::string_view trim(std::string_view text) const {
        while (!text.empty() && blank(text.front())) text.remove_prefix(1);
        while (!text.empty() && blank(text.back())) text.remove_suffix(1);
        return text;
    }

private:
    char delimiter_;
};

// NAME:FIRST-LAST, the P2P form: the name is all before the last colon, and what follows
// it must be a range of two IPv4 addresses, so an IPv6 entry is never taken for one.
bool split_p2p(std::string_view text, std::string_view& name, std::string_view& range) {
    std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return false;
    std::string_view rest = trim_blanks(text.substr(colon + 1));
    std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos) return false;
    std::uint32_t value = 0;
    if (!read_ipv4(trim_blanks(rest.substr(0, dash)), value) || !read_ipv4(trim_blanks(rest.substr(dash + 1)), value)) {
        return false;
    }
    name = trim_blanks(text.substr(0, colon));
    range = rest;
    return true;
}

std::string_view number_text(std::size_t value, char (&digits)[decimal_text_capacity]) {
    return {digits, static_cast<std::size_t>(write_decimal(digits, value) - digits)};
}

bool empty_field(ReadProblem& problem, std::size_t field) {
    char wanted[decimal_text_capacity];
    problem.say({"field ", number_text(field, wanted), " is empty"});
    return false;
}

// The entry and the labels a line gives, before the P2P name is looked for.
struct LineParts {
    std::string_view entry;
    std::string_view last;
    // A range's two fields as they stand in the line, quotes and all between them.
    std::string_view both_fields;
    std::string_view label_field;
    bool label_has_doubled_quotes = false;
    std::string_view comment;
    bool settled = false;
};

// A table's line: fields apart by the delimiter or by runs of blanks, a field in double
// quotes holding delimiters, comment marks and "" for a quote.
bool split_fields(std::string_view line, const LineLayout& layout, LineParts& parts, ReadProblem& problem) {
    const LineBytes bytes(layout.delimiter);
    const std::size_t size = line.size();
    std::size_t pos = 0;
    std::size_t fields = 0;
    bool content = false;
    bool entry_found = false;
    bool last_found = false;
    // Where the range's two fields begin and end, quotes included.
    std::size_t both_begin = size;
    std::size_t both_end = 0;
    for (;;) {
        while (pos < size && bytes.blank(line[pos])) ++pos;
        if (pos < size && bytes.comment(line[pos])) {
            parts.comment = trim_blanks(line.substr(pos + 1));
            parts.settled = true;
            break;
        }
        if (layout.delimiter == 0 && pos == size) break;
        ++fields;
        std::string_view field;
        bool doubled = false;
        const std::size_t field_begin = pos;
        std::size_t field_end = pos;
        if (pos < size && line[pos] == '"') {
            std::size_t start = ++pos;
            for (;;) {
                if (pos == size) {
                    problem.say({"no closing quote"});
                    return false;
                }
                if (line[pos] == '"') {
                    if (pos + 1 < size && line[pos + 1] == '"') {
                        doubled = true;
                        pos += 2;
                        continue;
                    }
                    break;
                }
                ++pos;
            }
            field = line.substr(start, pos - start);
            ++pos;  // the closing quote
            field_end = pos;
            while (pos < size && bytes.blank(line[pos])) ++pos;
            bool ends = pos == size || bytes.comment(line[pos]) ||
                        (layout.delimiter == 0 ? pos > start + field.size() + 1 : line[pos] == layout.delimiter);
            if (!ends) {
                problem.say({"text after a closing quote"});
                return false;
            }
        } else {
            std::size_t start = pos;
            pos = bytes.field_end_from(line.data(), pos, size);
            field = bytes.trim(line.substr(start, pos - start));
            field_end = start + field.size();
        }
        if (!field.empty()) content = true;
        if (fields == layout.field || fields == layout.last_field) {
            (fields == layout.field ? parts.entry : parts.last) = field;
            (fields == layout.field ? entry_found : last_found) = true;
            both_begin = std::min(both_begin, field_begin);
            both_end = std::max(both_end, field_end);
        }
        if (fields == layout.label_field) {
            parts.label_field = field;
            parts.label_has_doubled_quotes = doubled;
        }
        if (pos < size && fields >= layout.field && fields >= layout.last_field && fields >= layout.label_field) {
            parts.settled = true;
            // The fields wanted are read, and one held text: the rest of the line is walked
            // field by field only when a quote in it may open a field that must close. Else
            // all it can give is a comment, from its first mark on.
            if (content) {
                std::size_t mark = bytes.quote_or_comment_from(line.data(), pos, size);
                if (mark == size) break;
                if (line[mark] != '"') {
                    parts.comment = trim_blanks(line.substr(mark + 1));
                    break;
                }
            }
        }
        if (pos < size && layout.delimiter != 0 && line[pos] == layout.delimiter) {
            ++pos;
            continue;
        }
        if (pos == size) break;
    }
    if (!content) return true;  // blank, a comment, or delimiters only
    if (!entry_found) return refuse_missing_field(problem, layout.field, fields);
    if (parts.entry.empty()) return empty_field(problem, layout.field);
    if (layout.last_field != 0) {
        if (!last_found) return refuse_missing_field(problem, layout.last_field, fields);
        if (parts.last.empty()) return empty_field(problem, layout.last_field);
        parts.both_fields = line.substr(both_begin, both_end - both_begin);
    }
    return true;
}

// A plain line: the entry is all before the first comment mark.
void split_plain(std::string_view line, LineParts& parts) {
    const char* data = line.data();
    std::size_t mark = 0;
    while (mark < line.size() && data[mark] != '#' && data[mark] != ';') ++mark;
    parts.entry = trim_blanks(line.substr(0, mark));
    if (mark < line.size()) {
        parts.comment = trim_blanks(line.substr(mark + 1));
        parts.settled = true;
    }
}

}  // namespace

bool refuse_missing_field(ReadProblem& problem, std::size_t field, std::size_t fields) {
    char wanted[decimal_text_capacity];
    char held[decimal_text_capacity];
    problem.say({"no field ", number_text(field, wanted), ", the line has ", number_text(fields, held)});
    return false;
}

std::string_view entry_text(std::string_view line) {
    if (const void* hash = std::memchr(line.data(), '#', line.size())) {
        line = line.substr(0, static_cast<std::size_t>(static_cast<const char*>(hash) - line.data()));
    }
    return trim_blanks(line);
}

bool holds_comment(std::string_view line) {
    std::string_view text = entry_text(line);
    std::string_view kept = trim_blanks(line);
    return text.data() + text.size() < kept.data() + kept.size();
}

std::string_view without_byte_order_mark(std::string_view line) {
    if (line.starts_with(byte_order_mark)) line.remove_prefix(byte_order_mark.size());
    return line;
}

bool split_entry_line(std::string_view line, const LineLayout& layout, EntryLine& result, ReadProblem& problem) {
    result = EntryLine{};
    LineParts parts;
    if (layout.field == 0) {
        split_plain(line, parts);
    } else if (!split_fields(line, layout, parts, problem)) {
        return false;
    }
    result.settled = parts.settled;
    if (parts.entry.empty()) return true;
    result.entry = parts.entry;
    result.written = parts.entry;
    if (layout.last_field != 0) {
        // Two addresses, never a P2P line: the fields are the range.
        result.last = parts.last;
        result.written = parts.both_fields;
        result.label = parts.label_field.empty() ? parts.comment : parts.label_field;
        result.label_has_doubled_quotes = !parts.label_field.empty() && parts.label_has_doubled_quotes;
        return true;
    }
    std::string_view name;
    std::string_view range;
    bool p2p = parts.entry.find(':') != std::string_view::npos && split_p2p(parts.entry, name, range);
    if (p2p) result.entry = range;
    if (!parts.label_field.empty()) {
        result.label = parts.label_field;
        result.label_has_doubled_quotes = parts.label_has_doubled_quotes;
    } else if (p2p && !name.empty()) {
        result.label = name;
    } else {
        result.label = parts.comment;
    }
    return true;
}

char* write_undoubled_quotes(char* out, std::string_view text) {
    for (std::size_t index = 0; index < text.size(); ++index) {
        *out++ = text[index];
        if (text[index] == '"' && index + 1 < text.size() && text[index + 1] == '"') ++index;
    }
    return out;
}

void append_own_label(std::string& labels, const EntryLine& line) {
    std::size_t start = labels.size();
    if (line.label_has_doubled_quotes) {
        labels.resize(start + line.label.size());
        char* out = labels.data() + start;
        labels.resize(start + static_cast<std::size_t>(write_undoubled_quotes(out, line.label) - out));
    } else {
        labels += line.label;
    }
    std::replace(labels.begin() + static_cast<std::ptrdiff_t>(start), labels.end(), '\t', ' ');
}

}  // namespace netsift
