#pragma once
// Serving the embedded front end on the shell's own scheme.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/embedded_file_table.hpp"
#include "text/header_list.hpp"

namespace shell::assets {

// The origin the page sees when the view maps the scheme onto http (the configured form).
inline constexpr std::string_view default_page_origin = "http://shell.localhost";
// The scheme's own form, which WebKitGTK uses as the page's origin.
inline constexpr std::string_view scheme_origin = "shell://localhost";

struct Response {
    int status = 200;
    text::HeaderList headers;  // in the order they were added
    Bytes body;
};

struct ServeOptions {
    // The configured content-security policy; nothing means the page gets no policy header.
    std::optional<std::string> content_security_policy;
    // Sent as "Access-Control-Allow-Origin": the origin the page actually runs under.
    std::string page_origin = std::string(default_page_origin);
};

// Answers one request of the browser view for `url` ("shell://localhost/…" or
// "http://shell.localhost/…"). The lookup never leaves the table.
Response serve_request(const EmbeddedFileTable& table, std::string_view url,
                       const ServeOptions& options);

struct ResolvedFile {
    std::string key;   // the key actually served (a fallback's key when one answered)
    std::string name;  // the requested name, which decides the content type
    Bytes content;
};

struct ResolveFailure {
    std::string decoded_path;  // named in the "asset not found: " answer
};

// Path resolution with its fallbacks ("<name>.html", "<name>/index.html", "index.html"); a
// candidate whose stream does not decode counts as missing.
std::expected<ResolvedFile, ResolveFailure> resolve_path(const EmbeddedFileTable& table,
                                                         std::string_view path);

// "/" + the parts of `name` split at "/" and "\", without empty and "." parts.
std::string key_from_name(std::string_view name);

// The content type of a served file. A fallback is always a page document ("text/html").
// Otherwise the leading bytes decide (not for ".svg", ".js", ".mjs" or ".css", whose text may
// begin like anything), then the extension of `name`, then "text/html".
std::string content_type(std::string_view name, std::span<const std::uint8_t> content,
                         bool served_under_own_key);

// The content type recognised from the leading bytes, or nothing.
std::optional<std::string_view> sniff_content_type(std::span<const std::uint8_t> content);

struct AmendedPage {
    std::string document;  // with every nonce placeholder replaced
    std::string policy;    // the policy header value
};

// Replaces the nonce placeholders of a page document and amends "script-src" and "style-src"
// with the nonces and `hashes`. Directives keep their configured order.
AmendedPage amend_policy(std::string_view document, std::string_view policy,
                         std::span<const PolicyHash> hashes);

}  // namespace shell::assets
