/*
 * Tests for the manifest tables and for permission resolution. They check per-manifest counts in
 * build order, that every set member resolves, the file module's departures from the one-command
 * rule, and the final grants against an independently written list. They also check the errors and
 * denials from resolve_permissions. manifest_map turns build_manifests' vector into the map with
 * the transparent comparator that resolve_permissions takes.
 */
#include "permissions/manifests.hpp"

#include <gtest/gtest.h>

#include <set>

namespace shell::permissions {
namespace {

std::map<std::string, PermissionManifest, std::less<>> manifest_map() {
    std::map<std::string, PermissionManifest, std::less<>> out;
    // emplace keeps the first manifest of any repeated name, and build_manifests produces none.
    for (auto& [name, manifest] : build_manifests()) out.emplace(name, std::move(manifest));
    return out;
}

TEST(Manifests, HaveTheirEntriesAndSetsInBuildOrder) {
    struct Row {
        const char* name;
        std::size_t entries;
        std::size_t named_sets;
        std::size_t default_members;
    };
    // These counts follow from the builders. A core module has twice its commands as entries. For
    // fs, 54 + 4 groups + scope + 75 base scopes + 2 deny scopes = 136 entries and 150 + 5 sets.
    // core holds only its nine-member default.
    const Row rows[] = {
        {"core", 0, 0, 9},           {"core:app", 32, 0, 8},   {"core:event", 8, 0, 4},
        {"core:image", 10, 0, 5},    {"core:menu", 44, 0, 22}, {"core:path", 16, 0, 8},
        {"core:resources", 2, 0, 1}, {"core:tray", 24, 0, 12}, {"core:webview", 36, 0, 4},
        {"core:window", 158, 0, 28}, {"dialog", 10, 0, 3},     {"fs", 136, 155, 3},
        {"updater", 8, 0, 4},
    };
    const auto manifests = build_manifests();
    ASSERT_EQ(manifests.size(), std::size(rows));
    std::size_t entries = 0, sets = 0;
    for (std::size_t i = 0; i < manifests.size(); ++i) {
        const auto& [name, manifest] = manifests[i];
        SCOPED_TRACE(name);
        EXPECT_EQ(name, rows[i].name);
        EXPECT_EQ(manifest.permissions.size(), rows[i].entries);
        EXPECT_EQ(manifest.named_sets.size(), rows[i].named_sets);
        EXPECT_EQ(manifest.default_set.identifier, "default");
        EXPECT_EQ(manifest.default_set.permissions.size(), rows[i].default_members);
        // The builders key every entry and set by its own identifier, so each key must equal that
        // identifier.
        for (const auto& [id, entry] : manifest.permissions) EXPECT_EQ(entry.identifier, id);
        for (const auto& [id, set] : manifest.named_sets) EXPECT_EQ(set.identifier, id);
        entries += manifest.permissions.size();
        sets += manifest.named_sets.size();
    }
    // 484 is the sum of the entries column above, and 155 is fs alone, since no other manifest has
    // named sets.
    EXPECT_EQ(entries, 484u);
    EXPECT_EQ(sets, 155u);
}

TEST(Manifests, EveryDefaultSetAndNamedSetMemberExists) {
    const auto manifests = manifest_map();
    for (const auto& [name, manifest] : manifests) {
        // A copy, so the default set can be checked in the same loop as the named sets without
        // changing the manifest.
        auto sets = manifest.named_sets;
        sets.emplace("default", manifest.default_set);
        for (const auto& [id, set] : sets) {
            for (const auto& member : set.permissions) {
                SCOPED_TRACE(name + ":" + id + " → " + member);
                if (member.find(':') != std::string::npos) {
                    // The split is at the last colon because manifest names such as "core:path"
                    // contain one. So "core:path:default" → manifest "core:path" and identifier
                    // "default". Only default references are expected across manifests.
                    const auto colon = member.rfind(':');
                    const auto other = manifests.find(member.substr(0, colon));
                    ASSERT_NE(other, manifests.end());
                    EXPECT_EQ(member.substr(colon + 1), "default");
                } else {
                    // A member without a colon must name an entry or a named set of the same
                    // manifest.
                    EXPECT_TRUE(manifest.permissions.contains(member) ||
                                manifest.named_sets.contains(member));
                }
            }
        }
    }
}

TEST(Manifests, FileModuleEntriesThatDepartFromTheRule) {
    const auto manifests = manifest_map();
    const auto& fs = manifests.at("fs");
    using Names = std::vector<std::string>;
    EXPECT_EQ(fs.permissions.at("allow-write-file").commands_allowed,
              (Names{"write_file", "open", "write"}));
    EXPECT_EQ(fs.permissions.at("allow-read-text-file-lines").commands_allowed,
              (Names{"read_text_file_lines", "read_text_file_lines_next"}));
    EXPECT_EQ(fs.permissions.at("deny-write-file").commands_denied, (Names{"write_file"}));
    EXPECT_EQ(fs.permissions.at("read-meta").commands_allowed,
              (Names{"read_dir", "stat", "lstat", "fstat", "exists", "size"}));

    const auto paths = [&](const char* id) {
        Names out;
        // Dereferences scope_allow directly, so the lambda only suits the scope- entries, which
        // always set it.
        for (const auto& scope : *fs.permissions.at(id).scope_allow) out.push_back(scope.path);
        return out;
    };
    EXPECT_EQ(paths("scope-exe"), (Names{"$EXE", "$EXE/*"}));
    EXPECT_EQ(paths("scope-applocaldata-index"), (Names{"$APPLOCALDATA"}));
    EXPECT_EQ(paths("scope-home-recursive"), (Names{"$HOME", "$HOME/**"}));
    EXPECT_EQ(paths("scope-app-index"),
              (Names{"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"}));
    EXPECT_EQ(paths("scope-app").size(), 10u);
    EXPECT_FALSE(fs.permissions.at("scope").scope_allow.has_value());
    EXPECT_EQ(fs.permissions.at("deny-webview-data-windows").platforms, Names{"windows"});
    EXPECT_EQ(fs.permissions.at("deny-webview-data-linux").scope_deny->size(), 9u);

    EXPECT_EQ(fs.named_sets.at("allow-temp-write-recursive").permissions,
              (Names{"write-all", "scope-temp-recursive"}));
    EXPECT_EQ(fs.named_sets.at("write-all").permissions.size(), 10u);
    EXPECT_EQ(fs.named_sets.at("write-files").permissions.size(), 9u);

    const auto& dialog = manifests.at("dialog");
    EXPECT_EQ(dialog.permissions.at("allow-confirm").commands_allowed, Names{"message"});
    EXPECT_EQ(dialog.permissions.at("deny-ask").commands_denied, Names{"message"});
}

// What the page may call, written out independently of the manifests.
std::set<std::string> expected_grant_keys() {
    // Written by hand instead of derived from the tables, so a change to a table or to the granted
    // references shows up as a mismatch.
    const std::map<std::string, std::vector<std::string>> rows{
        {"app",
         {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
          "shell_version", "supports_multiple_windows", "version"}},
        {"dialog", {"save"}},
        {"event", {"emit", "emit_to", "listen", "unlisten"}},
        {"fs", {"open", "write", "write_file"}},
        {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
        {"menu",
         {"append",
          "create_default",
          "get",
          "insert",
          "is_checked",
          "is_enabled",
          "items",
          "new",
          "popup",
          "prepend",
          "remove",
          "remove_at",
          "set_accelerator",
          "set_as_app_menu",
          "set_as_help_menu_for_nsapp",
          "set_as_window_menu",
          "set_as_windows_menu_for_nsapp",
          "set_checked",
          "set_enabled",
          "set_icon",
          "set_text",
          "text"}},
        {"path",
         {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
          "resolve_directory"}},
        {"resources", {"close"}},
        {"tray",
         {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
          "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
          "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
        {"updater", {"check", "download", "download_and_install", "install"}},
        {"webview",
         {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
        {"window",
         {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
          "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
          "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
          "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
          "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
          "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
          "scale_factor",       "scene_identifier",   "theme",           "title"}},
    };
    std::set<std::string> keys;
    for (const auto& [module, commands] : rows) {
        // Keys take the form "plugin:<module>|<command>", using the module name without any
        // "core:" prefix.
        for (const auto& command : commands) keys.insert("plugin:" + module + "|" + command);
    }
    return keys;
}

TEST(Grants, AreExactlyTheResolutionOfTheFourReferences) {
    const auto set = build_permission_set();
    ASSERT_TRUE(set.has_value()) << set.error();
    std::set<std::string> keys;
    for (const auto& [key, grants] : set->grants) {
        keys.insert(key);
        // Each command key holds exactly one grant: for window "main", on local content, with no
        // webviews and no scope.
        ASSERT_EQ(grants.size(), 1u) << key;
        const PermissionGrant& grant = grants.front();
        EXPECT_TRUE(grant.context.local) << key;
        EXPECT_EQ(grant.windows, std::vector{WindowPattern("main")}) << key;
        EXPECT_TRUE(grant.webviews.empty()) << key;
        EXPECT_FALSE(grant.scope_id.has_value()) << key;
    }
    const auto expected = expected_grant_keys();
    // 100 = 8 + 1 + 4 + 3 + 5 + 22 + 8 + 1 + 12 + 4 + 4 + 28, the sizes of the rows above.
    ASSERT_EQ(expected.size(), 100u);
    EXPECT_EQ(keys, expected);
    EXPECT_TRUE(set->denials.empty());
    EXPECT_TRUE(set->command_scopes.empty());
    EXPECT_TRUE(set->module_scopes.empty());
    EXPECT_FALSE(set->has_application_manifest);
    EXPECT_EQ(set->manifests.size(), 13u);
}

TEST(Resolution, FailsLoudlyOnReferencesItCannotHonour) {
    auto manifests = manifest_map();
    // A cycle through both reference forms: a names bare "b", and b names "loop:a". Resolving
    // loop:a must report the cycle instead of recursing forever.
    manifests["loop"].named_sets["a"] = {"a", "", {"b"}};
    manifests["loop"].named_sets["b"] = {"b", "", {"loop:a"}};
    const std::pair<std::string, std::string> cases[] = {
        {"nowhere:default", "unknown permission manifest: nowhere"},
        {"dialog:allow-everything", "unknown permission: dialog:allow-everything"},
        {"dialog", "malformed permission reference: dialog"},
        {"dialog:", "malformed permission reference: dialog:"},
        {"loop:a", "permission set includes itself: loop:a"},
        // A scoped permission would become an unscoped grant; refuse it.
        {"fs:allow-home-read", "scoped permissions cannot be granted: fs:scope-home"},
        {"fs:default", "scoped permissions cannot be granted: fs:scope-app-index"},
    };
    for (const auto& [reference, error] : cases) {
        // Each case is resolved alone, for the default window.
        const auto resolved = resolve_permissions(manifests, {reference});
        ASSERT_FALSE(resolved.has_value()) << reference;
        EXPECT_EQ(resolved.error(), error);
    }
}

TEST(Resolution, TurnsDeniedCommandsIntoDenials) {
    const auto resolved =
        resolve_permissions(manifest_map(), {"dialog:default", "dialog:deny-ask"});
    ASSERT_TRUE(resolved.has_value());
    // dialog:default grants message, save and open. deny-ask adds one denial for message without
    // removing its grant.
    EXPECT_EQ(resolved->grants.size(), 3u);
    ASSERT_EQ(resolved->denials.size(), 1u);
    EXPECT_TRUE(resolved->denials.contains("plugin:dialog|message"));
}

}  // namespace
}  // namespace shell::permissions
