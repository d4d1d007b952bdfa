// The commands' option reader on any arguments (separated by NUL bytes) against a plain
// reference reader of the same rules, written as a walk over the characters: the options
// with their values, the operands and whether the line is refused must be the same.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "fuzz/fuzz_check.h"

namespace {

using netsift::OptionSpec;
using netsift::fuzzing::require;

// Flags, a short and long option with a value, a long option alone and a short one alone.
constexpr OptionSpec table[] = {
    {0, "", 'v', false},
    {1, "count", 'c', false},
    {2, "file", 'f', true},
    {3, "which", 0, false},
    {4, "hosts", 0, true},
    {5, "", 'x', true},
};

// What the plain reader makes of one command line. When refused is set, the two vectors hold only
// what came before the refused word, so they mean nothing for comparison.
struct Reference {
    std::vector<std::pair<int, std::string>> options;
    std::vector<std::string> operands;
    bool refused = false;
};

const OptionSpec* by_short(char name) {
    for (const OptionSpec& spec : table) {
        // Long-only options have 0 as their short name, so the test of name keeps a zero character
        // from matching one of them.
        if (spec.short_name == name && name != 0) return &spec;
    }
    return nullptr;
}

const OptionSpec* by_long(const std::string& name) {
    for (const OptionSpec& spec : table) {
        // Short-only options have an empty long name; skipping them means "--=x", whose name is
        // empty, finds no option and is refused.
        if (!spec.long_name.empty() && std::string(spec.long_name) == name) return &spec;
    }
    return nullptr;
}

Reference read_plainly(const std::vector<std::string>& arguments) {
    Reference result;
    bool options_ended = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        // Operands may stand between options, since this doesn't end the reading of options; only
        // "--" does, after which even "-v" is an operand.
        if (options_ended || word == "-" || word.empty() || word[0] != '-') {
            result.operands.push_back(word);
            continue;
        }
        // Reached only while options are still read, so of "-- --" the second is an operand.
        if (word == "--") {
            options_ended = true;
            continue;
        }
        if (word[1] == '-') {
            std::string body = word.substr(2);
            std::string name = body;
            bool inline_value = false;
            std::string value;
            // Only the first '=' splits: "--file=a=b" gives the name "file" and the value "a=b".
            for (std::size_t at = 0; at < body.size(); ++at) {
                if (body[at] == '=') {
                    name = body.substr(0, at);
                    value = body.substr(at + 1);
                    inline_value = true;
                    break;
                }
            }
            const OptionSpec* spec = by_long(name);
            // inline_value rather than the value's text decides, so "--count=" is refused although
            // nothing follows the '='.
            if (spec == nullptr || (!spec->takes_value && inline_value)) return result.refused = true, result;
            if (spec->takes_value && !inline_value) {
                if (i + 1 == arguments.size()) return result.refused = true, result;
                // The next argument is taken whatever it looks like: "--file -- x" gives the value
                // "--" and the operand "x".
                value = arguments[++i];
            }
            result.options.push_back({spec->id, value});
            continue;
        }
        // One word may hold several short options: "-vcfout" gives ids 0 and 1, then id 2 with the
        // value "out".
        for (std::size_t at = 1; at < word.size(); ++at) {
            const OptionSpec* spec = by_short(word[at]);
            if (spec == nullptr) return result.refused = true, result;
            if (!spec->takes_value) {
                result.options.push_back({spec->id, ""});
                continue;
            }
            // An '=' has no special meaning here: "-f=a" gives the value "=a".
            std::string value = word.substr(at + 1);
            if (value.empty()) {
                if (i + 1 == arguments.size()) return result.refused = true, result;
                value = arguments[++i];
            }
            result.options.push_back({spec->id, value});
            // The rest of the word was the value, so its characters must not be read as options.
            break;
        }
    }
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> arguments;
    std::size_t start = 0;
    // With <=, an empty input gives one empty argument, and a NUL at the end gives an empty last
    // one. Text after the 64th argument is ignored.
    while (start <= text.size() && arguments.size() < 64) {
        std::size_t end = text.find('\0', start);
        if (end == std::string::npos) end = text.size();
        arguments.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // The views point into the strings of arguments, which must stay unchanged while they are in
    // use.
    std::vector<std::string_view> views(arguments.begin(), arguments.end());
    netsift::ParsedArguments parsed = netsift::parse_options(table, views);
    Reference reference = read_plainly(arguments);

    require(parsed.ok() != reference.refused, "the same command lines are refused", text);
    if (!parsed.ok()) return 0;
    // The sizes are compared first because the loop indexes the reference by the parsed count.
    require(parsed.options.size() == reference.options.size(), "the same number of options", text);
    for (std::size_t i = 0; i < parsed.options.size(); ++i) {
        require(parsed.options[i].id == reference.options[i].first &&
                    parsed.options[i].value == reference.options[i].second,
                "the same options with the same values, in order", text);
    }
    require(parsed.operands.size() == reference.operands.size(), "the same number of operands", text);
    for (std::size_t i = 0; i < parsed.operands.size(); ++i) {
        require(parsed.operands[i] == reference.operands[i], "the same operands, in order", text);
    }
    return 0;
}
