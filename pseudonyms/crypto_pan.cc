// Crypto-PAn with each family's memo of prefixes and the blocks of an address in one call.
#include "pseudonyms/crypto_pan.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace netsift {

namespace {

// The value as its 8 bytes in big-endian order hold it in memory.
std::uint64_t big_endian(std::uint64_t value) {
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(value);
    return value;
}

std::uint64_t load_big_endian(const std::uint8_t* in) {
    std::uint64_t value = 0;
    for (int byte = 0; byte < 8; ++byte) value = value << 8 | in[byte];
    return value;
}

// The first `bits` bits of a value of the type's width set (bits from 0 to the width).
template <class Bits>
constexpr Bits top_bits(int bits) {
    constexpr int width = static_cast<int>(sizeof(Bits) * 8);
    return bits == 0 ? Bits{0} : static_cast<Bits>(~Bits{0} << (width - bits));
}

std::uint64_t spread(std::uint32_t value) { return value; }
std::uint64_t spread(uint128 value) { return high_half(value) * 0x9e3779b97f4a7c15u ^ low_half(value); }

// The flips of the last prefixes of one depth that were seen, in 2^slot_bits slots: a
// prefix keeps the slot its hash names until another prefix takes it. The slots are
// made at the first prefix kept, so a family absent from the text costs nothing.
template <class Bits>
class PrefixMemo {
public:
    PrefixMemo(int depth, int slot_bits) : depth_(depth), slot_bits_(slot_bits) {}

    int depth() const { return depth_; }

    bool find(Bits prefix, Bits& flips) const {
        if (slots_.empty()) return false;
        const Slot& slot = slots_[index(prefix)];
        if (!slot.used || slot.prefix != prefix) return false;
        flips = slot.flips;
        return true;
    }

    void keep(Bits prefix, Bits flips) {
        if (slots_.empty()) slots_.resize(std::size_t{1} << slot_bits_);
        slots_[index(prefix)] = {prefix, flips, true};
    }

private:
    struct Slot {
        Bits prefix{};
        Bits flips{};
        bool used = false;
    };

    // The prefixes end in zeros; a multiply carries their bits up into the index.
    std::size_t index(Bits prefix) const {
        std::uint64_t hash = spread(prefix);
        hash = (hash ^ hash >> 31) * 0xbf58476d1ce4e5b9u;
        return static_cast<std::size_t>(hash >> (64 - slot_bits_));
    }

    int depth_;
    int slot_bits_;
    std::vector<Slot> slots_;
};

// The pseudonym of an address of the type's width, through the memos (deepest last): the
// flips of its deepest prefix found, the rest from flips_past(from), then kept at each
// deeper depth.
template <class Bits, std::size_t levels, class FlipsPast>
Bits pseudonym_through(std::array<PrefixMemo<Bits>, levels>& memos, Bits address, FlipsPast&& flips_past) {
    constexpr int width = static_cast<int>(sizeof(Bits) * 8);
    int known = 0;
    Bits flips = 0;
    std::size_t level = levels;
    while (level > 0) {
        const PrefixMemo<Bits>& memo = memos[level - 1];
        if (memo.find(address & top_bits<Bits>(memo.depth()), flips)) {
            known = memo.depth();
            break;
        }
        --level;
    }
    if (known < width) {
        flips |= flips_past(known);
        for (; level < levels; ++level) {
            Bits kept = top_bits<Bits>(memos[level].depth());
            memos[level].keep(address & kept, flips & kept);
        }
    }
    return address ^ flips;
}

}  // namespace

// IPv4: most texts hold a few thousand /16s at most, and every /16 has its own slot; the
// deeper memos hold recent networks and hosts. IPv6: a provider's /32 and /48, a site's
// /64, a host.
struct CryptoPan::Memos {
    std::array<PrefixMemo<std::uint32_t>, 4> ipv4{{{8, 8}, {16, 16}, {24, 14}, {32, 14}}};
    std::array<PrefixMemo<uint128>, 6> ipv6{{{16, 10}, {32, 11}, {48, 11}, {64, 11}, {96, 11}, {128, 11}}};
};

CryptoPan::CryptoPan(const PseudonymKey& key)
    : cipher_([&] {
          AesKey first;
          std::copy_n(key.begin(), first.size(), first.begin());
          return first;
      }()),
      memos_(std::make_unique<Memos>()) {
    std::uint8_t pad[Aes128::block_bytes];
    cipher_.encrypt(key.data() + 16, pad, 1);
    pad_ = make_uint128(load_big_endian(pad), load_big_endian(pad + 8));
}

CryptoPan::~CryptoPan() = default;

std::uint32_t CryptoPan::ipv4(std::uint32_t address) {
    return pseudonym_through(memos_->ipv4, address, [&](int from) {
        return static_cast<std::uint32_t>(flips_past(static_cast<uint128>(address) << 96, from, 32) >> 96);
    });
}

uint128 CryptoPan::ipv6(uint128 address) {
    return pseudonym_through(memos_->ipv6, address, [&](int from) { return flips_past(address, from, 128); });
}

uint128 CryptoPan::flips_past(uint128 address, int from, int width) {
    // Every block B_i of the bits asked for, in one call: they do not depend on each other.
    // B_i differs from the pad only in its first i bits, so each block is one half taken
    // from the address and the pad under a mask and the other half as it stands.
    std::uint64_t address_high = high_half(address);
    std::uint64_t pad_high = high_half(pad_);
    std::uint64_t pad_low = low_half(pad_);
    std::uint8_t* block = blocks_.data();
    int bit = from;
    if (bit < 64) {
        std::uint64_t low = big_endian(pad_low);
        std::uint64_t taken = top_bits<std::uint64_t>(bit);
        for (int end = width < 64 ? width : 64; bit < end; ++bit, block += Aes128::block_bytes) {
            std::uint64_t high = big_endian((address_high & taken) | (pad_high & ~taken));
            std::memcpy(block, &high, 8);
            std::memcpy(block + 8, &low, 8);
            taken = taken >> 1 | std::uint64_t{1} << 63;
        }
    }
    if (bit < width) {
        std::uint64_t address_low = low_half(address);
        std::uint64_t high = big_endian(address_high);
        std::uint64_t taken = top_bits<std::uint64_t>(bit - 64);
        for (; bit < width; ++bit, block += Aes128::block_bytes) {
            std::uint64_t low = big_endian((address_low & taken) | (pad_low & ~taken));
            std::memcpy(block, &high, 8);
            std::memcpy(block + 8, &low, 8);
            taken = taken >> 1 | std::uint64_t{1} << 63;
        }
    }
    auto count = static_cast<std::size_t>(width - from);
    cipher_.encrypt(blocks_.data(), blocks_.data(), count);
    // The first bit of each encryption, bit `from` first, gathered then put in place.
    uint128 gathered = 0;
    for (std::size_t index = 0; index < count; ++index) {
        gathered = gathered << 1 | (blocks_[index * Aes128::block_bytes] >> 7);
    }
    return gathered << (128 - width);
}

}  // namespace netsift
