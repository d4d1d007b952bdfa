// One line of a list read by the list's layout: the entries it gives, each with its text,
// or why the line is refused; and the labels a list keeps.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "address/address.h"
#include "address/entry_line.h"
#include "address/reader.h"
#include "address/text.h"

namespace netsift {

// Which entries a list keeps by their own labels (the label field, the P2P name, the
// comment or the RIR row's country, as append_own_label words it): with any --only-label,
// those labelled exactly one of them; less those labelled exactly one --skip-label. An
// entry without a label of its own has the empty label.
class LabelFilter {
public:
    void only(std::string_view label) { only_.emplace_back(label); }
    void skip(std::string_view label) { skip_.emplace_back(label); }
    bool active() const { return !only_.empty() || !skip_.empty(); }
    bool keeps(std::string_view own_label) const;

private:
    std::vector<std::string> only_;
    std::vector<std::string> skip_;
};

// How a command reads its lists: the layout of their lines and the labels they keep.
struct ListLayout {
    LineLayout lines;
    LabelFilter labels = {};
};

// One entry of a line; the views last until the next line is read.
class LineEntry {
public:
    LineEntry(const AddressRange& entry_range, std::string_view text, std::string_view as_written,
              const EntryLine* parts, char* canonical = nullptr)
        : range(entry_range), written(as_written), line(parts), text_(text), canonical_(canonical) {}

    AddressRange range;
    // What stands in the line: the text, a P2P name included, or both fields of a range.
    std::string_view written;
    // The line's parts, its label among them; for entries found in text, the entry alone.
    const EntryLine* line;

    // The entry as people see it in the list: its text, or for a range of two fields and
    // an RIR row the range in canonical form, since the fields apart say little alone.
    // That form is written only when asked for, into the reader's room.
    std::string_view text() const {
        if (canonical_ == nullptr) return text_;
        return {canonical_, static_cast<std::size_t>(write_canonical_entry(canonical_, range) - canonical_)};
    }

private:
    std::string_view text_;
    char* canonical_;  // room for the canonical form, when that is the text
};

// Reads the lines of one list, one after another, as its layout says.
class ListLineReader {
public:
    explicit ListLineReader(const ListLayout& layout) : layout_(layout) {}
    ListLineReader(const ListLineReader&) = delete;
    ListLineReader& operator=(const ListLineReader&) = delete;

    enum class Result { none, entries, bad };
    // One line, its byte order mark already taken off; `cut` when only its first bytes were
    // read. `entries` when it gave one or more entries its labels keep; `bad` with reason().
    Result read(std::string_view line, bool cut);

    const std::vector<LineEntry>& entries() const { return entries_; }
    std::string_view reason() const { return reason_; }

private:
    // Keeps the entry when the filter keeps its label.
    void keep(const LineEntry& entry);
    Result read_found(std::string_view line);

    const ListLayout& layout_;
    EntryLine parts_;
    ReadProblem problem_;
    std::string_view reason_;
    std::vector<LineEntry> entries_;
    // Entries found in text each have parts of their own.
    std::vector<EntryLine> found_parts_;
    char range_text_[range_text_capacity];
    std::string label_;  // the own label at hand, for the filter
};

}  // namespace netsift
