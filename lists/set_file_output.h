// A set handed to its target's writer element by element: a whole file, the changes
// between two sides, or a list of routes; and the guards that refuse a file before any of
// it is written.
#pragma once

#include <cstdint>
#include <string>

#include "io/output_stream.h"
#include "lists/labelled_set.h"
#include "lists/route_list.h"
#include "lists/set_output.h"

namespace netsift {

// The elements each family of a side comes to in the target's file.
struct SideSize {
    uint128 ipv4 = 0;
    uint128 ipv6 = 0;
};

// The plans of a side and the elements they write; the elements are counted only where
// the target or the plan needs the count.
struct SidePlan {
    FamilyPlans plans;
    SideSize size;
};
SidePlan plan_side(const SetOutput& output, const SetSide& side);

// Why the file must not be written ("the answer is empty, which would empty the set: ..."),
// or "": an empty answer, unless allowed, or a family of more elements than the target holds.
std::string whole_file_refusal(const SetOutput& output, const SetSide& side, const SidePlan& plan);

// The whole file of the side.
void write_set_file(OutputStream& out, const SetOutput& output, const SetSide& side, const SidePlan& plan);

// The changes that turn the target holding old's file into one holding new's: the count of
// elements changed (0: the file changes nothing).
std::uint64_t write_set_changes(OutputStream& out, const SetOutput& output, const SetSide& old_side,
                                const SidePlan& old_plan, const SetSide& new_side, const SidePlan& new_plan);

// The routes as the target's file, or as plain lines (CIDR, CIDR le N, CIDR ge N le M) with
// no file; aggregated when the output asks.
void write_route_file(OutputStream& out, const SetOutput& output, const RouteList& routes);

}  // namespace netsift
