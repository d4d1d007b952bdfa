// Tests of write_formatted: the value rule, each conversion, and the format errors.
#include "classic/frame/format.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "classic/frame/output.h"
#include "tests/support/run_harness.h"

namespace netsift {
namespace {

using testing::MemoryPlatform;

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_value = std::numeric_limits<double>::infinity();

FormatArgs list(std::vector<FormatValue> values) { return FormatArgs(std::move(values)); }
FormatArgs no_values() { return FormatArgs(std::vector<FormatValue>{}); }

// Standard output redirected and no console: the written bytes land in standard_output
// (line feeds as 13 10) and the fatal report in standard_error.
void begin_redirected_run(MemoryPlatform& platform) {
    platform.stdout_is_console = false;
    platform.console_available = false;
    begin_test_run(platform);
}

std::string written_by(std::string_view format, const FormatArgs& values) {
    MemoryPlatform platform;
    begin_redirected_run(platform);
    write_formatted(format, values);
    flush_output_streams();
    return platform.standard_output;
}

struct FatalOutcome {
    int exit_code;
    std::string written;  // standard output before the stop
    std::string message;  // the line after the fatal report's heading
};

FatalOutcome fatal_outcome_of(std::string_view format, const FormatArgs& values) {
    MemoryPlatform platform;
    begin_redirected_run(platform);
    FatalOutcome outcome;
    outcome.exit_code = NETSIFT_EXIT_CODE_OF(write_formatted(format, values));
    outcome.written = platform.standard_output;
    const std::string heading = "\r\nFatal run-time error:\r\n";
    const std::string& report = platform.standard_error;
    if (report.compare(0, heading.size(), heading) == 0) {
        outcome.message = report.substr(heading.size(), report.find("\r\n", heading.size()) - heading.size());
    }
    return outcome;
}

struct Case {
    std::string format;
    FormatArgs values;
    std::string expected;
};

void expect_written(const std::vector<Case>& cases) {
    for (const Case& row : cases) {
        EXPECT_EQ(written_by(row.format, row.values), row.expected) << "format: " << row.format;
    }
}

TEST(FormatTest, ValueRule) {
    expect_written({
        {"%d-%d", 7, "7-7"},                           // a single number never runs out
        {"%s", FormatArgs::text_codes("abcd"), "a"},  // a text as values: one code per directive
        {"%s|%s", FormatArgs::text_codes("abc"), "a|b"},
        {"%s", list({"abcd"}), "abcd"},  // a list holding the text
        {"%d %s %d", list({1, "two", 3.5}), "1 two 3"},
        {"100%%", no_values(), "100%"},  // "%%" takes no value
        {"no directives", no_values(), "no directives"},
        {"", 7, ""},
        // Literal runs longer than the 99 gathered at a time stay whole and in order.
        {std::string(250, 'a') + "%d" + std::string(120, 'b'), 5,
         std::string(250, 'a') + "5" + std::string(120, 'b')},
        {"\nip   = %3d.%3d.%3d.%3d ", FormatArgs::list_of({10, 0, 0, 1}), "\r\nip   =  10.  0.  0.  1 "},
        // Renderings and texts larger than any work area of the call arrive whole.
        {"%1500d|", 5, std::string(1499, ' ') + "5|"},
        {"%-700s|%s", list({std::string(650, 'x'), std::string(900, 'y')}),
         std::string(650, 'x') + std::string(50, ' ') + "|" + std::string(900, 'y')},
        {std::string(700, 'a') + "%d" + std::string(700, 'b') + "%d", list({1, 2}),
         std::string(700, 'a') + "1" + std::string(700, 'b') + "2"},
    });
}

TEST(FormatTest, DecimalConversion) {
    expect_written({
        {"%5d", 4294967294, "4294967294"},  // whole numbers in full past 32 bits, never cut
        {"%5d", 254, "  254"},
        {"%5d", -1, "   -1"},
        {"%3d", 0, "  0"},
        {"%3d", 7, "  7"},
        {"%d", std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
        {"%d", 4294967294.0, "4294967294"},
        {"%d", 1e20, "100000000000000000000"},  // a double past the 64-bit range
        // Fractions in the 32-bit signed range are truncated toward zero.
        {"%5d", 2.7, "    2"},
        {"%d", -2.7, "-2"},
        {"%d", -0.5, "0"},
        {"%d", 2147483647.9, "2147483648"},  // outside it: the nearest whole number
        {"%d", 4294967294.7, "4294967295"},
        {"%d", -2147483648.5, "-2147483649"},  // half-way goes away from zero
        // Flags.
        {"%-5d|", 42, "42   |"},
        {"%05d", -42, "-0042"},
        {"%+d %+d %+d", list({5, -5, 0}), "+5 -5 +0"},
        {"%+05d", 42, "+0042"},
        {"%-05d|", 42, "42   |"},  // zero fill gives way to left alignment
        // A precision is a minimum count of digits and turns zero fill off.
        {"%.3d", 7, "007"},
        {"%6.3d", -7, "  -007"},
        {"%06.3d", 7, "   007"},
        {"%.0d|", 0, "|"},
        {"%d %5d %05d", list({nan_value, -inf_value, inf_value}), "nan  -inf   inf"},
    });
}

TEST(FormatTest, TextConversion) {
    expect_written({
        {"%s", list({std::string("ab\0cd", 5)}), "ab"},  // a text ends at a NUL
        {"%.2s", list({"abcd"}), "ab"},
        {"%6s|%-6s|", list({"ab", "cd"}), "    ab|cd    |"},
        {"%06s", list({"ab"}), "    ab"},  // zero fill is for numbers only
        {"%s", list({"100%d"}), "100%d"},  // a "%" in a rendered text is ordinary
        {"%.99999999999999999999s", list({"abc"}), "abc"},  // the precision saturates
        // A number is the one character of its low 8 bits.
        {"%s%s%s", list({65, 321, -191}), "AAA"},
        {"%3s|", 0, "   |"},  // code 0 renders nothing
        {"%s", 66.9, "B"},
        {"%s", 4294967361.0, "A"},  // 2^32 + 65: the low bits of the whole value
        {"%s|%s|%s", list({1e300, nan_value, inf_value}), "||"},
        {"%.0s|", 65, "|"},
    });
}

TEST(FormatTest, HexAndOctalConversion) {
    expect_written({
        {"%x %o", 255, "FF 377"},
        {"%x", 4294967295, "FFFFFFFF"},
        {"%x %o", -1, "FFFFFFFF 37777777777"},  // negatives in two's complement
        {"%x", -2147483648, "80000000"},
        {"%x %x", list({255.9, -1.5}), "FF FFFFFFFF"},  // truncated toward zero first
        {"%08x", 48879, "0000BEEF"},
        {"%-6x|", 255, "FF    |"},
        {"%+x", 255, "FF"},  // no sign on an unsigned value
        {"%.4x", 255, "00FF"},
    });
}

TEST(FormatTest, FloatingPointConversions) {
    expect_written({
        {"%f", 3.14159, "3.141590"},
        {"%.2f", 3.14159, "3.14"},
        {"%.0f", 2.5, "2"},
        {"%f", 7, "7.000000"},
        {"%f", -0.0, "-0.000000"},
        {"%e", 12345.678, "1.234568e+04"},
        {"%.0e", 5.0, "5e+00"},
        {"%g %g %g %g", list({0.0001, 0.00001, 1234567.0, 100000.0}), "0.0001 1e-05 1.23457e+06 100000"},
        {"%10.3f|", -3.14159, "    -3.142|"},
        {"%-10.3f|", 3.14159, "3.142     |"},
        {"%010.3f", -3.14159, "-00003.142"},
        {"%+e", 1.0, "+1.000000e+00"},
        {"%12.4e|", -0.000123456, " -1.2346e-04|"},
        {"%f %e %g", list({nan_value, -inf_value, inf_value}), "nan -inf inf"},
        {"%05f %+f", inf_value, "  inf +inf"},
    });
}

// e, f and g hand at most a bounded precision to the digit writer and add the zeros
// themselves; the result must still be printf's for any precision.
TEST(FormatTest, FloatingPointWithLargePrecisionMatchesPrintf) {
    const double largest_subnormal = std::nextafter(std::numeric_limits<double>::min(), 0.0);
    const std::vector<double> numbers = {0.1, 5e-324, largest_subnormal, 1.7976931348623157e308, -2.5};
    for (const char* conversion : {"e", "f", "g"}) {
        for (int precision : {760, 800, 801, 1099, 1100, 1101, 1300}) {
            const std::string format = "%." + std::to_string(precision) + conversion;
            for (double number : numbers) {
                std::vector<char> expected(4096);
                int length = std::snprintf(expected.data(), expected.size(), format.c_str(), number);
                ASSERT_GT(length, 0);
                EXPECT_EQ(written_by(format, number), std::string(expected.data(), static_cast<std::size_t>(length)))
                    << format << " of " << number;
            }
        }
    }
}

struct FatalCase {
    std::string format;
    FormatArgs values;
    std::string written;
    std::string message;
};

TEST(FormatTest, FormatErrorsStopTheRun) {
    const std::string not_enough = "not enough values to print in printf()";
    const std::string too_big = "number is too big for %x or %o format";
    const std::vector<FatalCase> cases = {
        {"%d %d", list({7}), "7", not_enough},  // the blank gathered before it stays unwritten
        {"ab%d", no_values(), "", not_enough},
        // Gathered characters are written 99 at a time; only the rest waits for a value.
        {std::string(250, 'a') + "%d", no_values(), std::string(198, 'a'), not_enough},
        {std::string("%d").append(120, 'b').append("%d"), list({7}), std::string("7").append(99, 'b'), not_enough},
        {std::string(120, 'c') + "%q", 7, std::string(120, 'c'), "Unknown printf format (%q)"},
        {"%q", 7, "", "Unknown printf format (%q)"},
        {"%5c", 7, "", "Unknown printf format (%5c)"},
        {"%5%", 7, "", "Unknown printf format (%5%)"},  // "%%" only right after the "%"
        {"x%5", 7, "x", "format specifier is incomplete (%5)"},
        {"%", 7, "", "format specifier is incomplete (%)"},
        {"%q", no_values(), "", not_enough},  // used-up values are found first
        {"%5", no_values(), "", not_enough},
        // The run is read as flags, width, precision; anything out of that order is refused.
        {"%5-3d", 7, "", "Unknown printf format (%5-3d)"},
        {"%1.2.3f", 7, "", "Unknown printf format (%1.2.3f)"},
        {"%d", list({"abc"}), "", "sequence found inside character string"},
        {"%x", 4294967296, "", too_big},
        {"%o", -2147483649, "", too_big},
        {"%x", 4294967296.0, "", too_big},
        {"%x", nan_value, "", too_big},
    };
    for (const FatalCase& row : cases) {
        const FatalOutcome outcome = fatal_outcome_of(row.format, row.values);
        EXPECT_EQ(outcome.exit_code, 1) << "format: " << row.format;
        EXPECT_EQ(outcome.written, row.written) << "format: " << row.format;
        EXPECT_EQ(outcome.message, row.message) << "format: " << row.format;
    }
}

// On the console the pieces of a call wait in the pending line; the end of the call
// puts them on the screen and lets later writes flush again.
TEST(FormatTest, ConsoleShowsTheWholeCallAndLaterWrites) {
    MemoryPlatform platform;
    testing::begin_test_run(platform);
    write_formatted("ip = %3d.%d", 7);
    EXPECT_EQ(platform.row_text(0), "ip =   7.7");
    write_text("!");
    EXPECT_EQ(platform.row_text(0), "ip =   7.7!");
}

}  // namespace
}  // namespace netsift
