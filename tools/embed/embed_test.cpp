/*
 * Tests for the embed tool's build step. The fixture gives each test a temporary folder named
 * after the process ID and fills it with files. The tests pass that folder through read_folder and
 * build_table, then check each entry by decompressing it with the Brotli decoder and each script
 * hash against one made with OpenSSL. Other tests call policy_hash, render_source and
 * find_inline_script directly. When the build defines EMBED_PROGRAM, the built tool is run through
 * the shell to check its exit status, its error message and whether it leaves an output file.
 */
#include "embed.hpp"

#include <brotli/decode.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>
#ifdef EMBED_PROGRAM
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "inline_script.hpp"

namespace fs = std::filesystem;
using embed::Bytes;

namespace {

Bytes decode(const Bytes& stream, std::size_t expected_size) {
    // One spare byte lets an output that is one byte too long decode fully, so the comparison
    // shows the extra byte; size then becomes the count actually written.
    Bytes out(expected_size + 1);
    std::size_t size = out.size();
    const auto result = BrotliDecoderDecompress(stream.size(), stream.data(), &size, out.data());
    EXPECT_EQ(result, BROTLI_DECODER_RESULT_SUCCESS);
    out.resize(size);
    return out;
}

// Computed with OpenSSL so the check does not share code with the tool's libsodium path.
std::string independent_hash(const Bytes& plain) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(plain.data(), plain.size(), digest, &length, EVP_sha256(), nullptr);
    unsigned char b64[64];
    // EVP_EncodeBlock writes padded Base64 without newlines: 32 digest bytes become 44 characters,
    // which fit in b64 with its terminating null.
    const int n = EVP_EncodeBlock(b64, digest, static_cast<int>(length));
    return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<std::size_t>(n)) +
           "'";
}

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes noise(std::size_t size, unsigned seed) {
    // The fixed seed gives the same bytes on every run, and pseudo-random bytes like these
    // compress poorly, so the tests get large Brotli streams.
    std::mt19937 gen(seed);
    Bytes out(size);
    for (auto& b : out) b = static_cast<std::uint8_t>(gen());
    return out;
}

