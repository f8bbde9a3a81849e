/*
 * Checks Z85 against a known eight-byte vector and round-trips all-zero and all-one groups. It
 * also checks that bad lengths, characters and out-of-range groups are refused. Finally it checks
 * that invoke keys decode to sixteen bytes and differ across fifty calls.
 */
#include "bridge/z85.hpp"

#include <gtest/gtest.h>

#include <set>

#include "bridge/invoke_key.hpp"

namespace shell::bridge {
namespace {

TEST(Z85, EncodesTheReferenceVector) {
    const std::vector<std::uint8_t> bytes{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
    EXPECT_EQ(z85_encode(bytes), "HelloWorld");
    EXPECT_EQ(z85_decode("HelloWorld"), bytes);
}

TEST(Z85, RoundTripsExtremeValues) {
    const std::vector<std::uint8_t> bytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4};
    const auto text = z85_encode(bytes);
    ASSERT_TRUE(text);
    // Twelve bytes make three groups, so the text is fifteen characters long.
    EXPECT_EQ(text->size(), 15u);
    EXPECT_EQ(z85_decode(*text), bytes);
}

TEST(Z85, RefusesWrongLengthsAndCharacters) {
    EXPECT_FALSE(z85_encode(std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_FALSE(z85_decode("Hello1"));
    EXPECT_FALSE(z85_decode("Hell\""));
    EXPECT_FALSE(z85_decode("%%%%%"));  // beyond 32 bits
}

TEST(InvokeKey, IsTwentyZ85CharactersOfSixteenFreshBytes) {
    std::set<std::string> keys;
    for (int i = 0; i < 50; ++i) {
        const auto key = make_invoke_key();
        ASSERT_EQ(key.size(), 20u);
        const auto bytes = z85_decode(key);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(bytes->size(), 16u);
        keys.insert(key);
    }
    // Fifty distinct keys from fifty calls; any repeated key would shrink the set.
    EXPECT_EQ(keys.size(), 50u);
}

}  // namespace
}  // namespace shell::bridge
