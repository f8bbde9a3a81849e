// Requests of the browser view for the shell's own scheme. Whatever the address, the answer is a
// file of the table (or the "asset not found" reply), never anything else.
#include <algorithm>
#include <map>

#include "assets/serve.hpp"
#include "assets/test_support.hpp"
#include "check.hpp"
#include "text/text.hpp"

namespace {

using namespace shell::assets;

// Built once per process; add_stream stores bytes that are not a valid compressed stream, so this
// file has no plain content.
const testing::TableBuilder& builder() {
    static const testing::TableBuilder files = [] {
        testing::TableBuilder b;
        b.add(
            "/index.html",
            "<!doctype html><script nonce=\"__SHELL_SCRIPT_NONCE__\">start()</script><p>澄禾</p>");
        b.add("/about.html", "<p>about</p>");
        b.add("/docs/index.html", "<p>docs</p>");
        b.add("/assets/app.js", "console.log('app')");
        b.add("/assets/style.css", "p{color:#006c75}");
        b.add("/icons/app-icon.png", testing::bytes_of("\x89PNG\r\n\x1a\n...."));
        b.add_stream("/assets/broken.js", testing::bytes_of("not brotli"));
        return b;
    }();
    return files;
}

const EmbeddedFileTable& table() {
    static const EmbeddedFileTable built = builder().build();
    return built;
}

// Each file's plain bytes, decoded once (nothing for the damaged stream).
const std::map<std::string, std::optional<Bytes>, std::less<>>& plain_files() {
    // Every key is decoded once here, so each input is compared with ready plain bytes; the
    // damaged stream maps to an empty optional.
    static const auto files = [] {
        std::map<std::string, std::optional<Bytes>, std::less<>> out;
        for (const auto& file : table().files()) out.emplace(file.key, table().get(file.key));
        return out;
    }();
    return files;
}

// Every resolved key starts with a slash, has no trailing slash unless it is "/", and has no empty
// segment, no "." segment and no backslash; "/docs/" fails and "/" passes.
void check_key(std::string_view key) {
    FUZZ_CHECK(key.starts_with('/'));
    FUZZ_CHECK(key == "/" || !key.ends_with('/'));
    FUZZ_CHECK(key.find("//") == std::string_view::npos);
    FUZZ_CHECK(key.find("/./") == std::string_view::npos && !key.ends_with("/."));
    FUZZ_CHECK(key.find('\\') == std::string_view::npos);
}

// A failed resolution only has its decoded path checked for valid UTF-8; a success must name a key
// of the table and carry exactly that file's decoded content.
void check_resolve(std::string_view path) {
    const auto resolved = resolve_path(table(), path);
    if (!resolved) {
        FUZZ_CHECK(shell::text::is_valid_utf8(resolved.error().decoded_path));
        return;
    }
    check_key(resolved->key);
    const auto file = plain_files().find(resolved->key);
    FUZZ_CHECK(file != plain_files().end() && file->second == resolved->content);
}

void check_serve(std::string_view url) {
    const ServeOptions options{"default-src 'self'; script-src 'self'", "shell://localhost"};
    const auto response = serve_request(table(), url, options);
    // The CORS header must come first in every response, and every response must carry a
    // Content-Type.
    FUZZ_CHECK(response.headers.entries().front().name == "Access-Control-Allow-Origin");
    FUZZ_CHECK(response.headers.get("Content-Type").has_value());
    // Status 500 is the not-found reply; its body must start with the fixed prefix and be valid
    // UTF-8 even when the requested path was not.
    if (response.status == 500) {
        const std::string_view body(reinterpret_cast<const char*>(response.body.data()),
                                    response.body.size());
        FUZZ_CHECK(body.starts_with("asset not found: "));
        FUZZ_CHECK(shell::text::is_valid_utf8(body));
        return;
    }
    FUZZ_CHECK(response.status == 200);
    // Page documents carry the policy header and their content is changed on the way out, so they
    // cannot match the stored bytes.
    if (response.headers.get("Content-Security-Policy")) return;  // a page document, amended
    // Any other reply must be byte for byte the plain content of some file; the damaged stream's
    // empty entry can never match.
    FUZZ_CHECK(std::ranges::any_of(plain_files(),
                                   [&](const auto& file) { return file.second == response.body; }));
}

}  // namespace

// Each input is checked four ways: as a name given to key_from_name, as a path, as a whole URL,
// and appended to the shell's own origin.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = shell::fuzz::as_text(data, size);
    check_key(key_from_name(text));
    check_resolve(text);
    check_serve(text);
    check_serve("shell://localhost/" + std::string(text));
    return 0;
}
