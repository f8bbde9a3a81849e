/*
 * Turns what the page sends on its two paths into Call values, and turns answers back into HTTP
 * replies or script expressions. parse_request checks a request of the request scheme in a fixed
 * order and answers preflights and bad requests at once with a reply, while parse_message reads
 * the same fields from one JSON message. On the way back, to_http and script_value both render
 * JSON through json_text, and fits_inline measures that same text, or the byte count, against the
 * limits that choose inline or fetched delivery. Every reply built here carries the CORS headers
 * from add_cors.
 */
#include "bridge/protocol.hpp"

#include <charconv>

#include "text/text.hpp"

namespace shell::bridge {
namespace {

// Any origin may read the reply, and exposing Shell-Response lets the page's script read that
// header, which is the only mark telling a value from an error since both keep status 200.
void add_cors(Headers& headers) {
    headers.add("Access-Control-Allow-Origin", "*");
    headers.add("Access-Control-Expose-Headers", "Shell-Response");
}

// Missing or empty text gives nothing; "12a" fails because parsing stops before the end, while
// "4294967296" and "-1" fail the conversion itself. Leading zeros are accepted here.
std::optional<std::uint32_t> parse_id(std::optional<std::string_view> text) {
    if (!text || text->empty()) return std::nullopt;
    std::uint32_t id = 0;
    const auto* end = text->data() + text->size();
    const auto [ptr, ec] = std::from_chars(text->data(), end, id);
    if (ec != std::errc{} || ptr != end) return std::nullopt;
    return id;
}

// "scheme:" followed by something: enough to tell an origin from garbage.
bool looks_like_url(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == 0 || colon == std::string_view::npos || colon + 1 == text.size()) return false;
    for (char c : text.substr(0, colon)) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

std::string_view media_type(std::string_view content_type) {
    // "application/json; charset=utf-8" gives "application/json"; with neither separator, npos
    // keeps the whole value. Only trailing spaces are trimmed, so a leading space makes the type
    // match nothing.
    const auto end = content_type.find_first_of(";,");
    auto type = content_type.substr(0, end);
    while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
    return type;
}

HttpReply text_reply(int status, std::string text) {
    HttpReply reply;
    reply.status = status;
    reply.headers.add("Content-Type", "text/plain");
    add_cors(reply.headers);
    reply.body.assign(text.begin(), text.end());
    return reply;
}

std::expected<Call, HttpReply> parse_request(HttpRequest request) {
    // A preflight gets an empty reply with the default status 200 that allows any request header,
    // so the page may then send its Shell-* headers.
    if (request.method == "OPTIONS") {
        HttpReply reply;
        reply.headers.add("Access-Control-Allow-Headers", "*");
        add_cors(reply.headers);
        return std::unexpected(std::move(reply));
    }
    if (request.method != "POST") {
        return std::unexpected(text_reply(405, "only POST and OPTIONS are allowed"));
    }
    Call call;
    // The command name comes from the path: "plugin%3Adialog%7Csave" becomes "plugin:dialog|save".
    call.cmd = text::percent_decode(request.path);
    const auto callback = parse_id(request.headers.get("Shell-Callback"));
    if (!callback)
        return std::unexpected(text_reply(500, "missing or invalid Shell-Callback header"));
    const auto error = parse_id(request.headers.get("Shell-Error"));
    if (!error) return std::unexpected(text_reply(500, "missing or invalid Shell-Error header"));
    // Only the key's presence is checked here; its value is copied into the call.
    const auto key = request.headers.get("Shell-Invoke-Key");
    if (!key) return std::unexpected(text_reply(500, "missing Shell-Invoke-Key header"));
    const auto origin = request.headers.get("Origin");
    if (!origin || !looks_like_url(*origin)) {
        return std::unexpected(text_reply(500, "missing or invalid Origin header"));
    }
    const auto content_type = request.headers.get("Content-Type");
    if (!content_type) return std::unexpected(text_reply(500, "missing Content-Type header"));
    // Parameters such as a charset are dropped before matching, so only these two media types are
    // accepted.
    const auto type = media_type(*content_type);
    if (type == "application/json") {
        // With exceptions turned off, text that does not parse yields a discarded value instead of
        // throwing.
        auto json = nlohmann::json::parse(request.body.begin(), request.body.end(), nullptr, false);
        if (json.is_discarded()) return std::unexpected(text_reply(500, "invalid JSON body"));
        call.payload = std::move(json);
    } else if (type == "application/octet-stream") {
        call.payload = std::move(request.body);  // bodies of files run to hundreds of megabytes
    } else {
        return std::unexpected(text_reply(500, "unsupported content type: " + std::string(type)));
    }
    call.callback = *callback;
    call.error = *error;
    call.invoke_key = std::string(*key);
    // Every request header is copied into the call, the Shell-* ones included, so commands look up
    // options such as "path" by name regardless of case.
    call.headers = request.headers;
    return call;
}

std::expected<Call, std::string> parse_message(std::string_view text) {
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::unexpected("message is not a JSON object");
    Call call;
    const auto cmd = json.find("cmd");
    if (cmd == json.end() || !cmd->is_string()) return std::unexpected("message without cmd");
    call.cmd = cmd->get<std::string>();
    // Both ids go through one check: a negative or fractional number is not unsigned, and anything
    // above 0xFFFFFFFF is refused instead of being cut to 32 bits.
    for (auto [name, target] : {std::pair{"callback", &call.callback}, {"error", &call.error}}) {
        const auto id = json.find(name);
        if (id == json.end() || !id->is_number_unsigned() ||
            id->get<std::uint64_t>() > 0xFFFFFFFFu) {
            return std::unexpected(std::string("message without a valid ") + name);
        }
        *target = id->get<std::uint32_t>();
    }
    const auto key = json.find("__SHELL_INVOKE_KEY__");
    if (key == json.end() || !key->is_string())
        return std::unexpected("message without invoke key");
    call.invoke_key = key->get<std::string>();
    // Taken out, not copied: a copy recurses once per level of nesting, and this runs before the
    // key is checked; a file's bytes on this path would also be held twice.
    const auto payload = json.find("payload");
    // A missing payload becomes JSON null.
    call.payload = payload == json.end() ? nlohmann::json(nullptr) : std::move(*payload);
    const auto options = json.find("options");
    // Options or headers that are absent or of another shape are ignored; only headers of an
    // accepted shape holding a wrong member fail the message.
    if (options != json.end() && options->is_object()) {
        const auto headers = options->find("headers");
        if (headers != options->end() && headers->is_object()) {
            for (const auto& [name, value] : headers->items()) {
                // One non-text value, such as a number, fails the whole message.
                if (!value.is_string()) return std::unexpected("header values must be text");
                call.headers.add(name, value.get<std::string>());
            }
        } else if (headers != options->end() && headers->is_array()) {
            for (const auto& pair : *headers) {
                if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() ||
                    !pair[1].is_string()) {
                    return std::unexpected("header lists hold [name, value] pairs of text");
                }
                call.headers.add(pair[0].get<std::string>(), pair[1].get<std::string>());
            }
        }
    }
    return call;
}

std::optional<std::string> json_text(const Value& value) {
    const auto dump = [](const auto& json) {
        // An indent of -1 writes compact text, no ASCII escaping keeps characters as they are, and
        // replace puts U+FFFD in place of invalid UTF-8 instead of throwing.
        return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    if (const auto* json = std::get_if<nlohmann::json>(&value)) return dump(*json);
    if (const auto* json = std::get_if<OrderedJson>(&value)) return dump(json->value);
    return std::nullopt;
}

HttpReply to_http(const Answer& answer) {
    HttpReply reply;
    // The status stays 200 for both outcomes; Shell-Response alone says which. A failure's text
    // goes out as a JSON string, so "forbidden path: /x" is sent with its quotes.
    reply.headers.add("Shell-Response", answer.ok ? "ok" : "error");
    if (const auto* bytes = std::get_if<Bytes>(&answer.body)) {
        reply.headers.add("Content-Type", "application/octet-stream");
        reply.body = *bytes;
    } else {
        reply.headers.add("Content-Type", "application/json");
        // This branch holds JSON of either kind, so json_text always yields text here.
        const auto text = *json_text(answer.body);
        reply.body.assign(text.begin(), text.end());
    }
    add_cors(reply.headers);
    return reply;
}

std::string script_value(const Value& value) {
    if (const auto* bytes = std::get_if<Bytes>(&value)) {
        // Each byte becomes a decimal in an array literal: bytes 0 and 255 give "new
        // Uint8Array([0,255]).buffer", and no bytes give an empty array.
        std::string text = "new Uint8Array([";
        for (std::size_t i = 0; i < bytes->size(); ++i) {
            if (i) text += ',';
            text += std::to_string((*bytes)[i]);
        }
        return text + "]).buffer";
    }
    return *json_text(value);
}

bool fits_inline(const Value& value) {
    // Bytes count raw, so 1023 go inline and 1024 are fetched; JSON counts its compact text, so
    // 8191 characters pass and 8192 do not.
    if (const auto* bytes = std::get_if<Bytes>(&value)) return bytes->size() <= inline_bytes_limit;
    return json_text(value)->size() <= inline_json_limit;
}

}  // namespace shell::bridge
