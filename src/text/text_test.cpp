/*
 * Tests the text helpers at their edges: ASCII-only case folding, UTF-8 validation and lossy
 * replacement, percent-decoding of good and malformed escapes, wildcard matching with and without
 * case folding, and HeaderList order and lookup.
 */
#include "text/text.hpp"

#include <gtest/gtest.h>

#include "text/header_list.hpp"

namespace shell::text {
namespace {

TEST(LetterCase, OnlyAsciiLettersFold) {
    EXPECT_TRUE(equals_ignoring_case("Shell-Channel-Id", "shell-channel-ID"));
    EXPECT_FALSE(equals_ignoring_case("a", "ab"));
    // Bytes outside ASCII never fold: "É" is not "é".
    EXPECT_FALSE(equals_ignoring_case("\xC3\x89", "\xC3\xA9"));
    // '[' and '{' differ by exactly 32, so this checks that folding touches letters only.
    EXPECT_FALSE(equals_ignoring_case("[", "{"));
    EXPECT_TRUE(starts_with_ignoring_case("HTTPS://x", "https://"));
    // A text shorter than the prefix is refused before any comparison.
    EXPECT_FALSE(starts_with_ignoring_case("http", "https://"));
    EXPECT_EQ(ascii_lowercase("SHELL.LocalHost@"), "shell.localhost@");
}

TEST(Utf8, TellsValidFromInvalidText) {
    for (const char* good : {"", "plain", "澄禾显微AI", "\xF0\x9F\x94\xAC", "\xF4\x8F\xBF\xBF"}) {
        EXPECT_TRUE(is_valid_utf8(good)) << good;
    }
    // Lone continuation, overlong "/", truncated, surrogate, beyond U+10FFFF, 0xFF.
    for (const char* bad : {"\x80", "\xC0\xAF", "\xE5\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                            "\xff", "a\xE6\xBE"}) {
        EXPECT_FALSE(is_valid_utf8(bad)) << bad;
    }
}

TEST(Utf8, LossyDecodingReplacesEachMaximalInvalidSubpart) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"中文", "中文"},
        {"\xFF", "\xEF\xBF\xBD"},
        {"\xE4\xB8x", "\xEF\xBF\xBDx"},                            // truncated: one
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong: two
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate: three
        {"a\xF0\x9F\x94", "a\xEF\xBF\xBD"},                        // cut at the end
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(utf8_lossy(input), expected) << input;
}

TEST(PercentDecode, DecodesEscapesAndKeepsMalformedOnes) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"%2Ftmp%2F%E5%AF%BC%E5%87%BA.json", "/tmp/导出.json"},
        {"%e4%b8%ad", "中"},
        {"100%", "100%"},
        {"%zz%4", "%zz%4"},
        {"a%4", "a%4"},
        {"%41", "A"},
        {"a+b", "a+b"},
        {"a%00b", std::string_view("a\0b", 3)},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(percent_decode(input), expected) << input;
    }
}

TEST(Wildcard, StarsTakeAnyRunAndLettersFoldOnlyWhenAsked) {
    struct Case {
        std::string_view pattern, text;
        bool exact, ignoring_case;
    };
    // Each case gives the result with exact letters and then with letters ignored.
    const Case cases[] = {
        {"", "", true, true},
        {"*", "", true, true},
        {"", "a", false, false},
        {"https://*.example.cn/*", "https://a.b.example.cn/x", true, true},
        {"https://*.example.cn/*", "https://example.cn/x", false, false},
        // The first star must give back what it took for the rest to match.
        {"a*b*c", "aXbXbYc", true, true},
        {"a*b*c", "aXbXbYcZ", false, false},
        {"*.CORP.cn", "intranet.corp.cn", false, true},
        {"10.*", "10.1.2.3", true, true},
        // Bytes outside ASCII never fold.
        {"\xC3\x89*", "\xC3\xA9t\xC3\xA9", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wildcard_match(c.pattern, c.text), c.exact) << c.pattern << " ~ " << c.text;
        EXPECT_EQ(wildcard_match(c.pattern, c.text, LetterCase::ignored), c.ignoring_case)
            << c.pattern << " ~ " << c.text;
    }
}

TEST(HeaderList, KeepsOrderAndSpellingAndFindsNamesInAnyCase) {
    HeaderList headers{{"Accept", "a"}};
    headers.add("x-Test", "1");
    headers.add("X-TEST", "2");
    // get returns the first of the two differently spelled "x-test" entries, while size counts
    // both.
    EXPECT_EQ(headers.get("x-test"), "1");
    EXPECT_TRUE(headers.has("ACCEPT"));
    EXPECT_FALSE(headers.has("Accept-Language"));
    EXPECT_EQ(headers.size(), 3u);
    EXPECT_EQ(headers.entries()[2], (HeaderList::Entry{"X-TEST", "2"}));
}

}  // namespace
}  // namespace shell::text
