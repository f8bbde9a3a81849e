#pragma once
// Download of a found update with progress messages, its signature check and the installation.

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "check.hpp"
#include "installer.hpp"
#include "settings.hpp"

namespace shell::updates {

/// Where the progress messages of a download go (the page's channel).
class ChannelSink {
  public:
    virtual ~ChannelSink() = default;
    virtual void send(const nlohmann::ordered_json& message) = 0;
};

struct DownloadOptions {
    HeaderList headers;
    std::optional<std::chrono::milliseconds> timeout;
    std::optional<bool> restart_after_install;
};

struct InstallEnvironment {
    std::filesystem::path temp_parent;      // the user's temporary folder
    std::optional<std::string> systemroot;  // the environment variable SYSTEMROOT
};

/// The user's temporary folder and SYSTEMROOT as the process sees them.
InstallEnvironment current_install_environment();

/// Downloads the package into memory, sending Started, Progress and Finished.
Result<std::vector<std::uint8_t>> download_update(const FoundUpdate& update,
                                                  const UpdaterSettings& settings,
                                                  const DownloadOptions& options,
                                                  HttpFetcher& fetcher, ChannelSink& progress);

/// The minisign check of downloaded bytes against the settings' key and the offered version.
Result<void> verify_update(const FoundUpdate& update, const UpdaterSettings& settings,
                           std::span<const std::uint8_t> bytes);

/// Writes or unpacks the installer, starts it and ends the process with status 0. Returns only
/// when the start failed (or when a test's launcher does not end the process).
Result<void> install_update(const FoundUpdate& update, const UpdaterSettings& settings,
                            std::span<const std::uint8_t> bytes, bool relaunch, Launcher& launcher,
                            const InstallEnvironment& environment);

/// The page's one call: download, verify, install.
Result<void> download_and_install(const FoundUpdate& update, const UpdaterSettings& settings,
                                  const DownloadOptions& options, HttpFetcher& fetcher,
                                  ChannelSink& progress, Launcher& launcher,
                                  const InstallEnvironment& environment);

}  // namespace shell::updates
