// netsift info: every field of each network given, as aligned lines, JSON Lines or
// shell KEY=value lines, written straight into the output buffer.
#include "commands/commands.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "address/address_type.h"
#include "address/characters.h"
#include "address/host_range.h"
#include "address/reader.h"
#include "address/text.h"
#include "commands/buffer_text.h"
#include "commands/entry_list.h"
#include "commands/escape.h"
#include "commands/line_reader.h"
#include "commands/network_argument.h"
#include "commands/options.h"
#include "commands/streamed_input.h"
#include "commands/usage_messages.h"

namespace netsift {

namespace {

enum class View { human, json, kv };

enum OptionId { json_option, kv_option };
constexpr OptionSpec option_table[] = {
    {json_option, "json", 0, false},
    {kv_option, "kv", 0, false},
};

constexpr std::string_view human_input_label = "input            ";
constexpr std::string_view human_no_value = "none";

enum class Kind { string, number };

// One network's values, worked out once for all its fields.
struct Values {
    Network network;
    HostRange hosts;
};

// A field after `input`: what goes before its value in each view (JSON strings get their
// opening quote from the value's kind; the human labels are padded to one column, the
// longest and two blanks), and its value.
struct Field {
    std::string_view json_key;
    std::string_view kv_key;
    std::string_view human_label;
    Kind kind;
    char* (*write)(char* out, const Values& values);  // nullptr out when it has no value
};

Address with_family(const Values& values, uint128 bits) { return {values.network.address.family, bits}; }

// The fields in the order of every view.
constexpr Field fields[] = {
    {", \"version\": ", "VERSION=", "version          ", Kind::number,
     [](char* out, const Values& v) {
         *out++ = v.network.address.family == Family::ipv4 ? '4' : '6';
         return out;
     }},
    {", \"address\": ", "ADDRESS=", "address          ", Kind::string,
     [](char* out, const Values& v) { return write_address(out, v.network.address); }},
    {", \"prefix\": ", "PREFIX=", "prefix           ", Kind::number,
     [](char* out, const Values& v) { return write_decimal(out, static_cast<unsigned>(v.network.prefix)); }},
    {", \"netmask\": ", "NETMASK=", "netmask          ", Kind::string,
     [](char* out, const Values& v) {
         return write_address(out, with_family(v, prefix_mask(v.network.address.family, v.network.prefix)));
     }},
    {", \"wildcard\": ", "WILDCARD=", "wildcard         ", Kind::string,
     [](char* out, const Values& v) {
         return write_address(out, with_family(v, host_mask(v.network.address.family, v.network.prefix)));
     }},
    {", \"network\": ", "NETWORK=", "network          ", Kind::string,
     [](char* out, const Values& v) { return write_network(out, v.network); }},
    {", \"broadcast\": ", "BROADCAST=", "broadcast        ", Kind::string,
     [](char* out, const Values& v) {
         return v.hosts.has_broadcast ? write_address(out, v.hosts.broadcast) : nullptr;
     }},
    {", \"first\": ", "FIRST=", "first            ", Kind::string,
     [](char* out, const Values& v) { return write_address(out, with_family(v, v.hosts.hosts.first)); }},
    {", \"last\": ", "LAST=", "last             ", Kind::string,
     [](char* out, const Values& v) { return write_address(out, with_family(v, v.hosts.hosts.last)); }},
    {", \"hosts\": ", "HOSTS=", "hosts            ", Kind::string,
     [](char* out, const Values& v) { return write_count(out, v.hosts.count); }},
    {", \"addresses\": ", "ADDRESSES=", "addresses        ", Kind::string,
     [](char* out, const Values& v) { return write_count(out, address_count(v.network)); }},
    {", \"type\": ", "TYPE=", "type             ", Kind::string,
     [](char* out, const Values& v) { return put_text(out, address_type(v.network.address)); }},
    {", \"reverse_pointer\": ", "REVERSE_POINTER=", "reverse_pointer  ", Kind::string,
     [](char* out, const Values& v) { return write_reverse_pointer(out, v.network.address); }},
};

// The bytes a record's fields take at most, the input aside: thirteen values of at most
// 80 bytes, each with its key.
constexpr std::size_t fields_capacity = 2048;

// One field after its key in the view. A field without a value reads null in JSON, none
// for people and stays empty in KEY=value lines. The field and the view are known when
// this is compiled, so each key is copied as a constant.
template <View view, std::size_t index>
char* write_field(char* out, const Values& values, std::string_view line_end) {
    constexpr const Field& field = fields[index];
    out = put_text(out, view == View::json ? field.json_key
                        : view == View::kv ? field.kv_key
                                           : field.human_label);
    char* value_start = out;
    constexpr bool quoted = view == View::json && field.kind == Kind::string;
    if (quoted) *out++ = '"';
    char* value_end = field.write(out, values);
    if (value_end == nullptr) {
        out = value_start;
        if (view == View::json) out = put_text(out, "null");
        if (view == View::human) out = put_text(out, human_no_value);
    } else {
        out = value_end;
        if (quoted) *out++ = '"';
    }
    if (view != View::json) out = put_text(out, line_end);
    return out;
}

template <View view, std::size_t... index>
char* write_fields_in(char* out, const Values& values, std::string_view line_end,
                      std::index_sequence<index...>) {
    ((out = write_field<view, index>(out, values, line_end)), ...);
    return out;
}

// The fields of one network after `input`, in the order of the table.
char* write_fields(char* out, Network network, View view, std::string_view line_end) {
    Values values{network, host_range(network)};
    constexpr auto every_field = std::make_index_sequence<std::size(fields)>();
    switch (view) {
    case View::json:
        return write_fields_in<View::json>(out, values, line_end, every_field);
    case View::kv:
        return write_fields_in<View::kv>(out, values, line_end, every_field);
    case View::human:
        return write_fields_in<View::human>(out, values, line_end, every_field);
    }
    return out;
}

// Writes the records of one run; counts what it could not answer.
class InfoWriter {
public:
    InfoWriter(CommandContext& context, View view)
        : context_(context), out_(context.out), view_(view) {}

