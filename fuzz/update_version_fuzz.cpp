// Versions from the update endpoint and the signed comment, one per line (up to three). The
// parser agrees with the grammar of Semantic Versioning 2.0.0 written as a regular expression, a
// parsed version writes back as the very text it came from, and the order is a strict total order.
#include <array>
#include <optional>
#include <regex>

#include "check.hpp"
#include "text/semantic_version.hpp"

namespace {

using shell::text::SemanticVersion;

// The grammar as semver.org states it; the parser also refuses numbers beyond 64 bits.
bool grammar_admits(std::string_view text) {
    static const std::regex grammar(
        R"((0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*))"
        R"((?:-((?:0|[1-9]\d*|\d*[a-zA-Z-][0-9a-zA-Z-]*)(?:\.(?:0|[1-9]\d*|\d*[a-zA-Z-][0-9a-zA-Z-]*))*))?)"
        R"((?:\+([0-9a-zA-Z-]+(?:\.[0-9a-zA-Z-]+)*))?)");
    std::match_results<std::string_view::const_iterator> parts;
    if (!std::regex_match(text.begin(), text.end(), parts, grammar)) return false;
    const auto fits = [](std::string_view digits) {
        return digits.size() < 20 || (digits.size() == 20 && digits <= "18446744073709551615");
    };
    for (int i = 1; i <= 3; ++i) {
        if (!fits(std::string_view(parts[i].first, parts[i].second))) return false;
    }
    return true;
}

std::optional<SemanticVersion> read(std::string_view text) {
    auto version = shell::text::parse_semantic_version(text);
    // The regular expression recurses per character in libstdc++; long lines stay unchecked.
    if (text.size() <= 256) FUZZ_CHECK(version.has_value() == grammar_admits(text));
    if (!version) return version;
    FUZZ_CHECK(version->to_string() == text);
    FUZZ_CHECK(shell::text::parse_semantic_version(version->to_string()) == version);
    return version;
}

int sign(std::strong_ordering order) { return order < 0 ? -1 : order > 0 ? 1 : 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = shell::fuzz::as_text(data, size);
    std::vector<SemanticVersion> versions;
    for (int i = 0; i < 3 && !text.empty(); ++i) {
        const auto end = text.find('\n');
        const auto line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        read(shell::text::strip_leading_v(line));
        if (auto version = read(line)) versions.push_back(std::move(*version));
    }
    using shell::text::compare_versions;
    for (const auto& a : versions) {
        FUZZ_CHECK(compare_versions(a, a) == 0);
        for (const auto& b : versions) {
            const int ab = sign(compare_versions(a, b));
            FUZZ_CHECK(ab == -sign(compare_versions(b, a)));
            FUZZ_CHECK((ab == 0) == (a == b));
            for (const auto& c : versions) {
                if (ab <= 0 && sign(compare_versions(b, c)) <= 0)
                    FUZZ_CHECK(sign(compare_versions(a, c)) <= 0);
            }
        }
    }
    return 0;
}
