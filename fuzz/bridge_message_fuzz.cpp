// A call of the page on the message path (JSON text). A parsed call carries exactly what the
// message said, and its payload survives the way back to the page.
#include <string>

#include "bridge/channels.hpp"
#include "bridge/protocol.hpp"
#include "check.hpp"

namespace {

using namespace shell::bridge;

void check_channel_id(const nlohmann::json& payload) {
    const auto id = channel_id(payload);
    if (!id) return;
    FUZZ_CHECK(payload.get<std::string>() == std::string(channel_prefix) + std::to_string(*id));
}

// The headers a message lists in options.headers, as an object or a list of pairs.
std::size_t listed_headers(const nlohmann::json& message) {
    const auto options = message.find("options");
    if (options == message.end() || !options->is_object()) return 0;
    const auto headers = options->find("headers");
    if (headers == options->end() || !(headers->is_object() || headers->is_array())) return 0;
    return headers->size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = shell::fuzz::as_text(data, size);
    const auto call = parse_message(text);
    if (!call) {
        FUZZ_CHECK(!call.error().empty());
        return 0;
    }
    const auto json = nlohmann::json::parse(text);
    FUZZ_CHECK(json.at("cmd") == call->cmd);
    FUZZ_CHECK(json.at("callback") == call->callback && json.at("error") == call->error);
    FUZZ_CHECK(json.at("__SHELL_INVOKE_KEY__") == call->invoke_key);
    const auto& payload = std::get<nlohmann::json>(call->payload);
    FUZZ_CHECK(payload == json.value("payload", nlohmann::json(nullptr)));
    FUZZ_CHECK(call->headers.entries().size() == listed_headers(json));
    check_channel_id(payload);

    ChannelData kept;
    const auto script = delivery_script(call->callback, call->payload, kept);
    FUZZ_CHECK(script.starts_with("window.__SHELL_INTERNALS__"));
    const auto back = nlohmann::json::parse(*json_text(payload), nullptr, false);
    FUZZ_CHECK(!back.is_discarded() && back == payload);
    return 0;
}
