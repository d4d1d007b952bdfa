// tally's views written from its counts: by network, distinct addresses, heavy hitters
// and --in entries, each in its order.
#pragma once

#include "address/entry_list.h"
#include "commands/tally/tally_counter.h"
#include "commands/tally/tally_settings.h"
#include "commands/tally/tally_writer.h"

namespace netsift::tallying {

void write_networks(AnswerWriter& writer, Counter& counter, const Settings& settings);
void write_distinct(AnswerWriter& writer, Counter& counter, const Settings& settings);
void write_heavy_hitters(AnswerWriter& writer, Counter& counter, const Settings& settings);
void write_entries(AnswerWriter& writer, Counter& counter, const EntryList& lists);
// --in --by-label: the entries' counts added up by the label each is shown with.
void write_labels(AnswerWriter& writer, Counter& counter, const EntryList& lists);
// --pairs: each pair of networks of a family, by count.
void write_pairs(AnswerWriter& writer, Counter& counter, const Settings& settings);

}  // namespace netsift::tallying
