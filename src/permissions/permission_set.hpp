#pragma once
// Which host commands the page may call: the permission vocabulary of the host modules and the
// grants resolved from it, fixed at start-up.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::permissions {

// A path pattern of a scope, such as "$APPCACHE/**" (as JSON: {"path": …}).
struct ScopeObject {
    std::string path;
    bool operator==(const ScopeObject&) const = default;
};

struct PermissionEntry {
    std::string identifier;  // "allow-save"
    std::vector<std::string> commands_allowed;
    std::vector<std::string> commands_denied;
    std::optional<std::vector<ScopeObject>> scope_allow;
    std::optional<std::vector<ScopeObject>> scope_deny;
    std::optional<std::vector<std::string>> platforms;  // "linux", "windows"
};

struct NamedPermissionSet {
    std::string identifier;
    std::string description;
    // A member without ":" names an entry or set of the same manifest; otherwise it is a full
    // reference such as "core:app:default".
    std::vector<std::string> permissions;
};

struct PermissionManifest {
    NamedPermissionSet default_set;  // identifier "default"
    std::map<std::string, PermissionEntry, std::less<>> permissions;
    std::map<std::string, NamedPermissionSet, std::less<>> named_sets;
};

// A wildcard pattern over a whole label; "*" matches any run of characters.
class WindowPattern {
  public:
    explicit WindowPattern(std::string pattern) : pattern_(std::move(pattern)) {}
    bool matches(std::string_view label) const;
    const std::string& text() const noexcept { return pattern_; }
    bool operator==(const WindowPattern&) const = default;

  private:
    std::string pattern_;
};

// Where a grant applies: the shell's local content, or remote pages matching a URL pattern.
struct ExecutionContext {
    bool local = true;
    std::string remote_url_pattern;  // only when not local; "*" wildcards over the whole URL
    bool operator==(const ExecutionContext&) const = default;
};

struct PermissionGrant {
    ExecutionContext context;
    std::vector<WindowPattern> windows;
    std::vector<WindowPattern> webviews;
    std::optional<std::uint64_t> scope_id;
    bool operator==(const PermissionGrant&) const = default;
};

struct ScopeLists {
    std::vector<ScopeObject> allow;
    std::vector<ScopeObject> deny;
};

using GrantMap = std::map<std::string, std::vector<PermissionGrant>, std::less<>>;

struct PermissionSet {
    std::map<std::string, PermissionManifest, std::less<>> manifests;  // by manifest name
    GrantMap grants;                                                   // command key → grants
    GrantMap denials;                                                  // command key → denials
    std::map<std::uint64_t, ScopeLists> command_scopes;
    std::map<std::string, ScopeLists, std::less<>> module_scopes;
    bool has_application_manifest = false;
};

// The origin of the calling page.
struct CallOrigin {
    bool local = false;
    std::string url;  // the page's URL (kept for remote pattern matching)

    static CallOrigin local_content(std::string url = {}) { return {true, std::move(url)}; }
    static CallOrigin remote(std::string url) { return {false, std::move(url)}; }
};

// Decides local or remote from the calling web view's current URL. Local only when the URL has
// the scheme, host and port of `local_origin` ("http://shell.localhost" or
// "shell://localhost"), or the local origin's scheme with a host "<scheme>.localhost" for one of
// `served_schemes`. Look-alikes such as "http://shell.localhost.evil.example" or
// "shell://localhost@evil" are remote.
CallOrigin decide_origin(std::string_view page_url, std::string_view local_origin,
                         const std::vector<std::string>& served_schemes);

// The grants that admit `command_key` for this caller, or nothing when the call is refused.
std::optional<std::vector<PermissionGrant>> check_command_access(const PermissionSet& set,
                                                                 std::string_view command_key,
                                                                 std::string_view window,
                                                                 std::string_view webview,
                                                                 const CallOrigin& origin);

// "Command " + key + " not allowed by ACL".
std::string refusal_text(std::string_view command_key);

// The page's fetch of a channel's data, admitted from anywhere.
inline constexpr std::string_view channel_fetch_key = "plugin:__SHELL_CHANNEL__|fetch";

// What the bridge does with a call before running it.
struct Admission {
    enum class Route { application, channel_fetch, plugin };
    Route route = Route::plugin;
    std::vector<PermissionGrant> grants;  // for plugin calls: the grants that admitted it
};

// The whole decision for one call: keys without "plugin:" from local content go to the
// application unchecked; the channel fetch is always admitted; everything else must be granted.
// A refusal carries refusal_text(command_key).
std::expected<Admission, std::string> authorize_call(const PermissionSet& set,
                                                     std::string_view command_key,
                                                     std::string_view window,
                                                     std::string_view webview,
                                                     const CallOrigin& origin);

}  // namespace shell::permissions
