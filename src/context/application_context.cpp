/*
 * Builds the start-up context from compiled-in values: shell_config assembles the identity, the
 * one window, the page policy and the updater settings, and build_application_context checks the
 * development server address, moves the embedded files in, decodes the window icon, parses the
 * version and attaches the permission set. A bad address, an unparsable version or a failed
 * permission build stops start-up with a message. A missing or undecodable icon only leaves the
 * icon empty.
 */
#include "context/application_context.hpp"

#include "permissions/manifests.hpp"

namespace shell {

namespace {

constexpr std::string_view product_name = "澄禾显微AI";
constexpr std::string_view identifier = "com.velmoc.water";
constexpr std::string_view dev_server_url = "http://localhost:1420/";

// The development server address must at least be an http(s) URL with a host.
bool plausible_url(std::string_view url) {
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (url.starts_with(scheme)) {
            const auto host = url.substr(scheme.size());
            return !host.empty() && host.front() != '/';
        }
    }
    return false;
}

}  // namespace

std::string content_security_policy(std::string_view service_origin) {
    // script-src 'self' stays last so the served page policy can append the script hashes directly
    // after it, as build_test checks.
    return "default-src 'self'; img-src 'self' blob: data:; style-src 'self' 'unsafe-inline'; "
           "connect-src 'self' ipc: http://ipc.localhost " +
           std::string(service_origin) +
           " http://127.0.0.1:1420; font-src 'self' data:; script-src 'self'";
}

UpdaterSettings updater_settings(std::string_view update_origin, std::string_view pubkey) {
    // nlohmann::json objects keep their keys sorted, so the dumped text always reads endpoints,
    // pubkey, windows in that order.
    return nlohmann::json{
        {"endpoints", nlohmann::json::array({std::string(update_origin) + "/updates/latest.json"})},
        {"pubkey", std::string(pubkey)},
        {"windows", {{"installMode", "passive"}}},
    };
}

WindowSettings main_window_settings() {
    WindowSettings window;
    window.title = std::string(product_name);
    window.width = 1440;
    window.height = 960;
    window.minWidth = 560;
    window.minHeight = 640;
    return window;
}

ShellConfig shell_config() {
    ShellConfig config;
    config.product_name = std::string(product_name);
    config.version = std::string(build_settings::version());
    config.identifier = std::string(identifier);
    config.window_settings = {main_window_settings()};
    config.content_security_policy = content_security_policy(build_settings::service_origin());
    config.dev_server_url = std::string(dev_server_url);
    config.front_end_dir = "../dist";
    config.bundle_icons = {"icons/tavirel.ico", "icons/tavirel.png"};
    // This is the only entry in module_settings.
    config.module_settings.emplace("updater", updater_settings(build_settings::update_origin(),
                                                               build_settings::update_pubkey()));
    return config;
}

std::optional<RgbaImage> load_default_window_icon(const assets::EmbeddedFileTable& files,
                                                  const IconDecoder& decode) {
    // An empty std::function tests false, so no decoder means no icon rather than a call that
    // throws.
    if (!decode) return std::nullopt;
    const auto encoded = files.get(program_icon_key);
    if (!encoded) return std::nullopt;
    auto image = decode(*encoded);
    // A zero width or height is refused before the size check, so an empty buffer never passes as
    // a zero-pixel image.
    if (!image || image->width == 0 || image->height == 0) return std::nullopt;
    // The product is widened to 64 bits before multiplying. For example, 2 × 3 pixels need 24
    // bytes, so a 5-byte buffer is refused.
    const auto expected = std::uint64_t{image->width} * image->height * 4;
    if (image->rgba.size() != expected) return std::nullopt;
    return image;
}

std::expected<ApplicationContext, std::string> build_application_context(
    assets::EmbeddedFileTable files, const IconDecoder& decode_icon) {
    ApplicationContext context;
    context.config = shell_config();
    // This check runs before the files are moved, so on failure nothing has been consumed from the
    // context.
    if (!plausible_url(*context.config.dev_server_url)) {
        return std::unexpected("invalid development server address");
    }
    // The icon is read from the context's own table because the parameter is moved-from after this
    // line.
    context.files = std::move(files);
    context.default_window_icon = load_default_window_icon(context.files, decode_icon);

    auto version = text::parse_semantic_version(context.config.version);
    if (!version) return std::unexpected("invalid version: " + context.config.version);
    context.package = PackageIdentity{.name = context.config.product_name,
                                      .version = std::move(*version),
                                      .authors = {},
                                      .description = {},
                                      .package_name = "velmoc-w"};

    auto permissions = permissions::build_permission_set();
    if (!permissions) return std::unexpected(permissions.error());
    context.permissions = std::move(*permissions);
    return context;
}

}  // namespace shell
