// The seam between a set and the file of its target: a writer is handed the elements in
// order, family by family, and writes each as it comes, so no file is ever held whole.
#pragma once

#include <memory>
#include <string_view>

#include "address/address.h"
#include "io/output_stream.h"
#include "formats/set_file.h"

namespace netsift {

// One element of a set: a block, or a range written whole, or a route filter's line.
struct SetElement {
    Address first;  // the block's network address, or the range's first address
    Address last;
    int prefix = -1;  // the block's length; -1 for a range that is written whole
    // The lengths of the routes inside the block that a route filter's line permits; both
    // the block's own length for a block or one route.
    int shortest = -1;
    int longest = -1;
    std::string_view label;  // empty when labels are not asked for

    bool is_block() const { return prefix >= 0; }
};

enum class Change { removed, added };

// A whole file is begin_file, then begin_family, element for each, end_family, for each family the target
// holds (IPv4 first), then end_file. A change in place (for targets whose traits say
// `changes`) is begin_changes, changed for each, end_changes, for each family and each
// change in the order adds_first gives, between begin_delta and end_delta; an element whose label alone
// changed comes as removed and added, or only as added where relabel_by_adding.
class SetWriter {
public:
    virtual ~SetWriter() = default;

    virtual void begin_file();
    virtual void begin_family(Family family, uint128 elements);
    virtual void element(const SetElement& element) = 0;
    virtual void end_family(Family family);
    virtual void end_file();

    // ipset adds before it deletes, so that an address in both stays blocked; the others
    // delete first, as a set of intervals takes no overlapping element.
    virtual bool adds_first() const { return false; }
    // ipset's add -exist gives an element present a new comment.
    virtual bool relabel_by_adding() const { return false; }
    virtual void begin_delta();
    virtual void begin_changes(Family family, Change change);
    virtual void changed(const SetElement& element);
    virtual void end_changes(Family family, Change change);
    virtual void end_delta();
};

// The writer of the file's target, writing into out. Lines end with a line feed on every
// platform: the files are read by the targets' own loaders, not shown.
std::unique_ptr<SetWriter> make_set_writer(OutputStream& out, const SetFile& file);

}  // namespace netsift
