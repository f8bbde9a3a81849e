/*
 * Checks the compiled-in configuration against fixed expectations: the policy's text and where the
 * service origin sits in it, agreement between the shell version and the front end's APP_VERSION
 * source, the window's departures from WindowSettings defaults, the identity values, and the
 * updater settings. The updater check uses libsodium both to validate a minisign public-key file
 * and to build a throwaway one. SHELL_EXPECTED_SERVICE_ORIGIN and SHELL_SOURCE_DIR come from the
 * build.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "context/application_context.hpp"

namespace shell {
namespace {

TEST(Policy, IsTheSixDirectivesWithTheServiceOnlyInConnectSrc) {
    EXPECT_EQ(content_security_policy("https://api.example.cn"),
              "default-src 'self'; img-src 'self' blob: data:; style-src 'self' 'unsafe-inline'; "
              "connect-src 'self' ipc: http://ipc.localhost https://api.example.cn "
              "http://127.0.0.1:1420; font-src 'self' data:; script-src 'self'");

    const auto config = shell_config();
    ASSERT_TRUE(config.content_security_policy.has_value());
    const std::string& policy = *config.content_security_policy;
    const std::string origin(build_settings::service_origin());
    EXPECT_EQ(origin, SHELL_EXPECTED_SERVICE_ORIGIN);
    EXPECT_EQ(policy, content_security_policy(origin));
    // The origin must fall between "connect-src " and the next ';', and must not occur a second
    // time anywhere in the policy.
    const auto connect = policy.find("connect-src ");
    const auto connect_end = policy.find(';', connect);
    const auto at = policy.find(origin);
    EXPECT_TRUE(at > connect && at < connect_end);
    EXPECT_EQ(policy.find(origin, at + 1), std::string::npos);
    // A trailing slash here would give "origin/" inside connect-src.
    EXPECT_FALSE(origin.ends_with('/'));
}

// A missing file yields an empty string, and the regex assertion below then fails.
std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// Changing the version means updating both config.version and APP_VERSION in the front end's
// version.ts, or this test fails.
TEST(Versions, ShellPackageAndFrontEndAgree) {
    const auto config = shell_config();
    const auto package = text::parse_semantic_version(config.version);
    ASSERT_TRUE(package.has_value());
    EXPECT_EQ(config.version, "0.2.7");
    EXPECT_EQ(*package, (SemanticVersion{0, 2, 7, {}, {}}));

    const std::string source = read_text(SHELL_SOURCE_DIR "/web/frame/version.ts");
    std::smatch match;
    // The first capture group is the quoted text after "APP_VERSION =", with any amount of
    // whitespace around '='.
    ASSERT_TRUE(std::regex_search(source, match, std::regex(R"re(APP_VERSION\s*=\s*"([^"]+)")re")));
    EXPECT_EQ(match[1], config.version);
}

TEST(Window, DiffersFromTheDefaultsOnlyInTitleAndSizes) {
    const WindowSettings window = main_window_settings();
    WindowSettings expected;
    expected.title = "澄禾显微AI";
    expected.width = 1440;
    expected.height = 960;
    expected.minWidth = 560;
    expected.minHeight = 640;
    EXPECT_EQ(window, expected);

    // What the defaults mean for this window.
    EXPECT_EQ(window.label, "main");
    EXPECT_EQ(window.url, "index.html");
    EXPECT_TRUE(window.create && window.visible && window.focus && window.decorations &&
                window.resizable && window.maximizable && window.minimizable && window.closable);
    EXPECT_FALSE(window.center || window.fullscreen || window.maximized || window.useHttpsScheme ||
                 window.incognito || window.zoomHotkeysEnabled);
    // Each optional here tests true only when set, so this asserts they all stay unset.
    EXPECT_FALSE(window.x || window.y || window.maxWidth || window.maxHeight || window.theme ||
                 window.proxyUrl || window.devtools || window.dataDirectory);

    const auto config = shell_config();
    ASSERT_EQ(config.window_settings.size(), 1u);
    EXPECT_EQ(config.window_settings.front(), window);
}

TEST(Config, HoldsTheIdentityAndBuildTimeValues) {
    const auto config = shell_config();
    EXPECT_EQ(config.product_name, "澄禾显微AI");
    EXPECT_EQ(config.identifier, "com.velmoc.water");
    EXPECT_EQ(config.dev_server_url, "http://localhost:1420/");
    EXPECT_EQ(config.front_end_dir, "../dist");
    EXPECT_EQ(config.bundle_icons,
              (std::vector<std::string>{"icons/tavirel.ico", "icons/tavirel.png"}));
    ASSERT_EQ(config.module_settings.size(), 1u);
    EXPECT_TRUE(config.module_settings.contains("updater"));
}

// A minisign public-key file: "untrusted comment: …" and "Ed" + 8-byte key id + 32-byte key.
bool is_minisign_public_key(std::string_view base64) {
    // Decoding never produces more bytes than the Base64 text has characters, so a 152-byte buffer
    // is always enough.
    if (base64.size() != 152 || sodium_init() < 0) return false;
    std::string file(base64.size(), '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(file.data()), file.size(), base64.data(),
                          base64.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        return false;
    }
    file.resize(length);
    const auto newline = file.find('\n');
    // The file needs the comment line, then a second line holding the Base64 key record.
    if (!file.starts_with("untrusted comment: ") || newline == std::string::npos) return false;
    std::string line = file.substr(newline + 1);
    // Only one trailing newline is removed before decoding the second line.
    if (line.ends_with('\n')) line.pop_back();
    unsigned char key[64];
    std::size_t key_length = 0;
    if (sodium_base642bin(key, sizeof key, line.data(), line.size(), nullptr, &key_length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        return false;
    }
    // 42 bytes are "Ed", an 8-byte key id and a 32-byte Ed25519 public key.
    return key_length == 42 && key[0] == 'E' && key[1] == 'd';
}

// The same form made from a throwaway key pair.
std::string throwaway_public_key() {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    // The key id bytes are fixed, and the public key fills offsets 10 to 41.
    unsigned char raw[42] = {'E', 'd', 1, 2, 3, 4, 5, 6, 7, 8};
    std::copy(pk, pk + sizeof pk, raw + 10);
    // ENCODED_LEN counts the terminating NUL, so the buffer is one byte larger than the text.
    char line[sodium_base64_ENCODED_LEN(42, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(line, sizeof line, raw, sizeof raw, sodium_base64_VARIANT_ORIGINAL);
    // The comment line is 56 bytes and the 42-byte record encodes to 56 characters, so with two
    // newlines the file is 113 bytes. 113 bytes encode to 152 characters, which is the length
    // is_minisign_public_key requires.
    const std::string file =
        "untrusted comment: minisign public key 0807060504030201\n" + std::string(line) + "\n";
    std::string out(sodium_base64_ENCODED_LEN(file.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(file.data()),
                      file.size(), sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();  // the terminating NUL
    return out;
}

TEST(Updater, SettingsCarryOneHttpsEndpointAndTheKey) {
    ASSERT_EQ(sodium_init() >= 0, true);
    const std::string key = throwaway_public_key();
    ASSERT_TRUE(is_minisign_public_key(key));
    // 152 'A's decode to zero bytes, so the text lacks the comment prefix.
    EXPECT_FALSE(is_minisign_public_key(std::string(152, 'A')));
    // Dropping 4 characters leaves 148, which fails the length check.
    EXPECT_FALSE(is_minisign_public_key(key.substr(4)));
    EXPECT_EQ(updater_settings("https://updates.example.cn", key).dump(),
              R"({"endpoints":["https://updates.example.cn/updates/latest.json"],"pubkey":")" +
                  key + R"(","windows":{"installMode":"passive"}})");

    const auto config = shell_config();
    const auto& settings = config.module_settings.at("updater");
    ASSERT_EQ(settings.at("endpoints").size(), 1u);
    const std::string endpoint = settings.at("endpoints").at(0);
    EXPECT_TRUE(endpoint.starts_with("https://")) << endpoint;
    EXPECT_EQ(endpoint, std::string(build_settings::update_origin()) + "/updates/latest.json");
    EXPECT_TRUE(is_minisign_public_key(settings.at("pubkey").get<std::string>()));
    EXPECT_EQ(settings.size(), 3u);
}

}  // namespace
}  // namespace shell
