/*
 * Parses and orders Semantic Versioning text with small helpers: split cuts on a separator, and
 * parse_number and parse_identifiers check each piece. parse_semantic_version peels build
 * metadata, then the pre-release, off the end before reading the three numbers. compare_versions
 * walks the fields in precedence order and hands identifier lists to compare_lists and
 * compare_identifier. to_string rebuilds the text with join.
 */
#include "text/semantic_version.hpp"

#include <algorithm>
#include <charconv>

namespace shell::text {
namespace {

bool is_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '-';
    });
}

std::optional<std::uint64_t> parse_number(std::string_view s) {
    // A multi-digit number may not start with zero, so "01" fails while "0" parses; from_chars
    // then reports overflow for a part beyond the 64-bit range.
    if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// Always yields at least one part: "" gives one empty part and "a..b" gives an empty middle part,
// which the identifier check later refuses.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto at = s.find(sep);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return parts;
        s.remove_prefix(at + 1);
    }
}

std::optional<std::vector<std::string>> parse_identifiers(std::string_view s, bool numeric_rule) {
    std::vector<std::string> out;
    for (auto part : split(s, '.')) {
        if (!is_identifier(part)) return std::nullopt;
        // Numeric pre-release identifiers carry no leading zeros; build metadata may.
        if (numeric_rule && is_digits(part) && part.size() > 1 && part[0] == '0')
            return std::nullopt;
        out.emplace_back(part);
    }
    return out;
}

// When both identifiers are digits, leading zeros are trimmed and the longer trimmed string is
// larger, so "9" against "10" is less, by length 1 against 2. Equal values then order by raw
// length, so "5" sorts below "05". Digits sort below words, and two words compare bytewise, so
// uppercase letters sort before lowercase.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
    bool an = is_digits(a), bn = is_digits(b);
    if (an && bn) {
        // Compare digit strings by length first (leading zeros only occur in build metadata).
        auto ta = std::string_view(a).substr(std::min(a.find_first_not_of('0'), a.size()));
        auto tb = std::string_view(b).substr(std::min(b.find_first_not_of('0'), b.size()));
        if (ta.size() != tb.size()) return ta.size() <=> tb.size();
        if (auto c = ta.compare(tb); c != 0) return c <=> 0;
        return a.size() <=> b.size();
    }
    if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

// Compares element by element until the first difference; a list that is a prefix of the other
// sorts first, so "alpha" precedes "alpha.1".
std::strong_ordering compare_lists(const std::vector<std::string>& a,
                                   const std::vector<std::string>& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (auto c = compare_identifier(a[i], b[i]); c != 0) return c;
    return a.size() <=> b.size();
}

std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += '.';
        out += p;
    }
    return out;
}

}  // namespace

std::string SemanticVersion::to_string() const {
    std::string out =
        std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!pre.empty()) {
        out += '-';
        out += join(pre);
    }
    if (!build.empty()) {
        out += '+';
        out += join(build);
    }
    return out;
}

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
    SemanticVersion v;
    // Build metadata is cut off first, so a hyphen after "+" stays in the metadata: "1.0.0+a-b"
    // has build "a-b" and no pre-release.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        auto build = parse_identifiers(text.substr(plus + 1), false);
        if (!build) return std::nullopt;
        v.build = std::move(*build);
        text = text.substr(0, plus);
    }
    // The first hyphen starts the pre-release, and later hyphens stay inside identifiers:
    // "1.0.0-alpha-b.0" gives "alpha-b" and "0".
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        auto pre = parse_identifiers(text.substr(dash + 1), true);
        if (!pre) return std::nullopt;
        v.pre = std::move(*pre);
        text = text.substr(0, dash);
    }
    auto parts = split(text, '.');
    if (parts.size() != 3) return std::nullopt;
    auto major = parse_number(parts[0]), minor = parse_number(parts[1]),
         patch = parse_number(parts[2]);
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

// Removes repeated lowercase "v" only, so "vv0.2.8" becomes "0.2.8" while "V0.2.8" is unchanged.
std::string_view strip_leading_v(std::string_view text) {
    while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
    return text;
}

std::strong_ordering compare_versions(const SemanticVersion& a, const SemanticVersion& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    // The pre-release is decided before build metadata, so "0.2.7-beta+5" sorts below "0.2.7"
    // whatever its build.
    if (a.pre.empty() != b.pre.empty())
        return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    if (auto c = compare_lists(a.pre, b.pre); c != 0) return c;
    if (a.build.empty() != b.build.empty())
        return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
    return compare_lists(a.build, b.build);
}

}  // namespace shell::text