    void answer(std::string_view input) {
        Network network;
        ReadProblem problem;
        if (!read_network(input, network, problem)) {
            reject(input, problem.text());
            return;
        }
        start_record();
        switch (view_) {
        case View::json:
            out_.write("{\"input\": \"");
            write_json_string_content(out_, input);
            out_.put('"');
            break;
        case View::kv:
            out_.write("INPUT=");
            write_shell_word(out_, input);
            out_.end_line();
            break;
        case View::human:
            out_.write(human_input_label);
            out_.write(input);
            out_.end_line();
            break;
        }
        char* cursor = write_fields(out_.reserve(fields_capacity), network, view_, out_.line_end());
        if (view_ == View::json) {
            *cursor++ = '}';
            cursor = put_text(cursor, out_.line_end());
        }
        out_.commit(cursor);
    }

    bool any_rejected() const { return rejected_; }
    // An input refused whole, already reported: it counts as a rejected one.
    void refuse_input() { rejected_ = true; }

    // A line of standard input too long for any input, of which only the start was read:
    // "netsift: standard input:LINE: line too long", and in the records that start.
    void reject_long_line(std::uint64_t line_number, std::string_view start) {
        context_.report_line("standard input", line_number, "line too long");
        record_rejection(start, "line too long");
    }

private:
    // Records of the line views are set apart by a blank line.
    void start_record() {
        if (view_ != View::json && written_) out_.end_line();
        written_ = true;
    }

    // The message on standard error; JSON Lines and KEY=value lines also keep the
    // input's place in the output with the reason.
    void reject(std::string_view input, std::string_view reason) {
        context_.report(input, reason);
        record_rejection(input, reason);
    }

    void record_rejection(std::string_view input, std::string_view reason) {
        rejected_ = true;
        if (view_ == View::human) return;
        start_record();
        if (view_ == View::json) {
            out_.write("{\"input\": \"");
            write_json_string_content(out_, input);
            out_.write("\", \"error\": \"");
            write_json_string_content(out_, reason);
            out_.write("\"}");
        } else {
            out_.write("INPUT=");
            write_shell_word(out_, input);
            out_.end_line();
            out_.write("ERROR=");
            write_shell_word(out_, reason);
        }
        out_.end_line();
    }

    CommandContext& context_;
    OutputStream& out_;
    View view_;
    bool written_ = false;
    bool rejected_ = false;
};

// One input a line, blank lines and comments (# to the line end) skipped; false when
// standard input could not be read.
bool answer_standard_input(CommandContext& context, InfoWriter& writer) {
    LineReader reader(context.files, "-");
    reader.keep_at_most(longest_entry_line);
    switch (open_streamed_input(context, reader)) {
    case StreamedInput::opened:
        break;
    case StreamedInput::unreadable:
        return false;
    case StreamedInput::is_the_output:
        writer.refuse_input();
        return true;
    }
    std::string_view line;
    while (!context.out.failed() && reader.next(line)) {
        // Of a long line only the start was read: an input when a comment began there.
        if (reader.cut() && !holds_comment(line)) {
            writer.reject_long_line(reader.line_number(), line);
            continue;
        }
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A line with a comment is read as a list entry is; any other keeps its blanks.
        if (line.find('#') != std::string_view::npos) line = entry_text(line);
        if (trim_blanks(line).empty()) continue;
        writer.answer(line);
    }
    if (reader.failed()) {
        context.report(reader.name(), reader.reason());
        return false;
    }
    return true;
}

}  // namespace

int run_info(CommandContext& context, Arguments arguments) {
    ParsedArguments parsed = parse_options(option_table, arguments);
    if (!parsed.ok()) return context.usage_error(parsed.error);
    bool json = parsed.has(json_option);
    bool kv = parsed.has(kv_option);
    if (json && kv) return context.usage_error(usage::exclusive("--json", "--kv"));
    if (context.would_wait_on_terminal(parsed.operands.size())) return context.print_usage();

    InfoWriter writer(context, json ? View::json : kv ? View::kv : View::human);
    bool input_read = true;
    const std::vector<std::string_view>& operands = parsed.operands;
    if (operands.empty()) input_read = answer_standard_input(context, writer);
    std::string joined;
    for (std::size_t i = 0; i < operands.size() && !context.out.failed(); ++i) {
        if (operands[i] == "-") {
            input_read = answer_standard_input(context, writer) && input_read;
        } else if (input_operand_count(operands, i) == 2) {
            joined.assign(operands[i]).append(" ").append(operands[i + 1]);
            writer.answer(joined);
            ++i;
        } else {
            writer.answer(operands[i]);
        }
    }
    if (!input_read) return 1;
    return writer.any_rejected() ? 2 : 0;
}

}  // namespace netsift
