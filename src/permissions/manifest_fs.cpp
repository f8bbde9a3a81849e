// The file module's vocabulary: per-command entries, read groups, scope permissions for the
// base folders, and the named sets that combine them.
#include <array>
#include <cctype>

#include "permissions/entries.hpp"
#include "permissions/manifests.hpp"

namespace shell::permissions {

namespace {

using namespace detail;
using Names = std::vector<std::string>;

// Each command gets an allow- and a deny- entry in fs_manifest. These 27 commands account for 54
// of the module's 136 entries.
const Names fs_commands{"copy_file",
                        "create",
                        "exists",
                        "fstat",
                        "ftruncate",
                        "lstat",
                        "mkdir",
                        "open",
                        "read",
                        "read_dir",
                        "read_file",
                        "read_text_file",
                        "read_text_file_lines",
                        "read_text_file_lines_next",
                        "remove",
                        "rename",
                        "seek",
                        "size",
                        "start_accessing_security_scoped_resource",
                        "stat",
                        "stop_accessing_security_scoped_resource",
                        "truncate",
                        "unwatch",
                        "watch",
                        "write",
                        "write_file",
                        "write_text_file"};

// Entries whose allow- form admits more than its own command.
Names allowed_by(const std::string& command) {
    if (command == "read_text_file_lines") return {command, "read_text_file_lines_next"};
    // Writing a whole file also needs open and write, so allow-write-file admits them.
    // deny-write-file still denies only write_file, because the deny side is built from just
    // {command}.
    if (command == "write_file") return {command, "open", "write"};
    return {command};
}

// Each group becomes an entry named by its key, with no allow- prefix, that allows several
// commands at once. The groups overlap but are not nested: read-meta allows size, which read-files
// does not.
const std::array<std::pair<std::string_view, Names>, 4> read_groups{{
    {"read-all",
     {"read_dir", "read_file", "read", "open", "read_text_file", "read_text_file_lines",
      "read_text_file_lines_next", "seek", "stat", "lstat", "fstat", "exists", "watch", "unwatch"}},
    {"read-dirs", {"read_dir", "stat", "lstat", "fstat", "exists"}},
    {"read-files",
     {"read_file", "read", "open", "read_text_file", "read_text_file_lines",
      "read_text_file_lines_next", "seek", "stat", "lstat", "fstat", "exists"}},
    {"read-meta", {"read_dir", "stat", "lstat", "fstat", "exists", "size"}},
}};

// Each of these 25 base names yields three scope entries and six named sets. That makes 75 of the
// entries and 150 of the 155 sets.
const std::array<std::string_view, 25> bases{
    "app",     "appcache", "appconfig", "appdata", "applocaldata", "applog",   "audio",
    "cache",   "config",   "data",      "desktop", "document",     "download", "exe",
    "font",    "home",     "localdata", "log",     "picture",      "public",   "resource",
    "runtime", "temp",     "template",  "video"};

// The folder variables a base stands for.
Names variables_of(std::string_view base) {
    // "app" stands for five folders, so every scope entry built for it lists five variables per
    // pattern. Every other base maps to its own upper-cased variable, for example "applocaldata" →
    // "$APPLOCALDATA".
    if (base == "app") return {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"};
    std::string variable = "$";
    for (const char c : base)
        variable += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return {variable};
}

std::vector<ScopeObject> scope_paths(const Names& variables, std::string_view suffix) {
    std::vector<ScopeObject> out;
    for (const auto& variable : variables) {
        out.push_back({variable});
        if (!suffix.empty()) out.push_back({variable + std::string(suffix)});
    }
    return out;
}

void add_set(PermissionManifest& manifest, std::string id, Names members) {
    // The id is copied into the set before it is moved into the key, so the set's identifier
    // matches its key.
    NamedPermissionSet set{.identifier = id, .description = {}, .permissions = std::move(members)};
    manifest.named_sets.insert_or_assign(std::move(id), std::move(set));
}

}  // namespace

PermissionManifest fs_manifest() {
    PermissionManifest manifest;
    for (const auto& command : fs_commands) {
        add_entry(manifest, allowing("allow-" + dashed(command), allowed_by(command)));
        add_entry(manifest, denying("deny-" + dashed(command), {command}));
    }
    for (const auto& [id, commands] : read_groups) {
        add_entry(manifest, allowing(std::string(id), commands));
    }
    // This entry carries no commands and no scope paths (its scope_allow stays empty), but its
    // name still exists for references.
    add_entry(manifest, allowing("scope", {}));
    for (const std::string_view base_view : bases) {
        const std::string base(base_view);
        const Names variables = variables_of(base);
        add_entry(manifest, scope_allowing("scope-" + base, scope_paths(variables, "/*")));
        add_entry(manifest, scope_allowing("scope-" + base + "-index", scope_paths(variables, "")));
        add_entry(manifest,
                  scope_allowing("scope-" + base + "-recursive", scope_paths(variables, "/**")));
    }
    // A deny scope restricted to the listed platforms. Unlike the base scopes, it names exact
    // paths under $APPLOCALDATA, nine of them here.
    add_entry(manifest, scope_denying("deny-webview-data-linux",
                                      {{"$APPLOCALDATA/CacheStorage/**"},
                                       {"$APPLOCALDATA/cookies"},
                                       {"$APPLOCALDATA/hsts-storage.sqlite"},
                                       {"$APPLOCALDATA/serviceworkers/**"},
                                       {"$APPLOCALDATA/WebKitCache/**"},
                                       {"$APPLOCALDATA/databases/**"},
                                       {"$APPLOCALDATA/localstorage/**"},
                                       {"$APPLOCALDATA/mediakeys/**"},
                                       {"$APPLOCALDATA/storage/**"}},
                                      {"linux"}));
    add_entry(manifest, scope_denying("deny-webview-data-windows", {{"$APPLOCALDATA/EBWebView/**"}},
                                      {"windows"}));

    for (const std::string_view base_view : bases) {
        const std::string base(base_view);
        const std::string scope = "scope-" + base;
        // Set members are only names. write-all is added further down, and the test checks that
        // every member names an entry or set in the finished manifest. The meta sets use the
        // -index scope or the -recursive scope. The read and write sets use the plain scope or the
        // -recursive scope.
        add_set(manifest, "allow-" + base + "-meta", {"read-meta", scope + "-index"});
        add_set(manifest, "allow-" + base + "-meta-recursive", {"read-meta", scope + "-recursive"});
        add_set(manifest, "allow-" + base + "-read", {"read-all", scope});
        add_set(manifest, "allow-" + base + "-read-recursive", {"read-all", scope + "-recursive"});
        add_set(manifest, "allow-" + base + "-write", {"write-all", scope});
        add_set(manifest, "allow-" + base + "-write-recursive",
                {"write-all", scope + "-recursive"});
    }
    add_set(manifest, "create-app-specific-dirs", {"allow-mkdir", "scope-app-index"});
    add_set(
        manifest, "read-app-specific-dirs-recursive",
        {"allow-read-dir", "allow-read-file", "allow-read-text-file", "allow-read-text-file-lines",
         "allow-read-text-file-lines-next", "allow-exists", "scope-app-recursive"});
    add_set(manifest, "deny-default", {"deny-webview-data-linux", "deny-webview-data-windows"});
    const Names write_files{"allow-create", "allow-copy-file",  "allow-remove",
                            "allow-rename", "allow-truncate",   "allow-ftruncate",
                            "allow-write",  "allow-write-file", "allow-write-text-file"};
    // write-all is write-files plus allow-mkdir, giving 10 members against 9.
    Names write_all{"allow-mkdir"};
    write_all.insert(write_all.end(), write_files.begin(), write_files.end());
    add_set(manifest, "write-all", write_all);
    add_set(manifest, "write-files", write_files);

    // Resolving fs:default fails, because create-app-specific-dirs pulls in the scoped entry
    // scope-app-index, as the resolution test expects.
    manifest.default_set = {.identifier = "default",
                            .description = {},
                            .permissions = {"create-app-specific-dirs",
                                            "read-app-specific-dirs-recursive", "deny-default"}};
    return manifest;
}

}  // namespace shell::permissions
