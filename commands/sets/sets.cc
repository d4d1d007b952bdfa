// The list commands: merge, common and except of lists of entries, diff of two, and range.
#include "commands/commands.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "address/reader.h"
#include "cli/jobs_option.h"
#include "cli/options.h"
#include "cli/usage_messages.h"
#include "commands/sets/set_records.h"
#include "lists/labelled_set.h"
#include "lists/list_files.h"
#include "lists/mmdb_file.h"
#include "lists/route_list.h"
#include "lists/set_file_output.h"
#include "lists/set_output.h"
#include "threads/parallel_for.h"

namespace netsift {

namespace {

enum OptionId { ranges_option, count_option, json_option, quiet_option, jobs_option, by_label_option };

constexpr OptionSpec own_options[] = {
    {ranges_option, "ranges", 0, false},
    {count_option, "count", 0, false},
    {json_option, "json", 0, false},
};
// The commands that read lists read them on every core.
constexpr OptionSpec own_list_options[] = {own_options[0], own_options[1], own_options[2], jobs_option_spec(jobs_option)};
constexpr auto list_options = with_layout_options(with_set_output_options(own_list_options));
// merge's: the list commands', --by-label, and those of a MaxMind DB file, which only
// merge writes.
constexpr OptionSpec own_merge_options[] = {own_options[0], own_options[1], own_options[2], jobs_option_spec(jobs_option),
                                            {by_label_option, "by-label", 0, false}};
constexpr auto merge_options =
    with_mmdb_file_options(with_layout_options(with_set_output_options(own_merge_options)));
// range reads no file: no table options and no threads.
constexpr auto range_options = with_set_output_options(own_options);
// diff's: the list commands' views and --quiet, the threads, the lengths of its CIDRs, and
// the files that change a set in place.
constexpr OptionSpec own_diff_options[] = {
    own_options[0], own_options[1], own_options[2], {quiet_option, "quiet", 'q', false}, jobs_option_spec(jobs_option),
};
constexpr auto diff_options = with_layout_options(with_change_output_options(own_diff_options));

// The options and operands of a command line; false after a usage error was reported.
bool read_command_line(CommandContext& context, Arguments arguments, ListSettings& settings,
                       std::vector<std::string_view>& operands, std::span<const OptionSpec> options = list_options,
                       bool* quiet = nullptr, MmdbFile* mmdb = nullptr) {
    ParsedArguments parsed = parse_options(options, arguments);
    if (!parsed.ok()) {
        context.usage_error(parsed.error);
        return false;
    }
    if (parsed.has(ranges_option) && parsed.has(count_option)) {
        context.usage_error(usage::exclusive("--ranges", "--count"));
        return false;
    }
    if (parsed.has(ranges_option)) settings.view = SetView::ranges;
    if (parsed.has(count_option)) settings.view = SetView::count;
    settings.json = parsed.has(json_option);
    if (quiet != nullptr) *quiet = parsed.has(quiet_option);
    if (options.data() != range_options.data() && !read_jobs(context, parsed, jobs_option, settings.jobs)) return false;
    if (!read_layout(context, parsed, settings.layout)) return false;
    bool changes = options.data() == diff_options.data();
    ListView view{settings.view == SetView::ranges, settings.view == SetView::count, settings.json, changes,
                  mmdb != nullptr};
    if (!read_set_output(context, parsed, view, settings.output)) return false;
    if (mmdb != nullptr && !read_mmdb_file(context, parsed, settings.output.mmdb, *mmdb)) return false;
    if (changes && settings.output.file && parsed.has(quiet_option)) {
        context.usage_error(usage::exclusive("--quiet", "--format"));
        return false;
    }
    settings.by_label = parsed.has(by_label_option);
    if (settings.by_label) {
        // Each label's entries make a set of their own: a file of sets by name, one a label.
        const std::optional<SetFile>& file = settings.output.file;
        std::string_view other = settings.view == SetView::count ? "--count"
                                 : settings.output.routes       ? "--routes"
                                 : file && file->comments       ? "--comments"
                                                                : "";
        if (!other.empty()) {
            context.usage_error(usage::exclusive("--by-label", other));
            return false;
        }
        if (file && file->target != Target::ipset && file->target != Target::nft) {
            context.usage_error("--by-label writes a set for each label with --format ipset or nft only");
            return false;
        }
    }
    operands = std::move(parsed.operands);
    return true;
}

// What reading the inputs came to, over all of them.
struct Inputs {
    std::uint64_t bad_lines = 0;
    bool unreadable = false;
    const ListLayout& layout;
    unsigned jobs;
    std::unique_ptr<EntryThreads> threads;  // none for one thread

