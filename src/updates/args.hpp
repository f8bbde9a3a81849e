#pragma once
// The update commands' arguments as the page sends them.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>

#include "check.hpp"
#include "install.hpp"

namespace shell::updates {

/// "plugin:updater|check": {headers?, timeout?, proxy?, target?}
Result<CheckOptions> read_check_options(const nlohmann::json& args);

struct DownloadArgs {
    std::uint64_t rid = 0;
    std::string channel;  // the channel reference, "__CHANNEL__:<id>"
    DownloadOptions options;
};

/// "plugin:updater|download_and_install" and "plugin:updater|download":
/// {onEvent, rid, headers?, timeout?, restartAfterInstall?}
Result<DownloadArgs> read_download_args(const nlohmann::json& args);

}  // namespace shell::updates
