// netsift map: a picture of where addresses lie, on a Hilbert curve of a network.
#include <string>
#include <string_view>
#include <vector>

#include "address/entry_list.h"
#include "address/hilbert.h"
#include "address/range_set.h"
#include "address/reader.h"
#include "address/text.h"
#include "capture/capture_reader.h"
#include "capture/packet_addresses.h"
#include "cli/options.h"
#include "cli/streamed_input.h"
#include "cli/traffic_options.h"
#include "cli/usage_messages.h"
#include "commands/commands.h"
#include "commands/map/map_counts.h"
#include "commands/map/map_options.h"
#include "draw/map_picture.h"
#include "draw/png_writer.h"
#include "lists/list_files.h"
#include "threads/parallel_lines.h"
#include "threads/parallel_records.h"

namespace netsift {

namespace {

enum MapOption { output_option, lists_option, net_option, size_option, max_option, grid_option, outline_option,
                 diff_option };

constexpr OptionSpec own_map_options[] = {
    {output_option, "output", 'o', true}, {lists_option, "lists", 0, false},  {net_option, "net", 0, true},
    {size_option, "size", 0, true},       {max_option, "max", 0, true},       {grid_option, "grid", 0, true},
    {outline_option, "outline", 0, true}, {diff_option, "diff", 0, true},
};

// Lists, the --outline lists among them, may be tables, as merge reads them; a capture's
// packets are drawn by the sides and weights asked for.
constexpr auto map_list_options = with_layout_options(own_map_options);
constexpr auto map_packet_options = join_options(std::span(packet_side_options), std::span(packet_weight_options));
constexpr auto map_options = join_options(std::span(map_list_options), std::span(map_packet_options));

constexpr int default_order = 10;
constexpr int no_grid = -1;

struct MapSettings {
    std::string_view output;
    bool lists = false;
    ListLayout layout;
    BlockGrid grid;
    std::string net_text = "0.0.0.0/0";
    double top = 0;  // 0: the largest count
    int grid_prefix = no_grid;
    std::vector<std::string_view> outlines;
    std::vector<std::string_view> old_inputs;
    std::vector<std::string_view> inputs;
    PacketSides sides = PacketSides::both;
    bool bytes = false;  // a packet's addresses weigh its length on the wire
};

// What one side of the map read, and whether all of it could be.
struct SideCounts {
    explicit SideCounts(const BlockGrid& grid) : pixels(grid) {}

    PixelCounts pixels;
    bool unreadable = false;
    bool bad_lines = false;
};

std::string_view last_value(const ParsedArguments& parsed, int id) { return parsed.values(id).back(); }

// The options; false after the usage error was reported (the exit code is then 2).
bool read_settings(CommandContext& context, const ParsedArguments& parsed, MapSettings& settings) {
    ReadProblem problem;
    auto refuse = [&](std::string_view option, std::string_view reason) {
        context.usage_error(usage::bad_value(option, reason));
        return false;
    };
    if (!parsed.has(output_option)) {
        context.usage_error(usage::missing_operand("-o OUT.png"));
        return false;
    }
    settings.output = last_value(parsed, output_option);
    settings.lists = parsed.has(lists_option);
    if (!read_layout(context, parsed, settings.layout)) return false;
    int order = default_order;
    if (parsed.has(size_option) && !read_map_size(last_value(parsed, size_option), order, problem)) {
        return refuse("--size", problem.text());
    }
    Network network{Address::ipv4(0), 0};
    if (parsed.has(net_option)) {
        std::string_view text = last_value(parsed, net_option);
        if (!read_network(text, network, problem)) return refuse("--net", problem.text());
        char buffer[network_text_capacity];
        settings.net_text.assign(buffer, write_network(buffer, network));
    }
    if (!BlockGrid::make(network, order, settings.grid)) {
        int host_bits = bit_width(network.address.family) - network.prefix;
        std::string reason = settings.net_text + " holds 2^" + std::to_string(host_bits) +
                             " addresses, fewer than the 2^" + std::to_string(2 * order) + " pixels of a " +
                             std::to_string(1 << order) + " map";
        return refuse("--net", reason);
    }
    if (parsed.has(max_option) && !read_scale_top(last_value(parsed, max_option), settings.top, problem)) {
        return refuse("--max", problem.text());
    }
    // The grid must be no finer than 2 x 2 pixels a block.
    int finest = settings.grid.block_prefix() - 2;
    if (parsed.has(grid_option)) {
        std::string_view text = last_value(parsed, grid_option);
        if (!read_grid_prefix(text, network.address.family, settings.grid_prefix, problem)) {
            return refuse("--grid", problem.text());
        }
        if (settings.grid_prefix != no_grid && settings.grid_prefix < network.prefix) {
            return refuse("--grid", std::string(text) + " is larger than the network " + settings.net_text);
        }
        if (settings.grid_prefix > finest) {
            return refuse("--grid", std::string(text) + " gives blocks smaller than 2 x 2 pixels (one /" +
                                        std::to_string(settings.grid.block_prefix()) + " a pixel)");
        }
    } else if (network.prefix + 8 <= settings.grid.block_prefix() - 6) {
        // 256 blocks, as the /8s of the whole IPv4 space, when each is 8 x 8 pixels or
        // more: a finer grid is too small to read.
        settings.grid_prefix = network.prefix + 8;
    }
    std::string refusal = read_packet_sides(parsed, settings.sides);
    if (refusal.empty()) refusal = read_packet_weight(parsed, settings.bytes);
    if (!refusal.empty()) {
        context.usage_error(refusal);
        return false;
    }
    settings.outlines = parsed.values(outline_option);
    settings.old_inputs = parsed.values(diff_option);
    settings.inputs = parsed.operands;
    return true;
}

// Draws the addresses of a capture's packets that count, each weighing its packet's
// length or one, and keeps its problems and the count of packets that gave no addresses.
class PacketPixels final : public CaptureSink {
public:
    PacketPixels(const MapSettings& settings, PixelCounts& pixels) : settings_(settings), pixels_(pixels) {}

