#pragma once
// The update endpoint's answer, the platform keys and the choice of a download.

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "result.hpp"
#include "text/semantic_version.hpp"

namespace shell::updates {

struct PlatformEntry {
    std::string url;
    std::string signature;
};

struct UpdateManifest {
    text::SemanticVersion version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;  // RFC 3339, written back in normal form
    std::optional<std::map<std::string, PlatformEntry>> platforms;
    std::optional<std::string> url;
    std::optional<std::string> signature;
};

/// Reads an `UpdateManifest`; `version` may also be given as `name` and may carry leading "v"s.
Result<UpdateManifest> read_manifest(const nlohmann::json& value);

/// Parses an RFC 3339 date-time and writes it back in normal form ("T" and "Z" upper case,
/// trailing zeros of the fraction dropped, a zero offset as "Z").
std::optional<std::string> normalize_rfc3339(std::string_view text);

struct ChosenDownload {
    std::string key;
    PlatformEntry entry;
};

/// Keys tried without a `target`: "<os>-<arch>-<kind>" (when the kind is known), "<os>-<arch>".
std::vector<std::string> fallback_platform_keys(const std::string& os, const std::string& arch,
                                                const std::string& installer_kind);

/// Picks the download: with a target only that key, else the fallback keys in order.
Result<ChosenDownload> choose_platform(const UpdateManifest& manifest,
                                       const std::optional<std::string>& target,
                                       const std::vector<std::string>& fallback_keys);

}  // namespace shell::updates
