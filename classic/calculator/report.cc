// The eight-line report: its values, worked out whole before any line is written.
#include "classic/calculator/report.h"

#include <string>

#include "classic/calculator/messages.h"
#include "classic/frame/format.h"
#include "classic/frame/stop.h"

namespace netsift {

ReportValues work_out_report(const OctetList& address, const OctetList& mask,
                             std::int64_t prefix_length) {
    ReportValues values;
    values.network = and_octets(address, mask);
    values.first_host = next_address(values.network);
    const std::int64_t block = block_size(prefix_length);
    values.last_host = offset_address(values.network, block - 2);
    values.broadcast = offset_address(values.network, block - 1);
    values.host_count = block - 2;
    return values;
}

namespace {

// The eight lines as one format, cut into its pieces when the program is compiled.
constexpr CompiledFormat report_format =
    *CompiledFormat::compile({class_line, address_line, mask_line, network_line, first_host_line, last_host_line,
                              broadcast_line, host_count_line});

FormatValueView whole(std::int64_t number) { return {FormatValueView::Kind::whole, number, 0, {}}; }

}  // namespace

void print_report(const OctetList& address, std::optional<ClassEntry> class_entry,
                  const OctetList& mask, std::int64_t prefix_length) {
    // A failure here ends the run before the first line, so no report is ever half written.
    const ReportValues values = work_out_report(address, mask, prefix_length);
    // The lines' values in the order of their directives; the report is written in one
    // call, which writes what a call a line would, line feeds and console alike.
    // Every list holds four octets here: the readers give four or more, the arithmetic
    // takes four at most.
    const FormatValueView fields[] = {
        {FormatValueView::Kind::text, 0, 0, class_entry.value_or(no_class_name)},
        whole(address[0]), whole(address[1]), whole(address[2]), whole(address[3]),
        whole(mask[0]), whole(mask[1]), whole(mask[2]), whole(mask[3]), whole(prefix_length),
        whole(values.network[0]), whole(values.network[1]), whole(values.network[2]), whole(values.network[3]),
        whole(values.first_host[0]), whole(values.first_host[1]), whole(values.first_host[2]),
        whole(values.first_host[3]),
        whole(values.last_host[0]), whole(values.last_host[1]), whole(values.last_host[2]), whole(values.last_host[3]),
        whole(values.broadcast[0]), whole(values.broadcast[1]), whole(values.broadcast[2]), whole(values.broadcast[3]),
        whole(values.host_count),
    };
    write_formatted(report_format, fields);
    stop_run(exit_report, UserStop::no);
}

}  // namespace netsift
