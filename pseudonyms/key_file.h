// The reading of a pseudonym key file, over its bytes.
#pragma once

#include <string>
#include <string_view>

#include "pseudonyms/crypto_pan.h"

namespace netsift {

// The most bytes of a key file worth reading: one more than the longest key file, so that
// a longer file (or one with no end, such as /dev/zero) is told from a key unread.
inline constexpr std::size_t key_file_read_limit = 66;

// A key file holds the 32 bytes of the key as they are, or as 64 hexadecimal digits (either
// case) with an optional line feed after them; nothing else is a key. `bytes` are the
// file's first bytes, key_file_read_limit at most. False with the reason otherwise ("not a
// key: 31 bytes, where ...").
bool read_key_file(std::string_view bytes, PseudonymKey& key, std::string& reason);

}  // namespace netsift
