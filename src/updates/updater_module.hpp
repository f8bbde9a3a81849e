#pragma once
// The "updater" host module: the update module's commands as the shell registers them.

#include <functional>
#include <memory>
#include <string>

#include "bridge/module.hpp"
#include "updates/http.hpp"
#include "updates/install.hpp"
#include "updates/installer.hpp"

namespace shell::updates {

struct UpdaterModuleOptions {
    std::string product_name;                        // names the temporary files of an installation
    std::shared_ptr<Launcher> launcher;              // starts the installer and ends the process
    std::shared_ptr<HttpFetcher> fetcher = nullptr;  // default: libcurl
    std::function<InstallEnvironment()> environment = current_install_environment;
};

/// Starts a program through `launch` (the platform's), then ends the process at once with the
/// status given; the clean-up before that flushes the standard streams.
class ProcessLauncher final : public Launcher {
  public:
    using LaunchFunction = std::function<Result<void>(const LaunchCommand&)>;
    explicit ProcessLauncher(LaunchFunction launch) : launch_(std::move(launch)) {}
    void prepare_exit() override;
    Result<void> launch(const LaunchCommand& command) override { return launch_(command); }
    [[noreturn]] void exit_process(int status) override;

  private:
    LaunchFunction launch_;
};

/// Module "updater": commands check, download_and_install, download and install. Its
/// initialisation reads and validates the settings and fails with their texts.
bridge::HostModule updater_module(UpdaterModuleOptions options);

}  // namespace shell::updates