    explicit Inputs(const ListSettings& settings) : layout(settings.layout), jobs(settings.jobs) {
        if (jobs > 1) threads = std::make_unique<EntryThreads>(jobs);
    }

    void take(const EntryReadResult& result) {
        bad_lines += result.bad_lines;
        unreadable = unreadable || result.unreadable;
    }

    void read_into(CommandContext& context, std::string_view path, RangeSetBuilder& builder) {
        take(read_list_into_set(context, path, layout, builder, threads.get()));
    }

    RangeSet read(CommandContext& context, std::string_view path) {
        RangeSetBuilder builder;
        read_into(context, path, builder);
        return builder.build(sort_tasks(jobs));
    }

    void read_labelled_into(CommandContext& context, std::string_view path, bool several, RangeSetBuilder& builder,
                            EntryList& entries) {
        take(read_labelled_file(context, path, layout, several, builder, entries));
    }

    // The first list of common and except: its entries' labels are the answer's.
    RangeSet read_first(CommandContext& context, std::string_view path, const ListSettings& settings,
                        EntryList& entries) {
        if (!settings.output.labels()) return read(context, path);
        RangeSetBuilder builder;
        read_labelled_into(context, path, false, builder, entries);
        return builder.build(sort_tasks(jobs));
    }

    RouteList read_routes(CommandContext& context, std::string_view path) {
        return read_routes(context, std::span(&path, 1));
    }

    // The routes of all the lists in one.
    RouteList read_routes(CommandContext& context, std::span<const std::string_view> paths) {
        RouteList routes;
        for (std::string_view path : paths) take(read_route_file(context, path, layout, routes));
        routes.sort();
        return routes;
    }

    // Every input is read so that each problem is told, but an answer from part of the
    // inputs is never printed: an unreadable input ends the run with 1 and no output.
    // A file whose elements carry labels takes them from `labelled`.
    int answer(CommandContext& context, const ListSettings& settings, const RangeSet& set,
               EntryList* labelled = nullptr) const {
        if (unreadable) return 1;
        if (!settings.output.file) {
            write_set(context.out, settings, set);
            return bad_lines == 0 ? 0 : 2;
        }
        LabelledPieces pieces;
        SetSide side = side_of(set);
        if (labelled != nullptr) {
            pieces = labelled_pieces(*labelled, set);
            side = pieces.side(*labelled);
        }
        SidePlan plan = plan_side(settings.output, side);
        std::string refusal = whole_file_refusal(settings.output, side, plan);
        if (!refusal.empty()) {
            context.report(context.name, refusal);
            return 2;
        }
        write_set_file(context.out, settings.output, side, plan);
        return bad_lines == 0 ? 0 : 2;
    }

