// A list written as a MaxMind DB file: every address its entries hold answers with the
// label of the narrowest entry that holds it, as sift --which names that entry.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "address/entry_list.h"
#include "cli/command_context.h"
#include "cli/options.h"

namespace netsift {

// Ids apart from any command's own and from the other shared options'.
enum MmdbFileOptionId { mmdb_key_option = 3000, mmdb_type_option, output_file_option };

inline constexpr OptionSpec mmdb_file_options[] = {
    {mmdb_key_option, "mmdb-key", 0, true},
    {mmdb_type_option, "mmdb-type", 0, true},
    {output_file_option, "output", 'o', true},
};

template <class Own>
constexpr auto with_mmdb_file_options(const Own& own) {
    return join_options(std::span(own), std::span(mmdb_file_options));
}

struct MmdbFile {
    std::string key = "label";         // each record is {KEY: LABEL}
    std::string type = "netsift";      // the metadata's database_type
    std::string path;                  // empty: standard output
    std::uint64_t build_epoch = 0;
};

// Reads the options above for a command line whose format is, or is not, mmdb; false
// after a usage error was reported: an option without the format, an empty key, or no
// -o FILE while standard output is a terminal, which is no place for a binary file.
bool read_mmdb_file(CommandContext& context, const ParsedArguments& parsed, bool mmdb_format, MmdbFile& file);

// Writes the file of the entries, their narrowest index made. False after the failure was
// reported as "netsift: PATH: REASON".
bool write_mmdb_file(CommandContext& context, const MmdbFile& file, const EntryList& entries);

}  // namespace netsift
