// The context built with this build's front end, and that front end as the shell serves it.
#include <gtest/gtest.h>

#include "assets/compiled_table.hpp"
#include "assets/serve.hpp"
#include "assets/test_support.hpp"
#include "context/application_context.hpp"

namespace shell {
namespace {

using assets::Bytes;

// The context is built once for the whole suite from the compiled table with no icon decoder, and
// every test reads the same heap object, which is freed in TearDownTestSuite.
class BuiltFrontEnd : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        auto built = build_application_context(assets::compiled_file_table());
        ASSERT_TRUE(built.has_value()) << built.error();
        context = new ApplicationContext(std::move(*built));
    }
    static void TearDownTestSuite() { delete context; }

    // Serves a URL the way the page would see it: from the context's files, with the context's
    // policy and the default page origin.
    assets::Response get(std::string_view url) const {
        return assets::serve_request(
            context->files, url,
            {context->config.content_security_policy, std::string(assets::default_page_origin)});
    }

    static inline ApplicationContext* context = nullptr;
};

TEST_F(BuiltFrontEnd, ContextHoldsTheTablePermissionsAndIdentity) {
    EXPECT_TRUE(context->files.contains("/index.html"));
    EXPECT_TRUE(context->files.contains("/app-icon.png"));
    // These counts are pinned, so adding or removing a manifest or a grant means updating them
    // here and the 100 in the granted-keys test.
    EXPECT_EQ(context->permissions.manifests.size(), 13u);
    EXPECT_EQ(context->permissions.grants.size(), 100u);
    EXPECT_EQ(context->package.name, "澄禾显微AI");
    EXPECT_EQ(context->package.package_name, "velmoc-w");
    EXPECT_EQ(context->package.version, (SemanticVersion{0, 2, 7, {}, {}}));
    EXPECT_TRUE(context->package.authors.empty() && context->package.description.empty());
    EXPECT_FALSE(context->default_window_icon.has_value());  // no decoder given
}

// Every .js file is fetched in files() order and the body is hashed, so script_hashes must list
// the same scripts in that same order.
TEST_F(BuiltFrontEnd, EveryScriptHashIsTheHashOfWhatIsServed) {
    std::vector<std::string> served_hashes;
    for (const auto& file : context->files.files()) {
        if (!file.key.ends_with(".js")) continue;
        const auto response = get("shell://localhost" + file.key);
        EXPECT_EQ(response.headers.get("Content-Type"), "text/javascript") << file.key;
        // Scripts are served without a policy header. Only page documents carry one.
        EXPECT_FALSE(response.headers.get("Content-Security-Policy").has_value()) << file.key;
        served_hashes.push_back(assets::testing::sha256_source(response.body));
    }
    ASSERT_FALSE(served_hashes.empty());
    std::vector<std::string> table_hashes;
    for (const auto& hash : context->files.script_hashes()) table_hashes.push_back(hash.text);
    EXPECT_EQ(table_hashes, served_hashes);
}

// The expected policy is content_security_policy(service_origin) with each table hash appended
// after script-src 'self', each preceded by one space.
TEST_F(BuiltFrontEnd, PageDocumentCarriesThePolicyWithTheScriptHashes) {
    std::string hashes;
    for (const auto& hash : context->files.script_hashes()) hashes += " " + hash.text;
    const std::string expected =
        "default-src 'self'; img-src 'self' blob: data:; style-src 'self' 'unsafe-inline'; "
        "connect-src 'self' ipc: http://ipc.localhost " +
        std::string(build_settings::service_origin()) +
        " http://127.0.0.1:1420; font-src 'self' data:; script-src 'self'" + hashes;
    // The bare origin, the root, the explicit index and paths with no matching file, such as
    // /recognize or /favicon.ico, all answer 200 with index.html itself and the full policy.
    for (const char* url :
         {"http://shell.localhost", "shell://localhost/", "shell://localhost/index.html",
          "shell://localhost/recognize", "shell://localhost/favicon.ico"}) {
        const auto response = get(url);
        EXPECT_EQ(response.status, 200) << url;
        EXPECT_EQ(response.headers.get("Content-Type"), "text/html") << url;
        EXPECT_EQ(response.headers.get("Content-Security-Policy"), expected) << url;
        EXPECT_EQ(response.body, *context->files.get("/index.html")) << url;
    }
}

TEST_F(BuiltFrontEnd, ImagesAndStylesheetsKeepTheirTypes) {
    const std::pair<const char*, const char*> cases[] = {
        {"shell://localhost/app%2Dicon.png", "image/png"},
        {"http://shell.localhost/favicon.svg", "image/svg+xml"},
    };
    for (const auto& [url, type] : cases) {
        const auto response = get(url);
        EXPECT_EQ(response.headers.get("Content-Type"), type) << url;
        EXPECT_EQ(response.headers.get("Access-Control-Allow-Origin"), "http://shell.localhost");
    }
    for (const auto& file : context->files.files()) {
        if (!file.key.ends_with(".css")) continue;
        // A trailing slash after a stylesheet's key still serves that file with its CSS type.
        const auto response = get("shell://localhost" + file.key + "/");
        EXPECT_EQ(response.headers.get("Content-Type"), "text/css") << file.key;
        EXPECT_EQ(response.body, *context->files.get(file.key));
    }
}

// has_icon chooses between the compiled table and an empty one, decoded is what the fake decoder
// returns, and expected says whether an icon should come back.
struct IconCase {
    const char* name;
    bool has_icon;
    std::optional<RgbaImage> decoded;
    bool expected;
};

TEST(DefaultWindowIcon, IsTheDecodedProgramIconOrNothing) {
    const auto table = assets::compiled_file_table();
    const auto empty = assets::EmbeddedFileTable();
    // 2 × 3 pixels × 4 bytes gives 24 bytes, which matches the size exactly.
    const RgbaImage good{Bytes(2 * 3 * 4, 0x7f), 2, 3};
    const IconCase cases[] = {
        {"decoded", true, good, true},
        {"decoder fails", true, std::nullopt, false},
        {"pixels do not match the size", true, RgbaImage{Bytes(5), 2, 3}, false},
        {"empty image", true, RgbaImage{{}, 0, 0}, false},
        {"no icon embedded", false, good, false},
    };
    for (const auto& c : cases) {
        Bytes seen;
        // The decoder records the bytes it was given, so the test can check it received exactly
        // the embedded icon file.
        const IconDecoder decoder = [&](std::span<const std::uint8_t> bytes) {
            seen.assign(bytes.begin(), bytes.end());
            return c.decoded;
        };
        const auto icon = load_default_window_icon(c.has_icon ? table : empty, decoder);
        EXPECT_EQ(icon.has_value(), c.expected) << c.name;
        if (c.has_icon) {
            EXPECT_EQ(seen, *table.get("/app-icon.png")) << c.name;
        }
    }
    // An empty decoder yields no icon even though the icon file is present.
    EXPECT_FALSE(load_default_window_icon(table, IconDecoder{}).has_value());

    // The icon also flows through build_application_context into default_window_icon when a
    // decoder is given.
    const auto built = build_application_context(
        assets::compiled_file_table(), [&](std::span<const std::uint8_t>) { return good; });
    ASSERT_TRUE(built.has_value());
    ASSERT_TRUE(built->default_window_icon.has_value());
    EXPECT_EQ(built->default_window_icon->rgba, good.rgba);
}

}  // namespace
}  // namespace shell
