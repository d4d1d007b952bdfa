// netsift mask: text with its addresses truncated or replaced by prefix-preserving pseudonyms.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "address/range_set.h"
#include "address/reader.h"
#include "address/tally.h"
#include "address/text.h"
#include "cli/jobs_option.h"
#include "cli/options.h"
#include "cli/prefix_option.h"
#include "cli/streamed_input.h"
#include "cli/usage_messages.h"
#include "commands/commands.h"
#include "io/line_reader.h"
#include "io/piece_output.h"
#include "lists/list_files.h"
#include "pseudonyms/address_mask.h"
#include "pseudonyms/key_file.h"
#include "pseudonyms/masked_text.h"
#include "threads/parallel_lines.h"

namespace netsift {

namespace {

enum MaskOption {
    keep4_option,
    keep6_option,
    key_file_option,
    preserve_option,
    preserve_file_option,
    only_option,
    map_option,
    jobs_option,
};

constexpr OptionSpec own_options[] = {
    {keep4_option, "keep4", 0, true},
    {keep6_option, "keep6", 0, true},
    {key_file_option, "key-file", 0, true},
    {preserve_option, "preserve", 0, true},
    {preserve_file_option, "preserve-file", 'f', true},
    {only_option, "only", 0, true},
    {map_option, "map", 0, true},
    jobs_option_spec(jobs_option),
};
constexpr auto mask_options = with_layout_options(own_options);

// The key in the file; false after the reason was reported. A file others may read still
// serves, with a warning: the pseudonyms are only as safe as the key.
bool read_key(CommandContext& context, std::string_view path, PseudonymKey& key) {
    OpenResult opened = context.files.open_for_reading(path);
    if (!opened.opened) {
        context.report(file_name(path), opened.reason);
        return false;
    }
    if (context.files.readable_by_others(opened.handle)) {
        context.report(path, "warning: other users can read this key file");
    }
    char bytes[key_file_read_limit];
    std::size_t size = 0;
    std::string reason;
    while (size < sizeof(bytes)) {
        IoResult read = context.files.read(opened.handle, bytes + size, sizeof(bytes) - size);
        if (!read.ok()) {
            reason = read.reason;
            break;
        }
        if (read.bytes == 0) break;
        size += read.bytes;
    }
    context.files.close(opened.handle);
    if (reason.empty() && read_key_file({bytes, size}, key, reason)) return true;
    context.report(path, reason);
    return false;
}

// --map FILE: an ORIGINAL REPLACEMENT line for each distinct address replaced, in the order
// of their first appearance. The file must be new: it is as secret as the key, and is
// made readable by its owner alone.
class MapFile {
public:
    MapFile(Files& files, std::string_view path, std::string_view line_end)
        : files_(files), path_(path), line_end_(line_end) {}
    MapFile(const MapFile&) = delete;
    MapFile& operator=(const MapFile&) = delete;

    // False with the reason in failure().
    bool create() {
        OpenResult opened = files_.create_new_file(path_);
        if (!opened.opened) {
            failure_ = opened.reason;
            return false;
        }
        handle_ = opened.handle;
        open_ = true;
        return true;
    }

    void add(const Replacement& replaced) {
        Address original = replaced.original;
        bool ipv4 = original.family == Family::ipv4;
        std::size_t before = ipv4 ? ipv4_seen_.size() : ipv6_seen_.size();
        if (ipv4) {
            ipv4_seen_.add(static_cast<std::uint32_t>(original.bits), 1);
        } else {
            ipv6_seen_.add(original.bits, 1);
        }
        if ((ipv4 ? ipv4_seen_.size() : ipv6_seen_.size()) == before) return;
        char line[2 * address_text_capacity];
        char* end = write_address(line, original);
        *end++ = ' ';
        end = write_address(end, replaced.replacement);
        buffer_.append(line, end);
        buffer_ += line_end_;
        if (buffer_.size() >= flush_size) flush();
    }

    // Writes what is left and closes the file; false with the reason in failure().
    bool finish() {
        flush();
        open_ = false;
        IoResult closed = files_.close_written(handle_);
        if (failure_.empty() && !closed.ok()) failure_ = closed.reason;
        return failure_.empty();
    }

    ~MapFile() {
        if (open_) files_.close_written(handle_);
    }

    const std::string& failure() const { return failure_; }

private:
    static constexpr std::size_t flush_size = 1 << 20;

    void flush() {
        if (buffer_.empty() || !failure_.empty()) return;
        IoResult written = files_.write(handle_, buffer_);
        if (!written.ok()) failure_ = written.reason;
        buffer_.clear();
    }

