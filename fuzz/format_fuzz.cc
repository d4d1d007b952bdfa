// The format language with any format and any values. A call either returns, having
// written, or ends the run through the fatal report with one of the format errors.
//
// Input layout: a kind byte (single whole number, single double, or list), a length
// byte and that many bytes of format, then the values: for a single number its eight
// bytes; for a list, elements each led by a tag byte (whole number and double: eight
// bytes; text: a length byte and its bytes).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "frame/format.h"
#include "frame/output.h"
#include "fuzz/fuzz_check.h"
#include "tests/support/run_harness.h"

namespace {

using netsift::FormatArgs;
using netsift::FormatValue;
using netsift::fuzzing::require;

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return position_ >= size_; }
    std::uint8_t byte() { return empty() ? 0 : data_[position_++]; }
    std::string bytes(std::size_t count) {
        const std::size_t available = size_ - position_ < count ? size_ - position_ : count;
        std::string taken(reinterpret_cast<const char*>(data_ + position_), available);
        position_ += available;
        return taken;
    }
    template <typename Number>
    Number number() {
        std::string raw = bytes(sizeof(Number));
        raw.resize(sizeof(Number), '\0');
        Number value;
        std::memcpy(&value, raw.data(), sizeof value);
        return value;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

FormatArgs values_of(std::uint8_t kind, Input& input) {
    switch (kind % 3) {
        case 0: return FormatArgs(input.number<std::int64_t>());
        case 1: return FormatArgs(input.number<double>());
        default: break;
    }
    std::vector<FormatValue> list;
    while (!input.empty()) {
        switch (input.byte() % 3) {
            case 0: list.emplace_back(input.number<std::int64_t>()); break;
            case 1: list.emplace_back(input.number<double>()); break;
            default: list.emplace_back(input.bytes(input.byte())); break;
        }
    }
    return FormatArgs(std::move(list));
}

// Widths and precisions have no limit, so "%999999999d" writes a gigabyte, correctly
// but too slowly for a fuzzing run; digit runs of more than five are left out.
bool has_long_digit_run(std::string_view format) {
    std::size_t run = 0;
    for (char character : format) {
        run = character >= '0' && character <= '9' ? run + 1 : 0;
        if (run > 5) return true;
    }
    return false;
}

bool is_format_error(std::string_view message, std::string_view format) {
    if (message == "not enough values to print in printf()" || message == "number is too big for %x or %o format" ||
        message == "sequence found inside character string") {
        return true;
    }
    // The two directive errors name a directive, which is a part of the format.
    for (std::string_view lead : {"format specifier is incomplete (", "Unknown printf format ("}) {
        if (message.substr(0, lead.size()) == lead && message.size() > lead.size() + 1 && message.back() == ')') {
            const std::string_view directive = message.substr(lead.size(), message.size() - lead.size() - 1);
            return directive.front() == '%' && format.find(directive) != std::string_view::npos;
        }
    }
    return false;
}

// Without any directive the format is written as it stands, line feeds as 13 10.
std::string as_stream(std::string_view format) {
    std::string bytes;
    for (char character : format) {
        if (character == '\n') bytes += '\r';
        bytes += character;
    }
    return bytes;
}

// The stream's bytes back as the text: each 13 before a 10 was put there by the stream.
std::string from_stream(std::string_view bytes) {
    std::string text;
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        if (bytes[index] == '\r' && index + 1 < bytes.size() && bytes[index + 1] == '\n') continue;
        text += bytes[index];
    }
    return text;
}

// The C library's printf as a second opinion: the numeric conversions carry printf's
// meanings. It answers for formats whose directives all take numbers the way printf
// takes them: d, x and o with whole numbers, e, f and g with any number.
std::optional<std::string> printf_rendering(std::string_view format, const FormatArgs& values) {
    if (format.find('\0') != std::string_view::npos) return std::nullopt;
    std::string expected;
    std::size_t next_value = 0;
    std::size_t position = 0;
    while (position < format.size()) {
        if (format[position] != '%') {
            expected += format[position++];
            continue;
        }
        if (format.substr(position, 2) == "%%") {
            expected += '%';
            position += 2;
            continue;
        }
        std::size_t end = position + 1;
        while (end < format.size() && std::string_view("0123456789.-+").find(format[end]) != std::string_view::npos) ++end;
        if (end == format.size()) return std::nullopt;
        const char conversion = format[end];
        std::string directive(format.substr(position, end - position));
        const FormatValue& value = values.values()[values.is_single() ? 0 : next_value++];
        const auto* whole = std::get_if<std::int64_t>(&value);
        const auto* number = std::get_if<double>(&value);
        char rendering[40000];  // widths and precisions have at most five digits here
        int length = -1;
        if (conversion == 'd' && whole != nullptr) {
            length = std::snprintf(rendering, sizeof rendering, (directive + "lld").c_str(), static_cast<long long>(*whole));
        } else if ((conversion == 'x' || conversion == 'o') && whole != nullptr) {
            const std::string letter = conversion == 'x' ? "X" : "o";
            length = std::snprintf(rendering, sizeof rendering, (directive + letter).c_str(),
                                   static_cast<unsigned>(static_cast<std::uint32_t>(*whole)));
        } else if ((conversion == 'e' || conversion == 'f' || conversion == 'g') && (whole || number)) {
            const double as_double = whole != nullptr ? static_cast<double>(*whole) : *number;
            length = std::snprintf(rendering, sizeof rendering, (directive + conversion).c_str(), as_double);
        }
        if (length < 0 || static_cast<std::size_t>(length) >= sizeof rendering) return std::nullopt;
        expected.append(rendering, static_cast<std::size_t>(length));
        position = end + 1;
    }
    return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    const std::uint8_t kind = input.byte();
    const std::string format = input.bytes(input.byte());
    if (has_long_digit_run(format)) return -1;  // kept out of the corpus
    const FormatArgs values = values_of(kind, input);

    netsift::testing::MemoryPlatform platform;
    platform.stdout_is_console = false;
    platform.console_available = false;
    netsift::testing::begin_test_run(platform);
    try {
        netsift::write_formatted(format, values);
        netsift::flush_output_streams();
    } catch (const netsift::testing::RunStopped& stopped) {
        require(stopped.exit_code == 1, "a format error ends with exit code 1");
        // The message may hold line feeds of the format's directive, so it is what stands
        // between the heading and the pause, read back from the stream's 13 10.
        const std::string heading = as_stream("\nFatal run-time error:\n");
        const std::string ending = as_stream("\n\n\n\nPress Enter...\n");
        const std::string& report = platform.standard_error;
        require(report.size() >= heading.size() + ending.size() && report.compare(0, heading.size(), heading) == 0 &&
                    report.compare(report.size() - ending.size(), ending.size(), ending) == 0,
                "fatal report: heading, message, pause", report);
        const std::string message =
            from_stream(report.substr(heading.size(), report.size() - heading.size() - ending.size()));
        require(is_format_error(message, format), "the fatal message is a format error", message);
        require(platform.files["qv.err"] == "Fatal run-time error:\r\n" + as_stream(message) + "\r\n",
                "error file holds it");
        return 0;
    }
    require(platform.standard_error.empty(), "a finished call reports nothing", platform.standard_error);
    if (format.find('%') == std::string::npos) {
        require(platform.standard_output == as_stream(format), "a format without directives is written as it is");
    }
    if (const std::optional<std::string> expected = printf_rendering(format, values)) {
        require(platform.standard_output == as_stream(*expected), "numbers are rendered as printf renders them",
                platform.standard_output + "\nprintf:\n" + *expected);
    }
    return 0;
}
