// The reading of a pseudonym key file, over its bytes.
#pragma once

#include <string>
#include <string_view>

#include "pseudonyms/crypto_pan.h"

namespace netsift {

// A key file holds the 32 bytes of the key as they are, or as 64 hexadecimal digits (either
// case) with an optional line feed after them; nothing else is a key. False with the reason
// otherwise ("not a key: 31 bytes, where ...").
bool read_key_file(std::string_view bytes, PseudonymKey& key, std::string& reason);

}  // namespace netsift