    void packet(const PacketRecord& record) override {
        PacketAddresses packet = packet_addresses(record.link_type, record.data);
        if (packet.kind != PacketKind::ip) {
            ++passed_over;
            return;
        }
        std::uint64_t weight = settings_.bytes ? record.original_length : 1;
        if (settings_.sides != PacketSides::destination) pixels_.add_address(packet.source, weight);
        if (settings_.sides != PacketSides::source) pixels_.add_address(packet.destination, weight);
    }
    void problem(const CaptureProblem& problem) override { problems.push_back(problem); }

    std::vector<CaptureProblem> problems;
    std::uint64_t passed_over = 0;

private:
    const MapSettings& settings_;
    PixelCounts& pixels_;
};

// Draws an open capture's packets: its problems are told, each at its packet, as a list's
// bad lines are.
void count_capture(CommandContext& context, const MapSettings& settings, LineReader& reader, CaptureKind kind,
                   SideCounts& current) {
    ParallelRecords engine(1);
    PacketPixels pixels(settings, current.pixels);
    engine.run(
        reader, kind,
        [&](std::size_t, ParallelRecords::Piece piece) { piece.reader.read(piece.bytes, piece.at_end, pixels); },
        [&](std::size_t) {
            for (const CaptureProblem& problem : pixels.problems) context.report(reader.name(), describe(problem));
            if (!pixels.problems.empty()) current.bad_lines = true;
            pixels.problems.clear();
            return true;
        });
    if (pixels.passed_over > 0) context.report(reader.name(), packets_passed_over(pixels.passed_over));
}

void count_side(CommandContext& context, const MapSettings& settings, std::span<const std::string_view> paths,
                SideCounts& current) {
    static constexpr std::string_view standard_input[] = {"-"};
    if (paths.empty()) paths = standard_input;
    if (!settings.lists) {
        current.unreadable = !for_each_streamed_input(context, paths, [&](LineReader& reader) {
            std::string_view start;
            if (!reader.peek(capture_kind_bytes, start)) return;  // the failed read is told after
            CaptureKind kind = capture_kind(start);
            if (kind != CaptureKind::not_a_capture) {
                count_capture(context, settings, reader, kind, current);
                return;
            }
            if (settings.sides != PacketSides::both || settings.bytes) {
                std::string_view option = settings.bytes                          ? "--bytes"
                                          : settings.sides == PacketSides::source ? "--src"
                                                                                  : "--dst";
                context.report(reader.name(), not_a_capture_for(option));
                current.bad_lines = true;
                return;
            }
            // Only the addresses count: a line with no end is read in bounded memory.
            ParallelLines engine(1);
            engine.cut_long_lines();
            engine.run(
                reader, [&](std::size_t, unsigned, std::string_view text) { current.pixels.add_text(text); },
                [](std::size_t) { return true; });
        });
        return;
    }
    // The union of the lists, so that an address listed twice counts once.
    RangeSetBuilder builder;
    EntryReadResult read = read_lists_into_set(context, paths, settings.layout, builder);
    current.unreadable = read.unreadable;
    current.bad_lines = read.bad_lines > 0;
    RangeSet lists = builder.build();
    for (const Ipv4Range& range : lists.ipv4()) current.pixels.add_range({Family::ipv4, range.first, range.last});
    for (const Ipv6Range& range : lists.ipv6()) current.pixels.add_range({Family::ipv6, range.first, range.last});
}

// The entries of the outline lists as runs of cells, each labelled as sift --which labels
// an entry: its own label (comment, P2P name or label field), else FILE:LINE, after its
// list's name when there are several.
bool read_outlines(CommandContext& context, const MapSettings& settings, std::vector<MapOutline>& outlines,
                   bool& bad_lines) {
    EntryList entries(EntryTexts::dropped);
    EntryReadResult read = read_lists_into_entry_list(context, settings.outlines, settings.layout, entries);
    if (read.bad_lines > 0) bad_lines = true;
    for (std::size_t entry = 0; entry < entries.size(); ++entry) {
        std::uint32_t first, last;
        if (!settings.grid.blocks_of(entries.range(entry), first, last)) continue;
        std::string label;
        entries.write_shown_label(entry, [&](std::string_view part) { label += part; });
        outlines.push_back({first, last, std::move(label)});
    }
    return !read.unreadable;
}

// 1234567 as "1,234,567".
std::string grouped(AddressCount count) {
    char digits[count_text_capacity];
    std::string plain(digits, write_count(digits, count));
    std::string text;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        if (i > 0 && (plain.size() - i) % 3 == 0) text += ',';
        text += plain[i];
    }
    return text;
}

std::uint64_t lit_cells(const std::vector<double>& counts) {
    std::uint64_t lit = 0;
    for (double count : counts) lit += count > 0;
    return lit;
}

std::string title_of(const MapSettings& settings, const SideCounts& current, const SideCounts* old) {
    std::string per_pixel = "one /" + std::to_string(settings.grid.block_prefix()) + " a pixel";
    std::string title = settings.net_text + "   ";
    const PixelCounts& pixels = current.pixels;
    if (old != nullptr) {
        title += "new " + grouped(pixels.inside()) + ", old " + grouped(old->pixels.inside()) +
                 (settings.bytes ? " bytes   " : " addresses   ") + per_pixel;
        return title;
    }
    std::string_view one = settings.bytes ? " byte in " : " address in ";
    std::string_view many = settings.bytes ? " bytes in " : " addresses in ";
    title += grouped(pixels.inside()) + std::string(pixels.inside() == AddressCount{0, 1} ? one : many) +
             grouped({0, lit_cells(pixels.counts())}) + " pixels   " + per_pixel;
    if (pixels.outside() > 0) title += "   (" + grouped({0, pixels.outside()}) + " outside)";
    return title;
}

bool write_picture(CommandContext& context, const MapSettings& settings, const std::string& png) {
    if (settings.output == "-") {
        context.out.write(png);
        return true;  // a failed standard output is told when the run ends
    }
    IoResult written = context.files.write_file(settings.output, png);
    if (written.ok()) return true;
    context.report(file_name(settings.output), written.reason);
    return false;
}

}  // namespace

