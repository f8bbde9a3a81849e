#pragma once
// Text helpers that several modules need: ASCII letter case, UTF-8 validation and lossy
// decoding, wildcard patterns and percent-decoding. Portable, allocation only where a new text is
// returned.

#include <string>
#include <string_view>

namespace shell::text {

char ascii_lower(char c) noexcept;
std::string ascii_lowercase(std::string_view text);
// Compares ASCII letters without regard to case; every other byte must be equal.
bool equals_ignoring_case(std::string_view a, std::string_view b) noexcept;
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) noexcept;

// Well-formed UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF.
bool is_valid_utf8(std::string_view bytes) noexcept;
// `bytes` as UTF-8, each maximal invalid subpart replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

enum class LetterCase { exact, ignored };
// Whole-text match where "*" in `pattern` stands for any run of characters (none included);
// with `LetterCase::ignored`, ASCII letters match in either case.
bool wildcard_match(std::string_view pattern, std::string_view text,
                    LetterCase letters = LetterCase::exact) noexcept;

// Decodes "%XX" escapes; malformed escapes stay as they are. The result may be any bytes.
std::string percent_decode(std::string_view text);

}  // namespace shell::text
