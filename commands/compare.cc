// netsift compare: how many addresses lists hold, alone and by pairs.
#include <algorithm>
#include <memory>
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
#include "lists/entry_list.h"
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

// One row of the answer: the names, then the counts, as text.
struct Row {
    std::vector<std::string_view> names;
    std::vector<std::string> counts;
};

void write_rows(OutputStream& out, View view, std::span<const std::string_view> keys, const std::vector<Row>& rows) {
    std::size_t name_columns = rows.empty() ? (keys.size() == 2 ? 1 : 2) : rows.front().names.size();
    if (view == View::json) {
        for (const Row& row : rows) {
            out.put('{');
            for (std::size_t column = 0; column < keys.size(); ++column) {
                if (column > 0) out.write(", ");
                out.put('"');
                out.write(keys[column]);
                out.write("\": \"");
                if (column < name_columns) {
                    write_json_string_content(out, row.names[column]);
                } else {
                    out.write(row.counts[column - name_columns]);
                }
                out.put('"');
            }
            out.put('}');
            out.end_line();
        }
        return;
    }
    if (view == View::csv) {
        for (std::size_t column = 0; column < keys.size(); ++column) {
            if (column > 0) out.put(',');
            out.write(keys[column]);
        }
        out.end_line();
        for (const Row& row : rows) {
            for (std::size_t column = 0; column < keys.size(); ++column) {
                if (column > 0) out.put(',');
                out.write(column < name_columns ? csv_field(row.names[column]) : row.counts[column - name_columns]);
            }
            out.end_line();
        }
        return;
    }
    // A table for people: names to the left, counts to the right of their columns.
    std::vector<std::size_t> widths(keys.size());
    for (std::size_t column = 0; column < keys.size(); ++column) {
        widths[column] = keys[column].size();
        for (const Row& row : rows) {
            std::size_t size = column < name_columns ? row.names[column].size() : row.counts[column - name_columns].size();
            widths[column] = std::max(widths[column], size);
        }
    }
    auto cell = [&](std::size_t column, std::string_view text) {
        std::string padding(widths[column] - text.size(), ' ');
        if (column > 0) out.write("  ");
        if (column < name_columns) {
            out.write(text);
            if (column + 1 < keys.size()) out.write(padding);
        } else {
            out.write(padding);
            out.write(text);
        }
    };
    for (std::size_t column = 0; column < keys.size(); ++column) cell(column, keys[column]);
    out.end_line();
    for (const Row& row : rows) {
        for (std::size_t column = 0; column < keys.size(); ++column) {
            cell(column, column < name_columns ? row.names[column] : std::string_view(row.counts[column - name_columns]));
        }
        out.end_line();
    }
}

}  // namespace

int run_compare(CommandContext& context, Arguments arguments) {
    ParsedArguments parsed = parse_options(compare_options, arguments);
    if (!parsed.ok()) return context.usage_error(parsed.error);
    if (parsed.has(csv_option) && parsed.has(json_option)) return context.usage_error(usage::exclusive("--csv", "--json"));
    LineLayout layout;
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
        read.take(read_entry_file(context, paths[index], layout, builder, threads.get()));
        lists[index] = {paths[index], builder.build(sort_tasks(jobs))};
    }
    // Every input is read so that each problem is told, but no answer comes from part of them.
    if (read.unreadable) return 1;

    std::vector<AddressCount> sizes(lists.size());
    for (std::size_t index = 0; index < lists.size(); ++index) sizes[index] = count_of(lists[index].set);
    std::vector<Row> rows;
    if (each) {
        for (std::size_t index = 0; index < lists.size(); ++index) {
            rows.push_back({{lists[index].name}, {count_decimal(sizes[index])}});
        }
        constexpr std::string_view keys[] = {"name", "addresses"};
        write_rows(context.out, view, keys, rows);
        return read.bad_lines == 0 ? 0 : 2;
    }
    for (std::size_t a = 0; a < lists.size(); ++a) {
        for (std::size_t b = a + 1; b < lists.size(); ++b) {
            const RangeSet& first = lists[a].set;
            const RangeSet& second = lists[b].set;
            AddressCount common = count_common(first.ipv4(), second.ipv4()) + count_common(first.ipv6(), second.ipv6());
            AddressCount joint = count_union(first.ipv4(), second.ipv4()) + count_union(first.ipv6(), second.ipv6());
            rows.push_back({{lists[a].name, lists[b].name},
                            {count_decimal(sizes[a]), count_decimal(sizes[b]), count_decimal(common),
                             count_decimal(joint)}});
        }
    }
    constexpr std::string_view keys[] = {"name1", "name2", "addresses1", "addresses2", "common", "union"};
    write_rows(context.out, view, keys, rows);
    return read.bad_lines == 0 ? 0 : 2;
}

}  // namespace netsift
