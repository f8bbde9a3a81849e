#pragma once
// What travels between the page and the shell: calls, their bodies and their answers.

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bridge/body_stream.hpp"
#include "text/header_list.hpp"

namespace shell::bridge {

// JSON whose object members keep the order in which they were written: for an answer whose
// member order matters to the page (a record's documented order, an endpoint's own order).
struct OrderedJson {
    explicit OrderedJson(nlohmann::ordered_json json) : value(std::move(json)) {}
    nlohmann::ordered_json value;
};

// A call's arguments or an answer: JSON, or raw bytes for commands that take or give bytes.
// Calls always arrive as plain JSON.
using Value = std::variant<nlohmann::json, Bytes, OrderedJson>;

// Request or response headers; names compare without regard to letter case.
using Headers = text::HeaderList;

// One call of the page, parsed and typed, before any check.
struct Call {
    std::string cmd;
    std::uint32_t callback = 0;
    std::uint32_t error = 0;
    Value payload;
    Headers headers;  // the call's extra headers ("path", "options", "Shell-Channel-Id", ...)
    std::string invoke_key;
    // For commands that take a raw body as it arrives (HostModule::streamed): the body, while
    // `payload` holds no bytes.
    std::shared_ptr<BodyStream> body_stream = {};
};

// Which page sent a call: the calling window and view and the view's current address.
struct Caller {
    std::string window;
    std::string webview;
    std::string url;
};

// The outcome of a command: a value, or an error text that the page's call rejects with.
struct Answer {
    bool ok = true;
    Value body;

    static Answer value(nlohmann::json v) { return {true, std::move(v)}; }
    static Answer bytes(Bytes b) { return {true, std::move(b)}; }
    static Answer failure(std::string text) { return {false, nlohmann::json(std::move(text))}; }
};

// A response of the request scheme.
struct HttpReply {
    int status = 200;
    Headers headers;
    Bytes body;
};

// A request of the page to the request scheme, as the browser view hands it over.
struct HttpRequest {
    std::string method;
    std::string path;  // below the origin, still percent-encoded, without the leading "/"
    Headers headers;
    Bytes body;
    BodyReader body_reader = {};  // when set, the body is still to be read (and `body` is empty)
};

}  // namespace shell::bridge
