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

void print_report(const OctetList& address, std::optional<ClassEntry> class_entry,
                  const OctetList& mask, std::int64_t prefix_length) {
    // A failure here ends the run before the first line, so no report is ever half written.
    const ReportValues values = work_out_report(address, mask, prefix_length);
    const std::int64_t mask_and_prefix[] = {mask[0], mask[1], mask[2], mask[3], prefix_length};

    write_formatted(class_line, FormatArgs::list_of_text(class_entry.value_or(no_class_name)));
    write_formatted(address_line, FormatArgs::list_of(address));
    write_formatted(mask_line, FormatArgs::list_of(mask_and_prefix));
    write_formatted(network_line, FormatArgs::list_of(values.network));
    write_formatted(first_host_line, FormatArgs::list_of(values.first_host));
    write_formatted(last_host_line, FormatArgs::list_of(values.last_host));
    write_formatted(broadcast_line, FormatArgs::list_of(values.broadcast));
    write_formatted(host_count_line, FormatArgs(values.host_count));
    stop_run(exit_report, UserStop::no);
}

}  // namespace netsift
