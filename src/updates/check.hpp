#pragma once
// The update check: the endpoint loop, the version rule and the choice of the download.

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "http.hpp"
#include "result.hpp"
#include "settings.hpp"
#include "text/semantic_version.hpp"

namespace shell::updates {

/// What the running program is: the product name names the temporary files of an installation.
struct PackageInfo {
    std::string product_name;
    text::SemanticVersion version;
};

/// Options of a check, all optional.
struct CheckOptions {
    HeaderList headers;
    std::optional<std::chrono::milliseconds> timeout;
    std::optional<std::string> proxy;
    std::optional<std::string> target;
};

/// Made afresh for every check.
struct UpdateContext {
    std::string product_name;
    text::SemanticVersion current_version;
    std::string os = "windows";
    std::string arch = "x86_64";
    std::string installer_kind = "unknown";
    std::optional<std::string> target;     // the check's `target` option
    std::vector<std::string> launch_args;  // the program path first
    bool relaunch = true;
    HeaderList headers;
    std::optional<std::chrono::milliseconds> timeout;
    std::optional<std::string> proxy;

    /// The target as placeholders see it: the option, else the operating-system name.
    const std::string& target_name() const { return target ? *target : os; }
};

/// The installer kind named by the marker text that packaging writes into the program file.
std::string installer_kind_from_marker(std::string_view marker);

/// Reads this program's marker (at every call, since packaging may have rewritten it).
std::string read_installer_kind();

UpdateContext make_update_context(const PackageInfo& package, const CheckOptions& options,
                                  std::vector<std::string> launch_args);

struct FoundUpdate {
    std::string version;  // normal form, no leading "v"
    text::SemanticVersion current_version;
    std::optional<std::string> date;
    std::optional<std::string> body;
    nlohmann::ordered_json raw_json;
    std::string download_url;
    std::string signature;
    std::string platform_key;
    UpdateContext context;
};

/// The endpoint's URL with its placeholders filled in, both the encoded and the plain forms.
std::string expand_endpoint(std::string url, const UpdateContext& context);

/// One check: null when nothing newer is offered (or an endpoint answered 204).
Result<std::optional<FoundUpdate>> check_for_update(const UpdaterSettings& settings,
                                                    const UpdateContext& context,
                                                    HttpFetcher& fetcher);

/// The answer to the page: {rid, currentVersion, version, date, body, rawJson} in that order.
nlohmann::ordered_json update_metadata(std::uint64_t rid, const FoundUpdate& update);

}  // namespace shell::updates
