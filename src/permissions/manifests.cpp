// The permission vocabulary of the host modules, built from compact tables of their commands.
#include "permissions/manifests.hpp"

#include <array>

#include "permissions/entries.hpp"

namespace shell::permissions {

namespace {

using namespace detail;
using Names = std::vector<std::string>;

// "allow-<command>" and "deny-<command>" for each command.
void add_allow_deny(PermissionManifest& manifest, const Names& commands) {
    // Each command gives exactly two entries naming only itself. For example, "set_app_theme"
    // gives allow-set-app-theme and deny-set-app-theme, each with {"set_app_theme"}. So n commands
    // make 2n entries, and app's 16 commands make 32.
    for (const auto& command : commands) {
        add_entry(manifest, allowing("allow-" + dashed(command), {command}));
        add_entry(manifest, denying("deny-" + dashed(command), {command}));
    }
}

NamedPermissionSet default_set(Names members) {
    // Every default set carries the identifier "default", so a reference "<manifest>:default"
    // finds it.
    return {.identifier = "default", .description = {}, .permissions = std::move(members)};
}

Names allow_entries(const Names& commands) {
    Names out;
    // The identifiers are built exactly as add_allow_deny builds them. A default member therefore
    // names an existing entry only if its command is also in the module's command list.
    for (const auto& command : commands) out.push_back("allow-" + dashed(command));
    return out;
}

// A core module: allow/deny per command and a default set of allow entries.
PermissionManifest core_module(const Names& commands, const Names& default_commands) {
    PermissionManifest manifest;
    add_allow_deny(manifest, commands);
    // Defaults are passed separately so a module can default to a subset of its commands, as app
    // does (8 of 16), webview (4 of 18) and window (28 of 79). Passing the same list, as event,
    // image, menu, path, resources and tray do, defaults to every command.
    manifest.default_set = default_set(allow_entries(default_commands));
    return manifest;
}

// Order does not matter for the entries, since each is keyed by its identifier.
const Names app_commands{"app_hide",
                         "app_show",
                         "bundle_type",
                         "default_window_icon",
                         "exit",
                         "fetch_data_store_identifiers",
                         "identifier",
                         "name",
                         "register_listener",
                         "remove_data_store",
                         "remove_listener",
                         "set_app_theme",
                         "set_dock_visibility",
                         "supports_multiple_windows",
                         "shell_version",
                         "version"};
// A subset of app_commands: it leaves out, among others, exit, app_hide, app_show and
// set_app_theme.
const Names app_defaults{"version",         "name",
                         "shell_version",   "identifier",
                         "bundle_type",     "register_listener",
                         "remove_listener", "supports_multiple_windows"};

const Names event_commands{"emit", "emit_to", "listen", "unlisten"};
// Names such as "new" and "size" also appear in other tables. Each module builds its own manifest,
// so their allow-/deny- identifiers never share a map.
const Names image_commands{"from_bytes", "from_path", "new", "rgba", "size"};
const Names menu_commands{"append",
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
                          "text"};
const Names path_commands{"basename", "dirname",   "extname", "is_absolute",
                          "join",     "normalize", "resolve", "resolve_directory"};
const Names resources_commands{"close"};
const Names tray_commands{"get_by_id",
                          "new",
                          "remove_by_id",
                          "set_icon",
                          "set_icon_as_template",
                          "set_icon_with_as_template",
                          "set_menu",
                          "set_show_menu_on_left_click",
                          "set_temp_dir_path",
                          "set_title",
                          "set_tooltip",
                          "set_visible"};
const Names webview_commands{"clear_all_browsing_data",
                             "create_webview",
                             "create_webview_window",
                             "get_all_webviews",
                             "internal_toggle_devtools",
                             "print",
                             "reparent",
                             "set_webview_auto_resize",
                             "set_webview_background_color",
                             "set_webview_focus",
                             "set_webview_position",
                             "set_webview_size",
                             "set_webview_zoom",
                             "webview_close",
                             "webview_hide",
                             "webview_position",
                             "webview_show",
                             "webview_size"};
// Four of the 18 webview commands.
const Names webview_defaults{"get_all_webviews", "webview_position", "webview_size",
                             "internal_toggle_devtools"};
const Names window_commands{"activity_name",
                            "available_monitors",
                            "center",
                            "close",
                            "create",
                            "current_monitor",
                            "cursor_position",
                            "destroy",
                            "get_all_windows",
                            "hide",
                            "inner_position",
                            "inner_size",
                            "internal_toggle_maximize",
                            "is_always_on_top",
                            "is_closable",
                            "is_decorated",
                            "is_enabled",
                            "is_focused",
                            "is_fullscreen",
                            "is_maximizable",
                            "is_maximized",
                            "is_minimizable",
                            "is_minimized",
                            "is_resizable",
                            "is_visible",
                            "maximize",
                            "minimize",
                            "monitor_from_point",
                            "outer_position",
                            "outer_size",
                            "primary_monitor",
                            "request_user_attention",
                            "scale_factor",
                            "scene_identifier",
                            "set_always_on_bottom",
                            "set_always_on_top",
                            "set_background_color",
                            "set_badge_count",
                            "set_badge_label",
                            "set_closable",
                            "set_content_protected",
                            "set_cursor_grab",
                            "set_cursor_icon",
                            "set_cursor_position",
                            "set_cursor_visible",
                            "set_decorations",
                            "set_effects",
                            "set_enabled",
                            "set_focus",
                            "set_focusable",
                            "set_fullscreen",
                            "set_fullscreen_on_monitor",
                            "set_icon",
                            "set_ignore_cursor_events",
                            "set_max_size",
                            "set_maximizable",
                            "set_min_size",
                            "set_minimizable",
                            "set_overlay_icon",
                            "set_position",
                            "set_progress_bar",
                            "set_resizable",
                            "set_shadow",
                            "set_simple_fullscreen",
                            "set_size",
                            "set_size_constraints",
                            "set_skip_taskbar",
                            "set_theme",
                            "set_title",
                            "set_title_bar_style",
                            "set_visible_on_all_workspaces",
                            "show",
                            "start_dragging",
                            "start_resize_dragging",
                            "theme",
                            "title",
                            "toggle_maximize",
                            "unmaximize",
                            "unminimize"};
// The queries among the window commands.
const Names window_defaults{"get_all_windows",    "scale_factor",
                            "inner_position",     "outer_position",
                            "inner_size",         "outer_size",
                            "is_fullscreen",      "is_minimized",
                            "is_maximized",       "is_focused",
                            "is_decorated",       "is_resizable",
                            "is_maximizable",     "is_minimizable",
                            "is_closable",        "is_visible",
                            "is_enabled",         "title",
                            "current_monitor",    "primary_monitor",
                            "monitor_from_point", "available_monitors",
                            "cursor_position",    "theme",
                            "is_always_on_top",   "activity_name",
                            "scene_identifier",   "internal_toggle_maximize"};
// The updater defaults to all four of these.
const Names updater_commands{"check", "download", "download_and_install", "install"};

PermissionManifest core_manifest() {
    PermissionManifest manifest;
    // The core manifest has no entries of its own. Its default only points at each core module's
    // default in another manifest. Those manifest names contain a colon themselves, so the
    // identifier is whatever follows the last colon.
    manifest.default_set =
        default_set({"core:path:default", "core:event:default", "core:window:default",
                     "core:webview:default", "core:app:default", "core:image:default",
                     "core:resources:default", "core:menu:default", "core:tray:default"});
    return manifest;
}

PermissionManifest dialog_manifest() {
    PermissionManifest manifest;
    // Three real commands, giving six entries.
    add_allow_deny(manifest, {"message", "open", "save"});
    // Asking and confirming are message boxes too.
    for (const std::string kind : {"ask", "confirm"}) {
        // Ask and confirm only add names: both their allow and their deny entries act on the
        // message command. The resolution test shows that dialog:default plus dialog:deny-ask
        // yields three grants and one denial, for plugin:dialog|message.
        add_entry(manifest, allowing("allow-" + kind, {"message"}));
        add_entry(manifest, denying("deny-" + kind, {"message"}));
    }
    // Only allow- entries, so resolving dialog:default produces grants and no denials.
    manifest.default_set = default_set({"allow-message", "allow-save", "allow-open"});
    return manifest;
}

PermissionManifest updater_manifest() {
    PermissionManifest manifest;
    add_allow_deny(manifest, updater_commands);
    manifest.default_set = default_set(
        {"allow-check", "allow-download", "allow-install", "allow-download-and-install"});
    return manifest;
}

}  // namespace

// Declared at namespace scope, outside the unnamed namespace, so it names the externally linked
// definition instead of a new internal function.
PermissionManifest fs_manifest();  // manifest_fs.cpp

// The order of emplacement becomes the vector's order, which the test checks row by row: 13
// manifests, "core" first and "updater" last.
std::vector<std::pair<std::string, PermissionManifest>> build_manifests() {
    std::vector<std::pair<std::string, PermissionManifest>> out;
    out.emplace_back("core", core_manifest());
    out.emplace_back("core:app", core_module(app_commands, app_defaults));
    out.emplace_back("core:event", core_module(event_commands, event_commands));
    out.emplace_back("core:image", core_module(image_commands, image_commands));
    out.emplace_back("core:menu", core_module(menu_commands, menu_commands));
    out.emplace_back("core:path", core_module(path_commands, path_commands));
    out.emplace_back("core:resources", core_module(resources_commands, resources_commands));
    out.emplace_back("core:tray", core_module(tray_commands, tray_commands));
    out.emplace_back("core:webview", core_module(webview_commands, webview_defaults));
    out.emplace_back("core:window", core_module(window_commands, window_defaults));
    out.emplace_back("dialog", dialog_manifest());
    out.emplace_back("fs", fs_manifest());
    out.emplace_back("updater", updater_manifest());
    return out;
}

std::string module_of_manifest(std::string_view manifest_name) {
    // 5 is the length of "core:". So "core:window" → "window" and "fs" stays "fs", while bare
    // "core" is kept because it lacks the colon.
    if (manifest_name.starts_with("core:")) manifest_name.remove_prefix(5);
    return std::string(manifest_name);
}

}  // namespace shell::permissions
