/*
 * Tests serve_request end to end on a small table built with TableBuilder. A parameterised suite
 * walks URLs through origin matching, decoding, fallbacks and content typing, checking status,
 * headers and that the body equals the stored file. Further tests cover the amended policy header,
 * the options for no policy and for the allow-origin value, the 500 answer, key_from_name
 * normalisation and decompression of damaged and large streams.
 */
#include "assets/serve.hpp"

#include <gtest/gtest.h>

#include "assets/test_support.hpp"

namespace shell::assets {
namespace {

using testing::bytes_of;
using testing::text_of;

// The policy has no hashes; for the page document the served header gains the table's script
// hashes.
constexpr std::string_view policy_text =
    "default-src 'self'; img-src 'self' blob: data:; style-src 'self' 'unsafe-inline'; "
    "script-src 'self'";

const std::string index_html =
    "<!doctype html><html><head><script type=\"module\" src=\"/assets/main.js\"></script>"
    "</head><body><div id=\"root\"></div></body></html>";
// main_js begins with "#!" and the next two with "<!--", text that sniffing by leading bytes could
// misjudge; the cases expect types from the extension.
const std::string main_js = "#!/usr/bin/env node\nconsole.log('main');\n";
const std::string extra_js = "<!-- old-style comment\nexport const x = 1;\n";
const std::string app_css = "<!-- --> body { margin: 0 }\n";
// A PNG signature followed by junk: the leading bytes alone are expected to give image/png.
const std::string icon_png = std::string("\x89PNG\r\n\x1A\n", 8) + "IHDR-not-a-real-image";
// Begins with "<?xml" yet must be served as image/svg+xml, since ".svg" is not sniffed.
const std::string favicon_svg =
    "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\"></svg>";

class Serving : public ::testing::Test {
  protected:
    testing::TableBuilder builder;
    EmbeddedFileTable table;
    // Policy first, then page origin, in the order the struct declares them.
    ServeOptions options{std::string(policy_text), std::string(default_page_origin)};

    void SetUp() override {
        // Files ending in ".js" added with plain text get a script hash. broken.js and guide.html
        // are raw streams that do not decode, so their lookups fall through to later candidates.
        builder.add("/index.html", index_html)
            .add("/assets/main.js", main_js)
            .add("/assets/extra.js", extra_js)
            .add("/assets/app.css", app_css)
            .add("/app-icon.png", icon_png)
            .add("/favicon.svg", favicon_svg)
            .add("/about.html", "<!doctype html><title>about</title>")
            .add("/docs/index.html", "<!DOCTYPE html><p>docs</p>")
            .add("/notes.txt", "plain notes")
            .add_stream("/broken.js", bytes_of("definitely not brotli"))
            .add_stream("/guide.html", bytes_of("also not brotli"))
            .add("/guide/index.html", "<!doctype html><p>guide</p>");
        // builder stays a fixture member because the table points into its streams.
        table = builder.build();
    }

