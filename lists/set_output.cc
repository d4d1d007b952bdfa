// The options of prefix lengths and of the files of the list commands.
#include "lists/set_output.h"

#include <algorithm>
#include <vector>

#include "cli/number_option.h"
#include "cli/usage_messages.h"

namespace netsift {

namespace {

// Lengths from 0 to width separated by commas; false, with the usage message in
// `problem`, at the first that is not one.
bool read_lengths(std::string_view option, std::string_view text, int width, std::vector<int>& lengths,
                  std::string& problem) {
    // For "24,28" the first comma is at 2, so the item is "24" and start becomes 3; no comma
    // follows, so the item is "28" and the list ends. A trailing comma leaves an empty last item,
    // which is still handed to read_number_option. On failure, lengths already read stay in the
    // vector.
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = text.find(',', start);
        unsigned length = 0;
        std::string_view item = text.substr(start, comma == std::string_view::npos ? comma : comma - start);
        if (!read_number_option(option, item, 0u, static_cast<unsigned>(width), length, problem)) return false;
        lengths.push_back(static_cast<int>(length));
        if (comma == std::string_view::npos) return true;
        start = comma + 1;
    }
}

// Both tables are searched because neither holds every option: --max-change is only in the diff
// table, --routes only in the other. An id in neither gives "".
std::string option_name(int id) {
    for (std::span<const OptionSpec> table : {std::span<const OptionSpec>(set_output_options),
                                              std::span<const OptionSpec>(change_output_options)}) {
        for (const OptionSpec& spec : table) {
            if (spec.id == id) return "--" + std::string(spec.long_name);
        }
    }
    return "";
}

// Keeps overwriting the value, so the last occurrence wins: "--format nft --format plain" is
// plain. An absent option and an empty value look the same here, so callers ask parsed.has first
// where that matters.
std::string_view last_value(const ParsedArguments& parsed, int id) {
    std::string_view value;
    for (const ParsedOption& option : parsed.options) {
        if (option.id == id) value = option.value;
    }
    return value;
}

// "ipset, nft or mikrotik": the formats whose traits say yes.
template <class Takes>
std::string formats_that(Takes&& takes) {
    std::vector<std::string_view> names;
    for (const TargetTraits& traits : target_traits()) {
        if (!traits.format.empty() && takes(traits)) names.push_back(traits.format);
    }
    std::string text;
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (index > 0) text += index + 1 == names.size() ? " or " : ", ";
        text += names[index];
    }
    return text;
}

// The options a target may not take, each with the trait that allows it.
struct FlagOption {
    int id;
    bool TargetTraits::*allowed;
};
// Says only whether an option may be given. The values of --target and --timeout are read later in
// read_set_output.
constexpr FlagOption flag_options[] = {
    {routes_option, &TargetTraits::routes},     {aggregate_option, &TargetTraits::aggregate},
    {allow_option, &TargetTraits::allow},       {deny_option, &TargetTraits::deny},
    {target_option, &TargetTraits::jump},       {timeout_option, &TargetTraits::timeout},
    {comments_option, &TargetTraits::comments}, {counters_option, &TargetTraits::counters},
};

}  // namespace