    Files& files_;
    std::string path_;
    std::string_view line_end_;
    FileHandle handle_ = 0;
    bool open_ = false;
    std::string buffer_;
    std::string failure_;
    // The distinct originals so far: tables of fixed-size keys, nothing per address.
    CountTable<std::uint32_t> ipv4_seen_;
    CountTable<uint128> ipv6_seen_;
};

// What one piece of a parallel run wrote, and what it replaced when --map asks.
struct MaskPiece {
    PieceOutput out;
    std::vector<Replacement> replaced;
};

// What the options ask of the rule.
struct MaskOptions {
    std::optional<int> ipv4_length;
    std::optional<int> ipv6_length;
    std::optional<PseudonymKey> key;
    bool selective = false;  // --preserve, -f or --only given
    bool only = false;
    RangeSetBuilder preserved;
    RangeSetBuilder only_networks;
};

// Reads the options, the entries and the key; false after a usage error, a bad entry or a
// key that cannot be had was reported.
bool read_options(CommandContext& context, const ParsedArguments& parsed, unsigned jobs, MaskOptions& options) {
    ReadProblem problem;
    bool entries_good = true;
    for (const ParsedOption& option : parsed.options) {
        switch (option.id) {
            case keep4_option:
            case keep6_option: {
                bool ipv4 = option.id == keep4_option;
                int prefix = 0;
                if (!read_prefix_option(option.value, ipv4 ? Family::ipv4 : Family::ipv6, prefix, problem)) {
                    context.usage_error(usage::bad_value(ipv4 ? "--keep4" : "--keep6", problem.text()));
                    return false;
                }
                (ipv4 ? options.ipv4_length : options.ipv6_length) = prefix;
                break;
            }
            case preserve_option:
            case only_option: {
                RangeSetBuilder& entries = option.id == only_option ? options.only_networks : options.preserved;
                options.only = options.only || option.id == only_option;
                auto add = [&](const AddressRange& range, std::string_view) { entries.add(range); };
                entries_good = for_each_entry_in_argument(context, option.value, true, add) && entries_good;
                break;
            }
            default: break;
        }
    }
    ListLayout layout;
    if (!read_layout(context, parsed, layout)) return false;
    std::vector<std::string_view> lists = parsed.values(preserve_file_option);
    if (!lists.empty()) {
        EntryThreads threads(jobs);
        for (std::string_view path : lists) {
            EntryReadResult read = read_list_into_set(context, path, layout, options.preserved, &threads);
            if (read.bad_lines > 0 || read.unreadable) entries_good = false;
        }
    }
    options.selective = options.only || parsed.has(preserve_option) || !lists.empty();
    if (!entries_good) return false;
    std::vector<std::string_view> key_files = parsed.values(key_file_option);
    if (!key_files.empty()) {
        PseudonymKey key;
        if (!read_key(context, key_files.back(), key)) return false;
        options.key = key;
    }
    return true;
}

}  // namespace

int run_mask(CommandContext& context, Arguments arguments) {
    ParsedArguments parsed = parse_options(mask_options, arguments);
    if (!parsed.ok()) return context.usage_error(parsed.error);
    unsigned jobs = 1;
    if (!read_jobs(context, parsed, jobs_option, jobs)) return 2;
    MaskOptions options;
    if (!read_options(context, parsed, jobs, options)) return 2;
    std::span<const std::string_view> operands = parsed.operands;
    if (context.would_wait_on_terminal(operands.size())) return context.print_usage();

    bool keyed = options.key.has_value();
    RangeSet replaced;
    MaskRule rule{kept_length(Family::ipv4, options.ipv4_length, keyed),
                  kept_length(Family::ipv6, options.ipv6_length, keyed), options.key, nullptr};
    if (options.selective) {
        RangeSet only = options.only_networks.build();
        replaced = addresses_to_replace(options.only ? &only : nullptr, options.preserved.build());
        rule.replaced = &replaced;
    }
    std::unique_ptr<MapFile> map;
    if (std::vector<std::string_view> maps = parsed.values(map_option); !maps.empty()) {
        map = std::make_unique<MapFile>(context.files, maps.back(), context.out.line_end());
        if (!map->create()) {
            context.report(maps.back(), map->failure());
            return 2;
        }
    }

    StreamedInputs inputs;
    try {
        // One mask a worker, since a keyed mask keeps a cache. A line too long for a piece
        // is masked piece by piece, cut where no address reaches over, so that a line with
        // no end streams through in bounded memory, its bytes as they would be whole.
        ParallelLines engine(jobs);
        engine.cut_long_lines();
        std::vector<AddressMask> masks;
        for (unsigned worker = 0; worker < engine.threads(); ++worker) masks.emplace_back(rule);
        std::vector<MaskPiece> pieces(engine.slots());
        inputs = read_each_streamed_input(context, operands, [&](LineReader& reader) {
            engine.run(
                reader,
                [&](std::size_t slot, unsigned worker, std::string_view text) {
                    MaskPiece& piece = pieces[slot];
                    piece.out.clear();
                    piece.replaced.clear();
                    write_masked_text(text, masks[worker], piece.out, [&](const Replacement& replacement) {
                        if (map) piece.replaced.push_back(replacement);
                    });
                },
                [&](std::size_t slot) {
                    MaskPiece& piece = pieces[slot];
                    context.out.write(piece.out.bytes());
                    if (map) {
                        for (const Replacement& replacement : piece.replaced) map->add(replacement);
                    }
                    return !context.out.failed();
                });
        });
    } catch (const CipherUnavailable& unavailable) {
        context.report(context.name, unavailable.what());
        return 2;
    }
    if (map && !map->finish()) {
        context.report(parsed.values(map_option).back(), map->failure());
        return 1;
    }
    // An input that is the output is bad input, as for info; one that could not be read, 1.
    if (inputs.refused) return 2;
    return inputs.unreadable ? 1 : 0;
}

}  // namespace netsift
