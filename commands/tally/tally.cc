// netsift tally: the addresses found in text or captures, counted by network.
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "address/entry_list.h"
#include "cli/jobs_option.h"
#include "cli/options.h"
#include "commands/commands.h"
#include "commands/tally/tally_counter.h"
#include "commands/tally/tally_input.h"
#include "commands/tally/tally_keys.h"
#include "commands/tally/tally_settings.h"
#include "commands/tally/tally_views.h"
#include "commands/tally/tally_writer.h"
#include "lists/list_files.h"
#include "threads/parallel_for.h"

namespace netsift {

using tallying::AnswerWriter;
using tallying::Counter;
using tallying::KeyFinder;
using tallying::Settings;
using tallying::TallyView;
using tallying::count_inputs;
using tallying::in_option;
using tallying::jobs_option;
using tallying::read_settings;
using tallying::tally_options;
using tallying::write_distinct;
using tallying::write_entries;
using tallying::write_labels;
using tallying::write_heavy_hitters;
using tallying::write_networks;
using tallying::write_pairs;

// Turns the options into Settings, loads the --in lists when entries are the view, counts the
// inputs into one Counter and writes that view's answer from it. Settings and lists must be
// complete before the Counter is built, since it keeps references to both and sizes its entry
// counts from the list.
int run_tally(CommandContext& context, Arguments arguments) {
    ParsedArguments parsed = parse_options(tally_options, arguments);
    if (!parsed.ok()) return context.usage_error(parsed.error);
    Settings settings;
    if (std::string message = read_settings(parsed, settings); !message.empty()) return context.usage_error(message);
    unsigned jobs = 1;
    if (!read_jobs(context, parsed, jobs_option, jobs)) return 2;
    ListLayout layout;
    if (!read_layout(context, parsed, layout)) return 2;
    // The weight field is split as the tables of --in are.
    settings.weight_layout.delimiter = layout.lines.delimiter;

    // Every list is read before any text, so a bad entry stops the run before it begins.
    EntryList lists(settings.by_label ? EntryTexts::dropped : EntryTexts::kept);
    // Other views leave the list empty, and the Counter then holds no entry counts.
    if (settings.view == TallyView::entries) {
        std::vector<std::string_view> paths = parsed.values(in_option);
        EntryThreads threads(jobs);
        if (!read_lists_into_entry_list(context, paths, layout, lists, &threads).good()) return 2;
        if (!lists.fits_index()) {
            context.report(context.name, "too many entries");
            return 2;
        }
        // Indexed once, after the last list is read and before the Counter and KeyFinder take the
        // list.
        lists.index_narrowest(sort_tasks(jobs));
    }
    std::span<const std::string_view> operands = parsed.operands;
    // Asked after the lists are read, so a bad list ends the run with 2 even where the usage would
    // be printed.
    if (context.would_wait_on_terminal(operands.size())) return context.print_usage();

    // For the entries view this makes one count more than the list has entries, the last for
    // addresses outside them: 3 entries give 4 counts. The list must not grow from here on.
    Counter counter(settings, lists);
    // A bad line or a refused input does not end the run: the result is held until the answer,
    // with whatever could be counted, is written.
    bool good = count_inputs(context, operands, settings, jobs, KeyFinder(settings, lists), counter);

    AnswerWriter writer(context.out, settings);
    switch (settings.view) {
        case TallyView::networks: write_networks(writer, counter, settings); break;
        case TallyView::distinct: write_distinct(writer, counter, settings); break;
        case TallyView::heavy_hitters: write_heavy_hitters(writer, counter, settings); break;
        case TallyView::entries:
            // The same flag decided whether the list kept its entries' texts, so the two choices
            // must change together.
            if (settings.by_label) {
                write_labels(writer, counter, lists);
            } else {
                write_entries(writer, counter, lists);
            }
            break;
        case TallyView::pairs: write_pairs(writer, counter, settings); break;
    }
    // Tested before emptiness, so a failed input gives 2 even when nothing was counted.
    if (!good) return 2;
    // Empty means a total of zero: --counts input whose only line has the count 0 adds nothing and
    // gives 1.
    return counter.empty() ? 1 : 0;
}

}  // namespace netsift
