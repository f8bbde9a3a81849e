#pragma once
// The update module's settings, read once at start-up from the JSON object under "updater".

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "result.hpp"

namespace shell::updates {

enum class InstallMode { basic_ui, quiet, passive };

struct WindowsSettings {
    InstallMode install_mode = InstallMode::passive;
    std::vector<std::string> installer_args;
};

struct UpdaterSettings {
    std::vector<std::string> endpoints;
    std::string pubkey;
    WindowsSettings windows;
    bool dangerous_insecure_transport_protocol = false;
    bool dangerous_accept_invalid_certs = false;
    bool dangerous_accept_invalid_hostnames = false;
    bool require_signed_version = false;
    bool allow_downgrades = false;
};

/// Reads the settings: fails on a missing `pubkey`, a wrong type, an endpoint that is not a URL
/// or an unknown install mode.
Result<UpdaterSettings> read_updater_settings(const nlohmann::json& value);

/// Start-up's check: endpoints must be https unless the insecure switch is on.
Result<void> validate_updater_settings(const UpdaterSettings& settings);

/// Both steps, as the module's initialisation runs them.
Result<UpdaterSettings> load_updater_settings(const nlohmann::json& value);

/// The scheme of an absolute URL, lower-cased, or the URL parser's error.
Result<std::string> url_scheme(const std::string& url);

}  // namespace shell::updates
