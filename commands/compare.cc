// netsift compare: how many addresses lists hold, alone and by pairs.
#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "address/set_relations.h"
#include "address/text.h"
#include "cli/jobs_option.h"
#include "cli/options.h"
#include "cli/usage_messages.h"
#include "commands/commands.h"
#include "io/buffer_text.h"
#include "io/escape.h"
#include "lists/list_files.h"
#include "threads/parallel_for.h"

namespace netsift {

namespace {

enum CompareOption { each_option, csv_option, json_option, jobs_option };

constexpr OptionSpec own_options[] = {
    {each_option, "each", 0, false},
    {csv_option, "csv", 0, false},
    {json_option, "json", 0, false},
    jobs_option_spec(jobs_option),
};
constexpr auto compare_options = with_layout_options(own_options);

enum class View { table, csv, json };

struct NamedList {
    std::string_view name;  // as given
    RangeSet set;
};

// Both families in one count: up to 2^128 + 2^32.
AddressCount count_of(const RangeSet& set) { return set.count(Family::ipv4) + set.count(Family::ipv6); }

// A CSV field as RFC 4180 writes it: quoted when it holds a comma, a quote or a line
// break, each quote doubled.
std::string csv_field(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

// One row of the answer: the names as shown, then the counts, as text.
struct Row {
    std::span<const std::string> names;
    std::span<const std::string> counts;
};

// Writes the rows as they come, so that the answer of thousands of files never waits in
// memory. A table lines its columns up, so it is written by a second walk over the rows,
// once the first has measured them (measure(), then start() and write() again).
class RowWriter {
public:
    RowWriter(OutputStream& out, View view, std::span<const std::string_view> keys, std::size_t name_columns)
        : out_(out), view_(view), keys_(keys), name_columns_(name_columns), widths_(keys.size()) {
        for (std::size_t column = 0; column < keys.size(); ++column) widths_[column] = keys[column].size();
    }

    bool measures_first() const { return view_ == View::table; }

    void measure(const Row& row) {
        for (std::size_t column = 0; column < keys_.size(); ++column) {
            widths_[column] = std::max(widths_[column], text(row, column).size());
        }
    }

    // The header: the keys of CSV and the table.
    void start() {
        if (view_ == View::json) return;
        for (std::size_t column = 0; column < keys_.size(); ++column) {
            if (view_ == View::csv) {
                if (column > 0) out_.put(',');
                out_.write(keys_[column]);
            } else {
                cell(column, keys_[column]);
            }
        }
        out_.end_line();
    }

    void write(const Row& row) {
        if (view_ == View::json) {
            out_.put('{');
            for (std::size_t column = 0; column < keys_.size(); ++column) {
                if (column > 0) out_.write(", ");
                out_.put('"');
                out_.write(keys_[column]);
                out_.write("\": \"");
                if (column < name_columns_) {
                    write_json_string_content(out_, row.names[column]);
                } else {
                    out_.write(row.counts[column - name_columns_]);
                }
                out_.put('"');
            }
            out_.put('}');
        } else {
            for (std::size_t column = 0; column < keys_.size(); ++column) {
                if (view_ == View::table) {
                    cell(column, text(row, column));
                    continue;
                }
                if (column > 0) out_.put(',');
                out_.write(column < name_columns_ ? csv_field(row.names[column]) : row.counts[column - name_columns_]);
            }
        }
        out_.end_line();
    }

private:
    std::string_view text(const Row& row, std::size_t column) const {
        return column < name_columns_ ? row.names[column] : row.counts[column - name_columns_];
    }

    // A table for people: names to the left, counts to the right of their columns.
    void cell(std::size_t column, std::string_view text) {
        std::string padding(widths_[column] - text.size(), ' ');
        if (column > 0) out_.write("  ");
        if (column < name_columns_) {
            out_.write(text);
            if (column + 1 < keys_.size()) out_.write(padding);
        } else {
            out_.write(padding);
            out_.write(text);
        }
    }

    OutputStream& out_;
    View view_;
    std::span<const std::string_view> keys_;
    std::size_t name_columns_;
    std::vector<std::size_t> widths_;
};

}  // namespace

int run_compare(CommandContext& context, Arguments arguments) {
    ParsedArguments parsed = parse_options(compare_options, arguments);
    if (!parsed.ok()) return context.usage_error(parsed.error);
    if (parsed.has(csv_option) && parsed.has(json_option)) return context.usage_error(usage::exclusive("--csv", "--json"));
    ListLayout layout;
    if (!read_layout(context, parsed, layout)) return 2;
    bool each = parsed.has(each_option);
    View view = parsed.has(csv_option) ? View::csv : parsed.has(json_option) ? View::json : View::table;
    const std::vector<std::string_view>& paths = parsed.operands;
    if (paths.empty()) return context.usage_error(usage::missing_operand("FILE"));
    if (!each && paths.size() < 2) return context.usage_error(usage::missing_operand("FILE (two or more)"));

    unsigned jobs = 1;
    if (!read_jobs(context, parsed, jobs_option, jobs)) return 2;

    EntryReadResult read;
    std::unique_ptr<EntryThreads> threads;
    if (jobs > 1) threads = std::make_unique<EntryThreads>(jobs);
    std::vector<NamedList> lists(paths.size());
    for (std::size_t index = 0; index < paths.size(); ++index) {
        RangeSetBuilder builder;
        read.take(read_list_into_set(context, paths[index], layout, builder, threads.get()));
        lists[index] = {paths[index], builder.build(sort_tasks(jobs))};
    }
    // Every input is read so that each problem is told, but no answer comes from part of them.
    if (read.unreadable) return 1;

    std::vector<AddressCount> sizes(lists.size());
    for (std::size_t index = 0; index < lists.size(); ++index) sizes[index] = count_of(lists[index].set);
    // A name is outside text: on a terminal no byte of it may steer the screen. JSON escapes
    // it by its own rules.
    std::vector<std::string> names(lists.size());
    for (std::size_t index = 0; index < lists.size(); ++index) {
        names[index] = view == View::json ? std::string(lists[index].name)
                                          : shown_text(lists[index].name, context.out.to_terminal());
    }
    if (each) {
        constexpr std::string_view keys[] = {"name", "addresses"};
        RowWriter writer(context.out, view, keys, 1);
        auto walk = [&](auto&& take) {
            for (std::size_t index = 0; index < lists.size(); ++index) {
                std::string count = count_decimal(sizes[index]);
                take(Row{{&names[index], 1}, {&count, 1}});
            }
        };
        if (writer.measures_first()) walk([&](const Row& row) { writer.measure(row); });
        writer.start();
        walk([&](const Row& row) { writer.write(row); });
        return read.bad_lines == 0 ? 0 : 2;
    }
    constexpr std::string_view keys[] = {"name1", "name2", "addresses1", "addresses2", "common", "union"};
    RowWriter writer(context.out, view, keys, 2);
    auto walk = [&](auto&& take) {
        std::string pair_names[2];
        std::string counts[4];
        for (std::size_t a = 0; a < lists.size(); ++a) {
            for (std::size_t b = a + 1; b < lists.size(); ++b) {
                const RangeSet& first = lists[a].set;
                const RangeSet& second = lists[b].set;
                AddressCount common = count_common(first.ipv4(), second.ipv4()) + count_common(first.ipv6(), second.ipv6());
                AddressCount joint = count_union(first.ipv4(), second.ipv4()) + count_union(first.ipv6(), second.ipv6());
                pair_names[0] = names[a];
                pair_names[1] = names[b];
                counts[0] = count_decimal(sizes[a]);
                counts[1] = count_decimal(sizes[b]);
                counts[2] = count_decimal(common);
                counts[3] = count_decimal(joint);
                take(Row{pair_names, counts});
                if (context.out.failed()) return;  // what follows would be lost too
            }
        }
    };
    if (writer.measures_first()) walk([&](const Row& row) { writer.measure(row); });
    writer.start();
    walk([&](const Row& row) { writer.write(row); });
    return read.bad_lines == 0 ? 0 : 2;
}

}  // namespace netsift