class Fixture : public ::testing::Test {
  protected:
    // The process ID in the name keeps test processes that run at the same time from sharing a
    // folder.
    fs::path root = fs::temp_directory_path() / ("embed-test-" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(root / "assets"); }
    void TearDown() override { fs::remove_all(root); }
    // rel is relative to root and its folder must already exist, which SetUp ensures for "assets".
    void write(const std::string& rel, const Bytes& bytes) {
        std::ofstream(root / rel, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
};

}  // namespace

TEST_F(Fixture, EveryFileRoundTripsAndScriptsAreHashed) {
    // Covers multibyte UTF-8 text, 200,000 random bytes, files that are not scripts and an empty
    // script, whose hash must still be listed.
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"index.html", text("<!doctype html><div id=\"root\"></div>")},
        {"assets/index-a.js", text("console.log('主脚本');\n")},
        {"assets/core-b.js", noise(200'000, 7)},
        {"assets/index-c.css", text("body{margin:0}")},
        {"app-icon.png", noise(5000, 3)},
        {"assets/empty.js", Bytes{}},
    };
    for (const auto& [rel, bytes] : files) write(rel, bytes);

    auto read = embed::read_folder(root);
    ASSERT_TRUE(read.has_value()) << read.error();
    auto table = embed::build_table(*read);
    ASSERT_TRUE(table.has_value()) << table.error();

    ASSERT_EQ(table->entries.size(), files.size());
    std::vector<std::string> expected_hashes;
    for (std::size_t i = 0; i < table->entries.size(); ++i) {
        const auto& entry = table->entries[i];
        if (i > 0) {
            EXPECT_LT(table->entries[i - 1].key, entry.key) << "table is sorted by key";
        }
        // Keys are "/" plus the path as written, so "assets/empty.js" is found as
        // "/assets/empty.js".
        const auto match =
            std::ranges::find_if(files, [&](const auto& f) { return "/" + f.first == entry.key; });
        ASSERT_NE(match, files.end()) << entry.key;
        EXPECT_EQ(decode(entry.brotli, match->second.size()), match->second) << entry.key;
        // Walking the entries in table order yields the hashes in the order that script_hashes
        // must keep.
        if (entry.key.ends_with(".js")) expected_hashes.push_back(independent_hash(match->second));
    }
    EXPECT_EQ(table->script_hashes, expected_hashes);
    // Each hash is the 8 characters of "'sha256-", 44 of Base64 and a closing quote, 53 in all.
    for (const auto& hash : table->script_hashes) EXPECT_EQ(hash.size(), 53u);
}

TEST(PolicyHash, ChangesWithTheFileAndMatchesKnownDigest) {
    // SHA-256 of the empty input.
    EXPECT_EQ(embed::policy_hash({}), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
    EXPECT_NE(embed::policy_hash(text("a")), embed::policy_hash(text("b")));
}

TEST(RenderSource, EscapesKeysAndListsHashes) {
    embed::Table table;
    table.entries.push_back({"/we\"ird\\.js", {1, 2, 3}});
    table.script_hashes.push_back("'sha256-x'");
    const auto source = embed::render_source(table);
    // The raw string is the C++ literal the tool must emit, with the quote and the backslash each
    // escaped.
    EXPECT_NE(source.find(R"("/we\"ird\\.js")"), std::string::npos);
    EXPECT_NE(source.find("{HashKind::script, \"'sha256-x'\"}"), std::string::npos);
    // Compressed bytes are expected as a decimal list with a comma after each byte.
    EXPECT_NE(source.find("1,2,3,"), std::string::npos);
}

TEST(ReadFolder, RefusesAMissingFolder) {
    EXPECT_FALSE(embed::read_folder("/nonexistent/embed/folder").has_value());
}

TEST(InlineScript, OnlyScriptsFromFilesPass) {
    const struct {
        const char* html;
        const char* found;  // the start of the description, or "" for none
    } cases[] = {
        {R"(<script type="module" crossorigin src="/assets/index-B.js"></script>)", ""},
        {R"(<SCRIPT SRC='/a.js'></SCRIPT><link rel="stylesheet" href="/a.css">)", ""},
        {R"(<!-- <script>alert(1)</script> --><div id="root"></div>)", ""},
        {R"(<title>a <script> in a title</title><style>p>a{}</style>)", ""},
        {R"(<div data-src="x" title="<script>"></div>)", ""},
        {R"(<script>console.log(1)</script>)", "a <script> element without"},
        {R"(<Script type="module">import "/a.js"</Script>)", "a <script> element without"},
        {R"(<script data-src="/a.js"></script>)", "a <script> element without"},
        {R"(<script src="/a.js"></script><script>x()</script>)", "a <script> element without"},
        {R"(<p title="a > b"><script
             >x()</script>)",
         "a <script> element without"},
        {"<body onload=\"start()\">", "the event-handler attribute \"onload\" of <body>"},
        {R"(<img src=x ONERROR=go()>)", "the event-handler attribute \"onerror\" of <img>"},
    };
    for (const auto& c : cases) {
        const auto found = embed::find_inline_script(c.html);
        // An empty expected description means no inline script may be found.
        if (*c.found == '\0') {
            // The streamed *found is evaluated only when the expectation fails, that is, only when
            // found holds a value.
            EXPECT_FALSE(found) << c.html << ": " << *found;
        } else {
            ASSERT_TRUE(found) << c.html;
            EXPECT_TRUE(found->starts_with(c.found)) << c.html << ": " << *found;
        }
    }
}

#ifdef EMBED_PROGRAM
// The tool as the build runs it: a folder it must refuse, or an output it cannot write, ends it
// with a non-zero status and a message, never with a table that the shell would link.
class Program : public Fixture {
  protected:
    struct Outcome {
        int status;
        std::string message;
    };
    Outcome run(const fs::path& output) {
        // Standard error goes to a file beside the fixture folder, which is read back and removed
        // after each run.
        const auto errors = root.parent_path() / (root.filename().string() + ".stderr");
        const std::string command = std::string("'") + EMBED_PROGRAM + "' '" + root.string() +
                                    "' '" + output.string() + "' 2>'" + errors.string() + "'";
        // std::system returns a wait status; a status from a process that did not exit normally
        // becomes -1.
        const int status = std::system(command.c_str());
        std::ifstream in(errors);
        std::string message(std::istreambuf_iterator<char>(in), {});
        fs::remove(errors);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, message};
    }
};

TEST_F(Program, RefusesWhatTheShellCouldNotServeAndUnwritableOutput) {
    const auto output = root.parent_path() / (root.filename().string() + ".cpp");
    const struct {
        const char* name;
        const char* page;  // none: no /index.html at all
        fs::path output;
        const char* message;
    } cases[] = {
        {"no page", nullptr, output, "embed: the folder holds no /index.html"},
        {"inline script", "<script>start()</script>", output,
         "embed: /index.html holds a <script> element without \"src\""},
        {"full disk", "<script src=\"/assets/a.js\"></script>", "/dev/full",
         "embed: cannot write /dev/full"},
        {"page from files", "<script src=\"/assets/a.js\"></script>", output, ""},
    };
    write("assets/a.js", text("start()"));
    for (const auto& c : cases) {
        // Each case starts without a page, and the "no page" case writes none.
        fs::remove(root / "index.html");
        if (c.page) write("index.html", text(c.page));
        const auto [status, message] = run(c.output);
        // An empty expected message matches any output, so the success case rests on the status
        // and file checks.
        EXPECT_TRUE(message.starts_with(c.message)) << c.name << ": " << message;
        if (*c.message) {
            EXPECT_NE(status, 0) << c.name;
            EXPECT_FALSE(fs::exists(output)) << c.name;
        } else {
            EXPECT_EQ(status, 0) << c.name << ": " << message;
            EXPECT_TRUE(fs::exists(output)) << c.name;
        }
        // Removing the output after every case keeps a file from one case out of the next case's
        // existence check.
        fs::remove(output);
    }
}
#endif
