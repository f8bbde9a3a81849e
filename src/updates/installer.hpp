#pragma once
// Turning verified package bytes into an installer on disk and the command line that starts it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"
#include "result.hpp"
#include "settings.hpp"

namespace shell::updates {

enum class PackageKind { zip, nsis, msi };
enum class InstallerKind { nsis, msi };

/// Recognises the package by its leading bytes.
Result<PackageKind> detect_package_kind(std::span<const std::uint8_t> bytes);

/// A fresh private folder "<product>-<version>-updater-<six random letters and digits>" under
/// `parent`, created with owner-only permissions; an existing name is never reused. Dropped, the
/// folder goes with what was put in it, unless it was kept.
Result<platform::FolderUnderWay> create_update_folder(const std::filesystem::path& parent,
                                                      std::string_view product,
                                                      std::string_view version);

/// Unpacks a ZIP archive into `folder`, refusing the whole archive when any entry is absolute,
/// has a drive letter or UNC prefix, climbs out with "..", or is a symbolic link.
Result<void> unpack_zip(std::span<const std::uint8_t> bytes, const std::filesystem::path& folder);

/// Why a ZIP entry name would leave the unpack folder, or none when it is safe.
std::optional<std::string> unsafe_entry_reason(std::string_view name);

struct InstallerFile {
    std::filesystem::path folder;
    std::filesystem::path path;
    InstallerKind kind;
    /// Removes `folder` when this goes, unless it was kept once the installer had started.
    platform::FolderUnderWay hold = {};
};

/// Produces the installer file for the package in a new folder under `parent`. Stops when the
/// process begins to end.
Result<InstallerFile> prepare_installer(std::span<const std::uint8_t> bytes,
                                        const std::filesystem::path& parent,
                                        std::string_view product, std::string_view version);

/// One relaunch argument inside msiexec's LAUNCHAPPARGS value.
std::string escape_msi_argument(std::string_view argument);

/// One argument in the usual Windows command-line quoting.
std::string quote_windows_argument(std::string_view argument);

struct LaunchCommand {
    std::string program;
    /// Each parameter as written on the Windows command line (quoted where needed).
    std::vector<std::string> parameters;
    /// The same parameters as the started program receives them (for direct execution).
    std::vector<std::string> arguments;
    /// `parameters` joined by single spaces.
    std::string parameter_text() const;
};

struct LaunchSettings {
    InstallMode mode = InstallMode::passive;
    std::vector<std::string> installer_args;
    bool relaunch = true;
    std::vector<std::string> relaunch_args;  // the program's arguments after its path
    std::optional<std::string> systemroot;   // the environment variable SYSTEMROOT
};

LaunchCommand build_launch_command(const InstallerFile& installer, const LaunchSettings& settings);

/// How the installer is started and the program ended; the platform layer provides the real one.
class Launcher {
  public:
    virtual ~Launcher() = default;
    /// The shell's clean-up that precedes an exit.
    virtual void prepare_exit() = 0;
    /// Starts the installer without waiting for it; fails with the system's text.
    virtual Result<void> launch(const LaunchCommand& command) = 0;
    /// Ends the process with `status`; a fake may return.
    virtual void exit_process(int status) = 0;
};

}  // namespace shell::updates
