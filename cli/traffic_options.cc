// The reading of the capture options and the words of their refusals.
#include "cli/traffic_options.h"

#include "cli/usage_messages.h"

namespace netsift {

// Reads the capture flags from parsed options and words the messages about inputs that do not fit.
// Both readers return an empty string on success and a usage message when two flags exclude each
// other, leaving the reporting to the caller. On such a conflict `sides` keeps its old value.
std::string read_packet_sides(const ParsedArguments& parsed, PacketSides& sides) {
    bool source = parsed.has(src_option_id);
    bool destination = parsed.has(dst_option_id);
    if (source && destination) return usage::exclusive("--src", "--dst");
    sides = source ? PacketSides::source : destination ? PacketSides::destination : PacketSides::both;
    return "";
}

std::string read_packet_weight(const ParsedArguments& parsed, bool& bytes) {
    // Set before the conflict is looked for, so `bytes` is written even when a message is
    // returned.
    bytes = parsed.has(bytes_option_id);
    if (bytes && parsed.has(packets_option_id)) return usage::exclusive("--bytes", "--packets");
    return "";
}

std::string not_a_capture_for(std::string_view option) {
    return "not a capture, and " + std::string(option) +
           (option == "--weight-field" ? " weighs lines of text" : " counts the packets of captures");
}

std::string a_capture_for(std::string_view option) {
    return "a capture, and " + std::string(option) +
           (option == "--weight-field" ? " weighs lines of text" : " reads lines of text");
}

std::string packets_passed_over(std::uint64_t packets) {
    // Only a count of 1 takes the singular; 0 reads "0 packets".
    return std::to_string(packets) + (packets == 1 ? " packet" : " packets") +
           " not counted: not IPv4 or IPv6, or captured too short for their addresses";
}

}  // namespace netsift