int run_map(CommandContext& context, Arguments arguments) {
    ParsedArguments parsed = parse_options(map_options, arguments);
    if (!parsed.ok()) return context.usage_error(parsed.error);
    MapSettings settings;
    if (!read_settings(context, parsed, settings)) return 2;
    if (context.would_wait_on_terminal(settings.inputs.size())) return context.print_usage();

    SideCounts current(settings.grid);
    count_side(context, settings, settings.inputs, current);
    bool comparing = !settings.old_inputs.empty();
    // The old side is counted only for a comparison: its pixels take memory too.
    BlockGrid no_pixels;
    BlockGrid::make({Address::ipv4(0), 0}, 1, no_pixels);
    SideCounts old(comparing ? settings.grid : no_pixels);
    if (comparing) count_side(context, settings, settings.old_inputs, old);
    MapPicture picture;
    bool bad_lines = current.bad_lines || old.bad_lines;
    bool readable = read_outlines(context, settings, picture.outlines, bad_lines);
    // A picture of part of the input would look like a picture of all of it.
    if (current.unreadable || old.unreadable || !readable) return 1;

    picture.order = settings.grid.order();
    picture.title = title_of(settings, current, comparing ? &old : nullptr);
    picture.counts = current.pixels.counts();
    if (comparing) picture.old_counts = old.pixels.counts();
    picture.top = settings.top;
    if (picture.top == 0) {
        for (double count : picture.counts) picture.top = std::max(picture.top, count);
        picture.top = std::max(picture.top, 1.0);
    }
    if (settings.grid_prefix != no_grid) {
        picture.grid_cells = std::uint32_t{1} << (settings.grid.block_prefix() - settings.grid_prefix);
        picture.grid_hex = settings.grid.network().address.family == Family::ipv6;
    }
    picture.legend_caption = settings.lists   ? "addresses a pixel"
                             : settings.bytes ? "bytes a pixel"
                                              : "addresses found a pixel";
    std::string png;
    if (!encode_png(draw_map(picture), png)) {
        context.report(file_name(settings.output), "the picture could not be encoded");
        return 1;
    }
    if (!write_picture(context, settings, png)) return 1;
    return bad_lines ? 2 : 0;
}

}  // namespace netsift
