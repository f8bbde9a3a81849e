#pragma once
// How a host module plugs into the shell: a name, the scripts it adds to the page, and an
// initialisation from its settings that either fails or yields its table of commands.

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/call.hpp"
#include "bridge/channels.hpp"
#include "bridge/resources.hpp"

namespace shell::bridge {

// One call as a command sees it. Commands run on a worker of the shell's pool, or on the main
// thread for modules that say so.
struct Invocation {
    std::string_view command;  // the command's name inside its module ("write_file")
    const Call& call;
    const Caller& caller;
};

using CommandResult = std::expected<Value, std::string>;
using Command = std::function<CommandResult(const Invocation&)>;
using CommandTable = std::map<std::string, Command, std::less<>>;

// What the shell lends to its modules for the life of the process.
class ModuleServices {
  public:
    virtual ~ModuleServices() = default;
    virtual ResourceTable& resources() = 0;
    // The channel named by an argument "__CHANNEL__:<id>", or nothing for any other argument.
    virtual std::optional<Channel> open_channel(const nlohmann::json& argument) = 0;
};

struct ModuleSetup {
    const nlohmann::json* settings;     // the module's section of the settings, or null
    std::string_view app_version;       // the running program's version
    std::span<const std::string> args;  // the program's command line, program name first
    ModuleServices& services;
};

struct HostModule {
    std::string name;                       // the part of "plugin:<name>|<command>"
    std::vector<std::string> page_scripts;  // run in the page before its own scripts
    std::function<std::expected<CommandTable, std::string>(const ModuleSetup&)> init;
    // Quick commands that read or change the window and the shell's own state run on the
    // thread that receives the calls, in the order the page sent them, instead of on a worker.
    bool on_main_thread = false;
    // Commands that take a raw body piece by piece (Call::body_stream) instead of whole, so that
    // a large body is never held at once. Only for modules whose commands run on workers.
    std::set<std::string, std::less<>> streamed = {};
};

}  // namespace shell::bridge
