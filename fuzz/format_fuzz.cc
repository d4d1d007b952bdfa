// The format language with any format and any values, against a plain walk of the
// format written from the rules, whose renderings come from the C library's snprintf:
// the same bytes written, and a format error exactly where the reference finds one.
//
// Input layout: a kind byte (single whole number, single double, or list: the kind read
// first, the other two follow), a length byte and that many bytes of format, then the
// values: for a single number its eight bytes; for a list, elements each led by a tag
// byte (whole number and double: eight bytes; text: a length byte and its bytes).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "classic/frame/format.h"
#include "classic/frame/output.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/input_bytes.h"
#include "tests/support/run_harness.h"

namespace {

using netsift::FormatArgs;
using netsift::FormatValue;
using netsift::fuzzing::InputBytes;
using netsift::fuzzing::require;

// A number as the machine holds it, zeros for the bytes past the end.
template <typename Number>
Number number(InputBytes& input) {
    std::string raw(input.text(sizeof(Number)));
    raw.resize(sizeof(Number), '\0');
    Number value;
    std::memcpy(&value, raw.data(), sizeof value);
    return value;
}

// The values as the reference takes them: one number that serves every directive, or a
// list whose elements serve the directives one by one.
struct Values {
    bool single = false;
    std::vector<FormatValue> list;  // a single number as its one element
};

Values values_of(std::uint8_t kind, InputBytes& input) {
    switch (kind % 3) {
        case 0: return {true, {number<std::int64_t>(input)}};
        case 1: return {true, {number<double>(input)}};
        default: break;
    }
    Values values;
    while (!input.empty()) {
        switch (input.byte() % 3) {
            case 0: values.list.emplace_back(number<std::int64_t>(input)); break;
            case 1: values.list.emplace_back(number<double>(input)); break;
            default: values.list.emplace_back(std::string(input.text(input.byte()))); break;
        }
    }
    return values;
}

// Every way a caller can hand the values over: a list of whole numbers and a list of one
// text, the forms of the report's lines, are held apart from the general list.
std::vector<FormatArgs> forms_of(const Values& values) {
    if (values.single) {
        if (const auto* whole = std::get_if<std::int64_t>(&values.list[0])) return {FormatArgs(*whole)};
        return {FormatArgs(std::get<double>(values.list[0]))};
    }
    std::vector<FormatArgs> forms{FormatArgs(values.list)};
    std::vector<std::int64_t> numbers;
    for (const FormatValue& value : values.list) {
        if (const auto* whole = std::get_if<std::int64_t>(&value)) numbers.push_back(*whole);
    }
    if (numbers.size() == values.list.size()) forms.push_back(FormatArgs::list_of(numbers));
    if (values.list.size() == 1 && std::holds_alternative<std::string>(values.list[0])) {
        forms.push_back(FormatArgs::list_of_text(std::get<std::string>(values.list[0])));
    }
    return forms;
}

// Widths and precisions have no limit, so "%999999999d" writes a gigabyte, correctly
// but too slowly for a fuzzing run. Four digits reach past every work area of the call
// and keep the runs fast; longer digit runs are left out.
bool has_long_digit_run(std::string_view format) {
    std::size_t run = 0;
    for (char character : format) {
        run = character >= '0' && character <= '9' ? run + 1 : 0;
        if (run > 4) return true;
    }
    return false;
}

// The reference. Where the rules leave a case to the implementer (a text given to a
// number conversion, flags out of order, a NUL as conversion letter, a double out of
// the 32-bit range to s, NaN to d, s, x and o, a half-way double out of the 32-bit
// range to d, the fraction just past the range of x and o) it gives up at that
// directive: what was written before it is still known.
namespace reference {

enum class End { finished, format_error, open };

struct Outcome {
    std::string written;  // as text; the stream puts 13 before each 10
    End end = End::finished;
    std::string message;
};

struct Spec {
    bool left = false, plus = false, zero = false;
    int width = 0;
    int precision = -1;  // none
};

// Flags, then a width (a leading 0 asks for zeros), then a point and a precision.
std::optional<Spec> spec_of(std::string_view run) {
    Spec spec;
    std::size_t position = 0;
    for (; position < run.size() && (run[position] == '-' || run[position] == '+'); ++position) {
        (run[position] == '-' ? spec.left : spec.plus) = true;
    }
    spec.zero = position < run.size() && run[position] == '0';
    for (; position < run.size() && run[position] >= '0' && run[position] <= '9'; ++position) {
        spec.width = spec.width * 10 + (run[position] - '0');
    }
    if (position < run.size() && run[position] == '.') {
        spec.precision = 0;
        for (++position; position < run.size() && run[position] >= '0' && run[position] <= '9'; ++position) {
            spec.precision = spec.precision * 10 + (run[position] - '0');
        }
    }
    if (position != run.size()) return std::nullopt;
    return spec;
}

// The printf directive of a parsed directive with the given flags kept, ending in the length and
// conversion given.
std::string printf_directive(const Spec& spec, std::string_view flags, std::string_view conversion) {
    std::string directive = "%";
    if (spec.left && flags.find('-') != std::string_view::npos) directive += '-';
    if (spec.plus && flags.find('+') != std::string_view::npos) directive += '+';
    if (spec.zero && flags.find('0') != std::string_view::npos) directive += '0';
    if (spec.width > 0) directive += std::to_string(spec.width);
    if (spec.precision >= 0) directive += "." + std::to_string(spec.precision);
    return directive.append(conversion);
}

template <typename Value>
std::string printed(const std::string& directive, Value value) {
    const int length = std::snprintf(nullptr, 0, directive.c_str(), value);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), directive.c_str(), value);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

struct Rendering {
    std::string text;
    End end = End::finished;
    std::string message;
};

Rendering rendered(std::string text) { return {std::move(text), End::finished, {}}; }
Rendering open() { return {{}, End::open, {}}; }

// s: a text up to its first NUL; a number as the one character of its low 8 bits.
Rendering text_rendering(const Spec& spec, const FormatValue& value) {
    std::string characters;
    if (const auto* text = std::get_if<std::string>(&value)) {
        characters = text->substr(0, text->find('\0'));
    } else {
        std::int64_t code = 0;
        if (const auto* whole = std::get_if<std::int64_t>(&value)) {
            code = *whole;
        } else {
            const double number = std::get<double>(value);
            if (!(std::fabs(number) < 2147483648.0)) return open();
            code = static_cast<std::int64_t>(number);
        }
        if ((code & 255) != 0) characters += static_cast<char>(code & 255);
    }
    return rendered(printed(printf_directive(spec, "-", "s"), characters.c_str()));
}

Rendering decimal_rendering(const Spec& spec, const FormatValue& value) {
    const std::string directive = printf_directive(spec, "-+0", "lld");
    if (const auto* whole = std::get_if<std::int64_t>(&value)) {
        return rendered(printed(directive, static_cast<long long>(*whole)));
    }
    const double number = std::get<double>(value);
    if (std::isnan(number) || std::isinf(number)) return open();
    // Inside the 32-bit range a fraction is cut off; outside it the number is rounded.
    if (number >= -2147483648.0 && number <= 2147483647.0) {
        return rendered(printed(directive, static_cast<long long>(number)));
    }
    if (number - std::floor(number) == 0.5) return open();
    if (std::fabs(number) < 9223372036854775808.0) {
        return rendered(printed(directive, static_cast<long long>(std::round(number))));
    }
    if (spec.precision >= 0) return open();
    return rendered(printed(printf_directive(spec, "-+0", ".0f"), number));  // whole already, beyond 64 bits
}

// x and o: the number as an unsigned 32-bit value, negatives in two's complement.
Rendering unsigned_rendering(const Spec& spec, const FormatValue& value, char conversion) {
    const Rendering too_big = {{}, End::format_error, "number is too big for %x or %o format"};
    std::int64_t whole = 0;
    if (const auto* exact = std::get_if<std::int64_t>(&value)) {
        whole = *exact;
        if (whole < -2147483648 || whole > 4294967295) return too_big;
    } else {
        const double number = std::get<double>(value);
        if (std::isnan(number)) return open();
        const double truncated = std::trunc(number);
        if (truncated < -2147483648.0 || truncated > 4294967295.0) return too_big;
        if (number < -2147483648.0 || number > 4294967295.0) return open();  // in range only once truncated
        whole = static_cast<std::int64_t>(truncated);
    }
    const auto bits = static_cast<unsigned>(static_cast<std::uint32_t>(whole & 0xFFFFFFFF));
    return rendered(printed(printf_directive(spec, "-0", conversion == 'x' ? "X" : "o"), bits));
}

Rendering floating_rendering(const Spec& spec, const FormatValue& value, char conversion) {
    const auto* whole = std::get_if<std::int64_t>(&value);
    const double number = whole != nullptr ? static_cast<double>(*whole) : std::get<double>(value);
    return rendered(printed(printf_directive(spec, "-+0", std::string(1, conversion)), number));
}

Rendering rendering_of(const Spec& spec, char conversion, const FormatValue& value) {
    if (conversion == 's') return text_rendering(spec, value);
    if (std::holds_alternative<std::string>(value)) return open();
    if (conversion == 'd') return decimal_rendering(spec, value);
    if (conversion == 'x' || conversion == 'o') return unsigned_rendering(spec, value, conversion);
    return floating_rendering(spec, value, conversion);
}

Outcome walk(std::string_view format, const Values& values) {
    Outcome outcome;
    std::string gathered;  // written 99 at a time, before a directive and at the end
    const auto gather = [&](char character) {
        gathered += character;
        if (gathered.size() == 99) {
            outcome.written += gathered;
            gathered.clear();
        }
    };
    const auto stop = [&](End end, std::string message) {
        outcome.end = end;
        outcome.message = std::move(message);
        return outcome;
    };
    std::size_t next_value = 0;
    std::size_t position = 0;
    while (position < format.size()) {
        if (format[position] != '%') {
            gather(format[position++]);
            continue;
        }
        if (format.substr(position, 2) == "%%") {
            gather('%');
            position += 2;
            continue;
        }
        // A directive: the values are looked at first, and what was gathered waits for one.
        if (!values.single && next_value == values.list.size()) {
            return stop(End::format_error, "not enough values to print in printf()");
        }
        outcome.written += gathered;
        gathered.clear();
        std::size_t end = position + 1;
        while (end < format.size() && std::string_view("0123456789.-+").find(format[end]) != std::string_view::npos) {
            ++end;
        }
        if (end == format.size()) {
            return stop(End::format_error,
                        "format specifier is incomplete (" + std::string(format.substr(position)) + ")");
        }
        const char conversion = format[end];
        if (conversion == '\0') return stop(End::open, {});
        if (std::string_view("sdxoefg").find(conversion) == std::string_view::npos) {
            return stop(End::format_error,
                        "Unknown printf format (" + std::string(format.substr(position, end + 1 - position)) + ")");
        }
        const std::optional<Spec> spec = spec_of(format.substr(position + 1, end - position - 1));
        if (!spec) return stop(End::open, {});
        const FormatValue& value = values.list[values.single ? 0 : next_value++];
        const Rendering rendering = rendering_of(*spec, conversion, value);
        if (rendering.end != End::finished) return stop(rendering.end, rendering.message);
        outcome.written += rendering.text;
        position = end + 1;
    }
    outcome.written += gathered;
    return outcome;
}

}  // namespace reference

