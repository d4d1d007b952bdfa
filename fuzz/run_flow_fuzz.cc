// The calculator's whole run in-process: the input is its arguments, separated by NUL
// bytes. Every run is compared byte for byte with a plain calculator written from the
// rules: the same exit code, the same standard output, the same fatal report.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "classic/calculator/run_flow.h"
#include "fuzz/fuzz_check.h"
#include "tests/support/run_harness.h"

namespace {

using netsift::fuzzing::require;

std::vector<std::string> arguments_of(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments(1);
    for (std::size_t index = 0; index < size; ++index) {
        if (data[index] == 0) {
            arguments.emplace_back();
        } else {
            arguments.back() += static_cast<char>(data[index]);
        }
    }
    return arguments;
}

// Raw bytes seldom spell four octets and a mask, so every input is also read as composed
// arguments: its first bytes give the octets, a prefix length of 0 to 32 and how both are
// written, which makes reports as common as messages.
std::vector<std::string> composed_arguments(const std::uint8_t* data, std::size_t size) {
    const auto byte = [&](std::size_t index) -> unsigned { return index < size ? data[index] : 0u; };
    const unsigned style = byte(5);
    const auto dotted = [&](const unsigned (&octets)[4]) {
        char text[48];
        if ((style & 2) != 0) {  // leading zeros are decimal digits like any other
            std::snprintf(text, sizeof text, "%03u.%03u.%03u.%03u", octets[0], octets[1], octets[2], octets[3]);
        } else {
            std::snprintf(text, sizeof text, "%u.%u.%u.%u", octets[0], octets[1], octets[2], octets[3]);
        }
        return std::string(text);
    };
    const unsigned address[4] = {byte(0), byte(1), byte(2), byte(3)};
    const unsigned prefix_length = byte(4) % 33;
    if ((style & 1) == 0) {
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "/%02u", prefix_length);
        return {dotted(address), prefix};
    }
    unsigned mask[4];
    constexpr unsigned mask_octets[9] = {0, 128, 192, 224, 240, 248, 252, 254, 255};
    const std::uint64_t bits = 0xFFFFFFFFu & ~((std::uint64_t{1} << (32 - prefix_length)) - 1);
    for (std::size_t index = 0; index < 4; ++index) {
        // Octets of the table in any order give masks with holes as well.
        mask[index] = (style & 4) != 0 ? mask_octets[byte(6 + index) % 9]
                                       : static_cast<unsigned>(bits >> (24 - 8 * index) & 255);
    }
    return {dotted(address), dotted(mask)};
}

