/*
 * Tests parsing, text form and ordering of semantic versions. A parameterised suite checks that
 * each pair orders lower before higher in both directions. Plain tests cover accepted parts,
 * rejected texts, round trips through to_string, and equality.
 */
#include "text/semantic_version.hpp"

#include <gtest/gtest.h>

namespace shell::text {
namespace {

struct OrderCase {
    const char* lower;
    const char* higher;
};

class VersionOrder : public ::testing::TestWithParam<OrderCase> {};

// Comparing both ways shows that the order is antisymmetric, not only that one direction happens
// to return less.
TEST_P(VersionOrder, LowerSortsBeforeHigher) {
    auto a = parse_semantic_version(GetParam().lower),
         b = parse_semantic_version(GetParam().higher);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(compare_versions(*a, *b), std::strong_ordering::less);
    EXPECT_EQ(compare_versions(*b, *a), std::strong_ordering::greater);
}

// The pre-release chain of Semantic Versioning 2.0.0, then build metadata last.
INSTANTIATE_TEST_SUITE_P(
    Chain, VersionOrder,
    ::testing::Values(
        OrderCase{"1.0.0-alpha", "1.0.0-alpha.1"}, OrderCase{"1.0.0-alpha.1", "1.0.0-alpha.beta"},
        OrderCase{"1.0.0-alpha.beta", "1.0.0-beta"}, OrderCase{"1.0.0-beta", "1.0.0-beta.2"},
        OrderCase{"1.0.0-beta.2", "1.0.0-beta.11"}, OrderCase{"1.0.0-beta.11", "1.0.0-rc.1"},
        OrderCase{"1.0.0-rc.1", "1.0.0"}, OrderCase{"1.0.0", "1.0.0+1"},
        OrderCase{"1.0.0+1", "1.0.0+2"}, OrderCase{"1.0.0+9", "1.0.0+10"},
        OrderCase{"0.9.0", "0.10.0"}, OrderCase{"0.2.7", "0.2.8"},
        OrderCase{"0.2.7-beta+5", "0.2.7"}, OrderCase{"1.9.9", "2.0.0-alpha"}));

TEST(Version, ReadsEachPart) {
    // "05" and "001" survive in build metadata, where leading zeros are allowed, and a hyphen
    // stays inside a pre-release identifier.
    const std::pair<const char*, SemanticVersion> cases[] = {
        {"0.2.7", {0, 2, 7, {}, {}}},
        {"10.20.30", {10, 20, 30, {}, {}}},
        {"1.0.0-rc.1+build.05", {1, 0, 0, {"rc", "1"}, {"build", "05"}}},
        {"1.0.0-alpha-b.0", {1, 0, 0, {"alpha-b", "0"}, {}}},
        {"1.0.0+001", {1, 0, 0, {}, {"001"}}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_semantic_version(text), expected);
}

TEST(Version, RejectsWhatIsNotStrictSemanticVersioning) {
    // These texts fail different checks: a wrong count of parts, a leading zero, an empty or
    // underscored identifier, surrounding spaces or "v", letters in a number, or a number too
    // large for 64 bits.
    for (const char* text : {"0.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.3-01", "1.2.3-", "1.2.3+",
                             "1.2.3-a..b", "1.2.3+a_b", "1.2.3-a_b", "a.b.c", "1.0.x", " 1.2.3",
                             "v1.2.3", "1.2.3 ", "", "18446744073709551616.0.0"})
        EXPECT_FALSE(parse_semantic_version(text)) << text;
}

TEST(Version, WritesTheNormalForm) {
    // Round trips keep the identifiers as written, so a build part such as "007" comes back
    // unchanged.
    for (const char* text : {"0.2.8", "1.2.3-beta.1", "1.2.3+build.007", "1.2.3-rc.1+x.y"})
        EXPECT_EQ(parse_semantic_version(text)->to_string(), text);
    EXPECT_EQ(strip_leading_v("vv0.2.8"), "0.2.8");
    EXPECT_EQ(strip_leading_v("0.2.8"), "0.2.8");
}

// Defaulted equality compares every field, so versions that differ only in build metadata are
// unequal.
TEST(Version, EqualityIncludesBuildMetadata) {
    EXPECT_EQ(*parse_semantic_version("0.2.8+1"), *parse_semantic_version("0.2.8+1"));
    EXPECT_NE(*parse_semantic_version("0.2.8+1"), *parse_semantic_version("0.2.8"));
    EXPECT_EQ(compare_versions(*parse_semantic_version("0.2.8"), *parse_semantic_version("0.2.8")),
              std::strong_ordering::equal);
}

}  // namespace
}  // namespace shell::text
