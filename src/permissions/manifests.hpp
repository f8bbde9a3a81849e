#pragma once
// The permission vocabulary of the thirteen host modules and the resolution of permission
// references into grants.

#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "permissions/permission_set.hpp"

namespace shell::permissions {

// The manifests by name, in the order they are built ("core", "core:app", …, "updater").
std::vector<std::pair<std::string, PermissionManifest>> build_manifests();

// "core:window" → "window": the module's name in command keys.
std::string module_of_manifest(std::string_view manifest_name);

// A reference "<manifest>:<identifier>", where the identifier names an entry, a named set or
// "default". Sets expand into their members, recursively; every allowed command becomes a grant
// for the window "main" on local content, every denied command a denial.
struct ResolvedPermissions {
    GrantMap grants;
    GrantMap denials;
};
std::expected<ResolvedPermissions, std::string> resolve_permissions(
    const std::map<std::string, PermissionManifest, std::less<>>& manifests,
    const std::vector<std::string>& references, std::string_view window = "main");

// The references this program grants to its page.
std::vector<std::string> granted_references();

// The manifests plus the grants resolved from granted_references().
std::expected<PermissionSet, std::string> build_permission_set();

}  // namespace shell::permissions