// Text as the redirected stream carries it: each line feed as 13 10.
std::string as_stream(std::string_view text) {
    std::string bytes;
    for (char character : text) {
        if (character == '\n') bytes += '\r';
        bytes += character;
    }
    return bytes;
}

// Where the reference gave up, a stop must still be the fatal report of a format error:
// one of the fixed messages, or a directive error naming a directive of the format.
bool is_fatal_format_report(std::string_view report, std::string_view format) {
    const std::string heading = as_stream("\nFatal run-time error:\n");
    const std::string ending = as_stream("\n\n\n\nPress Enter...\n");
    if (report.size() < heading.size() + ending.size() || report.substr(0, heading.size()) != heading ||
        report.substr(report.size() - ending.size()) != ending) {
        return false;
    }
    const std::string_view message = report.substr(heading.size(), report.size() - heading.size() - ending.size());
    for (std::string_view fixed : {"not enough values to print in printf()", "number is too big for %x or %o format",
                                   "sequence found inside character string"}) {
        if (message == fixed) return true;
    }
    for (std::string_view lead : {"format specifier is incomplete (", "Unknown printf format ("}) {
        if (message.substr(0, lead.size()) == lead && message.size() > lead.size() + 1 && message.back() == ')') {
            const std::string_view directive = message.substr(lead.size(), message.size() - lead.size() - 1);
            return directive.front() == '%' && as_stream(format).find(directive) != std::string::npos;
        }
    }
    return false;
}