// The reference: a reader of the two arguments with the lenient rules, the checks added
// to them (groups above 255, masks with holes or without two host bits) and the order in
// which the messages are met, and the report in 64-bit arithmetic. It shares nothing with
// the calculator, not even the texts of its messages.
namespace reference {

constexpr std::string_view usage_text = "usage netsift nnn.nnn.nnn.nnn /nn | nnn.nnn.nnn.nnn ";
constexpr std::string_view not_an_address = "expected an IP address or mask nnn.nnn.nnn.nnn";
constexpr std::string_view too_many_digits = "expected an IP address nnn.nnn.nnn.nnn /nn ";
constexpr std::string_view prefix_too_long = " /nn prefix must be 30 or less";
constexpr std::string_view no_mask_octet = "valid mask values are 0,128,192,224,240,248,252,254,255";
constexpr std::string_view holes_in_mask = "mask bits must be contiguous ones from the left";

struct Outcome {
    int exit_code = 0;
    std::string standard_output;  // as the redirected stream gets it, line ends 13 10
    std::string fatal_message;    // only for exit code 1
};

Outcome rejected(std::string_view message) { return {2, std::string(message), {}}; }

// The groups of a dotted argument, or the message that refuses it.
struct Groups {
    std::vector<std::int64_t> values;
    std::string_view refusal;
};

// Empty groups count as 0 and there is no bound of 255 here. A group of five or more
// digits is refused when it closes; too few dots or any other character only once the
// whole text is scanned, and after such a character no group closes any more.
Groups read_groups(std::string_view text) {
    Groups groups;
    std::int64_t value = 0;
    std::size_t digit_count = 0;
    std::size_t dot_count = 0;
    std::size_t invalid_count = 0;
    const auto close_group = [&] {
        if (digit_count > 4) return false;
        groups.values.push_back(value);
        value = 0;
        digit_count = 0;
        return true;
    };
    for (const char character : text) {
        if (character == '.') {
            if (invalid_count == 0 && !close_group()) return {{}, too_many_digits};
            ++dot_count;
        } else if (character >= '0' && character <= '9') {
            if (++digit_count <= 4) value = value * 10 + (character - '0');
        } else {
            ++invalid_count;
        }
    }
    if (invalid_count == 0 && !close_group()) return {{}, too_many_digits};
    if (dot_count < 3 || invalid_count > 0) return {{}, not_an_address};
    return groups;
}

std::string_view class_of(std::int64_t first_octet) {
    if (first_octet >= 1 && first_octet <= 126) return "A";
    if (first_octet == 127) return "loop";
    if (first_octet >= 128 && first_octet <= 191) return "B";
    if (first_octet >= 192 && first_octet <= 223) return "C";
    if (first_octet >= 224 && first_octet <= 239) return "D";
    return "none";
}

std::uint64_t mask_of(std::int64_t prefix_length) {
    return 0xFFFFFFFFu & ~((std::uint64_t{1} << (32 - prefix_length)) - 1);
}

std::uint64_t value_of(const std::vector<std::int64_t>& octets) {
    std::uint64_t value = 0;
    for (std::size_t index = 0; index < 4; ++index) value = value << 8 | static_cast<std::uint64_t>(octets[index]);
    return value;
}

std::string dotted_line(std::string_view label, std::uint64_t value) {
    char line[64];
    std::snprintf(line, sizeof line, "\r\n%s= %3u.%3u.%3u.%3u ", std::string(label).c_str(),
                  static_cast<unsigned>(value >> 24 & 255), static_cast<unsigned>(value >> 16 & 255),
                  static_cast<unsigned>(value >> 8 & 255), static_cast<unsigned>(value & 255));
    return line;
}

Outcome run(const std::vector<std::string>& arguments) {
    if (arguments.size() < 2) return rejected(usage_text);

    const Groups address = read_groups(arguments[0]);
    if (!address.refusal.empty()) return rejected(address.refusal);
    for (const std::int64_t group : address.values) {
        if (group > 255) return rejected(not_an_address);  // every group, a fifth one too
    }

    // Exactly three characters make the prefix form, whatever they are; its digits are
    // the length and everything else is passed over.
    const std::string& second = arguments[1];
    std::vector<std::int64_t> mask;
    std::int64_t prefix_length = 0;
    if (second.size() == 3) {
        for (const char character : second) {
            if (character >= '0' && character <= '9') prefix_length = prefix_length * 10 + (character - '0');
        }
        if (prefix_length > 30) return rejected(prefix_too_long);
        const std::uint64_t bits = mask_of(prefix_length);
        mask = {static_cast<std::int64_t>(bits >> 24), static_cast<std::int64_t>(bits >> 16 & 255),
                static_cast<std::int64_t>(bits >> 8 & 255), static_cast<std::int64_t>(bits & 255)};
    } else {
        const Groups dotted = read_groups(second);
        if (!dotted.refusal.empty()) return rejected(dotted.refusal);
        // Only the first four octets are looked at: first their values, then the holes,
        // then whether two host bits are left.
        for (std::size_t index = 0; index < 4; ++index) {
            const std::int64_t octet = dotted.values[index];
            bool known = false;
            for (const std::int64_t byte : {0, 128, 192, 224, 240, 248, 252, 254, 255}) known = known || octet == byte;
            if (!known) return rejected(no_mask_octet);
        }
        const std::uint64_t bits = value_of(dotted.values);
        for (std::uint64_t rest = bits; rest != 0; rest &= rest - 1) ++prefix_length;
        if (bits != mask_of(prefix_length)) return rejected(holes_in_mask);
        if (prefix_length > 30) return rejected(prefix_too_long);
        mask = dotted.values;
    }

    if (address.values.size() != mask.size()) {
        return {1, "", "sequence lengths are not the same (" + std::to_string(address.values.size()) +
                           " != " + std::to_string(mask.size()) + ")"};
    }
    if (address.values.size() > 4) return rejected(too_many_digits);  // no 32-bit value for five groups

    const std::uint64_t address_value = value_of(address.values);
    const std::uint64_t mask_value = value_of(mask);
    const std::uint64_t network = address_value & mask_value;
    const std::uint64_t broadcast = network | (~mask_value & 0xFFFFFFFFu);
    const std::int64_t hosts = (std::int64_t{1} << (32 - prefix_length)) - 2;

    Outcome report;
    report.standard_output = "\r\nClass=" + std::string(class_of(address.values[0]));
    report.standard_output += dotted_line("ip   ", address_value);
    char mask_line[64];
    std::snprintf(mask_line, sizeof mask_line, "\r\nsm   = %3u.%3u.%3u.%3u /%3d ", static_cast<unsigned>(mask[0]),
                  static_cast<unsigned>(mask[1]), static_cast<unsigned>(mask[2]), static_cast<unsigned>(mask[3]),
                  static_cast<int>(prefix_length));
    report.standard_output += mask_line;
    report.standard_output += dotted_line("net  ", network);
    report.standard_output += dotted_line("first", network + 1);
    report.standard_output += dotted_line("last ", broadcast - 1);
    report.standard_output += dotted_line("bcast", broadcast);
    report.standard_output += "\r\navailable hosts= ";
    char count[32];
    std::snprintf(count, sizeof count, "%5lld ", static_cast<long long>(hosts));
    report.standard_output += count;
    return report;
}

}  // namespace reference

