// A request of the page on the request scheme, written as
//   METHOD\nPATH\nName: value\n...\n\nBODY
// Whatever arrives, the answer is a call or a reply to send; a call's payload survives the way
// back to the page unchanged.
#include <charconv>
#include <string>

#include "bridge/channels.hpp"
#include "bridge/protocol.hpp"
#include "check.hpp"
#include "text/text.hpp"

namespace {

using namespace shell::bridge;

std::string_view next_line(std::string_view& text) {
    const auto end = text.find('\n');
    const auto line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return line;
}

HttpRequest read_request(std::string_view text) {
    HttpRequest request;
    request.method = next_line(text);
    request.path = next_line(text);
    while (!text.empty()) {
        const auto line = next_line(text);
        if (line.empty()) break;
        const auto colon = line.find(':');
        auto value = colon == std::string_view::npos ? std::string_view{} : line.substr(colon + 1);
        if (value.starts_with(' ')) value.remove_prefix(1);
        request.headers.add(std::string(line.substr(0, colon)), std::string(value));
    }
    request.body.assign(text.begin(), text.end());
    return request;
}

std::uint32_t header_id(const HttpRequest& request, std::string_view name) {
    const auto text = *request.headers.get(name);
    std::uint32_t id = 0;
    std::from_chars(text.data(), text.data() + text.size(), id);
    return id;
}

void check_answer_path(const Value& payload) {
    const auto reply = to_http(Answer{true, payload});
    FUZZ_CHECK(reply.headers.get("Shell-Response") == "ok");
    if (const auto* json = std::get_if<nlohmann::json>(&payload)) {
        // Text that came in as valid JSON goes back out as the same value.
        const auto back =
            nlohmann::json::parse(reply.body.begin(), reply.body.end(), nullptr, false);
        FUZZ_CHECK(!back.is_discarded() && back == *json);
    } else {
        FUZZ_CHECK(reply.body == std::get<Bytes>(payload));
    }
    ChannelData kept;
    const auto script = delivery_script(7, payload, kept);
    // Small answers go inline; larger ones are kept and fetched by the page.
    const std::string_view internals = "window.__SHELL_INTERNALS__";
    const std::string fetched =
        std::string(internals) + ".invoke(\"" + std::string(channel_fetch_key);
    FUZZ_CHECK(script.starts_with(fits_inline(payload) ? std::string(internals) + ".runCallback(7, "
                                                       : fetched));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto request = read_request(shell::fuzz::as_text(data, size));
    const auto call = parse_request(request);
    if (!call) {
        const int status = call.error().status;
        FUZZ_CHECK(status == 200 || status == 405 || status == 500);
        FUZZ_CHECK(call.error().headers.get("Access-Control-Allow-Origin") == "*");
        FUZZ_CHECK((status == 200) == (request.method == "OPTIONS"));
        return 0;
    }
    FUZZ_CHECK(request.method == "POST");
    FUZZ_CHECK(call->cmd == shell::text::percent_decode(request.path));
    FUZZ_CHECK(call->callback == header_id(request, "Shell-Callback"));
    FUZZ_CHECK(call->error == header_id(request, "Shell-Error"));
    FUZZ_CHECK(call->invoke_key == *request.headers.get("Shell-Invoke-Key"));
    check_answer_path(call->payload);
    return 0;
}
