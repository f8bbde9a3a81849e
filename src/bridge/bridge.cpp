#include "bridge/bridge.hpp"

#include <charconv>
#include <exception>

#include "bridge/protocol.hpp"
#include "bridge/scripts.hpp"

namespace shell::bridge {
namespace {

constexpr std::string_view plugin_prefix = "plugin:";

std::string not_found(std::string_view key) { return "Command " + std::string(key) + " not found"; }

std::string not_allowed(std::string_view key) {
    return "Command " + std::string(key) + " not allowed by ACL";
}

}  // namespace

bool is_local_origin(std::string_view url, std::string_view local_scheme) {
    const auto separator = url.find("://");
    if (separator == std::string_view::npos || url.substr(0, separator) != local_scheme) {
        return false;
    }
    auto rest = url.substr(separator + 3);
    const auto host = rest.substr(0, rest.find_first_of("/?#"));
    return host == "localhost" || host == std::string(local_scheme) + ".localhost" ||
           host == "ipc.localhost";
}

Bridge::Bridge(BridgeOptions options) : options_(std::move(options)) {
    scripts_ = bridge_scripts(options_.invoke_key);
}

std::expected<void, std::string> Bridge::add_module(const HostModule& module,
                                                    const nlohmann::json* settings,
                                                    std::string_view app_version,
                                                    std::span<const std::string> args) {
    ModuleSetup setup{settings, app_version, args, *this};
    auto commands = module.init(setup);
    if (!commands) return std::unexpected(std::move(commands.error()));
    modules_.insert_or_assign(module.name, std::move(*commands));
    scripts_.insert(scripts_.end(), module.page_scripts.begin(), module.page_scripts.end());
    return {};
}

std::optional<Channel> Bridge::open_channel(const nlohmann::json& argument) {
    const auto id = channel_id(argument);
    if (!id) return std::nullopt;
    auto sink = [main = options_.main, run = options_.run_script](std::string script) {
        main([run, script = std::move(script)] { run(script); });
    };
    return Channel(*id, std::move(sink), channel_data_);
}

bool Bridge::key_matches(std::string_view key) const noexcept {
    const std::string_view expected = options_.invoke_key;
    if (key.size() != expected.size()) return false;
    unsigned char difference = 0;  // no early exit, so timing tells nothing about the key
    for (std::size_t i = 0; i < key.size(); ++i) {
        difference |= static_cast<unsigned char>(key[i] ^ expected[i]);
    }
    return difference == 0;
}

void Bridge::handle_request(const HttpRequest& request, const Caller& caller,
                            std::function<void(HttpReply)> respond) {
    auto call = parse_request(request);
    if (!call) {
        respond(std::move(call.error()));
        return;
    }
    if (!key_matches(call->invoke_key)) {
        options_.diagnostic("ignoring a host call with an unknown invoke key: " + call->cmd);
        return;
    }
    dispatch(std::move(*call), caller,
             [respond = std::move(respond)](Answer answer) { respond(to_http(answer)); });
}

void Bridge::handle_message(std::string_view text, const Caller& caller) {
    auto call = parse_message(text);
    if (!call) {
        options_.diagnostic("ignoring a malformed host message: " + call.error());
        return;
    }
    if (!key_matches(call->invoke_key)) {
        options_.diagnostic("ignoring a host call with an unknown invoke key: " + call->cmd);
        return;
    }
    const auto callback = call->callback;
    const auto error = call->error;
    dispatch(std::move(*call), caller, [this, callback, error](Answer answer) {
        options_.run_script(
            delivery_script(answer.ok ? callback : error, std::move(answer.body), *channel_data_));
    });
}

void Bridge::dispatch(Call call, const Caller& caller, std::function<void(Answer)> answer) {
    const std::string& key = call.cmd;
    const bool local = is_local_origin(caller.url, options_.local_scheme);
    if (key == channel_fetch_key) {
        const auto header = call.headers.get("Shell-Channel-Id");
        std::uint32_t id = 0;
        if (!header) return answer(Answer::failure("missing Shell-Channel-Id header"));
        const auto [ptr, ec] = std::from_chars(header->data(), header->data() + header->size(), id);
        auto value = (ec == std::errc{} && ptr == header->data() + header->size())
                         ? channel_data_->take(id)
                         : std::nullopt;
        if (!value)
            return answer(Answer::failure("unknown channel data id " + std::string(*header)));
        return answer(Answer{true, std::move(*value)});
    }
    if (!key.starts_with(plugin_prefix)) {
        // Commands of the application itself: this program has none, and a remote page may
        // not reach them either.
        return answer(Answer::failure(local ? not_found(key) : not_allowed(key)));
    }
    if (!options_.access(key, caller, local)) return answer(Answer::failure(not_allowed(key)));

    const std::string_view rest = std::string_view(key).substr(plugin_prefix.size());
    const auto bar = rest.find('|');
    if (bar == std::string_view::npos) return answer(Answer::failure(not_found(key)));
    const auto module_name = rest.substr(0, bar);
    const auto command_name = rest.substr(bar + 1);

    if (module_name == "resources" && command_name == "close") {
        const auto& payload = call.payload;
        const auto* args = std::get_if<nlohmann::json>(&payload);
        if (!args || !args->is_object() || !args->contains("rid") ||
            !(*args)["rid"].is_number_integer() || (*args)["rid"].get<std::int64_t>() < 0) {
            return answer(Answer::failure("invalid args `rid` for command `close`"));
        }
        const auto closed = resources_.close((*args)["rid"].get<ResourceTable::Rid>());
        return answer(closed ? Answer::value(nullptr) : Answer::failure(closed.error()));
    }

    const auto module = modules_.find(module_name);
    if (module == modules_.end()) return answer(Answer::failure(not_found(key)));
    const auto command = module->second.find(command_name);
    if (command == module->second.end()) return answer(Answer::failure(not_found(key)));

    options_.pool([this, handler = command->second, call = std::move(call), caller,
                   name = std::string(command_name), answer = std::move(answer)]() mutable {
        Answer result;
        try {
            auto value = handler(Invocation{name, call, caller});
            result = value ? Answer{true, std::move(*value)} : Answer::failure(value.error());
        } catch (const std::exception& e) {
            result = Answer::failure(e.what());
        }
        options_.main([answer = std::move(answer), result = std::move(result)]() mutable {
            answer(std::move(result));
        });
    });
}

}  // namespace shell::bridge
