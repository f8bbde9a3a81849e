/*
 * Decides whether a page's call to a host command may run. parse_authority reduces a URL to a
 * lower-cased scheme and host and a normalised port. decide_origin compares those parts with the
 * shell's local origin to mark the caller local or remote. authorize_call then routes the call.
 * Local keys without "plugin:" go to the application when no application manifest exists. The
 * channel fetch always passes. Any other key goes through check_command_access, where a matching
 * denial beats every grant and a grant must match both the origin and the window or web view.
 */
#include "permissions/permission_set.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "text/text.hpp"

namespace shell::permissions {

namespace {

// The parts of a URL that decide where it comes from.
struct Authority {
    std::string scheme;  // lower case
    std::string host;    // lower case
    std::string port;    // empty for the scheme's default port
};

// The match is exact and case-sensitive, so callers pass the scheme after lower-casing. For these
// schemes a backslash also counts as a slash.
bool special_scheme(std::string_view scheme) {
    static constexpr std::array<std::string_view, 6> special{"http", "https", "ws",
                                                             "wss",  "ftp",   "file"};
    return std::ranges::find(special, scheme) != special.end();
}

// An empty result ("file" and unknown schemes) means there is no default port, so only an empty
// port is folded into it.
std::string_view default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return "80";
    if (scheme == "https" || scheme == "wss") return "443";
    if (scheme == "ftp") return "21";
    return {};
}

std::optional<Authority> parse_authority(std::string_view url) {
    const auto colon = url.find(':');
    // A missing colon or an empty scheme is refused, which also keeps front() below from reading
    // an empty view.
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const std::string_view scheme_text = url.substr(0, colon);
    // A scheme is a letter followed by letters, digits, "+", "-" or ".".
    const bool valid_scheme =
        std::isalpha(static_cast<unsigned char>(scheme_text.front())) &&
        std::ranges::all_of(scheme_text, [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
        });
    if (!valid_scheme) return std::nullopt;
    Authority out{text::ascii_lowercase(scheme_text), {}, {}};
    const bool special = special_scheme(out.scheme);
    // Browsers read "\" as "/" in the URLs of special schemes, and only there.
    const auto is_slash = [&](char c) { return c == '/' || (special && c == '\\'); };
    std::string_view rest = url.substr(colon + 1);
    // Two slashes must follow the colon directly, so "mailto:x" or "http:/x" have no authority and
    // are refused.
    if (rest.size() < 2 || !is_slash(rest[0]) || !is_slash(rest[1])) return std::nullopt;
    rest.remove_prefix(2);
    std::size_t end = 0;
    // The authority ends at the first slash, "?" or "#", so a path or query cannot supply an "@"
    // or a port.
    while (end < rest.size() && !is_slash(rest[end]) && rest[end] != '?' && rest[end] != '#') {
        ++end;
    }
    std::string_view authority = rest.substr(0, end);
    // Only text after the last "@" is kept, so whatever precedes it never becomes the host.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);  // user information is not the host
    }
    std::string_view host = authority;
    std::string_view port;
    // A bracketed IPv6 host keeps its brackets, and its inner colons are not port separators.
    // Anything after "]" must be ":" and a port.
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(0, close + 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port = after.substr(1);
        }
    } else if (const auto port_colon = authority.rfind(':'); port_colon != std::string_view::npos) {
        host = authority.substr(0, port_colon);
        port = authority.substr(port_colon + 1);
    }
    // The port must be digits only; an empty port passes.
    if (!std::ranges::all_of(port, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    while (port.size() > 1 && port.front() == '0') port.remove_prefix(1);
    out.host = text::ascii_lowercase(host);
    out.port = port == default_port(out.scheme) ? std::string() : std::string(port);
    return out;
}

// A local context admits only local callers. A remote context admits only remote callers whose
// whole URL matches its pattern, so a remote grant never reaches local content.
bool context_matches(const ExecutionContext& context, const CallOrigin& origin) {
    if (context.local) return origin.local;
    return !origin.local && text::wildcard_match(context.remote_url_pattern, origin.url);
}

// One matching pattern is enough; an empty list matches no label.
bool any_matches(const std::vector<WindowPattern>& patterns, std::string_view label) {
    return std::ranges::any_of(
        patterns, [&](const WindowPattern& pattern) { return pattern.matches(label); });
}

}  // namespace

bool WindowPattern::matches(std::string_view label) const {
    return text::wildcard_match(pattern_, label);
}

CallOrigin decide_origin(std::string_view page_url, std::string_view local_origin,
                         const std::vector<std::string>& served_schemes) {
    const auto page = parse_authority(page_url);
    const auto local = parse_authority(local_origin);
    // If either URL fails to parse, or the scheme or normalised port differ, the caller is remote.
    if (!page || !local || page->scheme != local->scheme || page->port != local->port) {
        return CallOrigin::remote(std::string(page_url));
    }
    if (page->host == local->host) return CallOrigin::local_content(std::string(page_url));
    for (const auto& scheme : served_schemes) {
        if (page->host == text::ascii_lowercase(scheme) + ".localhost") {
            return CallOrigin::local_content(std::string(page_url));
        }
    }
    return CallOrigin::remote(std::string(page_url));
}

std::optional<std::vector<PermissionGrant>> check_command_access(const PermissionSet& set,
                                                                 std::string_view command_key,
                                                                 std::string_view window,
                                                                 std::string_view webview,
                                                                 const CallOrigin& origin) {
    // A denial for the caller's origin refuses the call whatever the window or web view, before
    // any grant is looked at.
    if (const auto denied = set.denials.find(command_key); denied != set.denials.end()) {
        for (const auto& denial : denied->second) {
            if (context_matches(denial.context, origin)) return std::nullopt;
        }
    }
    const auto granted = set.grants.find(command_key);
    if (granted == set.grants.end()) return std::nullopt;
    std::vector<PermissionGrant> admitted;
    for (const auto& grant : granted->second) {
        if (!context_matches(grant.context, origin)) continue;
        // A grant admits the call when either the web view label or the window label matches one
        // of its patterns.
        if (any_matches(grant.webviews, webview) || any_matches(grant.windows, window)) {
            admitted.push_back(grant);
        }
    }
    // Callers therefore never get an empty list of grants.
    if (admitted.empty()) return std::nullopt;
    return admitted;
}

std::string refusal_text(std::string_view command_key) {
    return "Command " + std::string(command_key) + " not allowed by ACL";
}

std::expected<Admission, std::string> authorize_call(const PermissionSet& set,
                                                     std::string_view command_key,
                                                     std::string_view window,
                                                     std::string_view webview,
                                                     const CallOrigin& origin) {
    // This bypass comes before the channel check. Remote callers, plugin keys, or a set with an
    // application manifest fall through to the checks below.
    if (!command_key.starts_with("plugin:") && origin.local && !set.has_application_manifest) {
        return Admission{Admission::Route::application, {}};
    }
    // The channel fetch is admitted for any origin and carries no grants.
    if (command_key == channel_fetch_key) return Admission{Admission::Route::channel_fetch, {}};
    auto grants = check_command_access(set, command_key, window, webview, origin);
    if (!grants) return std::unexpected(refusal_text(command_key));
    return Admission{Admission::Route::plugin, std::move(*grants)};
}

}  // namespace shell::permissions
