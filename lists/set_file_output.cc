// Elements of sets, of their changes and of route lists, handed to a writer as they are made.
#include "lists/set_file_output.h"

#include <memory>

#include "address/prefix_plan.h"
#include "address/route_filter.h"
#include "address/text.h"
#include "formats/set_writer.h"
#include "io/buffer_text.h"

namespace netsift {

namespace {

// Picks a side's ranges by address type, so the templates below name no family themselves. The
// primary template has no body: each address type needs its own specialization.
template <class Bits>
std::span<const Range<Bits>> ranges_of(const SetSide& side);
template <>
std::span<const Ipv4Range> ranges_of(const SetSide& side) { return side.ipv4; }
template <>
std::span<const Ipv6Range> ranges_of(const SetSide& side) { return side.ipv6; }

// The argument's value is ignored and only its type chooses; callers pass Bits{}, and the result
// can be a constexpr variable.
constexpr Family family_of(std::uint32_t) { return Family::ipv4; }
constexpr Family family_of(uint128) { return Family::ipv6; }

// The elements of one family of a side, one at a time: its ranges whole, or the blocks its
// plan writes, each with its range's label.
template <class Bits>
class SideElements {
public:
    // blocks_ is built from ranges_, so ranges_ must stay declared before it: members are
    // initialized in the order of their declaration, not of this list.
    SideElements(const SetSide& side, const PrefixPlan& plan, bool whole_ranges)
        : side_(side), ranges_(ranges_of<Bits>(side)), blocks_(ranges_, plan), whole_ranges_(whole_ranges) {
        entries_ = family_of(Bits{}) == Family::ipv4 ? side.ipv4_entries : side.ipv6_entries;
    }

