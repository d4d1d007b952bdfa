// netsift info: every field of each network given, as aligned lines, JSON Lines or
// shell KEY=value lines, written straight into the output buffer.
#include "commands/commands.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "address/address_type.h"
#include "address/characters.h"
#include "address/reader.h"
#include "address/text.h"
#include "commands/buffer_text.h"
#include "commands/line_reader.h"
#include "commands/options.h"

namespace netsift {

namespace {

enum class View { human, json, kv };

enum OptionId { json_option, kv_option };
constexpr OptionSpec option_table[] = {
    {json_option, "json", 0, false},
    {kv_option, "kv", 0, false},
};

// The fields after `input`, in the order of every view.
enum Field {
    version_field,
    address_field,
    prefix_field,
    netmask_field,
    wildcard_field,
    network_field,
    broadcast_field,
    first_field,
    last_field,
    hosts_field,
    addresses_field,
    type_field,
    reverse_pointer_field,
    field_count,
};

// What goes before each value. JSON strings get their opening quote from the value's kind.
constexpr std::string_view json_keys[field_count] = {
    ", \"version\": ",   ", \"address\": ",  ", \"prefix\": ",    ", \"netmask\": ",
    ", \"wildcard\": ",  ", \"network\": ",  ", \"broadcast\": ", ", \"first\": ",
    ", \"last\": ",      ", \"hosts\": ",    ", \"addresses\": ", ", \"type\": ",
    ", \"reverse_pointer\": ",
};
constexpr std::string_view kv_keys[field_count] = {
    "VERSION=", "ADDRESS=", "PREFIX=", "NETMASK=",   "WILDCARD=", "NETWORK=",         "BROADCAST=",
    "FIRST=",   "LAST=",    "HOSTS=",  "ADDRESSES=", "TYPE=",     "REVERSE_POINTER=",
};
// The labels padded to one column, the longest (reverse_pointer) and two blanks.
constexpr std::string_view human_labels[field_count] = {
    "version          ", "address          ", "prefix           ", "netmask          ",
    "wildcard         ", "network          ", "broadcast        ", "first            ",
    "last             ", "hosts            ", "addresses        ", "type             ",
    "reverse_pointer  ",
};
constexpr std::string_view human_input_label = "input            ";
constexpr std::string_view human_no_broadcast = "none";

enum class Kind { string, number, missing };

// The bytes a record's fields take at most, the input aside: thirteen values of at most
// 80 bytes, each with its key.
constexpr std::size_t fields_capacity = 2048;

// Writes the decoration of one view around the values.
class RecordStyle {
public:
    RecordStyle(View view, std::string_view line_end) : view_(view), line_end_(line_end) {}

    char* begin(char* out, Field field, Kind kind) const {
        switch (view_) {
        case View::json:
            out = put_text(out, json_keys[field]);
            if (kind == Kind::string) *out++ = '"';
            if (kind == Kind::missing) out = put_text(out, "null");
            return out;
        case View::kv:
            return put_text(out, kv_keys[field]);
        case View::human:
            out = put_text(out, human_labels[field]);
            if (kind == Kind::missing) out = put_text(out, human_no_broadcast);
            return out;
        }
        return out;
    }

