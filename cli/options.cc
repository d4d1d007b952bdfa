// The GNU-style option reader of the commands.
#include "cli/options.h"

#include "cli/usage_messages.h"

namespace netsift {

// Turns a command's arguments into options, operands and an error text in one walk from left to
// right, looking names up in the command's table. The walk ends at the first argument it cannot
// accept. has and values then search the recorded options by id, so an option given twice keeps
// both values in order. Values and operands are views into the caller's arguments, whose
// characters must outlive the result.
bool ParsedArguments::has(int id) const {
    for (const ParsedOption& option : options) {
        if (option.id == id) return true;
    }
    return false;
}

std::vector<std::string_view> ParsedArguments::values(int id) const {
    std::vector<std::string_view> found;
    for (const ParsedOption& option : options) {
        if (option.id == id) found.push_back(option.value);
    }
    return found;
}

namespace {

const OptionSpec* find_long(std::span<const OptionSpec> table, std::string_view name) {
    for (const OptionSpec& spec : table) {
        // An argument such as "--=x" yields an empty name, which must not match an entry that has
        // no long name.
        if (!spec.long_name.empty() && spec.long_name == name) return &spec;
    }
    return nullptr;
}

const OptionSpec* find_short(std::span<const OptionSpec> table, char name) {
    for (const OptionSpec& spec : table) {
        if (spec.short_name != 0 && spec.short_name == name) return &spec;
    }
    return nullptr;
}

}  // namespace

ParsedArguments parse_options(std::span<const OptionSpec> table,
                              std::span<const std::string_view> arguments) {
    ParsedArguments parsed;
    std::size_t next = 0;
    // Returns a copy of parsed with the error set; options and operands read before the failure
    // stay in it, so callers test ok() first.
    auto fail = [&parsed](std::string message) {
        parsed.error = std::move(message);
        return parsed;
    };
    while (next < arguments.size()) {
        std::string_view argument = arguments[next++];
        if (argument == "--") {
            parsed.operands.insert(parsed.operands.end(), arguments.begin() + static_cast<std::ptrdiff_t>(next),
                                   arguments.end());
            break;
        }
        if (argument.size() < 2 || argument[0] != '-') {
            parsed.operands.push_back(argument);
            continue;
        }
        if (argument[1] == '-') {
            std::string_view name = argument.substr(2);
            std::size_t equals = name.find('=');
            bool has_inline_value = equals != std::string_view::npos;
            if (has_inline_value) name = name.substr(0, equals);
            const OptionSpec* spec = find_long(table, name);
            std::string shown = "--" + std::string(name);
            if (spec == nullptr) return fail(usage::unknown_option(shown));
            if (!spec->takes_value) {
                if (has_inline_value) return fail(usage::takes_no_value(shown));
                parsed.options.push_back({spec->id, {}});
            } else if (has_inline_value) {
                // The value starts past the dashes, the name and the first '=': in "--jobs=5"
                // equals is 4, so it begins at 7. A later '=' belongs to the value, and "--jobs="
                // gives an empty one without taking the next argument.
                parsed.options.push_back({spec->id, argument.substr(2 + equals + 1)});
            } else if (next < arguments.size()) {
                // The next argument is taken whatever it looks like, even "--" or one that starts
                // with a dash.
                parsed.options.push_back({spec->id, arguments[next++]});
            } else {
                return fail(usage::needs_value(shown));
            }
            continue;
        }
        // Flags are read letter by letter until one takes a value: "-j8" records "8", the rest of
        // the argument, and the break below keeps that rest from being read as more flags.
        for (std::size_t at = 1; at < argument.size(); ++at) {
            const OptionSpec* spec = find_short(table, argument[at]);
            std::string shown = std::string("-") + argument[at];
            if (spec == nullptr) return fail(usage::unknown_option(shown));
            if (!spec->takes_value) {
                parsed.options.push_back({spec->id, {}});
                continue;
            }
            if (at + 1 < argument.size()) {
                parsed.options.push_back({spec->id, argument.substr(at + 1)});
            } else if (next < arguments.size()) {
                parsed.options.push_back({spec->id, arguments[next++]});
            } else {
                return fail(usage::needs_value(shown));
            }
            break;
        }
    }
    return parsed;
}

}  // namespace netsift
