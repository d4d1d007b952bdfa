// A list written as a MaxMind DB file.
#include "lists/mmdb_file.h"

#include <charconv>
#include <cstdlib>
#include <ctime>

#include "cli/usage_messages.h"
#include "mmdb/writer.h"

namespace netsift {

namespace {

// Standard output takes the file as it comes; a named file is written in one piece.
struct OutputSink final : mmdb::ByteSink {
    // Null means no stream was chosen: the parts are then gathered in `bytes`, for write_mmdb_file
    // to write once the whole database is made.
    OutputStream* out = nullptr;
    std::string bytes;
    void write(std::string_view part) override {
        if (out != nullptr) {
            out->write(part);
        } else {
            bytes += part;
        }
    }
};

// The time the file is built, or SOURCE_DATE_EPOCH's, so that a build can be made again
// byte for byte.
std::uint64_t build_time() {
    // The variable counts only when its whole value is a decimal number that fits 64 bits:
    // "1700000000" is taken, while "", "-5" and "17x" fall through to the clock.
    if (const char* given = std::getenv("SOURCE_DATE_EPOCH")) {
        std::uint64_t epoch = 0;
        std::string_view text(given);
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), epoch);
        if (error == std::errc() && end == text.data() + text.size()) return epoch;
    }
    std::time_t now = std::time(nullptr);
    // std::time gives -1 when it has no time, which the cast alone would turn into a huge epoch.
    return now < 0 ? 0 : static_cast<std::uint64_t>(now);
}

}  // namespace

bool read_mmdb_file(CommandContext& context, const ParsedArguments& parsed, bool mmdb_format, MmdbFile& file) {
    for (const ParsedOption& option : parsed.options) {
        std::string_view name = option.id == mmdb_key_option    ? "--mmdb-key"
                                : option.id == mmdb_type_option ? "--mmdb-type"
                                : option.id == output_file_option ? "--output"
                                                                  : "";
        // An empty name marks an option that is not one of the three, left for the command itself
        // to read.
        if (name.empty()) continue;
        if (!mmdb_format) {
            context.usage_error(std::string(name) + " needs --format mmdb");
            return false;
        }
        // A later option overwrites an earlier one, so the last of a repeated option holds.
        if (option.id == mmdb_key_option) file.key = option.value;
        if (option.id == mmdb_type_option) file.type = option.value;
        if (option.id == output_file_option) file.path = option.value;
        // An empty path must be refused here, since further on it would mean standard output.
        if (option.value.empty()) {
            context.usage_error(usage::bad_value(name, "is empty"));
            return false;
        }
    }
    if (mmdb_format && file.path.empty() && context.files.standard_output_is_terminal()) {
        context.usage_error("a MaxMind DB file is binary: give -o FILE, or send standard output to a file or a pipe");
        return false;
    }
    file.build_epoch = build_time();
    return true;
}

bool write_mmdb_file(CommandContext& context, const MmdbFile& file, const EntryList& entries) {
    mmdb::WriterOptions options;
    options.key = file.key;
    options.database_type = file.type;
    options.description = "written by netsift from " + std::to_string(entries.lists()) +
                          (entries.lists() == 1 ? " list" : " lists");
    options.build_epoch = file.build_epoch;
    mmdb::Writer writer(options);
    std::string label;
    // The view returned points into `label`, which the next call clears and fills again, so it
    // holds for one add at a time.
    auto shown = [&](std::size_t entry) -> std::string_view {
        label.clear();
        entries.write_shown_label(entry, [&](std::string_view part) { label += part; });
        return label;
    };
    mmdb::Error error;
    // The first error is kept: once it is set, the rest of both loops adds nothing and the write
    // below is skipped.
    for (const auto& piece : entries.ipv4_pieces()) {
        if (!error) error = writer.add({Family::ipv4, piece.first, piece.last}, shown(piece.entry));
    }
    for (const auto& piece : entries.ipv6_pieces()) {
        if (!error) error = writer.add({Family::ipv6, piece.first, piece.last}, shown(piece.entry));
    }
    OutputSink sink;
    if (file.path.empty()) sink.out = &context.out;
    if (!error) error = writer.write(sink);
    std::string_view name = file.path.empty() ? std::string_view("standard output") : std::string_view(file.path);
    // A named file has not been touched at this point, so a failure while adding or writing leaves
    // what stood at its path. Standard output may already have taken some parts.
    if (error) {
        context.report(name, error.reason);
        return false;
    }
    if (file.path.empty()) return true;
    IoResult written = context.files.write_file(file.path, sink.bytes);
    if (!written.ok()) {
        context.report(file.path, written.reason.empty() ? "cannot be written" : written.reason);
        return false;
    }
    return true;
}

}  // namespace netsift
