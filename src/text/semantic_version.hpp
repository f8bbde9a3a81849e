#pragma once
// Semantic Versioning 2.0.0: three numeric parts, an optional pre-release after "-" and optional
// build metadata after "+", the normal text form and the order in which versions compare.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::text {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre;    // pre-release identifiers, empty for a release
    std::vector<std::string> build;  // build metadata identifiers

    // The normal form: "1.2.3", "1.2.3-beta.1", "1.2.3+7".
    std::string to_string() const;
    bool operator==(const SemanticVersion&) const = default;
};

// Parses strictly: nothing is stripped, so "v1.2.3" and "1.2" do not parse.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// `text` without its leading "v" characters.
std::string_view strip_leading_v(std::string_view text);

// Major, minor, patch; then a release above its pre-releases (identifiers compared as numbers
// when both are numeric, numbers below words, a shorter list below a longer one with the same
// start); last, build metadata, where none is below some.
std::strong_ordering compare_versions(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace shell::text
