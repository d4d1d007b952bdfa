// info in-process on networks made of any bytes, in its three views, against field rules
// written out plainly. The first byte chooses the family and the form of the input
// (ADDRESS/PREFIX, ADDRESS/MASK, ADDRESS MASK or a bare address), the second the prefix,
// then comes the address. Each field is worked out on its own from the address and the
// prefix (the hosts counted from the rules of IPv4 and IPv6, the reverse name octet by
// octet or nibble by nibble), and each view must be exactly those values in its own
// layout; the type, a table of its own, must be one label the same in all three.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "address/text.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/plain_decimal.h"
#include "tests/support/command_harness.h"

namespace {

using namespace netsift;
using netsift::fuzzing::plain_decimal;
using netsift::fuzzing::require;

std::string text_of(Family family, uint128 bits) {
    char text[netsift::address_text_capacity];
    return {text, netsift::write_address(text, Address{family, bits})};
}

struct Field {
    std::string name;
    std::string value;  // empty for a missing broadcast
    bool number;
};

// The type line of a view, checked to be one label: lower-case letters, digits and dashes.
std::string label_in(const std::string& output, const std::string& before, const std::string& after) {
    std::size_t at = output.find(before);
    require(at != std::string::npos, "every view has a type", output);
    at += before.size();
    std::size_t end = output.find(after, at);
    std::string label = output.substr(at, end - at);
    require(!label.empty(), "the type is not empty", output);
    for (char c : label) require((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-', "the type is a label", label);
    return label;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (netsift::fuzzing::holds_binary_format(data, size)) return 0;
    if (size < 2) return 0;
    Family family = (data[0] & 1) != 0 ? Family::ipv6 : Family::ipv4;
    int form = (data[0] >> 1) % 4;
    int width = family == Family::ipv4 ? 32 : 128;
    int prefix = data[1] % (width + 1);
    uint128 bits = 0;
    for (int byte = 0; byte < width / 8; ++byte) bits = bits << 8 | (2u + static_cast<unsigned>(byte) < size ? data[2 + byte] : 0);
    if (family == Family::ipv6 && (form == 1 || form == 2)) form = 0;  // masks are dotted, IPv4 only
    if (form == 3) prefix = width;

    uint128 host_mask = width - prefix == 128 ? ~uint128{0} : (uint128{1} << (width - prefix)) - 1;
    uint128 all = family == Family::ipv4 ? uint128{0xffffffffu} : ~uint128{0};
    uint128 mask = all & ~host_mask;
    uint128 start = bits & mask;
    uint128 last = start | host_mask;
    std::string address = text_of(family, bits);
    std::string input = form == 0   ? address + "/" + std::to_string(prefix)
                        : form == 1 ? address + "/" + text_of(family, mask)
                        : form == 2 ? address + " " + text_of(family, mask)
                                    : address;

    int host_bits = width - prefix;
    uint128 first_host = start;
    uint128 last_host = last;
    if (host_bits >= 2) {
        ++first_host;
        if (family == Family::ipv4) --last_host;
    }
    std::string addresses =
        host_bits == 128 ? "340282366920938463463374607431768211456" : plain_decimal(host_mask + 1);
    std::string hosts =
        host_bits == 128 ? "340282366920938463463374607431768211455" : plain_decimal(last_host - first_host + 1);
    std::string reverse;
    if (family == Family::ipv4) {
        for (int octet = 0; octet < 4; ++octet) reverse += std::to_string(static_cast<unsigned>(bits >> (8 * octet)) & 0xff) + ".";
        reverse += "in-addr.arpa";
    } else {
        for (int nibble = 0; nibble < 32; ++nibble) {
            reverse += "0123456789abcdef"[static_cast<unsigned>(bits >> (4 * nibble)) & 0xf];
            reverse += ".";
        }
        reverse += "ip6.arpa";
    }
    std::vector<Field> fields = {
        {"version", family == Family::ipv4 ? "4" : "6", true},
        {"address", address, false},
        {"prefix", std::to_string(prefix), true},
        {"netmask", text_of(family, mask), false},
        {"wildcard", text_of(family, host_mask), false},
        {"network", text_of(family, start) + "/" + std::to_string(prefix), false},
        {"broadcast", family == Family::ipv4 && host_bits >= 2 ? text_of(family, last) : "", false},
        {"first", text_of(family, first_host), false},
        {"last", text_of(family, last_host), false},
        {"hosts", hosts, false},
        {"addresses", addresses, false},
        {"type", "@", false},
        {"reverse_pointer", reverse, false},
    };

    netsift::testing::CommandResult json = netsift::testing::run_in_memory({"info", "--json", input});
    netsift::testing::CommandResult kv = netsift::testing::run_in_memory({"info", "--kv", input});
    netsift::testing::CommandResult human = netsift::testing::run_in_memory({"info", input});
    for (const auto* result : {&json, &kv, &human}) {
        require(result->exit_code == 0 && result->standard_error.empty(), "the input is answered", input);
    }
    // The JSON record's type; the other views must show the same.
    std::string type = label_in(json.standard_output, "\"type\": \"", "\"");

    auto safe_for_shell = [](const std::string& value) {
        for (char c : value) {
            bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                         c == '.' || c == ':' || c == '/' || c == '_' || c == '-';
            if (!plain) return false;
        }
        return true;
    };
    std::string expected_json = "{\"input\": \"" + input + "\"";
    std::string expected_kv = "INPUT=" + (safe_for_shell(input) ? input : "'" + input + "'") + "\n";
    std::string expected_human = "input            " + input + "\n";
    for (Field& field : fields) {
        if (field.value == "@") field.value = type;
        expected_json += ", \"" + field.name + "\": ";
        expected_json += field.value.empty() ? "null" : field.number ? field.value : "\"" + field.value + "\"";
        std::string key;
        for (char c : field.name) key += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        expected_kv += key + "=" + field.value + "\n";
        expected_human += field.name + std::string(17 - field.name.size(), ' ') +
                          (field.value.empty() ? "none" : field.value) + "\n";
    }
    expected_json += "}\n";
    require(json.standard_output == expected_json, "the JSON record holds the rules' values",
            [&] { return "expected " + expected_json + "got      " + json.standard_output; });
    require(kv.standard_output == expected_kv, "the KEY=value lines hold the rules' values",
            [&] { return "expected\n" + expected_kv + "got\n" + kv.standard_output; });
    require(human.standard_output == expected_human, "the aligned lines hold the rules' values",
            [&] { return "expected\n" + expected_human + "got\n" + human.standard_output; });
    return 0;
}
