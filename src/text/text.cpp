/*
 * ASCII case helpers fold only 'A' to 'Z'. is_valid_utf8 and utf8_lossy both step through text
 * with utf8_sequence, which measures one sequence or one maximal invalid subpart at a time.
 * wildcard_match is a single-pass matcher that backtracks to the last star, and percent_decode
 * turns valid "%XX" escapes into bytes.
 */
#include "text/text.hpp"

namespace shell::text {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// At `i`: the length of a valid UTF-8 sequence (`valid`), or of the maximal invalid subpart,
// which a lossy decoding turns into one U+FFFD.
struct Sequence {
    bool valid;
    std::size_t length;
};

// The lead byte fixes the length and narrows the range of the second byte only; later bytes must
// be continuation bytes. Stopping at the first byte out of range makes the bytes before it the
// invalid subpart. For E4 B8 78, the third byte fails and the result is {false, 2}, so one
// replacement covers two bytes and 78 is read next.
Sequence utf8_sequence(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80) return {true, 1};
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) low = 0xA0;   // no overlong forms
        if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return {false, 1};
    }
    std::size_t k = 1;
    // The bound on i + k makes a sequence cut short at the end of the text invalid, with only the
    // bytes present counted in its length.
    for (; k < length && i + k < s.size(); ++k) {
        const unsigned char lo = k == 1 ? low : 0x80;
        const unsigned char hi = k == 1 ? high : 0xBF;
        if (byte(i + k) < lo || byte(i + k) > hi) break;
    }
    return {k == length, k};
}

int hex_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Adding 32 maps 'A'..'Z' onto 'a'..'z'; every other byte, including those above 0x7F, passes
// unchanged.
char ascii_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::string ascii_lowercase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) noexcept {
    return text.size() >= prefix.size() &&
           equals_ignoring_case(text.substr(0, prefix.size()), prefix);
}

bool is_valid_utf8(std::string_view bytes) noexcept {
    for (std::size_t i = 0; i < bytes.size();) {
        const Sequence seq = utf8_sequence(bytes, i);
        if (!seq.valid) return false;
        i += seq.length;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const Sequence seq = utf8_sequence(bytes, i);
        out.append(seq.valid ? bytes.substr(i, seq.length) : replacement);
        i += seq.length;
    }
    return out;
}

bool wildcard_match(std::string_view pattern, std::string_view text, LetterCase letters) noexcept {
    const auto same = [letters](char a, char b) {
        return a == b || (letters == LetterCase::ignored && ascii_lower(a) == ascii_lower(b));
    };
    std::size_t p = 0, t = 0;
    // `star` is the most recent "*" seen and `resume` is the text position up to which it
    // currently absorbs. On a mismatch the star takes one more character, and matching restarts
    // just after it.
    std::size_t star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && same(pattern[p], text[t])) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Two hex characters must follow the '%': "%41" gives 4 * 16 + 1 = 65, the byte 'A', while
        // "100%" and "a%4" are copied as they are.
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
            hex_value(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

}  // namespace shell::text
