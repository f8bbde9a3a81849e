/*
 * Builds the "updater" host module. Its init reads and validates the settings and the app version
 * once, then stores them in a ModuleState that every command closure shares. The check command
 * stores a found update as a resource and returns its rid. The download_and_install, download and
 * install commands look resources up by rid. Downloaded bytes are verified after download and
 * verified again before install starts the installer.
 */
#include "updates/updater_module.hpp"

#include <cstdio>

#include "platform/platform.hpp"
#include "updates/args.hpp"
#include "updates/check.hpp"
#include "updates/curl_fetcher.hpp"
#include "updates/settings.hpp"

namespace shell::updates {
namespace {

struct FoundUpdateResource final : bridge::Resource {
    explicit FoundUpdateResource(FoundUpdate u) : update(std::move(u)) {}
    FoundUpdate update;
};

struct DownloadedBytes final : bridge::Resource {
    explicit DownloadedBytes(std::vector<std::uint8_t> b) : bytes(std::move(b)) {}
    std::vector<std::uint8_t> bytes;
};

// Progress messages go to the page's channel, which is ended once the download is over.
class ChannelProgress final : public ChannelSink {
  public:
    // The channel is empty when the page named none, and then progress messages are dropped.
    explicit ChannelProgress(std::optional<bridge::Channel> channel)
        : channel_(std::move(channel)) {}
    // Ending in the destructor sends the end mark whenever the scope exits, including on failure
    // returns.
    ~ChannelProgress() override {
        if (channel_) channel_->end();
    }
    void send(const nlohmann::ordered_json& message) override {
        if (channel_) channel_->send(bridge::OrderedJson(message));
    }

