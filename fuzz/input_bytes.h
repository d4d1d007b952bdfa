// The one reader of a fuzz input's bytes, taken from the front in order by the targets
// that build their cases from them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace netsift::fuzzing {

// Past the end every byte is 0 and every text empty, so a target reads what it needs from
// any input, however short, without a check of its own.
class InputBytes {
public:
    InputBytes(const std::uint8_t* data, std::size_t size)
        : bytes_(reinterpret_cast<const char*>(data), size) {}
    explicit InputBytes(std::string_view bytes) : bytes_(bytes) {}

    bool empty() const { return at_ >= bytes_.size(); }
    std::uint8_t byte() { return empty() ? 0 : static_cast<std::uint8_t>(bytes_[at_++]); }
    // Four bytes, the first the highest.
    std::uint32_t uint32() {
        std::uint32_t value = 0;
        for (int index = 0; index < 4; ++index) value = value << 8 | byte();
        return value;
    }
    // The next `size` bytes, or what is left when fewer are.
    std::string_view text(std::size_t size) {
        std::string_view taken = bytes_.substr(std::min(at_, bytes_.size()), size);
        at_ += taken.size();
        return taken;
    }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

}  // namespace netsift::fuzzing
