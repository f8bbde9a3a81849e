#include "lib/updater_stub.hpp"

namespace shell {

bridge::HostModule updater_module() {
    return {
        "updater",
        {},
        [](const bridge::ModuleSetup& setup) -> std::expected<bridge::CommandTable, std::string> {
            const auto* settings = setup.settings;
            if (!settings || !settings->is_object()) {
                return std::unexpected("the updater settings are missing");
            }
            const auto endpoints = settings->find("endpoints");
            if (endpoints == settings->end() || !endpoints->is_array()) {
                return std::unexpected("the updater settings have no endpoints");
            }
            for (const auto& endpoint : *endpoints) {
                if (!endpoint.is_string() ||
                    !endpoint.get_ref<const std::string&>().starts_with("https://")) {
                    return std::unexpected(
                        "The configured updater endpoint must use a secure protocol like "
                        "`https`.");
                }
            }
            bridge::CommandTable commands;
            // The four command names are registered, and each one returns the same refusal text
            // whatever it is given.
            for (const char* name : {"check", "download", "install", "download_and_install"}) {
                commands[name] = [](const bridge::Invocation&) -> bridge::CommandResult {
                    return std::unexpected("updates are not available in this build");
                };
            }
            return commands;
        }};
}

}  // namespace shell