  private:
    std::optional<bridge::Channel> channel_;
};

// A payload that is not JSON reads as JSON null. The static keeps the returned reference valid
// after the call.
const nlohmann::json& json_payload(const bridge::Invocation& call) {
    static const nlohmann::json null;
    const auto* json = std::get_if<nlohmann::json>(&call.call.payload);
    return json ? *json : null;
}

template <class T>
Result<std::shared_ptr<T>> lookup(bridge::ModuleServices& services,
                                  bridge::ResourceTable::Rid rid) {
    auto object = services.resources().get<T>(rid);
    // An rid the table does not resolve gives the table's invalid-resource text.
    if (!object) return fail(bridge::invalid_resource_text(rid));
    return object;
}

struct ModuleState {
    UpdaterSettings settings;
    PackageInfo package;
    std::vector<std::string> launch_args;
    UpdaterModuleOptions options;
    // Taken from the setup at init; the services must outlive every command.
    bridge::ModuleServices* services;
};

bridge::CommandResult check(ModuleState& s, const nlohmann::json& args) {
    auto options = read_check_options(args);
    if (!options) return fail(options.error());
    auto context = make_update_context(s.package, *options, s.launch_args);
    auto found = check_for_update(s.settings, context, *s.options.fetcher);
    if (!found) return fail(found.error());
    // "No update" reaches the page as null, and no resource is created.
    if (!*found) return nlohmann::json(nullptr);
    auto resource = std::make_shared<FoundUpdateResource>(std::move(**found));
    auto rid = s.services->resources().add(resource);
    // The found update stays in the resource table, and its rid in the metadata is what later
    // commands pass back.
    return bridge::OrderedJson(update_metadata(rid, resource->update));
}

Result<std::vector<std::uint8_t>> download_verified(ModuleState& s, const DownloadArgs& args,
                                                    const FoundUpdate& update) {
    std::vector<std::uint8_t> bytes;
    {
        ChannelProgress progress(s.services->open_channel(args.channel));
        auto body = download_update(update, s.settings, args.options, *s.options.fetcher, progress);
        if (!body) return fail(body.error());
        bytes = std::move(*body);
    }
    if (auto ok = verify_update(update, s.settings, bytes); !ok) return fail(ok.error());
    return bytes;
}

bridge::CommandResult download_and_install_command(ModuleState& s, const nlohmann::json& json) {
    auto args = read_download_args(json);
    if (!args) return fail(args.error());
    auto found = lookup<FoundUpdateResource>(*s.services, args->rid);
    if (!found) return fail(found.error());
    // This progress outlives the install step as well; the channel is ended only when the command
    // returns.
    ChannelProgress progress(s.services->open_channel(args->channel));
    if (auto ok =
            download_and_install((*found)->update, s.settings, args->options, *s.options.fetcher,
                                 progress, *s.options.launcher, s.options.environment());
        !ok)
        return fail(ok.error());
    return nlohmann::json(nullptr);
}

bridge::CommandResult download_command(ModuleState& s, const nlohmann::json& json) {
    auto args = read_download_args(json);
    if (!args) return fail(args.error());
    auto found = lookup<FoundUpdateResource>(*s.services, args->rid);
    if (!found) return fail(found.error());
    auto bytes = download_verified(s, *args, (*found)->update);
    if (!bytes) return fail(bytes.error());
    return nlohmann::json(
        s.services->resources().add(std::make_shared<DownloadedBytes>(std::move(*bytes))));
}

bridge::CommandResult install_command(ModuleState& s, const nlohmann::json& json) {
    if (!json.is_object()) return fail("invalid type: expected an object at `arguments`");
    auto number = [&](const char* key) -> Result<bridge::ResourceTable::Rid> {
        auto it = json.find(key);
        // A key that is present but not a valid rid is reported as a missing field, the same as an
        // absent key.
        auto rid = it == json.end() ? std::nullopt : bridge::read_rid(*it);
        if (!rid) return fail(std::string("missing field `") + key + "`");
        return *rid;
    };
    auto update_rid = number("updateRid");
    if (!update_rid) return fail(update_rid.error());
    auto bytes_rid = number("bytesRid");
    if (!bytes_rid) return fail(bytes_rid.error());
    auto found = lookup<FoundUpdateResource>(*s.services, *update_rid);
    if (!found) return fail(found.error());
    auto held = lookup<DownloadedBytes>(*s.services, *bytes_rid);
    if (!held) return fail(held.error());
    const auto& update = (*found)->update;
    // The held bytes are checked again: nothing unverified is ever started.
    if (auto ok = verify_update(update, s.settings, (*held)->bytes); !ok) return fail(ok.error());
    // The relaunch choice found with the update is the default. Only a boolean
    // "restartAfterInstall" overrides it, and any other type is ignored.
    bool relaunch = update.context.relaunch;
    if (auto it = json.find("restartAfterInstall"); it != json.end() && it->is_boolean())
        relaunch = it->get<bool>();
    if (auto ok = install_update(update, s.settings, (*held)->bytes, relaunch, *s.options.launcher,
                                 s.options.environment());
        !ok)
        return fail(ok.error());
    return nlohmann::json(nullptr);
}

}  // namespace

// Passing nullptr flushes every open C output stream before the process ends.
void ProcessLauncher::prepare_exit() { std::fflush(nullptr); }

void ProcessLauncher::exit_process(int status) {
    // The installer replaces this program's files: end at once, without running destructors
    // of the other threads' objects (an export still being written is given up without a trace).
    platform::end_process(status);
}

bridge::HostModule updater_module(UpdaterModuleOptions options) {
    // If no fetcher is given, libcurl's is used.
    if (!options.fetcher) options.fetcher = std::make_shared<CurlFetcher>();
    auto init =
        [options = std::move(options)](
            const bridge::ModuleSetup& setup) -> std::expected<bridge::CommandTable, std::string> {
        // Absent settings are validated as empty JSON, so init fails with the settings' own texts,
        // such as a missing `pubkey`.
        auto settings = load_updater_settings(setup.settings ? *setup.settings : nlohmann::json());
        if (!settings) return std::unexpected(settings.error());
        auto version = text::parse_semantic_version(setup.app_version);
        if (!version)
            return std::unexpected("invalid package version `" + std::string(setup.app_version) +
                                   "`");
        auto state = std::make_shared<ModuleState>(ModuleState{
            std::move(*settings),
            {options.product_name, std::move(*version)},
            {setup.args.begin(), setup.args.end()},
            options,
            &setup.services,
        });
        using Handler = bridge::CommandResult (*)(ModuleState&, const nlohmann::json&);
        // Every closure holds a shared_ptr to the state, so the state lives as long as any command
        // does.
        auto command = [state](Handler handler) -> bridge::Command {
            return [state, handler](const bridge::Invocation& call) {
                return handler(*state, json_payload(call));
            };
        };
        bridge::CommandTable table;
        table["check"] = command(&check);
        table["download_and_install"] = command(&download_and_install_command);
        table["download"] = command(&download_command);
        table["install"] = command(&install_command);
        return table;
    };
    // The module is registered under the name "updater".
    return {"updater", {}, std::move(init)};
}

}  // namespace shell::updates