// Whether the console's screen shows a stream's text: one row per line, the rest of each
// row and the rows below blank. Every text of a run is narrower than the screen and has
// fewer lines than it has rows, so nothing wraps or scrolls.
bool screen_shows(const netsift::testing::MemoryPlatform& console, std::string_view stream) {
    std::vector<std::string> lines(1);
    for (std::size_t index = 0; index < stream.size(); ++index) {
        if (stream[index] == '\r' && index + 1 < stream.size() && stream[index + 1] == '\n') continue;
        if (stream[index] == '\n') {
            lines.emplace_back();
        } else {
            lines.back() += stream[index];
        }
    }
    if (lines.size() > console.screen.size()) return false;
    for (std::size_t row = 0; row < console.screen.size(); ++row) {
        const std::string_view line = row < lines.size() ? std::string_view(lines[row]) : std::string_view();
        const std::vector<netsift::testing::Cell>& cells = console.screen[row];
        if (line.size() > cells.size()) return false;
        for (std::size_t column = 0; column < cells.size(); ++column) {
            if (cells[column].character != (column < line.size() ? line[column] : ' ')) return false;
        }
    }
    return true;
}

std::string shown(const std::vector<std::string>& arguments) {
    std::string list;
    for (const std::string& argument : arguments) list += "[" + argument + "]";
    return list;
}

// The run on a redirected stream against the reference, then the same run on the console.
void check_run(const std::vector<std::string>& arguments) {
    // Without a console nothing is drawn, so one row of screen is room enough.
    netsift::testing::MemoryPlatform platform(1, 80);
    platform.stdout_is_console = false;
    platform.console_available = false;
    const int exit_code = netsift::testing::run_in_memory(platform, arguments, netsift::run_calculator);

    const reference::Outcome expected = reference::run(arguments);
    const auto context = [&] {
        return "arguments: " + shown(arguments) + "\nexit code " + std::to_string(exit_code) + ", expected " +
               std::to_string(expected.exit_code) + "\nstandard output:\n" + platform.standard_output +
               "\nexpected:\n" + expected.standard_output + "\nstandard error:\n" + platform.standard_error +
               "\nexpected fatal message: " + expected.fatal_message;
    };
    require(exit_code == expected.exit_code, "the exit code is the reference's", context);
    require(platform.standard_output == expected.standard_output, "standard output is the reference's", context);
    if (expected.exit_code == 1) {
        const std::string& message = expected.fatal_message;
        require(platform.standard_error ==
                    "\r\nFatal run-time error:\r\n" + message + "\r\n\r\n\r\n\r\nPress Enter...\r\n",
                "the fatal report is the reference's", context);
        require(platform.files.size() == 1 &&
                    platform.files["qv.err"] == "Fatal run-time error:\r\n" + message + "\r\n",
                "the error file holds the report", context);
    } else {
        require(platform.standard_error.empty() && platform.files.empty(), "a report or a message writes nothing else",
                context);
    }

    // On the console the same run ends alike and shows the same text on the screen.
    // The longest text of a run, the report or the fatal report, takes nine rows.
    netsift::testing::MemoryPlatform console(12, 80);
    const int console_exit_code = netsift::testing::run_in_memory(console, arguments, netsift::run_calculator);
    require(console_exit_code == exit_code, "the console run ends with the same exit code", context);
    require(screen_shows(console, platform.standard_output + platform.standard_error),
            "the console shows what the stream got", [&] { return context() + "\nscreen:\n" + console.screen_text(); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check_run(arguments_of(data, size));
    check_run(composed_arguments(data, size));
    return 0;
}
