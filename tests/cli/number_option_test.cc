// The one rule for the numbers options take, and every option that takes one held to it.
#include "cli/number_option.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/command_harness.h"

namespace netsift {
namespace {

using testing::run_in_memory;

constexpr std::uint64_t largest_64 = ~std::uint64_t{0};
const std::string two_to_128 = "340282366920938463463374607431768211456";

TEST(WholeNumber, DigitsAloneLeadingZerosAccepted) {
    struct Case {
        std::string text;
        std::optional<std::uint64_t> value;  // none: refused
    } cases[] = {
        {"0", 0},
        {"5", 5},
        {"05", 5},  // as `head -n 05`
        {"000", 0},
        {"00000000000000000000000000000000000000000000000000007", 7},  // zeros beyond any width
        {"18446744073709551615", largest_64},
        {"018446744073709551615", largest_64},
        {"18446744073709551616", std::nullopt},  // one past the range
        {"99999999999999999999999999999999999999999", std::nullopt},  // past 2^128 as well
        {"", std::nullopt},
        {"+5", std::nullopt},
        {"-5", std::nullopt},
        {"-0", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"5\n", std::nullopt},
        {"5.0", std::nullopt},
        {".5", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"5,6", std::nullopt},
        {"\xd9\xa5", std::nullopt},  // an Arabic-Indic five
    };
    for (const Case& c : cases) {
        std::uint64_t value = 12345;
        bool read = read_whole_number(c.text, std::uint64_t{0}, largest_64, value);
        EXPECT_EQ(read, c.value.has_value()) << c.text;
        if (read && c.value) {
            EXPECT_EQ(value, *c.value) << c.text;
        }
        if (!read) {
            EXPECT_EQ(value, 12345u) << c.text << " changes nothing when refused";
        }
    }
}

TEST(WholeNumber, TheRangeIsInclusive) {
    struct Case {
        std::string text;
        bool accepted;
    } cases[] = {
        {"0", false}, {"1", true}, {"0001", true}, {"1024", true}, {"01024", true}, {"1025", false},
    };
    for (const Case& c : cases) {
        unsigned value = 0;
        EXPECT_EQ(read_whole_number(c.text, 1u, 1024u, value), c.accepted) << c.text;
    }
}

// Counts of addresses go up to 2^128, the whole IPv6 space, one past 128 bits.
TEST(WholeNumber, UpToTheWholeIPv6Space) {
    constexpr AddressCount one{0, 1};
    constexpr AddressCount whole_space = AddressCount::power_of_two(128);
    struct Case {
        std::string text;
        std::optional<AddressCount> value;
    } cases[] = {
        {"340282366920938463463374607431768211455", AddressCount{0, ~uint128{0}}},
        {two_to_128, whole_space},
        {"0" + two_to_128, whole_space},
        {"340282366920938463463374607431768211457", std::nullopt},
        {"340282366920938463463374607431768211460", std::nullopt},  // past it in the last digit
        {"340282366920938463463374607431768211500", std::nullopt},  // and in an earlier one
        {two_to_128 + "0", std::nullopt},
        {"0", std::nullopt},  // below the least
    };
    for (const Case& c : cases) {
        AddressCount value;
        bool read = read_whole_number(c.text, one, whole_space, value);
        EXPECT_EQ(read, c.value.has_value()) << c.text;
        if (read && c.value) {
            EXPECT_TRUE(value == *c.value) << c.text;
        }
    }
    uint128 value = 0;
    EXPECT_FALSE(read_whole_number(two_to_128, uint128{1}, ~uint128{0}, value)) << "2^128 is past 128 bits";
}

TEST(WholeNumber, TheRefusalNamesTheOptionsOwnRange) {
    auto run = run_in_memory({"tally", "--top", "x"}, "10.0.0.1\n");
    EXPECT_EQ(run.standard_error,
              "netsift: tally: --top: 'x' is not a whole number from 0 to 18446744073709551615\n"
              "Try 'netsift tally --help'.\n");
    EXPECT_EQ(run.exit_code, 2);
}

// Each option that takes a number: the value with a leading zero answers as the value
// without it, and a sign is refused in the one wording with the option's own range.
TEST(NumberOptions, EveryOneReadsByTheOneRule) {
    const std::string list = "10.0.0.0/25\n10.0.0.128/25\n10.1.0.0/16\n";
    struct Case {
        std::vector<std::string> before;  // the command line up to the option's value
        std::vector<std::string> after;
        std::string value;                // a value the option takes
        std::string range;                // "from LEAST to MOST"
        std::string shown;                // the option as the message names it
    } cases[] = {
        {{"tally", "--top"}, {}, "1", "from 0 to 18446744073709551615", "--top"},
        {{"tally", "--min"}, {}, "2", "from 0 to 340282366920938463463374607431768211455", "--min"},
        {{"sift", "10.0.0.0/8", "-j"}, {}, "1", "from 1 to 1024", "--jobs"},
        {{"merge", "--min-prefix"}, {}, "8", "from 0 to 32", "--min-prefix"},
        {{"merge", "--min-prefix6"}, {}, "8", "from 0 to 128", "--min-prefix6"},
        {{"merge", "--prefixes"}, {}, "16", "from 0 to 32", "--prefixes"},
        {{"merge", "--prefixes6"}, {}, "16", "from 0 to 128", "--prefixes6"},
        {{"merge", "--reduce"}, {}, "50", "from 0 to 100000", "--reduce"},
        {{"merge", "--field"}, {}, "1", "from 1 to 999999", "--field"},
        {{"merge", "--label-field"}, {}, "2", "from 1 to 999999", "--label-field"},
        {{"split", "10.0.0.0/24", "--hosts"}, {}, "5", "from 1 to 340282366920938463463374607431768211455",
         "--hosts"},
    };
    for (const Case& c : cases) {
        auto line = [&](const std::string& value) {
            std::vector<std::string> arguments = c.before;
            arguments.push_back(value);
            arguments.insert(arguments.end(), c.after.begin(), c.after.end());
            return arguments;
        };
        std::string shown = ::testing::PrintToString(line(c.value));
        auto plain = run_in_memory(line(c.value), list);
        auto zeros = run_in_memory(line("00" + c.value), list);
        EXPECT_NE(plain.exit_code, 2) << shown << plain.standard_error;
        EXPECT_EQ(zeros.exit_code, plain.exit_code) << shown;
        EXPECT_EQ(zeros.standard_output, plain.standard_output) << shown;
        EXPECT_EQ(zeros.standard_error, plain.standard_error) << shown;
        auto signed_run = run_in_memory(line("+" + c.value), list);
        EXPECT_EQ(signed_run.standard_error, "netsift: " + c.before[0] + ": " + c.shown + ": '+" + c.value +
                                                 "' is not a whole number " + c.range + "\nTry 'netsift " +
                                                 c.before[0] + " --help'.\n")
            << shown;
        EXPECT_EQ(signed_run.exit_code, 2) << shown;
    }
}

}  // namespace
}  // namespace netsift
