// The calculator's whole run in-process: the input is its arguments, separated by NUL
// bytes. Every run must stop with the exit code that fits what it wrote: exactly one
// message, the whole and consistent report, or the fatal report.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "calculator/messages.h"
#include "calculator/run_flow.h"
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

// Reads a fixed text at position and moves past it.
bool take(std::string_view text, std::size_t& position, std::string_view expected) {
    if (text.substr(position, expected.size()) != expected) return false;
    position += expected.size();
    return true;
}

// A number right-aligned in a field of the width: blanks, then digits that fill the rest.
bool take_number(std::string_view text, std::size_t& position, std::size_t width, std::int64_t& number) {
    std::size_t start = position;
    while (position < text.size() && text[position] == ' ') ++position;
    std::size_t digits_start = position;
    number = 0;
    while (position < text.size() && text[position] >= '0' && text[position] <= '9' && position - digits_start < 12) {
        number = number * 10 + (text[position] - '0');
        ++position;
    }
    if (position == digits_start) return false;
    // A number longer than the field pushes it wider, without blanks.
    return position - start == width || (position - start > width && digits_start == start);
}

using Octets = std::array<std::int64_t, 4>;

bool take_octets(std::string_view text, std::size_t& position, Octets& octets) {
    for (std::size_t index = 0; index < 4; ++index) {
        if (index > 0 && !take(text, position, ".")) return false;
        if (!take_number(text, position, 3, octets[index]) || octets[index] > 255) return false;
    }
    return true;
}

std::uint32_t value_of(const Octets& octets) {
    std::uint32_t value = 0;
    for (std::int64_t octet : octets) value = value << 8 | static_cast<std::uint32_t>(octet);
    return value;
}

std::string_view class_of(std::int64_t first_octet) {
    if (first_octet >= 1 && first_octet <= 126) return "A";
    if (first_octet == 127) return "loop";
    if (first_octet >= 128 && first_octet <= 191) return "B";
    if (first_octet >= 192 && first_octet <= 223) return "C";
    if (first_octet >= 224 && first_octet <= 239) return "D";
    return "none";
}

// The report, read back line by line, must be whole and agree with itself: the network
// is the address under the mask, the hosts and broadcast bound it, the count fits.
void check_report(std::string_view text) {
    std::size_t position = 0;
    require(take(text, position, "\r\nClass="), "report starts with the class line", text);
    std::size_t class_end = text.find("\r\n", position);
    require(class_end != std::string_view::npos, "report has more than the class line", text);
    const std::string_view class_name = text.substr(position, class_end - position);
    position = class_end;

    Octets address{}, mask{}, network{}, first{}, last{}, broadcast{};
    std::int64_t prefix_length = 0;
    std::int64_t host_count = 0;
    require(take(text, position, "\r\nip   = ") && take_octets(text, position, address) && take(text, position, " "),
            "address line", text);
    require(take(text, position, "\r\nsm   = ") && take_octets(text, position, mask) && take(text, position, " /") &&
                take_number(text, position, 3, prefix_length) && take(text, position, " "),
            "mask line", text);
    require(take(text, position, "\r\nnet  = ") && take_octets(text, position, network) && take(text, position, " "),
            "network line", text);
    require(take(text, position, "\r\nfirst= ") && take_octets(text, position, first) && take(text, position, " "),
            "first host line", text);
    require(take(text, position, "\r\nlast = ") && take_octets(text, position, last) && take(text, position, " "),
            "last host line", text);
    require(take(text, position, "\r\nbcast= ") && take_octets(text, position, broadcast) && take(text, position, " "),
            "broadcast line", text);
    require(take(text, position, "\r\navailable hosts= ") && take_number(text, position, 5, host_count) &&
                take(text, position, " "),
            "host count line", text);
    require(position == text.size(), "nothing follows the report", text);

    require(class_name == class_of(address[0]), "class of the first octet", text);
    require(prefix_length >= 0 && prefix_length <= 30, "prefix length 0 to 30", text);
    const std::uint32_t mask_value = prefix_length == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix_length);
    require(value_of(mask) == mask_value, "mask of the prefix length", text);
    const std::uint32_t network_value = value_of(address) & mask_value;
    require(value_of(network) == network_value, "network is address and mask", text);
    require(value_of(first) == network_value + 1, "first host follows the network", text);
    require(value_of(broadcast) == (network_value | ~mask_value), "broadcast ends the network", text);
    require(value_of(last) == value_of(broadcast) - 1, "last host precedes the broadcast", text);
    require(host_count == (std::int64_t{1} << (32 - prefix_length)) - 2, "host count of the block", text);
}

