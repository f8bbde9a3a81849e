/*
 * Parses "major.minor.patch", optionally followed by "-pre" and "+build", into a SemanticVersion.
 * The build metadata is cut off at the first '+', then the pre-release at the first '-' of what
 * remains, and the rest must be three dot-separated numbers. Identifier lists are checked by
 * valid_identifiers and numbers by numeric_part. Any failure returns "invalid version: " followed
 * by the input.
 */
#include <algorithm>
#include <charconv>

#include "context/application_context.hpp"

namespace shell {

namespace {

bool is_digits(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::uint64_t> numeric_part(std::string_view text) {
    // "0" is allowed, but "01", "" and "1a" are refused.
    if (!is_digits(text) || (text.size() > 1 && text.front() == '0')) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Values above the uint64 range, such as 18446744073709551616, fail here with
    // result_out_of_range.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Dot-separated identifiers of [0-9A-Za-z-]; numeric ones without leading zeros when
// `numeric_rule` is set (pre-release), any digits otherwise (build metadata).
bool valid_identifiers(std::string_view text, bool numeric_rule) {
    if (text.empty()) return false;
    std::size_t start = 0;
    // A trailing or doubled dot gives an empty part and fails. For example, "1." yields "1" and
    // then "", and "a..b" fails at the middle part.
    while (start <= text.size()) {
        std::size_t end = text.find('.', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view part = text.substr(start, end - start);
        if (part.empty()) return false;
        const bool allowed = std::ranges::all_of(part, [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                   c == '-';
        });
        if (!allowed) return false;
        // Pre-release "alpha.01" is refused, while build metadata "alpha.01" is accepted.
        if (numeric_rule && is_digits(part) && part.size() > 1 && part.front() == '0') {
            return false;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace

std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text) {
    const auto invalid = [&] { return std::unexpected("invalid version: " + std::string(text)); };
    SemanticVersion version;
    std::string_view core = text;
    // '+' is split off first so that a '-' inside build metadata is not taken as a pre-release.
    // For example, "1.0.0+a-b" has build "a-b" and no pre-release.
    if (const auto plus = core.find('+'); plus != std::string_view::npos) {
        version.build = std::string(core.substr(plus + 1));
        if (!valid_identifiers(version.build, false)) return invalid();
        core = core.substr(0, plus);
    }
    // Only the first '-' ends the core, so "1.0.0-rc-1" has pre-release "rc-1".
    if (const auto dash = core.find('-'); dash != std::string_view::npos) {
        version.pre = std::string(core.substr(dash + 1));
        if (!valid_identifiers(version.pre, true)) return invalid();
        core = core.substr(0, dash);
    }
    std::uint64_t* const fields[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto dot = i < 2 ? core.find('.') : core.size();
        if (dot == std::string_view::npos) return invalid();
        const auto number = numeric_part(core.substr(0, dot));
        if (!number) return invalid();
        *fields[i] = *number;
        core = i < 2 ? core.substr(dot + 1) : std::string_view{};
    }
    return version;
}

}  // namespace shell
