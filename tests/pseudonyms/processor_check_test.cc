// libcrypto's check of the processor runs when the first cipher is made, not before main:
// the release link drops the library's early call, and this program is linked the same way.
#include <gtest/gtest.h>

#include "pseudonyms/aes.h"

// The features libcrypto found: word 1 holds CPUID leaf 1's ECX, where bit 25 is AES-NI.
extern "C" unsigned int OPENSSL_ia32cap_P[];

namespace netsift {
namespace {

constexpr unsigned int aes_ni_bit = 1u << 25;

TEST(ProcessorCheck, RunsWithTheFirstCipherAndFindsAesNi) {
    EXPECT_EQ(OPENSSL_ia32cap_P[0], 0u) << "the check ran before main";
    Aes128 cipher(AesKey{});
    EXPECT_NE(OPENSSL_ia32cap_P[0], 0u);
    bool processor_has_aes = __builtin_cpu_supports("aes");
    EXPECT_EQ((OPENSSL_ia32cap_P[1] & aes_ni_bit) != 0, processor_has_aes);
}

}  // namespace
}  // namespace netsift
