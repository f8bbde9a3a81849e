/*
 * Small builders for PermissionEntry values, plus a helper that files an entry into a manifest
 * under its own identifier. Each builder fills only the fields its kind needs and leaves the rest
 * at their defaults. The manifest builders combine them, so every entry's key equals its
 * identifier.
 */
#pragma once
// Shorthands for the kinds of manifest entries (internal to the module).

#include <string>
#include <utility>
#include <vector>

#include "permissions/permission_set.hpp"

namespace shell::permissions::detail {

inline PermissionEntry allowing(std::string id, std::vector<std::string> commands) {
    PermissionEntry entry;
    entry.identifier = std::move(id);
    entry.commands_allowed = std::move(commands);
    return entry;
}

inline PermissionEntry denying(std::string id, std::vector<std::string> commands) {
    PermissionEntry entry;
    entry.identifier = std::move(id);
    entry.commands_denied = std::move(commands);
    return entry;
}

inline PermissionEntry scope_allowing(std::string id, std::vector<ScopeObject> paths) {
    PermissionEntry entry;
    entry.identifier = std::move(id);
    entry.scope_allow = std::move(paths);
    return entry;
}

inline PermissionEntry scope_denying(std::string id, std::vector<ScopeObject> paths,
                                     std::vector<std::string> platforms) {
    PermissionEntry entry;
    entry.identifier = std::move(id);
    entry.scope_deny = std::move(paths);
    entry.platforms = std::move(platforms);
    return entry;
}

// "allow-" / "deny-" + the command with "_" turned into "-".
inline std::string dashed(std::string command) {
    // Only underscores change and case is kept, so "read_text_file_lines" becomes
    // "read-text-file-lines".
    for (char& c : command) {
        if (c == '_') c = '-';
    }
    return command;
}

inline void add_entry(PermissionManifest& manifest, PermissionEntry entry) {
    // The identifier is copied first because the entry is moved next. With insert_or_assign, a
    // later entry with the same identifier replaces the earlier one.
    std::string id = entry.identifier;
    manifest.permissions.insert_or_assign(std::move(id), std::move(entry));
}

}  // namespace shell::permissions::detail
