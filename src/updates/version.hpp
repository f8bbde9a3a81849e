#pragma once
// Semantic versions (three numeric parts, optional pre-release after "-", optional build metadata
// after "+") and the order in which the update check compares them.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::updates {

struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre;    // pre-release identifiers, empty for a release
    std::vector<std::string> build;  // build metadata identifiers

    /// The normal form: "1.2.3", "1.2.3-beta.1", "1.2.3+7".
    std::string to_string() const;
    bool operator==(const Version&) const = default;
};

/// Parses a strict semantic version; nothing is stripped, so "v1.2.3" does not parse.
std::optional<Version> parse_version(std::string_view text);

/// `text` without its leading "v" characters.
std::string_view strip_leading_v(std::string_view text);

/// Major, minor, patch; then a release above its pre-releases (identifiers compared as numbers
/// when both are numeric, numbers below words, a shorter list below a longer one with the same
/// start); last, build metadata, where none is below some.
std::strong_ordering compare_versions(const Version& a, const Version& b);

}  // namespace shell::updates
