// Whole calls through the bridge on the message path: the calling page's address (first line),
// then the message. Every granted command answers with what it was given, so the fuzzer reaches
// every route: refusals, the channel fetch, closing handles and module commands. Each accepted
// message gets exactly one answer, a remote page never a successful one.
#include <string>

#include "bridge/bridge.hpp"
#include "bridge/protocol.hpp"
#include "check.hpp"
#include "permissions/manifests.hpp"

namespace {

using namespace shell::bridge;

const shell::permissions::PermissionSet& program_set() {
    static const auto set = *shell::permissions::build_permission_set();
    return set;
}

struct Kept : Resource {};

// Answers the call's payload; keeps a handle when the payload has "keep", and sends the payload
// on the channel it names in "onEvent".
CommandResult echo(ModuleServices& services, const Invocation& invocation) {
    const auto* payload = std::get_if<nlohmann::json>(&invocation.call.payload);
    if (!payload) return std::get<Bytes>(invocation.call.payload);
    if (payload->is_object() && payload->contains("onEvent")) {
        auto channel = services.open_channel(payload->at("onEvent"));
        if (channel) {
            channel->send(*payload);
            channel->end();
        }
    }
    if (!payload->is_object() || !payload->contains("keep")) return *payload;
    const auto rid = services.resources().add(std::make_shared<Kept>());
    return nlohmann::json{{"rid", rid}, {"payload", *payload}};
}

struct Harness {
    std::vector<std::string> scripts;
    std::size_t diagnostics = 0;
    Bridge bridge;

    Harness()
        : bridge(BridgeOptions{
              .invoke_key = "fuzz-key",
              .permissions = &program_set(),
              .pool = [](Task task) { task(); },
              .main = [](Task task) { task(); },
              .run_script = [this](std::string script) { scripts.push_back(std::move(script)); },
              .diagnostic = [this](std::string_view) { ++diagnostics; },
          }) {
        std::map<std::string, CommandTable> modules;
        for (const auto& [key, grants] : program_set().grants) {
            const auto bar = key.find('|');
            if (!key.starts_with("plugin:") || bar == std::string::npos) continue;
            modules[key.substr(7, bar - 7)][key.substr(bar + 1)] =
                [this](const Invocation& invocation) { return echo(bridge, invocation); };
        }
        for (auto& [name, commands] : modules) {
            HostModule module{name, {}, [commands](const ModuleSetup&) { return commands; }, false};
            FUZZ_CHECK(bridge.add_module(module, nullptr, "1.0.0", {}));
        }
    }
};

// Answers too large to go inline are kept for the page to fetch; fetch each, as the page would.
void fetch_kept(Harness& harness, const std::vector<std::string>& scripts, const Caller& caller) {
    static constexpr std::string_view marker = "\"Shell-Channel-Id\": \"";
    for (const auto& script : scripts) {
        const auto at = script.find(marker);
        if (at == std::string::npos) continue;
        const auto id = script.substr(at + marker.size(),
                                      script.find('"', at + marker.size()) - at - marker.size());
        harness.scripts.clear();
        harness.bridge.handle_message(
            R"({"cmd":"plugin:__SHELL_CHANNEL__|fetch","callback":1,"error":2,)"
            R"("__SHELL_INVOKE_KEY__":"fuzz-key","options":{"headers":{"Shell-Channel-Id":")" +
                id + "\"}}}",
            caller);
        FUZZ_CHECK(harness.scripts.size() == 1 &&
                   harness.scripts[0].find("runCallback(1, ") != std::string::npos);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Harness harness;
    std::string_view text = shell::fuzz::as_text(data, size);
    const auto end = text.find('\n');
    const Caller caller{"main", "main", std::string(text.substr(0, end))};
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

    harness.scripts.clear();
    harness.diagnostics = 0;
    harness.bridge.handle_message(text, caller);
    const auto call = parse_message(text);
    if (!call || call->invoke_key != "fuzz-key") {
        FUZZ_CHECK(harness.scripts.empty() && harness.diagnostics == 1);
        return 0;
    }
    // The answer, then at most a channel's message and its end.
    FUZZ_CHECK(!harness.scripts.empty() && harness.scripts.size() <= 3 && harness.diagnostics == 0);
    const auto& answer = harness.scripts.back();
    const auto local =
        shell::permissions::decide_origin(caller.url, "shell://localhost", {"shell", "ipc"});
    if (!local.local && call->callback != call->error) {
        FUZZ_CHECK(answer.find("runCallback(" + std::to_string(call->error) + ",") !=
                   std::string::npos);
    }
    fetch_kept(harness, std::vector(harness.scripts), caller);
    return 0;
}