// One call of write_formatted against the reference.
template <typename Write>
void check_call(const std::string& format, Write&& write, const reference::Outcome& expected) {
    // Without a console nothing is drawn, so one row of screen is room enough.
    netsift::testing::MemoryPlatform platform(1, 80);
    platform.stdout_is_console = false;
    platform.console_available = false;
    netsift::testing::begin_test_run(platform);
    std::optional<int> exit_code;
    try {
        write();
        netsift::flush_output_streams();
    } catch (const netsift::testing::RunStopped& stopped) {
        exit_code = stopped.exit_code;
    }

    const std::string written = as_stream(expected.written);
    const auto context = [&] {
        return "format: " + format + "\ngot:\n" + platform.standard_output + "\nexpected:\n" + written +
               "\nreport:\n" + platform.standard_error + "\nexpected message: " + expected.message;
    };
    switch (expected.end) {
        case reference::End::finished:
            require(!exit_code, "a format without errors is written to its end", context);
            require(platform.standard_output == written, "the written bytes are the reference's", context);
            require(platform.standard_error.empty(), "a finished call reports nothing", context);
            break;
        case reference::End::format_error: {
            require(exit_code == 1, "a format error ends the run with exit code 1", context);
            require(platform.standard_output == written, "the bytes before the error are the reference's", context);
            const std::string message = as_stream(expected.message);
            require(platform.standard_error ==
                        as_stream("\nFatal run-time error:\n") + message + as_stream("\n\n\n\nPress Enter...\n"),
                    "the fatal report names the reference's format error", context);
            require(platform.files.size() == 1 &&
                        platform.files["qv.err"] == "Fatal run-time error:\r\n" + message + "\r\n",
                    "the error file holds it", context);
            break;
        }
        case reference::End::open:
            require(platform.standard_output.compare(0, written.size(), written) == 0,
                    "what precedes the open directive is the reference's", context);
            if (exit_code) require(*exit_code == 1 && is_fatal_format_report(platform.standard_error, format),
                                   "an open directive may only end in a format error", context);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputBytes input(data, size);
    const std::uint8_t kind = input.byte();
    const std::string format(input.text(input.byte()));
    if (has_long_digit_run(format)) return -1;  // kept out of the corpus
    // The values are read as the kind byte says, then as the two other kinds, so that every
    // format meets a single whole number, a single double and a list.
    for (std::uint8_t other = 0; other < 3; ++other) {
        InputBytes values_input = input;
        const Values values = values_of(static_cast<std::uint8_t>(kind + other), values_input);
        const reference::Outcome expected = reference::walk(format, values);
        for (const FormatArgs& form : forms_of(values)) {
            check_call(format, [&] { netsift::write_formatted(format, form); }, expected);
        }
        if (values.single) continue;
        // A format of the report's directives alone also compiles, whole and cut in two
        // parts that it joins again, and must write the same.
        std::vector<netsift::FormatValueView> views;
        for (const FormatValue& value : values.list) {
            if (const auto* whole = std::get_if<std::int64_t>(&value)) {
                views.push_back({netsift::FormatValueView::Kind::whole, *whole, 0, {}});
            } else if (const auto* floating = std::get_if<double>(&value)) {
                views.push_back({netsift::FormatValueView::Kind::floating, 0, *floating, {}});
            } else {
                views.push_back({netsift::FormatValueView::Kind::text, 0, 0, std::get<std::string>(value)});
            }
        }
        const std::string_view whole_format = format;
        const std::size_t cut = format.size() / 2;
        for (const auto& compiled : {netsift::CompiledFormat::compile({whole_format}),
                                     netsift::CompiledFormat::compile({whole_format.substr(0, cut),
                                                                       whole_format.substr(cut)})}) {
            if (compiled) check_call(format, [&] { netsift::write_formatted(*compiled, views); }, expected);
        }
    }
    return 0;
}
