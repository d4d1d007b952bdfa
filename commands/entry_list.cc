// Reading lists of entries line by line without a heap allocation per line.
#include "commands/entry_list.h"

#include <cstring>

#include "address/characters.h"

namespace netsift {

std::string_view entry_text(std::string_view line) {
    if (const void* hash = std::memchr(line.data(), '#', line.size())) {
        line = line.substr(0, static_cast<std::size_t>(static_cast<const char*>(hash) - line.data()));
    }
    return trim_blanks(line);
}

std::string_view entry_comment(std::string_view line) {
    // The first "#" counts, so later ones stay in the comment: "a # b # c" gives "b # c".
    std::size_t hash = line.find('#');
    if (hash == std::string_view::npos) return {};
    return trim_blanks(line.substr(hash + 1));
}

bool holds_comment(std::string_view line) {
    std::string_view text = entry_text(line);
    std::string_view kept = trim_blanks(line);
    return text.data() + text.size() < kept.data() + kept.size();
}

EntryReadResult read_entry_file(CommandContext& context, std::string_view path, RangeSetBuilder& set) {
    // Ranges go in as they are read, so after a failed read `set` already holds the earlier
    // entries.
    return for_each_entry(context, path, [&](const AddressRange& range, std::string_view, const LineReader&) {
        set.add(range);
    });
}

}  // namespace netsift