    // The decompressed stored file, which is the expected body when the page has no placeholders.
    std::string plain(std::string_view key) const { return text_of(*table.get(key)); }
};

struct Case {
    std::string url;
    std::string served_key;
    std::string type;
    // Makes each parameter print as its URL in test names and failures.
    friend void PrintTo(const Case& c, std::ostream* out) { *out << c.url; }
};

class ServingPaths : public Serving, public ::testing::WithParamInterface<Case> {};

TEST_P(ServingPaths, AnswersFromTheTable) {
    const Case& c = GetParam();
    const Response response = serve_request(table, c.url, options);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.headers.get("Content-Type"), c.type);
    EXPECT_EQ(response.headers.get("Access-Control-Allow-Origin"), "http://shell.localhost");
    // The policy header is expected exactly when the served key ends in ".html", mirroring
    // serve_request's choice by key.
    const bool page = c.served_key.ends_with(".html");
    EXPECT_EQ(response.headers.get("Content-Security-Policy").has_value(), page);
    // A page document without nonce placeholders is served unchanged.
    EXPECT_EQ(text_of(response.body), plain(c.served_key));
}

// Each case gives the URL, the key whose content must come back, and the Content-Type. For
// example, "/guide" skips the undecodable "/guide.html" and lands on "/guide/index.html".
// "localhost@evil" leaves "@evil/…" after the origin, which does not start with '/', so the page
// document is served.
const Case path_cases[] = {
    // The page document under every name that means it.
    {"shell://localhost", "/index.html", "text/html"},
    {"shell://localhost/", "/index.html", "text/html"},
    {"http://shell.localhost", "/index.html", "text/html"},
    {"http://shell.localhost/", "/index.html", "text/html"},
    {"http://shell.localhost/index.html", "/index.html", "text/html"},
    {"shell://localhost/index.html?x=1", "/index.html", "text/html"},
    // Paths that name no file fall back to the page document.
    {"shell://localhost/recognize", "/index.html", "text/html"},
    {"shell://localhost/favicon.ico", "/index.html", "text/html"},
    {"shell://localhost/nothing.js", "/index.html", "text/html"},
    {"shell://localhost/nothing.png", "/index.html", "text/html"},
    // Query and fragment are ignored; a trailing "/" too; percent-escapes are decoded.
    {"http://shell.localhost/assets/main.js?v=1#x", "/assets/main.js", "text/javascript"},
    {"shell://localhost/assets/main.js#frag?not-a-query", "/assets/main.js", "text/javascript"},
    {"shell://localhost/assets/app.css/", "/assets/app.css", "text/css"},
    {"shell://localhost/app%2Dicon.png", "/app-icon.png", "image/png"},
    {"shell://localhost/assets%2Fmain.js", "/assets/main.js", "text/javascript"},
    {"shell://localhost/./assets//main.js", "/assets/main.js", "text/javascript"},
    // Other separators and fallbacks.
    {"shell://localhost/assets\\main.js", "/assets/main.js", "text/javascript"},
    {"shell://localhost/about", "/about.html", "text/html"},
    {"shell://localhost/docs", "/docs/index.html", "text/html"},
    {"shell://localhost/docs/", "/docs/index.html", "text/html"},
    // ".." never leaves the table, however it is written.
    {"shell://localhost/../index.html", "/index.html", "text/html"},
    {"shell://localhost/../assets/main.js", "/index.html", "text/html"},
    {"shell://localhost/%2e%2e/%2E%2E/etc/passwd", "/index.html", "text/html"},
    {"shell://localhost/assets/%2e%2e/app-icon.png", "/index.html", "text/html"},
    {"shell://localhost/..\\..\\Windows\\win.ini", "/index.html", "text/html"},
    {"shell://localhost/%5C..%5Capp-icon.png", "/index.html", "text/html"},
    {"shell://localhost/index.html%00.png", "/index.html", "text/html"},
    {"shell://localhost/assets/main.js%00", "/index.html", "text/html"},
    // A stored stream that does not decode counts as missing.
    {"shell://localhost/broken.js", "/index.html", "text/html"},
    {"shell://localhost/guide", "/guide/index.html", "text/html"},
    // Requests that are not for our origin get the page document, never another file.
    {"https://evil.example/assets/main.js", "/index.html", "text/html"},
    {"shell://localhost.evil/assets/main.js", "/index.html", "text/html"},
    {"shell://localhost@evil/assets/main.js", "/index.html", "text/html"},
    // Content types: by extension for our text files, by content for the rest.
    {"shell://localhost/assets/extra.js", "/assets/extra.js", "text/javascript"},
    {"shell://localhost/favicon.svg", "/favicon.svg", "image/svg+xml"},
    {"shell://localhost/notes.txt", "/notes.txt", "text/plain"},
};

INSTANTIATE_TEST_SUITE_P(Table, ServingPaths, ::testing::ValuesIn(path_cases));

TEST_F(Serving, PageDocumentCarriesTheAmendedPolicy) {
    const Response response = serve_request(table, "shell://localhost/", options);
    // Hashes come out ordered by key from the builder's map: "/assets/extra.js" sorts before
    // "/assets/main.js".
    const std::string hashes = testing::sha256_source(bytes_of(extra_js)) + " " +
                               testing::sha256_source(bytes_of(main_js));
    // Directive order kept, "'self'" once, hashes in table order; the broken entry is not a
    // script the build hashed.
    EXPECT_EQ(response.headers.get("Content-Security-Policy"),
              "default-src 'self'; img-src 'self' blob: data:; style-src 'self' "
              "'unsafe-inline'; script-src 'self' " +
                  hashes);
}

TEST_F(Serving, NoPolicyConfiguredMeansNoPolicyHeader) {
    // Without a policy the page document is served exactly as stored.
    options.content_security_policy.reset();
    const Response response = serve_request(table, "shell://localhost/", options);
    EXPECT_FALSE(response.headers.get("Content-Security-Policy").has_value());
    EXPECT_EQ(text_of(response.body), index_html);
}

TEST_F(Serving, AllowOriginIsThePageOriginTheBackendRunsUnder) {
    // Set to the scheme origin. A real file and a fallback both echo it.
    options.page_origin = "shell://localhost";
    for (const char* url : {"shell://localhost/assets/main.js", "shell://localhost/recognize"}) {
        EXPECT_EQ(serve_request(table, url, options).headers.get("Access-Control-Allow-Origin"),
                  "shell://localhost");
    }
}

TEST(ServingMissing, AnswersFiveHundredWithTheDecodedPath) {
    testing::TableBuilder builder;
    // index.html is an undecodable stream, so even the last fallback fails and the 500 path is
    // reached.
    builder.add("/assets/main.js", main_js).add_stream("/index.html", bytes_of("broken"));
    const auto table = builder.build();
    const ServeOptions options{std::string(policy_text), "shell://localhost"};
    const Response response =
        serve_request(table, "shell://localhost/no%20such%2Dfile/?q#f", options);
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.headers.get("Content-Type"), "text/plain");
    EXPECT_EQ(response.headers.get("Access-Control-Allow-Origin"), "shell://localhost");
    EXPECT_FALSE(response.headers.get("Content-Security-Policy").has_value());
    EXPECT_EQ(text_of(response.body), "asset not found: /no such-file");
}

