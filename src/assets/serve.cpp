/*
 * Answers browser-view requests from the embedded file table. serve_request strips query, fragment
 * and origin from the URL, and resolve_path maps the rest to a table key through fallbacks. The
 * response always gets an allow-origin header, then a content type and the file. When the served
 * key is an .html page and a policy is configured, the placeholders are replaced and a matching
 * Content-Security-Policy header is added. A URL under no known origin resolves like the root.
 * When no candidate decodes, a 500 names the decoded path.
 */
#include "assets/serve.hpp"

#include <array>

#include "text/text.hpp"

namespace shell::assets {

namespace {

// The path of a request to one of the forms of the shell's origin; empty for anything else.
std::string_view path_of(std::string_view url, std::string_view page_origin) {
    // Cutting at the first '?' or '#' means "main.js#frag?x" loses everything from '#', and
    // "/x/?q#f" becomes "/x/".
    url = url.substr(0, url.find_first_of("?#"));
    const std::array origins{scheme_origin, default_page_origin, page_origin};
    for (const std::string_view origin : origins) {
        if (!url.starts_with(origin)) continue;
        const std::string_view rest = url.substr(origin.size());
        // "shell://localhost.evil/x" is not our origin followed by a path.
        if (rest.empty() || rest.front() == '/') return rest;
    }
    return {};
}

Bytes to_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

}  // namespace

std::expected<ResolvedFile, ResolveFailure> resolve_path(const EmbeddedFileTable& table,
                                                         std::string_view path) {
    // Only one trailing '/' is removed, so "docs/" looks up "docs" and then reaches
    // "docs/index.html".
    if (path.ends_with('/')) path.remove_suffix(1);
    // Decoding comes before the name is split, so "%2F" and "%5C" act as separators and "%2e%2e"
    // as a ".." part, which key_from_name keeps inside the key.
    std::string decoded = text::utf8_lossy(text::percent_decode(path));
    // An empty decoded path means the root. One leading '/' is dropped, so the suffixed candidates
    // attach to the bare name.
    std::string name = decoded.empty()          ? std::string("index.html")
                       : decoded.front() == '/' ? decoded.substr(1)
                                                : decoded;
    // Tried in order: "about" finds "/about.html", "docs" finds "/docs/index.html", and an unknown
    // "nothing.png" ends at "/index.html".
    const std::array candidates{key_from_name(name), key_from_name(name + ".html"),
                                key_from_name(name + "/index.html"), key_from_name("index.html")};
    for (const auto& key : candidates) {
        // A stream that does not decode counts as missing, and the next candidate is tried.
        if (auto content = table.get(key); content) {
            return ResolvedFile{key, std::move(name), std::move(*content)};
        }
    }
    // Reached only when even index.html is absent or undecodable. For example,
    // "/no%20such%2Dfile/" yields "/no such-file".
    return std::unexpected(ResolveFailure{std::move(decoded)});
}

Response serve_request(const EmbeddedFileTable& table, std::string_view url,
                       const ServeOptions& options) {
    Response response;
    // Added first and on every path, the 500 answer included.
    response.headers.add("Access-Control-Allow-Origin", options.page_origin);
    auto resolved = resolve_path(table, path_of(url, options.page_origin));
    if (!resolved) {
        response.status = 500;
        response.headers.add("Content-Type", "text/plain");
        response.body = to_bytes("asset not found: " + resolved.error().decoded_path);
        return response;
    }
    // False when a fallback answered, e.g. the name "recognize" served from "/index.html", so the
    // requested extension cannot decide the type.
    const bool own_key = resolved->key == key_from_name(resolved->name);
    response.headers.add("Content-Type", content_type(resolved->name, resolved->content, own_key));
    // Decided by the served key, not the requested name, so a fallback to the page document also
    // gets nonces and the policy.
    const bool page_document = resolved->key.ends_with(".html");
    if (page_document && options.content_security_policy) {
        const std::string_view document(reinterpret_cast<const char*>(resolved->content.data()),
                                        resolved->content.size());
        // hashes_for_page is asked with the served key, so a fallback carries the hashes recorded
        // for the page actually sent.
        auto amended = amend_policy(text::utf8_lossy(document), *options.content_security_policy,
                                    table.hashes_for_page(resolved->key));
        response.headers.add("Content-Security-Policy", std::move(amended.policy));
        response.body = to_bytes(amended.document);
    } else {
        response.body = std::move(resolved->content);
    }
    return response;
}

}  // namespace shell::assets
