#pragma once
// The invoke protocol: turning requests and messages of the page into calls, and answers into
// responses and page scripts.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "bridge/call.hpp"
#include "permissions/permission_set.hpp"

namespace shell::bridge {

// Largest JSON text and byte answer that a page script carries inline; larger ones are fetched.
inline constexpr std::size_t inline_json_limit = 8191;
inline constexpr std::size_t inline_bytes_limit = 1023;

using permissions::channel_fetch_key;
inline constexpr std::string_view channel_prefix = "__CHANNEL__:";

// The media type of a "Content-Type" value: the part before its parameters.
std::string_view media_type(std::string_view content_type);

// A POST becomes a call; anything else (OPTIONS, other methods, malformed requests) becomes the
// reply to send at once.
std::expected<Call, HttpReply> parse_request(HttpRequest request);
// A call sent on the message path as JSON text.
std::expected<Call, std::string> parse_message(std::string_view text);

// The reply of the request scheme for an answer.
HttpReply to_http(const Answer& answer);
// A plain-text reply, used for malformed requests.
HttpReply text_reply(int status, std::string text);

// JSON text that never fails on invalid UTF-8 (it is replaced); nothing for bytes.
std::optional<std::string> json_text(const Value& value);
// A JavaScript expression for a value: JSON text, or a new byte array's buffer.
std::string script_value(const Value& value);
// The size that decides whether a value travels inline.
bool fits_inline(const Value& value);

}  // namespace shell::bridge