// Settles the target first, then the options that depend on it, then routes, and the prefix
// lengths last, since each step relies on what the earlier ones decided. Output is filled along
// the way, so it can be half set when false is returned and must not be used then. It should come
// in fresh: plain lines do not reset output.file, and the lengths are applied to the plans already
// there.
bool read_set_output(CommandContext& context, const ParsedArguments& parsed, ListView view, SetOutput& output) {
    auto refuse = [&context](const std::string& message) {
        context.usage_error(message);
        return false;
    };
    std::string problem;
    const TargetTraits* traits = nullptr;
    std::string shown;  // "--format nft", "--template"
    // Handled apart and returned from early, since this file has no entry among the set targets.
    // For a view without mmdb the name goes through the format lookup below like any other.
    if (view.mmdb && parsed.has(format_option) && last_value(parsed, format_option) == "mmdb") {
        // The file holds every address with its label: nothing to shape, count, name or add.
        const char* other = view.count ? "--count" : view.json ? "--json" : view.ranges ? "--ranges" : nullptr;
        if (other != nullptr) return refuse(usage::exclusive("--format mmdb", other));
        for (const ParsedOption& option : parsed.options) {
            // Relies on the ids of SetOutputOptionId running without a gap from min_prefix_option
            // to max_change_option. A command's own options must stay outside that span or they
            // would be refused here, and a new id placed inside it is refused until excepted.
            if (option.id >= min_prefix_option && option.id <= max_change_option && option.id != format_option) {
                return refuse(usage::exclusive("--format mmdb", option_name(option.id)));
            }
        }
        output.mmdb = true;
        return true;
    }
    // "plain" leaves traits null, exactly as if --format were absent; from here on null traits
    // mean plain lines.
    if (parsed.has(format_option) && last_value(parsed, format_option) != "plain") {
        std::string_view format = last_value(parsed, format_option);
        traits = traits_of_format(format);
        // For diff, an unknown format and one that cannot write changes get the same answer, so
        // the formats listed are only those that would work.
        if (view.changes && (traits == nullptr || !traits->changes)) {
            return refuse(usage::bad_value("--format", "diff writes changes as plain lines or for " +
                                                           formats_that([](const TargetTraits& t) { return t.changes; })));
        }
        if (traits == nullptr) {
            return refuse(usage::bad_value("--format", std::string(view.mmdb ? "not plain, mmdb, " : "not plain, ") +
                                                           formats_that([](const TargetTraits&) { return true; })));
        }
        shown = "--format " + std::string(format);
    }
    // Null traits pass, so --format plain may stand beside --template, and the template then
    // decides.
    if (parsed.has(template_option)) {
        if (traits != nullptr) return refuse(usage::exclusive(shown, "--template"));
        traits = &traits_of(Target::template_text);
        shown = "--template";
    }
    if (traits != nullptr) {
        if (view.count) return refuse(usage::exclusive(shown, "--count"));
        if (view.json) return refuse(usage::exclusive(shown, "--json"));
        if (view.ranges && !traits->ranges) return refuse(usage::exclusive(shown, "--ranges"));
        // From here a present output.file means a writer makes the output; without one, plain
        // lines are written.
        SetFile& file = output.file.emplace();
        file.target = traits->target;
        file.ranges = view.ranges;
        if (traits->target == Target::template_text) {
            problem = read_template(last_value(parsed, template_option), file.text);
            if (!problem.empty()) return refuse(usage::bad_value("--template", problem));
            // Whether a template needs CIDRs is known only after it is read, so this check cannot
            // join the one for --ranges above.
            if (view.ranges && file.text.needs_blocks()) {
                return refuse(usage::bad_value("--template", "%p, %m and %w need CIDRs, not --ranges"));
            }
        }
        if (traits->takes_name) {
            if (!parsed.has(set_option)) {
                return refuse(shown + (traits->target == Target::nft ? " needs --set FAMILY/TABLE/NAME" : " needs --set NAME"));
            }
        }
        // A name given to a target that does not require one is still read and checked.
        if (parsed.has(set_option)) {
            problem = read_set_name(last_value(parsed, set_option), file);
            if (!problem.empty()) return refuse(usage::bad_value("--set", problem));
        }
    } else if (parsed.has(set_option)) {
        // For diff the advice leaves out formats that take a name but cannot write changes.
        return refuse("--set needs --format " +
                      formats_that([&](const TargetTraits& t) { return t.takes_name && (t.changes || !view.changes); }));
    }

    // The options of some targets: plain lines take routes too.
    for (const FlagOption& flag : flag_options) {
        if (!parsed.has(flag.id)) continue;
        // Only --routes and --aggregate make sense without a file. The other flags shape something
        // that plain lines do not have, so the message names the formats that take them.
        bool plain_takes = flag.id == routes_option || flag.id == aggregate_option;
        if (traits == nullptr && !plain_takes) {
            std::string targets =
                formats_that([&](const TargetTraits& t) { return t.*flag.allowed && (t.changes || !view.changes); });
            return refuse(option_name(flag.id) + " needs --format " + targets);
        }
        if (traits != nullptr && !(traits->*flag.allowed)) return refuse(usage::exclusive(shown, option_name(flag.id)));
    }
    if (parsed.has(allow_empty_option) && (traits == nullptr || traits->target == Target::template_text)) {
        return refuse("--allow-empty needs --format: plain lines and templates are never refused");
    }
    output.allow_empty = parsed.has(allow_empty_option);
    // Flags the target does not take were refused above, so these can be copied without looking at
    // the traits again.
    if (output.file) {
        SetFile& file = *output.file;
        file.allow = parsed.has(allow_option);
        file.deny = parsed.has(deny_option);
        file.comments = parsed.has(comments_option);
        file.counters = parsed.has(counters_option);
        if (parsed.has(target_option)) {
            problem = jump_problem(last_value(parsed, target_option));
            if (!problem.empty()) return refuse(usage::bad_value("--target", problem));
            file.jump = last_value(parsed, target_option);
        }
        if (parsed.has(timeout_option)) {
            std::uint32_t seconds = 0;
            // Zero is refused: a timeout is at least one second, and giving no --timeout is the
            // way to have none.
            if (!read_number_option("--timeout", last_value(parsed, timeout_option), std::uint32_t{1}, longest_timeout,
                                    seconds, problem)) {
                return refuse(problem);
            }
            file.timeout = seconds;
        }
    }
    // Zero is a valid limit and differs from no limit, which leaves max_change without a value.
    if (parsed.has(max_change_option)) {
        std::uint32_t percent = 0;
        if (!read_number_option("--max-change", last_value(parsed, max_change_option), std::uint32_t{0},
                                std::uint32_t{100}, percent, problem)) {
            return refuse(problem);
        }
        output.max_change = percent;
    }

    // Routes are kept as given: nothing that joins, cuts or counts addresses goes with them.
    output.aggregate = parsed.has(aggregate_option);
    // --aggregate implies --routes, so it works alone, and the messages below name whichever of
    // the two was typed, --aggregate first.
    output.routes = output.aggregate || parsed.has(routes_option);
    // The writer is made from the SetFile alone, so it needs its own copy of the flag.
    if (output.file) output.file->aggregate = output.aggregate;
    const char* routes = output.aggregate ? "--aggregate" : "--routes";
    if (output.routes) {
        const char* other = view.ranges ? "--ranges" : view.count ? "--count" : view.json ? "--json" : nullptr;
        // labels() is true only with a file, so output.file can be read here. If its comments are
        // off, the label must come from the template.
        if (other == nullptr && output.labels()) other = output.file->comments ? "--comments" : "--template's %L";
        if (other != nullptr) return refuse(usage::exclusive(routes, other));
    }
    // Runs after output.routes is settled, because routes are among the things that rule out
    // shaping. The names are tried in the same order as the condition, so with neither --ranges
    // nor --count the clash is with routes.
    for (const ParsedOption& option : parsed.options) {
        bool shapes = option.id == min_prefix_option || option.id == min_prefix6_option ||
                      option.id == prefixes_option || option.id == prefixes6_option || option.id == reduce_option;
        if (shapes && (view.ranges || view.count || output.routes)) {
            return refuse(usage::exclusive(option_name(option.id),
                                           view.ranges ? "--ranges" : view.count ? "--count" : routes));
        }
    }
    // Holds a reference to the plan, so the loop below changes output.ipv4 and output.ipv6
    // themselves and not copies.
    struct FamilyOptions {
        int min_prefix;
        int prefixes;
        PrefixPlan& plan;
    } families[] = {{min_prefix_option, prefixes_option, output.ipv4},
                    {min_prefix6_option, prefixes6_option, output.ipv6}};
    for (FamilyOptions& family : families) {
        // The upper bound comes from the plan's own family, so a length that is valid for IPv6,
        // such as 64, is refused for IPv4.
        auto width = static_cast<unsigned>(family.plan.width());
        if (parsed.has(family.min_prefix)) {
            unsigned shortest = 0;
            if (!read_number_option(option_name(family.min_prefix), last_value(parsed, family.min_prefix), 0u, width,
                                    shortest, problem)) {
                return refuse(problem);
            }
            family.plan.disallow_below(static_cast<int>(shortest));
        }
        if (parsed.has(family.prefixes)) {
            std::vector<int> lengths;
            if (!read_lengths(option_name(family.prefixes), last_value(parsed, family.prefixes),
                              static_cast<int>(width), lengths, problem)) {
                return refuse(problem);
            }
            family.plan.keep_only(lengths);
        }
    }
    // Only the percentage is kept. Reducing needs the block counts of an actual set, so it waits
    // for plans_for.
    if (parsed.has(reduce_option)) {
        std::uint32_t percent = 0;
        if (!read_number_option("--reduce", last_value(parsed, reduce_option), std::uint32_t{0}, std::uint32_t{100000},
                                percent, problem)) {
            return refuse(problem);
        }
        output.reduce_percent = percent;
    }
    return true;
}

// Works on copies, so one SetOutput can serve several sets, as diff's two sides. The counts are
// read only when a reduction is asked for; otherwise empty ones will do.
FamilyPlans plans_for(const SetOutput& output, const BlockCounts& ipv4, const BlockCounts& ipv6) {
    FamilyPlans plans{output.ipv4, output.ipv6};
    // hash:net and AWS WAF hold no /0: the whole space goes in as two halves.
    if (output.file && !traits_of(output.file->target).whole_space) {
        plans.ipv4.disallow_below(1);
        plans.ipv6.disallow_below(1);
    }
    if (output.reduce_percent) {
        plans.ipv4 = reduce_lengths(plans.ipv4, ipv4, *output.reduce_percent);
        plans.ipv6 = reduce_lengths(plans.ipv6, ipv6, *output.reduce_percent);
    }
    return plans;
}

FamilyPlans plans_for(const SetOutput& output, const RangeSet& set) {
    // Counting blocks means going through the set, which is spared when no reduction will use the
    // counts.
    if (!output.reduce_percent) return plans_for(output, BlockCounts{}, BlockCounts{});
    return plans_for(output, count_blocks(set, Family::ipv4), count_blocks(set, Family::ipv6));
}

}  // namespace netsift
