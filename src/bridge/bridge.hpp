#pragma once
// The shell's end of the host bridge: accepts calls from the request scheme and the message path,
// checks the invoke key and the permission set, runs module commands on the worker pool and
// sends the answers back.

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/call.hpp"
#include "bridge/channels.hpp"
#include "bridge/module.hpp"
#include "bridge/resources.hpp"
#include "permissions/permission_set.hpp"

namespace shell::bridge {

struct BridgeOptions {
    std::string invoke_key;
    // Every call is admitted or refused by this set; it must outlive the bridge.
    const permissions::PermissionSet* permissions = nullptr;
    // The page's origin ("shell://localhost" on WebKitGTK, "http://shell.localhost" on Windows)
    // and the schemes the shell serves, which decide whether a caller is local content.
    std::string local_origin = "shell://localhost";
    std::vector<std::string> served_schemes{"shell", "ipc"};
    Executor pool;  // runs module commands
    Executor main;  // runs a task on the thread that owns the browser view
    std::function<void(std::string)> run_script;       // on the main thread: evaluates in the page
    std::function<void(std::string_view)> diagnostic;  // one line for standard error
};

class Bridge final : public ModuleServices {
  public:
    explicit Bridge(BridgeOptions options);

    // Initialises a module and adds its commands; fails with the module's own text.
    std::expected<void, std::string> add_module(const HostModule& module,
                                                const nlohmann::json* settings,
                                                std::string_view app_version,
                                                std::span<const std::string> args);

    // A request of the request scheme; `respond` runs on the main thread, at most once.
    void handle_request(HttpRequest request, const Caller& caller,
                        std::function<void(HttpReply)> respond);
    // A message of the message path; the answer runs as a script in the page.
    void handle_message(std::string_view text, const Caller& caller);

    // Scripts for the page, in order: the bridge's own, then each module's.
    const std::vector<std::string>& page_scripts() const noexcept { return scripts_; }

    ResourceTable& resources() override { return resources_; }
    std::optional<Channel> open_channel(const nlohmann::json& argument) override;

  private:
    void dispatch(Call call, const Caller& caller, std::function<void(Answer)> answer);
    void fetch_channel_data(const Call& call, const std::function<void(Answer)>& answer);
    void close_resource(const Call& call, const std::function<void(Answer)>& answer);
    bool key_matches(std::string_view key) const noexcept;
    // A raw body for a command that takes it as it arrives.
    bool streams_body(const HttpRequest& request) const;

    BridgeOptions options_;
    ResourceTable resources_;
    std::shared_ptr<ChannelData> channel_data_ = std::make_shared<ChannelData>();
    struct Commands {
        CommandTable table;
        bool on_main_thread = false;
        std::set<std::string, std::less<>> streamed;
    };
    std::map<std::string, Commands, std::less<>> modules_;
    std::vector<std::string> scripts_;
};

}  // namespace shell::bridge