TEST(KeyFromName, NormalisesSeparatorsAndKeepsDotDotInside) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"index.html", "/index.html"},
        {"/assets/x.js", "/assets/x.js"},
        {"assets\\x.js", "/assets/x.js"},
        {"./assets/./x.js", "/assets/x.js"},
        {"../x", "/../x"},
        {"a//b\\\\c", "/a/b/c"},
        {"", "/"},
    };
    // Separators are unified, '.' and empty parts are dropped, ".." is kept as a part, and an
    // empty name gives "/".
    for (const auto& [name, key] : cases) EXPECT_EQ(key_from_name(name), key) << name;
}

TEST(Decompression, RefusesDamagedStreamsAndDecodesLargeOnes) {
    Bytes big;
    // The varying line numbers keep 300 000 bytes of text from compressing below the 4096 bytes
    // asserted after.
    for (int i = 0; big.size() < 300'000; ++i) {
        const std::string line = "line " + std::to_string(i * 7919 % 10007) + " of the script;\n";
        big.insert(big.end(), line.begin(), line.end());
    }
    const Bytes stream = testing::brotli(big);
    ASSERT_GT(stream.size(), 4096u);
    // The recorded plain size only sizes the first buffer: short, exact, long or unknown.
    for (const std::size_t recorded :
         {std::size_t{0}, std::size_t{1}, big.size(), 10 * big.size()}) {
        EXPECT_EQ(decompress(stream, recorded), big) << recorded;
    }

    // Three damaged forms: the last ten bytes cut, one zero byte appended after the end, and one
    // middle byte flipped.
    Bytes truncated(stream.begin(), stream.end() - 10);
    Bytes trailing = stream;
    trailing.push_back(0);
    Bytes flipped = stream;
    flipped[stream.size() / 2] ^= 0x55;
    EXPECT_EQ(decompress(truncated), std::nullopt);
    EXPECT_EQ(decompress(trailing), std::nullopt);
    EXPECT_EQ(decompress(Bytes{}), std::nullopt);
    // A flipped byte may still decode, so only a result different from the original is required.
    EXPECT_NE(decompress(flipped), big);
    // Empty input is refused, but a valid encoding of nothing decodes to empty bytes.
    EXPECT_EQ(decompress(testing::brotli(Bytes{})), Bytes{});
}

}  // namespace
}  // namespace shell::assets