bool is_message(std::string_view text) {
    using namespace netsift;
    for (std::string_view message : {usage_text, address_message, long_list_message, prefix_message,
                                     mask_values_message, contiguous_mask_message}) {
        if (text == message) return true;
    }
    return false;
}

void check_fatal_report(const netsift::testing::MemoryPlatform& platform) {
    const std::string_view heading = "\r\nFatal run-time error:\r\n";
    const std::string& report = platform.standard_error;
    require(report.compare(0, heading.size(), heading) == 0, "fatal report heading", report);
    const std::size_t message_end = report.find("\r\n", heading.size());
    require(message_end != std::string::npos, "fatal report message line", report);
    const std::string message = report.substr(heading.size(), message_end - heading.size());
    require(message.rfind("sequence lengths are not the same (", 0) == 0, "the fatal error is the length mismatch",
            message);
    require(report.substr(message_end) == "\r\n\r\n\r\n\r\nPress Enter...\r\n", "fatal report ends with the pause",
            report);
    const auto file = platform.files.find("qv.err");
    require(file != platform.files.end() && file->second == "Fatal run-time error:\r\n" + message + "\r\n",
            "error file holds the report");
    require(platform.standard_output.empty(), "nothing on standard output before a fatal error",
            platform.standard_output);
}

// What the console's screen shows for a stream's text: one row per line, trailing
// blanks dropped, up to the last row that is not empty. Every text of a run is
// narrower than the screen, so nothing wraps.
std::string screen_of(std::string_view stream) {
    std::vector<std::string> rows(1);
    for (std::size_t index = 0; index < stream.size(); ++index) {
        if (stream[index] == '\r' && index + 1 < stream.size() && stream[index + 1] == '\n') continue;
        if (stream[index] == '\n') {
            rows.emplace_back();
        } else {
            rows.back() += stream[index];
        }
    }
    for (std::string& row : rows) row.erase(row.find_last_not_of(' ') + 1);
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    std::string screen;
    for (const std::string& row : rows) screen += row + "\n";
    return screen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> arguments = arguments_of(data, size);
    netsift::testing::MemoryPlatform platform;
    platform.stdout_is_console = false;
    platform.console_available = false;
    const int exit_code = netsift::testing::run_in_memory(platform, arguments, netsift::run_calculator);

    // On the console the same run ends alike and shows the same text on the screen.
    netsift::testing::MemoryPlatform console;
    const int console_exit_code = netsift::testing::run_in_memory(console, arguments, netsift::run_calculator);
    require(console_exit_code == exit_code, "the console run ends with the same exit code");
    require(console.screen_text() == screen_of(platform.standard_output + platform.standard_error),
            "the console shows what the stream got", console.screen_text());

    switch (exit_code) {
        case netsift::exit_report:
            check_report(platform.standard_output);
            require(platform.standard_error.empty() && platform.files.empty(), "a report writes nothing else");
            break;
        case netsift::exit_rejected_input:
            require(is_message(platform.standard_output), "exactly one message", platform.standard_output);
            require(platform.standard_error.empty() && platform.files.empty(), "a message writes nothing else");
            break;
        case netsift::exit_fatal_error:
            check_fatal_report(platform);
            break;
        default:
            require(false, "the run ends in one of its stops", std::to_string(exit_code));
    }
    return 0;
}