    int answer(CommandContext& context, const ListSettings& settings, const RouteList& routes) const {
        if (unreadable) return 1;
        if (settings.output.file && routes.empty() && !settings.output.allow_empty &&
            settings.output.file->target != Target::template_text) {
            context.report(context.name, "the answer is empty, and a file of it would empty the list: nothing written "
                                         "(--allow-empty writes it)");
            return 2;
        }
        write_route_file(context.out, settings.output, routes);
        return bad_lines == 0 ? 0 : 2;
    }
};

// count * factor as a number of 256 bits, high half first: exact for every count and percent.
std::pair<uint128, uint128> times(AddressCount count, std::uint32_t factor) {
    uint128 low = uint128{low_half(count.value)} * factor;
    uint128 middle = uint128{high_half(count.value)} * factor + (low >> 64);
    uint128 high = uint128{count.spaces} * factor + (middle >> 64);
    return {high, (middle << 64) | low_half(low)};
}

long double approximately(AddressCount count) {
    return static_cast<long double>(count.spaces) * 0x1p128L + static_cast<long double>(count.value);
}

// Why the changes must not be written: a family of OLD losing more than the allowed share
// of its addresses; "" when none does.
std::string too_much_change(std::uint32_t percent, const RangeSet& old_set, const RangeSet& removed) {
    for (Family family : {Family::ipv4, Family::ipv6}) {
        AddressCount gone = removed.count(family);
        AddressCount held = old_set.count(family);
        if (times(gone, 100) <= times(held, percent)) continue;
        char share[32];
        std::snprintf(share, sizeof share, "%.2Lf", 100 * approximately(gone) / approximately(held));
        return std::string("the changes take away ") + share + "% of OLD's " +
               (family == Family::ipv4 ? "IPv4" : "IPv6") + " addresses, more than --max-change " +
               std::to_string(percent) + " allows: nothing written";
    }
    return "";
}

// The entries of a list in the order of the labels people see beside them (byte order),
// those of one label together in the order given.
class LabelGroups {
public:
    explicit LabelGroups(const EntryList& entries) {
        label_ends_.reserve(entries.size());
        for (std::size_t entry = 0; entry < entries.size(); ++entry) {
            entries.write_shown_label(entry, [&](std::string_view part) { labels_ += part; });
            label_ends_.push_back(labels_.size());
        }
        order_.resize(entries.size());
        for (std::size_t entry = 0; entry < order_.size(); ++entry) order_[entry] = static_cast<std::uint32_t>(entry);
        std::stable_sort(order_.begin(), order_.end(),
                         [this](std::uint32_t a, std::uint32_t b) { return label(a) < label(b); });
    }

    // Calls each(label, entries) for each label, in order.
    template <class Each>
    void for_each(Each&& each) const {
        std::span<const std::uint32_t> order(order_);
        for (std::size_t start = 0; start < order.size();) {
            std::string_view shown = label(order[start]);
            std::size_t end = start + 1;
            while (end < order.size() && label(order[end]) == shown) ++end;
            each(shown, order.subspan(start, end - start));
            start = end;
        }
    }

private:
    std::string_view label(std::size_t entry) const {
        std::size_t start = entry == 0 ? 0 : label_ends_[entry - 1];
        return std::string_view(labels_).substr(start, label_ends_[entry] - start);
    }