    char* end(char* out, Kind kind) const {
        if (view_ == View::json) {
            if (kind == Kind::string) *out++ = '"';
            return out;
        }
        return put_text(out, line_end_);
    }

private:
    View view_;
    std::string_view line_end_;
};

// The values of one network after `input`.
char* write_fields(char* out, Network network, const RecordStyle& style) {
    Family family = network.address.family;
    int width = bit_width(family);
    Address network_start = network_address(network);
    Address network_end = last_address(network);
    AddressCount addresses = address_count(network);

    // Hosts: IPv4 leaves out the network and the broadcast address up to /30; IPv6 has no
    // broadcast and leaves out only the network's (Subnet-Router anycast) up to /126;
    // the last two lengths hold only hosts.
    int host_bits = width - network.prefix;
    bool has_broadcast = family == Family::ipv4 && host_bits >= 2;
    Address first = network_start;
    Address last = network_end;
    uint128 left_out = 0;
    if (host_bits >= 2) {
        first.bits += 1;
        left_out = 1;
        if (has_broadcast) {
            last.bits -= 1;
            left_out = 2;
        }
    }

    out = style.begin(out, version_field, Kind::number);
    *out++ = family == Family::ipv4 ? '4' : '6';
    out = style.end(out, Kind::number);

    out = style.begin(out, address_field, Kind::string);
    out = write_address(out, network.address);
    out = style.end(out, Kind::string);

    out = style.begin(out, prefix_field, Kind::number);
    out = write_decimal(out, static_cast<unsigned>(network.prefix));
    out = style.end(out, Kind::number);

    out = style.begin(out, netmask_field, Kind::string);
    out = write_address(out, {family, prefix_mask(family, network.prefix)});
    out = style.end(out, Kind::string);

    out = style.begin(out, wildcard_field, Kind::string);
    out = write_address(out, {family, host_mask(family, network.prefix)});
    out = style.end(out, Kind::string);

    out = style.begin(out, network_field, Kind::string);
    out = write_network(out, network);
    out = style.end(out, Kind::string);

    if (has_broadcast) {
        out = style.begin(out, broadcast_field, Kind::string);
        out = write_address(out, network_end);
        out = style.end(out, Kind::string);
    } else {
        out = style.begin(out, broadcast_field, Kind::missing);
        out = style.end(out, Kind::missing);
    }

    out = style.begin(out, first_field, Kind::string);
    out = write_address(out, first);
    out = style.end(out, Kind::string);

    out = style.begin(out, last_field, Kind::string);
    out = write_address(out, last);
    out = style.end(out, Kind::string);

    out = style.begin(out, hosts_field, Kind::string);
    out = write_count(out, minus(addresses, left_out));
    out = style.end(out, Kind::string);

    out = style.begin(out, addresses_field, Kind::string);
    out = write_count(out, addresses);
    out = style.end(out, Kind::string);

    out = style.begin(out, type_field, Kind::string);
    out = put_text(out, address_type(network.address));
    out = style.end(out, Kind::string);

    out = style.begin(out, reverse_pointer_field, Kind::string);
    out = write_reverse_pointer(out, network.address);
    return style.end(out, Kind::string);
}

// Input bytes are copied a slice at a time, each slice with room for its worst expansion.
constexpr std::size_t slice = 4096;

// The length of the valid UTF-8 sequence at text[at], or 0 when the byte there starts none
// (an overlong form, a surrogate, a code point above U+10FFFF, a cut or stray byte).
std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t offset) -> unsigned {
        return at + offset < text.size() ? static_cast<unsigned char>(text[at + offset]) : 0u;
    };
    auto follows = [](unsigned c) { return c >= 0x80 && c <= 0xbf; };
    unsigned lead = byte(0);
    if (lead >= 0xc2 && lead <= 0xdf) return follows(byte(1)) ? 2 : 0;
    if (lead >= 0xe0 && lead <= 0xef) {
        unsigned second = byte(1);
        unsigned low = lead == 0xe0 ? 0xa0 : 0x80;
        unsigned high = lead == 0xed ? 0x9f : 0xbf;
        return second >= low && second <= high && follows(byte(2)) ? 3 : 0;
    }
    if (lead >= 0xf0 && lead <= 0xf4) {
        unsigned second = byte(1);
        unsigned low = lead == 0xf0 ? 0x90 : 0x80;
        unsigned high = lead == 0xf4 ? 0x8f : 0xbf;
        return second >= low && second <= high && follows(byte(2)) && follows(byte(3)) ? 4 : 0;
    }
    return 0;
}

// The text as the inside of a JSON string: quote, backslash and control bytes escaped,
// valid UTF-8 kept, and each byte that is no part of valid UTF-8 written as U+FFFD, so
// that the output is always valid JSON.
void write_json_string_content(OutputStream& out, std::string_view text) {
    constexpr char hex[] = "0123456789abcdef";
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t stop = text.size() - at < slice ? text.size() : at + slice;
        // Six bytes out for one in at worst; a sequence begun before stop may run 3 past it.
        char* start = out.reserve(6 * (slice + 3));
        char* cursor = start;
        while (at < stop) {
            unsigned char c = static_cast<unsigned char>(text[at]);
            if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
                *cursor++ = static_cast<char>(c);
                ++at;
            } else if (c == '"' || c == '\\') {
                *cursor++ = '\\';
                *cursor++ = static_cast<char>(c);
                ++at;
            } else if (c < 0x20) {
                cursor = put_text(cursor, "\\u00");
                *cursor++ = hex[c >> 4];
                *cursor++ = hex[c & 15];
                ++at;
            } else if (std::size_t length = utf8_sequence_length(text, at); length != 0) {
                cursor = put_text(cursor, text.substr(at, length));
                at += length;
            } else {
                cursor = put_text(cursor, "\\ufffd");
                ++at;
            }
        }
        out.commit(cursor);
    }
}

