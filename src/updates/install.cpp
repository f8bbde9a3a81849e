/*
 * Turns a found update into a running installer. download_update fetches the package through an
 * HttpFetcher and reports Started, Progress and Finished on a ChannelSink. verify_update checks
 * the package's signature against the configured key and the announced version. install_update
 * writes or unpacks the package through prepare_installer and starts it through the Launcher
 * before ending the process. download_and_install runs these steps in that order and stops at the
 * first error, so nothing is written before the signature has been checked.
 */
#include "install.hpp"

#include <new>

#include "minisign.hpp"
#include "platform/platform.hpp"

namespace shell::updates {

InstallEnvironment current_install_environment() {
    InstallEnvironment env;
    // Left empty when the system names no such folder; the installation then fails.
    if (auto dir = platform::temp_dir()) env.temp_parent = *dir;
    // Read as it stands and passed unchanged into the launch settings.
    env.systemroot = platform::environment_variable("SYSTEMROOT");
    return env;
}

Result<std::vector<std::uint8_t>> download_update(const FoundUpdate& update,
                                                  const UpdaterSettings& settings,
                                                  const DownloadOptions& options,
                                                  HttpFetcher& fetcher, ChannelSink& progress) {
    HttpRequest request;
    request.url = update.download_url;
    request.headers = options.headers;
    // Caller headers are checked before anything is added, so an invalid one fails without any
    // request being sent.
    if (auto ok = validate_headers(request.headers); !ok) return fail(ok.error());
    if (!request.headers.has("Accept")) request.headers.add("Accept", "application/octet-stream");
    request.timeout = options.timeout;
    // The proxy comes from the update's context; when it is absent, the fetcher uses the system
    // and environment settings.
    request.proxy = update.context.proxy;
    request.accept_invalid_certs = settings.dangerous_accept_invalid_certs;
    request.accept_invalid_hostnames = settings.dangerous_accept_invalid_hostnames;

    std::vector<std::uint8_t> body;
    bool started = false;
    // Called for 2xx bodies only. The first call sends Started with the announced length, or with
    // null when the length is unknown.
    auto on_chunk = [&](std::span<const std::uint8_t> chunk, std::optional<std::uint64_t> length) {
        if (!started) {
            started = true;
            // One buffer of the announced size keeps the peak near the package size.
            if (length && *length <= (std::uint64_t{1} << 32)) {
                try {
                    body.reserve(static_cast<std::size_t>(*length));
                } catch (const std::bad_alloc&) {
                }
            }
            nlohmann::ordered_json data;
            data["contentLength"] =
                length ? nlohmann::ordered_json(*length) : nlohmann::ordered_json(nullptr);
            progress.send({{"event", "Started"}, {"data", data}});
        }
        body.insert(body.end(), chunk.begin(), chunk.end());
        // One Progress message per piece, carrying that piece's size in bytes.
        progress.send({{"event", "Progress"}, {"data", {{"chunkLength", chunk.size()}}}});
    };
    auto response = fetcher.get(request, on_chunk);
    // No answer at all (connection, TLS or stall) returns the client's message, and Finished is
    // not sent.
    if (!response) return fail(response.error());
    // Any status outside 2xx fails, for example 404 → "`Download request failed with status: 404
    // Not Found`".
    if (response->status < 200 || response->status > 299)
        return fail(
            "`Download request failed with status: " + status_with_reason(response->status) + "`");
    // Sent only after a 2xx answer, including for an empty body, where it is the only message.
    progress.send({{"event", "Finished"}});
    return body;
}

Result<void> verify_update(const FoundUpdate& update, const UpdaterSettings& settings,
                           std::span<const std::uint8_t> bytes) {
    return verify_update_signature(bytes, update.signature, settings.pubkey, update.version,
                                   settings.require_signed_version);
}

Result<void> install_update(const FoundUpdate& update, const UpdaterSettings& settings,
                            std::span<const std::uint8_t> bytes, bool relaunch, Launcher& launcher,
                            const InstallEnvironment& environment) {
    // On failure nothing has been prepared for exit or started.
    auto installer = prepare_installer(bytes, environment.temp_parent, update.context.product_name,
                                       update.version);
    if (!installer) return fail(installer.error());
    launcher.prepare_exit();
    LaunchSettings launch;
    launch.mode = settings.windows.install_mode;
    launch.installer_args = settings.windows.installer_args;
    launch.relaunch = relaunch;
    const auto& args = update.context.launch_args;
    // The first launch argument is dropped: {"/app","--open","x"} relaunches with {"--open","x"}.
    if (args.size() > 1) launch.relaunch_args.assign(args.begin() + 1, args.end());
    launch.systemroot = environment.systemroot;
    // The window has closed meanwhile: the program ends without starting the installer, and the
    // folder made for it goes (the process waits for that).
    if (platform::process_ending()) return fail("the program is ending");
    // A start that fails leaves the folder to the hold, which removes what was written for it.
    auto started = launcher.launch(build_launch_command(*installer, launch));
    if (!started) return fail(started.error());
    // The installer runs from the folder: it stays, and the process may end.
    installer->hold.keep();
    // The return below is reached only if exit_process returns, as the test launcher's does.
    launcher.exit_process(0);
    return {};
}

Result<void> download_and_install(const FoundUpdate& update, const UpdaterSettings& settings,
                                  const DownloadOptions& options, HttpFetcher& fetcher,
                                  ChannelSink& progress, Launcher& launcher,
                                  const InstallEnvironment& environment) {
    auto bytes = download_update(update, settings, options, fetcher, progress);
    if (!bytes) return fail(bytes.error());
    if (auto ok = verify_update(update, settings, *bytes); !ok) return ok;
    // An explicit restart option wins; otherwise the context's relaunch setting is used.
    bool relaunch = options.restart_after_install.value_or(update.context.relaunch);
    return install_update(update, settings, *bytes, relaunch, launcher, environment);
}

}  // namespace shell::updates