    std::string labels_;
    std::vector<std::size_t> label_ends_;
    std::vector<std::uint32_t> order_;
};

// The file settings of one label's set, NAME_LABEL; what is wrong with that name, or "".
std::string label_set(const SetFile& file, std::string_view label, SetFile& labelled) {
    labelled = file;
    std::string name = file.name + "_" + std::string(label);
    if (file.target == Target::nft) name = file.nft_family + "/" + file.nft_table + "/" + name;
    return read_set_name(name, labelled);
}

// merge --by-label: each label's entries merged on their own, the labels in order; with
// --format ipset or nft a set (and its IPv6 twin) for each, NAME_LABEL, all in one file.
// A label no set name can hold is told before anything is written.
int merge_by_label(CommandContext& context, const ListSettings& settings, std::span<const std::string_view> paths,
                   EntryThreads* threads) {
    EntryList entries(EntryTexts::dropped);
    EntryReadResult read = read_lists_into_entry_list(context, paths, settings.layout, entries, threads);
    if (read.unreadable) return 1;
    LabelGroups groups(entries);
    const std::optional<SetFile>& file = settings.output.file;
    bool named = true;
    if (file) {
        groups.for_each([&](std::string_view label, std::span<const std::uint32_t>) {
            SetFile labelled;
            std::string problem = label_set(*file, label, labelled);
            if (!named || problem.empty()) return;
            context.report(context.name, "the label '" + std::string(label) + "' makes no set name: " + problem);
            named = false;
        });
    }
    if (!named) return 2;
    SetOutput output = settings.output;
    groups.for_each([&](std::string_view label, std::span<const std::uint32_t> group) {
        if (context.out.failed()) return;
        RangeSetBuilder builder;
        for (std::uint32_t entry : group) builder.add(entries.range(entry));
        RangeSet set = builder.build(sort_tasks(settings.jobs));
        if (!file) {
            write_labelled_set(context.out, settings, set, label);
            return;
        }
        // No set of a label is empty, and ipset and nft bound no set's size: no guard refuses one.
        label_set(*file, label, *output.file);
        SetSide side = side_of(set);
        write_set_file(context.out, output, side, plan_side(output, side));
    });
    return read.bad_lines == 0 ? 0 : 2;
}

}  // namespace

int run_merge(CommandContext& context, Arguments arguments) {
    ListSettings settings;
    std::vector<std::string_view> paths;
    MmdbFile mmdb;
    if (!read_command_line(context, arguments, settings, paths, merge_options, nullptr, &mmdb)) return 2;
    if (context.would_wait_on_terminal(paths.size())) return context.print_usage();
    if (paths.empty()) paths.push_back("-");
    Inputs inputs(settings);
    if (settings.output.mmdb) {
        // Every entry kept with its label, for the narrowest over each address.
        EntryList entries(EntryTexts::dropped);
        inputs.take(read_lists_into_entry_list(context, paths, settings.layout, entries, inputs.threads.get()));
        if (inputs.unreadable) return 1;
        entries.index_narrowest(sort_tasks(settings.jobs));
        if (!write_mmdb_file(context, mmdb, entries)) return 1;
        return inputs.bad_lines == 0 ? 0 : 2;
    }
    // A MaxMind DB file gives each address its entry's label already; --by-label asks no more of it.
    if (settings.by_label) return merge_by_label(context, settings, paths, inputs.threads.get());
    if (settings.output.routes) return inputs.answer(context, settings, inputs.read_routes(context, paths));
    // All inputs in one builder, sorted and joined once.
    RangeSetBuilder builder;
    if (settings.output.labels()) {
        EntryList entries(EntryTexts::dropped);
        for (std::string_view path : paths) {
            inputs.read_labelled_into(context, path, paths.size() > 1, builder, entries);
        }
        return inputs.answer(context, settings, builder.build(sort_tasks(settings.jobs)), &entries);
    }
    for (std::string_view path : paths) inputs.read_into(context, path, builder);
    return inputs.answer(context, settings, builder.build(sort_tasks(settings.jobs)));
}

namespace {

// common and except: the first of two or more lists, with its labels, answered as
// with_others(inputs, first, the other lists' paths) makes it, as routes or as a set.
template <class RoutesWithOthers, class SetWithOthers>
int run_first_with_others(CommandContext& context, Arguments arguments, RoutesWithOthers&& routes_with_others,
                          SetWithOthers&& set_with_others) {
    ListSettings settings;
    std::vector<std::string_view> paths;
    if (!read_command_line(context, arguments, settings, paths)) return 2;
    if (paths.size() < 2) return context.usage_error(usage::missing_operand("FILE (two or more)"));
    Inputs inputs(settings);
    std::span<const std::string_view> others = std::span(paths).subspan(1);
    if (settings.output.routes) {
        RouteList first = inputs.read_routes(context, paths[0]);
        return inputs.answer(context, settings, routes_with_others(inputs, std::move(first), others));
    }
    EntryList entries(EntryTexts::dropped);
    RangeSet first = inputs.read_first(context, paths[0], settings, entries);
    return inputs.answer(context, settings, set_with_others(inputs, std::move(first), others),
                         settings.output.labels() ? &entries : nullptr);
}

}  // namespace

int run_common(CommandContext& context, Arguments arguments) {
    return run_first_with_others(
        context, arguments,
        [&](Inputs& inputs, RouteList routes, std::span<const std::string_view> others) {
            for (std::string_view path : others) routes = common_routes(routes, inputs.read_routes(context, path));
            return routes;
        },
        [&](Inputs& inputs, RangeSet set, std::span<const std::string_view> others) {
            for (std::string_view path : others) set = intersect(set, inputs.read(context, path));
            return set;
        });
}

int run_except(CommandContext& context, Arguments arguments) {
    return run_first_with_others(
        context, arguments,
        [&](Inputs& inputs, const RouteList& routes, std::span<const std::string_view> others) {
            return routes_except(routes, inputs.read_routes(context, others));
        },
        [&](Inputs& inputs, const RangeSet& from, std::span<const std::string_view> others) {
            // The others in one builder, sorted and joined once.
            RangeSetBuilder taken;
            for (std::string_view path : others) inputs.read_into(context, path, taken);
            return subtract(from, taken.build(sort_tasks(inputs.jobs)));
        });
}

int run_diff(CommandContext& context, Arguments arguments) {
    ListSettings settings;
    std::vector<std::string_view> paths;
    bool quiet = false;
    if (!read_command_line(context, arguments, settings, paths, diff_options, &quiet)) return 2;
    if (paths.size() < 2) return context.usage_error(usage::missing_operand(paths.empty() ? "OLD" : "NEW"));
    if (paths.size() > 2) return context.usage_error(usage::extra_operand(paths[2]));
    Inputs inputs(settings);
    EntryList old_entries(EntryTexts::dropped), new_entries(EntryTexts::dropped);
    RangeSet old_set = inputs.read_first(context, paths[0], settings, old_entries);
    RangeSet new_set = inputs.read_first(context, paths[1], settings, new_entries);
    if (inputs.unreadable) return 2;
    RangeSet added = subtract(new_set, old_set);
    RangeSet removed = subtract(old_set, new_set);
    if (settings.output.max_change) {
        std::string refusal = too_much_change(*settings.output.max_change, old_set, removed);
        if (!refusal.empty()) {
            context.report(context.name, refusal);
            return 2;
        }
    }
    if (settings.output.file) {
        const TargetTraits& traits = traits_of(settings.output.file->target);
        bool empty = !(traits.ipv4 && !new_set.ipv4().empty()) && !(traits.ipv6 && !new_set.ipv6().empty());
        if (empty && !settings.output.allow_empty) {
            context.report(context.name, "NEW is empty, and its changes would empty the set: nothing written "
                                         "(--allow-empty writes them)");
            return 2;
        }
        LabelledPieces old_pieces, new_pieces;
        SetSide old_side = side_of(old_set), new_side = side_of(new_set);
        if (settings.output.labels()) {
            old_pieces = labelled_pieces(old_entries, old_set);
            new_pieces = labelled_pieces(new_entries, new_set);
            old_side = old_pieces.side(old_entries);
            new_side = new_pieces.side(new_entries);
        }
        std::uint64_t changes = write_set_changes(context.out, settings.output, old_side, plan_side(settings.output, old_side),
                                                  new_side, plan_side(settings.output, new_side));
        if (inputs.bad_lines > 0) return 2;
        return changes == 0 ? 0 : 1;
    }
    bool same = added.ipv4().empty() && added.ipv6().empty() && removed.ipv4().empty() && removed.ipv6().empty();
    if (!quiet) write_changes(context.out, settings, removed, added);
    if (inputs.bad_lines > 0) return 2;
    return same ? 0 : 1;
}

int run_range(CommandContext& context, Arguments arguments) {
    ListSettings settings;
    std::vector<std::string_view> operands;
    if (!read_command_line(context, arguments, settings, operands, range_options)) return 2;
    if (operands.empty()) return context.usage_error(usage::missing_operand("FIRST LAST, FIRST-LAST or CIDR"));
    if (operands.size() > 2) return context.usage_error(usage::extra_operand(operands[2]));
    std::string text(operands[0]);
    if (operands.size() == 2) {
        text += '-';
        text += operands[1];
        // A dash inside either half would be taken for the one between them.
        if (operands[0].find('-') != std::string_view::npos || operands[1].find('-') != std::string_view::npos) {
            context.report(text, "an address holds no -");
            return 2;
        }
    }
    AddressRange range;
    ReadProblem problem;
    if (!read_entry(text, range, problem)) {
        context.report(text, problem.text());
        return 2;
    }
    RangeSetBuilder builder;
    builder.add(range);
    RangeSet set = builder.build();
    Inputs inputs(settings);
    if (settings.output.routes) {
        RouteList routes;
        for_each_block(Range<uint128>(range.first, range.last), bit_width(range.family), [&](uint128 first, int prefix) {
            if (range.family == Family::ipv4) routes.ipv4.push_back({static_cast<std::uint32_t>(first), prefix});
            else routes.ipv6.push_back({first, prefix});
        });
        return inputs.answer(context, settings, routes);
    }
    // The one entry's label is the range as it was given.
    EntryList entries(EntryTexts::dropped);
    entries.add(range, {}, text, {});
    return inputs.answer(context, settings, set, settings.output.labels() ? &entries : nullptr);
}

}  // namespace netsift
