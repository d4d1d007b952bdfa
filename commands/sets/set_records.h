// The records of the list commands' answers: a set's blocks or ranges, a diff's changes
// and the counts, in text or JSON; the files of a set are lists/set_file_output.h's.
#pragma once

#include "address/range_set.h"
#include "io/output_stream.h"
#include "lists/list_files.h"
#include "lists/set_output.h"

namespace netsift {

enum class SetView { blocks, ranges, count };

// What a list command's options ask for: the view, how the lines hold their entries,
// the set's output and the threads.
struct ListSettings {
    SetView view = SetView::blocks;
    bool json = false;
    bool by_label = false;  // merge: each label's entries merged on their own
    ListLayout layout;  // how the inputs' lines hold their entries
    SetOutput output;
    unsigned jobs = 1;
};

// IPv4 first, then IPv6, as plain lines or JSON; a count always names both families, so
// scripts can rely on two lines.
void write_set(OutputStream& out, const ListSettings& settings, const RangeSet& set);

// The blocks or ranges of a set as write_set writes them (no count), each with the label:
// "CIDR LABEL", or in JSON a "label" member last.
void write_labelled_set(OutputStream& out, const ListSettings& settings, const RangeSet& set, std::string_view label);

// Both families' changes, IPv4 first; a count gives four lines, each family's added and
// removed addresses. Each side is shaped as merge shapes a list: --reduce weighs the
// blocks of that side alone.
void write_changes(OutputStream& out, const ListSettings& settings, const RangeSet& removed, const RangeSet& added);

}  // namespace netsift
