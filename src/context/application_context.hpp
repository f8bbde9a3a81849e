#pragma once
// Everything the shell knows about this product before it opens a window, compiled in.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/embedded_file_table.hpp"
#include "context/window_settings.hpp"
#include "permissions/permission_set.hpp"
#include "text/semantic_version.hpp"

namespace shell {

using text::SemanticVersion;

struct PackageIdentity {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string package_name;
};

// 4 bytes per pixel (red, green, blue, alpha), rows from top to bottom.
struct RgbaImage {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct ShellConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowSettings> window_settings;
    std::optional<std::string> content_security_policy;
    std::optional<std::string> dev_server_url;              // build-time only; never contacted
    std::string front_end_dir;                              // build-time only
    std::vector<std::string> bundle_icons;                  // build-time only
    std::map<std::string, nlohmann::json> module_settings;  // host-module name → settings
};

struct ApplicationContext {
    ShellConfig config;
    assets::EmbeddedFileTable files;
    std::optional<RgbaImage> default_window_icon;
    PackageIdentity package;
    permissions::PermissionSet permissions;
};

// Compiled-in values (from the build settings for the origins and the key).
namespace build_settings {
// The recognition service's origin, the same as the page's API_BASE_URL.
std::string_view service_origin() noexcept;
// The origin of the update endpoint; always https (the update module refuses anything else).
std::string_view update_origin() noexcept;
// The update-signing public key: Base64 of a minisign public-key file (152 characters).
std::string_view update_pubkey() noexcept;
// The package version text.
std::string_view version() noexcept;
}  // namespace build_settings

// The six directives of the page's policy joined by "; ", with `service_origin` in connect-src.
std::string content_security_policy(std::string_view service_origin);

// The update module's settings as the JSON object stored under "updater" in module_settings.
using UpdaterSettings = nlohmann::json;

// {"endpoints": [origin + "/updates/latest.json"], "pubkey": …, "windows": {"installMode":
// "passive"}}.
UpdaterSettings updater_settings(std::string_view update_origin, std::string_view pubkey);

// The one window "main".
WindowSettings main_window_settings();

ShellConfig shell_config();

// Turns encoded image bytes (the program icon, a PNG) into pixels. The platform layer supplies
// one; it answers nothing when it cannot decode them.
using IconDecoder = std::function<std::optional<RgbaImage>(std::span<const std::uint8_t>)>;

// The key of the program icon among the embedded files.
inline constexpr std::string_view program_icon_key = "/app-icon.png";

// The default window icon: the program icon decoded by `decode`. Nothing (and no report) when
// the icon is missing, cannot be decoded, or the pixels do not match the size.
std::optional<RgbaImage> load_default_window_icon(const assets::EmbeddedFileTable& files,
                                                  const IconDecoder& decode);

// Builds the context once at start-up. Fails only if a compiled-in value does not parse.
std::expected<ApplicationContext, std::string> build_application_context(
    assets::EmbeddedFileTable files, const IconDecoder& decode_icon = {});

}  // namespace shell