constexpr bool is_shell_safe(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == ':' || c == '/' || c == '_' || c == '-';
}

// The text as one POSIX shell word: as it is when every byte is safe, else in single
// quotes, each quote in it written '\''.
void write_shell_word(OutputStream& out, std::string_view text) {
    bool safe = true;
    for (char c : text) safe = safe && is_shell_safe(c);
    if (safe) {
        out.write(text);
        return;
    }
    out.put('\'');
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t stop = text.size() - at < slice ? text.size() : at + slice;
        char* cursor = out.reserve(4 * slice);
        for (; at < stop; ++at) {
            if (text[at] == '\'') {
                cursor = put_text(cursor, "'\\''");
            } else {
                *cursor++ = text[at];
            }
        }
        out.commit(cursor);
    }
    out.put('\'');
}

// Writes the records of one run; counts what it could not answer.
class InfoWriter {
public:
    InfoWriter(CommandContext& context, View view)
        : context_(context), out_(context.out), view_(view), style_(view, context.out.line_end()) {}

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
        char* cursor = write_fields(out_.reserve(fields_capacity), network, style_);
        if (view_ == View::json) {
            *cursor++ = '}';
            cursor = put_text(cursor, out_.line_end());
        }
        out_.commit(cursor);
    }

    bool any_rejected() const { return rejected_; }

private:
    // Records of the line views are set apart by a blank line.
    void start_record() {
        if (view_ != View::json && written_) out_.end_line();
        written_ = true;
    }

    // The message on standard error; JSON Lines and KEY=value lines also keep the
    // input's place in the output with the reason.
    void reject(std::string_view input, std::string_view reason) {
        rejected_ = true;
        context_.report(input, reason);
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
    RecordStyle style_;
    bool written_ = false;
    bool rejected_ = false;
};

// One input a line; false when standard input could not be read.
bool answer_standard_input(CommandContext& context, InfoWriter& writer) {
    LineReader reader(context.files, "-");
    if (!reader.open()) {
        context.report(reader.name(), reader.reason());
        return false;
    }
    std::string_view line;
    while (!context.out.failed() && reader.next(line)) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (trim_blanks(line).empty()) continue;
        writer.answer(line);
    }
    if (reader.failed()) {
        context.report(reader.name(), reader.reason());
        return false;
    }
    return true;
}

// An argument that is an address alone, which a following /PREFIX or mask argument joins.
bool is_bare_address(std::string_view argument) {
    Address address;
    ReadProblem problem;
    return read_address(argument, address, problem);
}

bool is_joining_part(std::string_view argument) {
    if (!argument.empty() && argument[0] == '/') return true;
    int prefix = 0;
    ReadProblem problem;
    return read_ipv4_mask(argument, prefix, problem);
}

}  // namespace

int run_info(CommandContext& context, Arguments arguments) {
    ParsedArguments parsed = parse_options(option_table, arguments);
    if (!parsed.ok()) return context.usage_error(parsed.error);
    bool json = parsed.has(json_option);
    bool kv = parsed.has(kv_option);
    if (json && kv) return context.usage_error("--json and --kv exclude each other");
    if (context.would_wait_on_terminal(parsed.operands.size())) return context.print_usage();

    InfoWriter writer(context, json ? View::json : kv ? View::kv : View::human);
    bool input_read = true;
    const std::vector<std::string_view>& operands = parsed.operands;
    if (operands.empty()) input_read = answer_standard_input(context, writer);
    std::string joined;
    for (std::size_t i = 0; i < operands.size() && !context.out.failed(); ++i) {
        if (operands[i] == "-") {
            input_read = answer_standard_input(context, writer) && input_read;
        } else if (i + 1 < operands.size() && is_bare_address(operands[i]) &&
                   is_joining_part(operands[i + 1])) {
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
