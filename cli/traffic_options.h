// The options of the commands that read packet captures as well as text: which of a
// packet's addresses count (--src, --dst; both unless one is given) and what a packet
// weighs (--packets, one each, or --bytes, its length on the wire), and the words for an
// input the options do not fit.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "capture/packet_addresses.h"
#include "cli/options.h"

namespace netsift {

// Clear of the commands' own ids and of the layout options'.
enum TrafficOptionId { src_option_id = 2100, dst_option_id, bytes_option_id, packets_option_id };

inline constexpr OptionSpec packet_side_options[] = {
    {src_option_id, "src", 0, false},
    {dst_option_id, "dst", 0, false},
};
inline constexpr OptionSpec packet_weight_options[] = {
    {bytes_option_id, "bytes", 0, false},
    {packets_option_id, "packets", 0, false},
};

// The sides --src and --dst ask for; a usage error's message when they cannot go together.
std::string read_packet_sides(const ParsedArguments& parsed, PacketSides& sides);
// Whether --bytes asks for packets weighed by their length; a usage error's message when
// --packets is given too.
std::string read_packet_weight(const ParsedArguments& parsed, bool& bytes);

// Why an input is not read: "not a capture, and --pairs counts the packets of captures",
// or, for an option of text, "a capture, and --counts reads lines of text".
std::string not_a_capture_for(std::string_view option);
std::string a_capture_for(std::string_view option);

// The note after a capture whose packets gave no addresses: not IPv4 or IPv6, or captured
// too short to hold them.
std::string packets_passed_over(std::uint64_t packets);

}  // namespace netsift