    // Fills the element and returns true, or returns false once the side is used up. Each call
    // overwrites the address, length and label fields, so callers can pass the same element again.
    bool next(SetElement& element) {
        constexpr Family family = family_of(Bits{});
        std::size_t index = 0;
        if (whole_ranges_) {
            if (next_range_ == ranges_.size()) return false;
            index = next_range_++;
            element.first = {family, ranges_[index].first};
            element.last = {family, ranges_[index].last};
            // A whole range need not be one CIDR, so -1 stands for "no length" in all three
            // fields.
            element.prefix = element.shortest = element.longest = -1;
        } else {
            Bits first;
            int prefix;
            if (!blocks_.next(first, prefix)) return false;
            index = blocks_.range_index();
            element.first = {family, first};
            element.last = last_address({element.first, prefix});
            element.prefix = element.shortest = element.longest = prefix;
        }
        // A side without entries gives empty labels. Otherwise entries_ runs parallel to ranges_
        // and needs one entry for each range, as it is indexed by the range's position.
        element.label = entries_.empty() ? std::string_view() : side_.entries->label(entries_[index]);
        return true;
    }

private:
    const SetSide& side_;
    std::span<const Range<Bits>> ranges_;
    std::span<const std::uint32_t> entries_;  // of each range, whose label it carries
    PlannedBlocks<Bits> blocks_;
    bool whole_ranges_;
    std::size_t next_range_ = 0;
};

const PrefixPlan& plan_of(const FamilyPlans& plans, Family family) {
    return family == Family::ipv4 ? plans.ipv4 : plans.ipv6;
}

// Announces the family with its element count before the first element, then streams the elements
// without collecting them. The count is the one plan_side made, and stays 0 where plan_side saw no
// need to count.
template <class Bits>
void write_family(OutputStream& out, SetWriter& writer, const SetOutput& output, const SetSide& side,
                  const SidePlan& plan) {
    constexpr Family family = family_of(Bits{});
    writer.begin_family(family, family == Family::ipv4 ? plan.size.ipv4 : plan.size.ipv6);
    SideElements<Bits> elements(side, plan_of(plan.plans, family), output.file->ranges);
    SetElement element;
    while (!out.failed() && elements.next(element)) writer.element(element);
    writer.end_family(family);
}

// One family's changes of one kind: a walk of both sides' elements in address order. Each
// side's elements are apart, so an element of one side either stands in the other at the
// same first address or not at all.
template <class Bits>
std::uint64_t write_family_changes(OutputStream& out, SetWriter& writer, const SetOutput& output, Change change,
                                   const SetSide& old_side, const SidePlan& old_plan, const SetSide& new_side,
                                   const SidePlan& new_plan) {
    constexpr Family family = family_of(Bits{});
    SideElements<Bits> old_elements(old_side, plan_of(old_plan.plans, family), output.file->ranges);
    SideElements<Bits> new_elements(new_side, plan_of(new_plan.plans, family), output.file->ranges);
    SetElement was, is;
    // Both sides are primed with their first element before the walk. From here on, `was` and `is`
    // hold a valid element only while old_left and new_left are true.
    bool old_left = old_elements.next(was);
    bool new_left = new_elements.next(is);
    std::uint64_t changes = 0;
    // The heading is opened at the first change, so a family without changes of this kind gets
    // neither a beginning nor an end.
    auto emit = [&](const SetElement& element) {
        if (changes++ == 0) writer.begin_changes(family, change);
        writer.changed(element);
    };
    bool removing = change == Change::removed;
    while ((old_left || new_left) && !out.failed()) {
        // The old element starts first, or the new side has run out: no new element has this first
        // address, so it counts only in the removing pass. The old side alone moves on, and the
        // next branch mirrors this for additions.
        if (old_left && (!new_left || was.first < is.first)) {
            if (removing) emit(was);
            old_left = old_elements.next(was);
        } else if (new_left && (!old_left || is.first < was.first)) {
            if (!removing) emit(is);
            new_left = new_elements.next(is);
        } else {
            bool same = was.last == is.last;
            bool relabelled = same && was.label != is.label;
            if (!same || relabelled) {
                // A changed label alone is normally a removal and an addition. Where the writer
                // relabels by adding, the removal is left out, so the relabelling counts as one
                // change instead of two.
                if (removing && !(relabelled && writer.relabel_by_adding())) emit(was);
                if (!removing) emit(is);
            }
            old_left = old_elements.next(was);
            new_left = new_elements.next(is);
        }
    }
    if (changes > 0) writer.end_changes(family, change);
    return changes;
}

// Works out the number of elements from the block counts and the plan, without making the blocks.
template <class Bits>
uint128 count_elements(const SetSide& side, const PrefixPlan& plan) {
    return planned_entries(plan, count_blocks(ranges_of<Bits>(side)));
}

std::string decimal(uint128 value) {
    char text[count_text_capacity];
    return std::string(text, write_count(text, {0, value}));
}

}  // namespace

SidePlan plan_side(const SetOutput& output, const SetSide& side) {
    SidePlan plan;
    // Block counts matter to plans_for only when it reduces, so without a percentage empty counts
    // do and the ranges are not walked for them.
    bool counted = output.reduce_percent.has_value();
    plan.plans = counted ? plans_for(output, count_blocks(side.ipv4), count_blocks(side.ipv6))
                         : plans_for(output, BlockCounts{}, BlockCounts{});
    const TargetTraits& traits = traits_of(output.file->target);
    // With whole ranges each range is one element. Otherwise blocks are counted only for ipset and
    // for targets with a limit; for the others size stays 0, which means "not counted" and not
    // "empty".
    if (output.file->ranges) {
        plan.size = {side.ipv4.size(), side.ipv6.size()};
    } else if (traits.target == Target::ipset || traits.family_limit > 0) {
        plan.size = {count_elements<std::uint32_t>(side, plan.plans.ipv4), count_elements<uint128>(side, plan.plans.ipv6)};
    }
    return plan;
}

std::string whole_file_refusal(const SetOutput& output, const SetSide& side, const SidePlan& plan) {
    const TargetTraits& traits = traits_of(output.file->target);
    // Only families the target takes are looked at: a side of IPv6 ranges alone is empty for a
    // target that takes IPv4 only.
    bool empty = !(traits.ipv4 && side.holds(Family::ipv4)) && !(traits.ipv6 && side.holds(Family::ipv6));
    if (empty && !output.allow_empty && traits.target != Target::template_text) {
        return "the answer is empty, and a file of it would empty the " + std::string(traits.format) +
               " set: nothing written (--allow-empty writes it)";
    }
    if (traits.family_limit == 0) return "";
    for (auto [family, size] : {std::pair{"IPv4", plan.size.ipv4}, std::pair{"IPv6", plan.size.ipv6}}) {
        // A family of exactly the limit passes. The sizes are real counts here, since plan_side
        // counts for every target whose limit is above 0.
        if (size > traits.family_limit) {
            return "the " + std::string(family) + " part holds " + decimal(size) + " entries, more than the " +
                   decimal(traits.family_limit) + " a " + std::string(traits.format) + " list takes: nothing written";
        }
    }
    return "";
}

// Makes no check of its own for an empty or oversized answer; that is whole_file_refusal's part,
// to be asked before this call. The plan must come from plan_side for the same output and side, or
// the announced counts and the elements disagree.
void write_set_file(OutputStream& out, const SetOutput& output, const SetSide& side, const SidePlan& plan) {
    std::unique_ptr<SetWriter> writer = make_set_writer(out, *output.file);
    const TargetTraits& traits = traits_of(output.file->target);
    writer->begin_file();
    if (traits.ipv4) write_family<std::uint32_t>(out, *writer, output, side, plan);
    if (traits.ipv6 && !out.failed()) write_family<uint128>(out, *writer, output, side, plan);
    writer->end_file();
}

std::uint64_t write_set_changes(OutputStream& out, const SetOutput& output, const SetSide& old_side,
                                const SidePlan& old_plan, const SetSide& new_side, const SidePlan& new_plan) {
    std::unique_ptr<SetWriter> writer = make_set_writer(out, *output.file);
    const TargetTraits& traits = traits_of(output.file->target);
    // The writer decides which kind goes first. Each kind is a separate walk over both sides, so
    // the elements are made anew for it and none are held in memory.
    Change first = writer->adds_first() ? Change::added : Change::removed;
    Change second = first == Change::added ? Change::removed : Change::added;
    std::uint64_t changes = 0;
    writer->begin_delta();
    for (Change change : {first, second}) {
        if (traits.ipv4) {
            changes += write_family_changes<std::uint32_t>(out, *writer, output, change, old_side, old_plan, new_side,
                                                           new_plan);
        }
    }
    // IPv6 follows once both kinds of IPv4 changes are out. After a failed stream the walks stop
    // before emitting, so the sum then covers only what was handed over until the failure.
    for (Change change : {first, second}) {
        if (traits.ipv6) {
            changes += write_family_changes<uint128>(out, *writer, output, change, old_side, old_plan, new_side,
                                                     new_plan);
        }
    }
    writer->end_delta();
    return changes;
}

namespace {

// One path serves both outputs: with a writer the routes become elements, and with a null writer
// they become plain lines of text.
template <class Bits>
void write_routes(OutputStream& out, SetWriter* writer, const SetOutput& output,
                  const std::vector<Route<Bits>>& routes) {
    constexpr Family family = family_of(Bits{});
    auto write = [&](Bits first, int prefix, int shortest, int longest) {
        SetElement element;
        element.first = {family, first};
        element.last = last_address({element.first, prefix});
        element.prefix = prefix;
        element.shortest = shortest;
        element.longest = longest;
        if (writer != nullptr) {
            writer->element(element);
            return;
        }
        // The 32 characters beyond the network's text hold the lengths and the line end: the
        // longest suffix, " ge 128 le 128", takes 14.
        char* p = out.reserve(network_text_capacity + 32);
        p = write_network(p, {element.first, prefix});
        if (shortest > prefix) p = write_decimal(put_text(p, " ge "), static_cast<unsigned>(shortest));
        if (longest > prefix) p = write_decimal(put_text(p, " le "), static_cast<unsigned>(longest));
        out.commit(put_text(p, out.line_end()));
    };
    if (writer != nullptr) writer->begin_family(family, routes.size());
    if (output.aggregate) {
        for (const RouteRange<Bits>& line : aggregate_routes<Bits>(routes)) {
            if (out.failed()) break;
            write(line.first, line.prefix, line.shortest, line.longest);
        }
    } else {
        for (const Route<Bits>& route : routes) {
            if (out.failed()) break;
            // A route not aggregated matches its own length only, so both bounds equal its prefix
            // and the plain line gets no suffix.
            write(route.first, route.prefix, route.prefix, route.prefix);
        }
    }
    if (writer != nullptr) writer->end_family(family);
}

}  // namespace

void write_route_file(OutputStream& out, const SetOutput& output, const RouteList& routes) {
    std::unique_ptr<SetWriter> writer;
    if (output.file) {
        writer = make_set_writer(out, *output.file);
        writer->begin_file();
    }
    write_routes(out, writer.get(), output, routes.ipv4);
    if (!out.failed()) write_routes(out, writer.get(), output, routes.ipv6);
    if (writer) writer->end_file();
}

}  // namespace netsift
