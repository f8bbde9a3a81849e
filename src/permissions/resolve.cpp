// Resolving permission references against the manifests into grants and denials.
#include <set>

#include "permissions/manifests.hpp"

namespace shell::permissions {

namespace {

using Manifests = std::map<std::string, PermissionManifest, std::less<>>;

// Walks references depth first and copies the one template grant under every command key reached.
// expanding holds only the references open on the current path.
struct Resolver {
    const Manifests& manifests;
    // The template placed under every key. Because it never changes, each list holds at most one
    // grant.
    PermissionGrant grant;
    // Collects grants and denials. It is left partly filled when a reference fails.
    ResolvedPermissions out;
    std::set<std::string> expanding;  // references being expanded, to stop cycles

    std::expected<void, std::string> resolve(const std::string& reference) {
        // The identifier follows the last ":"; manifest names may hold ":" themselves.
        const auto colon = reference.rfind(':');
        // Example: "core:app:default" gives manifest "core:app" and identifier "default". No
        // colon, a leading colon or a trailing colon is malformed.
        if (colon == std::string::npos || colon == 0 || colon + 1 == reference.size()) {
            return std::unexpected("malformed permission reference: " + reference);
        }
        const std::string manifest_name = reference.substr(0, colon);
        const std::string identifier = reference.substr(colon + 1);
        const auto manifest = manifests.find(manifest_name);
        if (manifest == manifests.end()) {
            return std::unexpected("unknown permission manifest: " + manifest_name);
        }
        // Insertion fails only when the reference is already on the current path, that is, when a
        // set reaches itself.
        if (!expanding.insert(reference).second) {
            return std::unexpected("permission set includes itself: " + reference);
        }
        auto result = expand(manifest_name, manifest->second, identifier);
        // Erasing after expansion, on success or failure, lets two sets share a member without it
        // counting as a cycle.
        expanding.erase(reference);
        return result;
    }

    std::expected<void, std::string> expand(const std::string& manifest_name,
                                            const PermissionManifest& manifest,
                                            const std::string& identifier) {
        const NamedPermissionSet* set = nullptr;
        // "default" always picks default_set. Otherwise a named set is tried before an entry, so a
        // named set hides an entry with the same identifier.
        if (identifier == "default") {
            set = &manifest.default_set;
        } else if (const auto it = manifest.named_sets.find(identifier);
                   it != manifest.named_sets.end()) {
            set = &it->second;
        }
        if (set != nullptr) {
            for (const auto& member : set->permissions) {
                // A short member stays in its manifest: "allow-save" in manifest "dialog" becomes
                // "dialog:allow-save".
                const std::string reference =
                    member.find(':') == std::string::npos ? manifest_name + ":" + member : member;
                // The first failing member stops the whole expansion.
                if (auto done = resolve(reference); !done) return done;
            }
            return {};
        }
        const auto entry = manifest.permissions.find(identifier);
        if (entry == manifest.permissions.end()) {
            return std::unexpected("unknown permission: " + manifest_name + ":" + identifier);
        }
        return take(manifest_name, entry->second);
    }

    std::expected<void, std::string> take(const std::string& manifest_name,
                                          const PermissionEntry& entry) {
        // Grants here carry no scope: a scoped entry would silently widen into an unscoped
        // grant, so it is refused rather than resolved.
        if (entry.scope_allow || entry.scope_deny) {
            return std::unexpected("scoped permissions cannot be granted: " + manifest_name + ":" +
                                   entry.identifier);
        }
        // Each key has the form "plugin:" + module + "|" + command, the same form
        // check_command_access looks up.
        const std::string prefix = "plugin:" + module_of_manifest(manifest_name) + "|";
        for (const auto& command : entry.commands_allowed) add(out.grants, prefix + command);
        for (const auto& command : entry.commands_denied) add(out.denials, prefix + command);
        return {};
    }

    void add(GrantMap& map, std::string key) {
        auto& list = map[std::move(key)];
        if (list.empty()) list.push_back(grant);  // the same grant twice adds nothing
    }
};

}  // namespace

// References resolve in order. The first error is returned, and partial results are dropped.
std::expected<ResolvedPermissions, std::string> resolve_permissions(
    const Manifests& manifests, const std::vector<std::string>& references,
    std::string_view window) {
    // Every grant is for the one window on local content, with no scope.
    PermissionGrant grant;
    grant.windows.emplace_back(std::string(window));
    Resolver resolver{manifests, std::move(grant), {}, {}};
    for (const auto& reference : references) {
        if (auto done = resolver.resolve(reference); !done) return std::unexpected(done.error());
    }
    return std::move(resolver.out);
}

std::vector<std::string> granted_references() {
    return {"core:default", "dialog:allow-save", "fs:allow-write-file", "updater:default"};
}

std::expected<PermissionSet, std::string> build_permission_set() {
    PermissionSet set;
    // A manifest with a name already present replaces the earlier one.
    for (auto& [name, manifest] : build_manifests()) {
        set.manifests.insert_or_assign(name, std::move(manifest));
    }
    // Only grants and denials are filled. Scope maps stay empty and has_application_manifest stays
    // false.
    auto resolved = resolve_permissions(set.manifests, granted_references());
    if (!resolved) return std::unexpected(resolved.error());
    set.grants = std::move(resolved->grants);
    set.denials = std::move(resolved->denials);
    return set;
}

}  // namespace shell::permissions
