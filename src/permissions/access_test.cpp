/*
 * Tests how the program's permission set admits or refuses calls by command key, window label,
 * webview label and call origin. Both check_command_access and authorize_call are checked,
 * including how authorize_call routes calls to the application, the channel fetch or a plugin.
 * Other tests cover denials taking precedence over grants, window-label patterns, and the rules
 * decide_origin uses to mark a URL as the shell's own local content. Tests that alter the
 * permission set copy it first, so the shared set stays as built.
 */
#include <gtest/gtest.h>

#include "permissions/manifests.hpp"
#include "permissions/permission_set.hpp"

namespace shell::permissions {
namespace {

const PermissionSet& program_set() {
    // Built once on first use and shared by every test.
    static const PermissionSet set = *build_permission_set();
    return set;
}

constexpr const char* page = "http://shell.localhost/index.html";
constexpr const char* remote = "https://evil.example/";

struct AccessCase {
    std::string key;
    std::string window;
    std::string url;
    bool admitted;
    friend void PrintTo(const AccessCase& c, std::ostream* out) {
        *out << c.key << " from " << c.window << " at " << c.url;
    }
};

class Access : public ::testing::TestWithParam<AccessCase> {};

TEST_P(Access, AdmitsOnlyGrantedKeysFromTheMainWindowsLocalPage) {
    const AccessCase& c = GetParam();
    // The configured local origin and the served names "shell" and "ipc" decide whether the URL
    // counts as local.
    const CallOrigin origin = decide_origin(c.url, "http://shell.localhost", {"shell", "ipc"});
    // A webview label of "any-webview" here and "main" below must give the same verdict, so none
    // of these grants depends on the webview label.
    const auto grants = check_command_access(program_set(), c.key, c.window, "any-webview", origin);
    EXPECT_EQ(grants.has_value(), c.admitted);
    const auto call = authorize_call(program_set(), c.key, c.window, "main", origin);
    ASSERT_EQ(call.has_value(), c.admitted);
    if (!c.admitted) {
        // Each refusal carries the same message format, naming the key exactly as given.
        EXPECT_EQ(call.error(), "Command " + c.key + " not allowed by ACL");
    }
}

const AccessCase access_cases[] = {
    // What the page itself calls.
    {"plugin:dialog|save", "main", page, true},
    {"plugin:fs|write_file", "main", page, true},
    {"plugin:updater|check", "main", page, true},
    {"plugin:updater|download_and_install", "main", page, true},
    {"plugin:resources|close", "main", page, true},
    // Granted alongside.
    {"plugin:fs|open", "main", page, true},
    {"plugin:fs|write", "main", page, true},
    {"plugin:updater|install", "main", page, true},
    {"plugin:window|title", "main", page, true},
    {"plugin:app|shell_version", "main", page, true},
    // Listed by a manifest, granted by nothing.
    {"plugin:dialog|open", "main", page, false},
    {"plugin:dialog|message", "main", page, false},
    {"plugin:fs|read", "main", page, false},
    {"plugin:fs|seek", "main", page, false},
    {"plugin:fs|fstat", "main", page, false},
    {"plugin:fs|ftruncate", "main", page, false},
    {"plugin:fs|read_file", "main", page, false},
    {"plugin:window|set_title", "main", page, false},
    {"plugin:window|close", "main", page, false},
    {"plugin:app|exit", "main", page, false},
    {"plugin:webview|create_webview", "main", page, false},
    // Keys compare byte for byte.
    {"plugin:FS|write_file", "main", page, false},
    {"plugin:fs|writeFile", "main", page, false},
    {"plugin:fs|write_file ", "main", page, false},
    {"plugin:fs|write-file", "main", page, false},
    {"plugin:shell|open", "main", page, false},
    // Only the window "main".
    {"plugin:dialog|save", "Main", page, false},
    {"plugin:dialog|save", "main2", page, false},
    {"plugin:dialog|save", "", page, false},
    // Remote pages get nothing, whatever they are called.
    {"plugin:dialog|save", "main", remote, false},
    {"plugin:dialog|save", "main", "http://shell.localhost.evil.example/", false},
    {"plugin:dialog|save", "main", "http://evilshell.localhost/", false},
    {"plugin:dialog|save", "main", "https://shell.localhost/", false},
    {"plugin:dialog|save", "main", "http://shell.localhost:8080/", false},
    {"plugin:dialog|save", "main", "shell://localhost@evil/", false},
    {"plugin:dialog|save", "main", "", false},
    {"plugin:dialog|save", "main", "about:blank", false},
};

INSTANTIATE_TEST_SUITE_P(Table, Access, ::testing::ValuesIn(access_cases));

TEST(Routing, ApplicationKeysAndTheChannelFetch) {
    const auto local = CallOrigin::local_content(page);
    const auto outside = CallOrigin::remote(remote);
    using Route = Admission::Route;

    // A key without "plugin:" from the local page goes to the application unchecked.
    const auto app = authorize_call(program_set(), "greet", "other", "x", local);
    ASSERT_TRUE(app.has_value());
    EXPECT_EQ(app->route, Route::application);
    // From a remote page it is checked, and nothing grants it.
    const auto remote_app = authorize_call(program_set(), "greet", "main", "main", outside);
    ASSERT_FALSE(remote_app.has_value());
    EXPECT_EQ(remote_app.error(), "Command greet not allowed by ACL");
    // The channel fetch is admitted from anywhere.
    for (const auto& origin : {local, outside}) {
        const auto fetch =
            authorize_call(program_set(), "plugin:__SHELL_CHANNEL__|fetch", "other", "x", origin);
        ASSERT_TRUE(fetch.has_value());
        EXPECT_EQ(fetch->route, Route::channel_fetch);
    }
    const auto granted = authorize_call(program_set(), "plugin:dialog|save", "main", "x", local);
    ASSERT_TRUE(granted.has_value());
    EXPECT_EQ(granted->route, Route::plugin);
    // An admitted plugin call carries the grant list the program set holds for its key.
    EXPECT_EQ(granted->grants, program_set().grants.at("plugin:dialog|save"));
}

TEST(Routing, ApplicationKeysAreCheckedOnceTheProgramDeclaresPermissions) {
    PermissionSet set = program_set();
    // Once the set has an application manifest, application keys need a grant; "greet" has none,
    // so it is refused.
    set.has_application_manifest = true;
    EXPECT_FALSE(authorize_call(set, "greet", "main", "main", CallOrigin::local_content(page)));
}

TEST(Denials, WinOverGrantsAndIgnoreWindows) {
    PermissionSet set = program_set();
    // A denial matching local content refuses the key for the main window, even though the program
    // set grants it.
    set.denials["plugin:dialog|save"] = {PermissionGrant{{true, {}}, {}, {}, std::nullopt}};
    EXPECT_FALSE(check_command_access(set, "plugin:dialog|save", "main", "main",
                                      CallOrigin::local_content(page)));
    // A denial limited to a remote URL pattern leaves a local call admitted.
    set.denials["plugin:fs|write_file"] = {
        PermissionGrant{{false, "https://evil.example/*"}, {}, {}, std::nullopt}};
    EXPECT_TRUE(check_command_access(set, "plugin:fs|write_file", "main", "main",
                                     CallOrigin::local_content(page)));
}

TEST(Grants, MatchWebviewPatternsAndRemoteContexts) {
    PermissionSet set;
    set.grants["plugin:x|y"] = {
        PermissionGrant{{true, {}}, {}, {WindowPattern("preview-*")}, std::nullopt},
        PermissionGrant{{false, "https://docs.example/*"}, {WindowPattern("main")}, {}, 7},
    };
    const auto local = CallOrigin::local_content(page);
    // Admitted by the first grant through the webview label "preview-1", although the window
    // "other" matches nothing.
    EXPECT_TRUE(check_command_access(set, "plugin:x|y", "other", "preview-1", local));
    // The first grant does not match the webview "editor", and the second grant matches only a
    // remote origin, so this local call is refused.
    EXPECT_FALSE(check_command_access(set, "plugin:x|y", "main", "editor", local));
    // The second grant admits the window "main" from a matching remote URL. Only that grant comes
    // back, carrying its scope id 7.
    const auto docs = check_command_access(set, "plugin:x|y", "main", "editor",
                                           CallOrigin::remote("https://docs.example/a"));
    ASSERT_TRUE(docs.has_value());
    ASSERT_EQ(docs->size(), 1u);
    EXPECT_EQ(docs->front().scope_id, 7u);
    EXPECT_FALSE(check_command_access(set, "plugin:x|y", "main", "editor",
                                      CallOrigin::remote("https://docs.example.evil/a")));
}

TEST(WindowPatterns, MatchTheWholeLabel) {
    // Patterns match the whole label, case-sensitively. '*' matches any run, including an empty
    // one ("*" matches ""). "pre-*" needs the "-", so "pre" fails. An empty pattern matches only
    // an empty label.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"main", "main", true},   {"main", "main2", false}, {"main", "mai", false},
        {"main", "MAIN", false},  {"*", "", true},          {"*", "anything", true},
        {"pre-*", "pre-1", true}, {"pre-*", "pre", false},  {"*-x", "a-b-x", true},
        {"a*b*c", "aXbYc", true}, {"a*b*c", "aXbY", false}, {"", "", true},
    };
    for (const auto& [pattern, label, expected] : cases) {
        EXPECT_EQ(WindowPattern(pattern).matches(label), expected) << pattern << " / " << label;
    }
}

TEST(Origins, LocalOnlyForTheShellsOwnOrigins) {
    // A URL is local when its scheme, host and port match the configured origin or a served name's
    // own form. The host compares without regard to case, and an explicit default port 80 is
    // accepted.
    const std::vector<std::string> served{"shell", "ipc"};
    const std::tuple<const char*, const char*, bool> cases[] = {
        // The configured origin (Windows) and the scheme's own form (WebKitGTK).
        {"http://shell.localhost", "http://shell.localhost/index.html", true},
        {"http://shell.localhost", "http://shell.localhost", true},
        {"http://shell.localhost", "http://SHELL.localhost/recognize?x#y", true},
        {"http://shell.localhost", "http://shell.localhost:80/", true},
        {"http://shell.localhost", "http://ipc.localhost/plugin", true},
        {"shell://localhost", "shell://localhost/index.html", true},
        {"shell://localhost", "shell://localhost", true},
        {"shell://localhost", "shell://ipc.localhost/", true},
        // Look-alikes.
        {"http://shell.localhost", "http://shell.localhost.evil.example/", false},
        {"http://shell.localhost", "http://shell.localhost@evil.example/", false},
        {"http://shell.localhost", "http://evil.example/?http://shell.localhost/", false},
        {"http://shell.localhost", "http://evil.example\\@shell.localhost/", false},
        {"http://shell.localhost", "http://evilshell.localhost/", false},
        {"http://shell.localhost", "http://other.localhost/", false},
        {"http://shell.localhost", "https://shell.localhost/", false},
        {"http://shell.localhost", "http://shell.localhost:1420/", false},
        {"http://shell.localhost", "shell://localhost/", false},
        {"http://shell.localhost", "file:///index.html", false},
        {"http://shell.localhost", "http:shell.localhost", false},
        {"http://shell.localhost", "", false},
        {"shell://localhost", "shell://localhost@evil/", false},
        {"shell://localhost", "shell://localhost.evil/", false},
        {"shell://localhost", "shell://localhost\\@evil/", false},
        {"shell://localhost", "shell://localhost:99/", false},
        {"shell://localhost", "http://shell.localhost/", false},
        {"shell://localhost", "shells://localhost/", false},
    };
    for (const auto& [local_origin, url, local] : cases) {
        const CallOrigin origin = decide_origin(url, local_origin, served);
        EXPECT_EQ(origin.local, local) << local_origin << " / " << url;
        // The origin keeps the URL exactly as given, whether or not it is local.
        EXPECT_EQ(origin.url, url);
    }
}

}  // namespace
}  // namespace shell::permissions
