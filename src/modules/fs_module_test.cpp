/*
 * Tests write_file, open_file and write_through against a temporary folder and a FileScope that
 * starts empty, so each test first allows the paths it writes. The WriteFile fixture builds a
 * UTF-8 target name with non-ASCII text and a space, and passes percent-encoded headers just as
 * the page would. FileHandle adds a ResourceTable for handles. StreamedWrite supplies the body
 * through a BodyStream. WriteFileFailure runs a table of Failure rows that must each be refused
 * without creating the target.
 */
#include "modules/fs_module.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "bridge/body_test_support.hpp"
#include "platform/platform.hpp"
#include "platform/testing/temp_dir.hpp"

namespace shell::modules {
namespace {

namespace fs = std::filesystem;
using bridge::Bytes;
using nlohmann::json;

// Percent-encodes as one URI component (or as a URL path when `keep_slash`).
std::string encode(std::string_view text, bool keep_slash = false) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' ||
            (keep_slash && c == '/')) {
            out.push_back(static_cast<char>(c));
        } else {
            // Each byte outside the unreserved set becomes '%' and two uppercase hex digits; a
            // space (0x20) gives c >> 4 = 2 and c & 15 = 0, so "%20". Each byte of a multibyte
            // UTF-8 character is encoded separately.
            static const char* hex = "0123456789ABCDEF";
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The file URL of a path: forward slashes and a leading one, before a drive too.
std::string file_url(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return std::string("file://") + (path.starts_with('/') ? "" : "/") + encode(path, true);
}

class WriteFile : public testing::Test {
  protected:
    void SetUp() override {
        dir = temp.path();
        // The shell's paths are UTF-8 text, whatever the system's code page.
        target = platform::utf8_of(dir / platform::path_from_utf8("导出 records.json"));
    }

    bridge::CommandResult write(bridge::Value body, std::optional<std::string> path,
                                std::optional<std::string> options = "undefined") {
        bridge::Call call;
        call.payload = std::move(body);
        if (path) call.headers.add("path", *path);
        if (options) call.headers.add("options", *options);
        return write_file(call, scope);
    }

    std::string content() const {
        // If the file is missing, the stream fails to open and the range is empty, so content()
        // returns "" rather than throwing.
        std::ifstream in(platform::path_from_utf8(target), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // Every file the tests create lives in this folder, and listing() counts what is left behind
    // after a write.
    test_support::TempDir temp{"write-file"};
    fs::path dir;
    std::string target;
    FileScope scope;
};

// With default options, write_file takes the whole-file replacement path, so the second write
// leaves "x", not "xbcd". The answer is JSON null.
TEST_F(WriteFile, CreatesAMissingFileAndReplacesAnExistingOne) {
    scope.allow(target);
    ASSERT_TRUE(write(Bytes{'a', 'b', 'c', 'd'}, encode(target)));
    EXPECT_EQ(content(), "abcd");
    const auto second = write(Bytes{'x'}, encode(target));
    ASSERT_TRUE(second);
    EXPECT_EQ(std::get<json>(*second), nullptr);
    EXPECT_EQ(content(), "x");
}

TEST_F(WriteFile, TakesNumberArraysFileUrlsAndOptions) {
    scope.allow(target);
    // The JSON array [104, 105] is converted to the bytes 'h' and 'i'. With no options header, the
    // file is replaced.
    ASSERT_TRUE(write(json::array({104, 105}), encode(target), std::nullopt));
    EXPECT_EQ(content(), "hi");
    // The file URL is encoded a second time because write_file percent-decodes the header once,
    // and path_from then decodes the URL's own escapes. With append set, the write takes the
    // in-place path and adds to "hi".
    ASSERT_TRUE(write(Bytes{'!'}, encode(file_url(target)), R"({"append":true})"));
    EXPECT_EQ(content(), "hi!");
    // The options "null" fall back to the defaults, so the file is replaced whole again.
    ASSERT_TRUE(write(Bytes{'?'}, encode(target), "null"));
    EXPECT_EQ(content(), "?");
}

// The file handle: open within the run-time file scope, then writes through the handle.
class FileHandle : public WriteFile {
  protected:
    bridge::CommandResult open(json args) {
        bridge::Call call;
        call.payload = std::move(args);
        return open_file(call, scope, resources);
    }
    // The "rid" header only matters for a raw Bytes body; a JSON body names its handle in its own
    // "rid" field.
    bridge::CommandResult write_to(bridge::Value body, std::optional<std::string> rid = {}) {
        bridge::Call call;
        call.payload = std::move(body);
        if (rid) call.headers.add("rid", *rid);
        return write_through(call, resources);
    }

    bridge::ResourceTable resources;
};

TEST_F(FileHandle, WritesThroughTheHandleUntilItIsClosed) {
    scope.allow(target);
    { std::ofstream(platform::path_from_utf8(target)) << "old content"; }
    const auto opened = open({{"path", target}, {"options", nullptr}});
    ASSERT_TRUE(opened) << opened.error();
    const auto rid = std::get<json>(*opened);
    EXPECT_EQ(content(), "") << "opening without options truncates, like write_file";
    // The answer is the number of bytes written: two for [104, 105].
    const auto written = write_to(json{{"rid", rid}, {"data", {104, 105}}});
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(std::get<json>(*written), 2);
    // rid.dump() renders the handle as JSON text, which write_through parses back from the header.
    ASSERT_TRUE(write_to(Bytes{'!', '?'}, rid.dump()));
    EXPECT_EQ(content(), "hi!?");

    // A second handle on the same file opened with append adds "." after the first handle's
    // "hi!?", even though the first handle is still open.
    const auto appended = open({{"path", target}, {"options", {{"append", true}}}});
    ASSERT_TRUE(appended);
    ASSERT_TRUE(write_to(json{{"rid", std::get<json>(*appended)}, {"data", {46}}}));
    EXPECT_EQ(content(), "hi!?.");
    // Closed before the folder is removed: Windows keeps a folder whose file is still open.
    ASSERT_TRUE(resources.close(std::get<json>(*appended).get<bridge::ResourceTable::Rid>()));

    ASSERT_TRUE(resources.close(rid.get<bridge::ResourceTable::Rid>()));
    // Once closed, the rid is gone from the table, and a write through it reports it as invalid.
    EXPECT_EQ(write_to(json{{"rid", rid}, {"data", {1}}}).error(),
              "The resource id " + rid.dump() + " is invalid.");
}

TEST_F(FileHandle, RefusesWhatWriteFileRefuses) {
    scope.allow(target);
    // The cases cover, in order: an unallowed sibling path, a file URL of an unallowed path (the
    // error names the decoded path, not the URL), arguments without a path, a non-object payload,
    // and a non-boolean option.
    const std::pair<json, std::string> opens[] = {
        {{{"path", target + ".other"}}, "forbidden path: " + target + ".other"},
        {{{"path", file_url(target + "x")}}, "forbidden path: " + target + "x"},
        {{{"options", nullptr}}, "missing file path"},
        {json::array({1}), "unexpected invoke body"},
        {{{"path", target}, {"options", {{"append", "yes"}}}},
         R"(invalid write file options {"append":"yes"})"},
    };
    for (const auto& [args, text] : opens) EXPECT_EQ(open(args).error(), text) << args;
    // Every refusal happens before OutputFile::open, so nothing on disk changes.
    EXPECT_FALSE(fs::exists(target)) << "nothing may be created";

    // No handle is open in this test, so any rid is unknown. [1, 256] fails because 256 is above
    // 255. A raw body without a "rid" header has no handle.
    const std::pair<bridge::Value, std::string> writes[] = {
        {json{{"data", {1}}}, "missing file handle `rid`"},
        {json{{"rid", 4294967297}, {"data", {1}}}, "The resource id 4294967297 is invalid."},
        {json{{"rid", 1}, {"data", {1, 256}}}, "unexpected invoke body"},
        {Bytes{1}, "missing file handle `rid`"},
    };
    for (const auto& [body, text] : writes) EXPECT_EQ(write_to(body).error(), text);
}

// A raw body that the bridge hands over as it arrives.
class StreamedWrite : public WriteFile {
  protected:
    // The payload is an empty Bytes, so body_view succeeds without touching the stream. The bytes
    // come only from body_stream, which makes write_file fill the file through write_stream. The
    // executor runs each task inline on the calling thread.
    bridge::CommandResult write_streamed(std::shared_ptr<bridge::FakeBody> body, std::string path,
                                         std::string options = "undefined") {
        bridge::Call call;
        call.payload = Bytes{};
        call.headers.add("path", encode(path));
        call.headers.add("options", options);
        call.body_stream = std::make_shared<bridge::BodyStream>(bridge::fake_reader(body),
                                                                [](bridge::Task task) { task(); });
        return write_file(call, scope);
    }
    std::string text(const Bytes& bytes, std::size_t size) const {
        return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)};
    }
};

TEST_F(StreamedWrite, WritesTheBodyAsItArrivesInPlaceOfTheOldContent) {
    scope.allow(target);
    { std::ofstream(platform::path_from_utf8(target)) << "old content"; }
    auto body = std::make_shared<bridge::FakeBody>(
        bridge::FakeBody{.bytes = bridge::pattern_bytes(2'500'000)});
#ifndef _WIN32
    // The new content takes the former file's place with its permissions.
    fs::permissions(platform::path_from_utf8(target),
                    fs::perms::owner_read | fs::perms::owner_write);
#endif
    const auto written = write_streamed(body, target);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(content(), text(body->bytes, body->bytes.size()));
    // One entry means only the target remains: no temporary file from the replacement is left
    // behind.
    EXPECT_EQ(temp.listing().size(), 1u);
#ifndef _WIN32
    EXPECT_EQ(fs::status(platform::path_from_utf8(target)).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
#endif
}

// A write that fails half-way must not cost the user the file they chose to replace, nor leave
// a fragment under a name they never chose.
TEST_F(StreamedWrite, ABodyThatBreaksOffFailsLikeAWriteAndLeavesTheFormerFileAsItWas) {
    scope.allow(target);
    // Runs once with a former file and once without, since a failed replacement must restore the
    // former file in the first case and leave nothing in the second.
    for (const bool existed : {true, false}) {
        if (existed) std::ofstream(platform::path_from_utf8(target)) << "former export";
        auto body = std::make_shared<bridge::FakeBody>(bridge::FakeBody{
            .bytes = bridge::pattern_bytes(2'500'000), .piece = 300'000, .fails_at = 600'000});
        EXPECT_EQ(
            write_streamed(body, target).error(),
            "failed to write bytes to file at path: " + target + " with error: connection lost");
        EXPECT_EQ(fs::exists(platform::path_from_utf8(target)), existed);
        EXPECT_EQ(content(), existed ? "former export" : "");
        const auto left = temp.listing();
        EXPECT_EQ(left.size(), existed ? 1u : 0u) << "no partial file stays behind";
        // Clears the target so the second pass starts with no file; removing a missing path is not
        // an error.
        fs::remove(platform::path_from_utf8(target));
    }
}

TEST_F(StreamedWrite, ARefusedWriteReadsNothingAndCreatesNothing) {
    scope.allow(target);
    // write_file parses the options and checks the path before it starts filling the file, so both
    // refusals come before any read from the body.
    const std::pair<std::string, std::string> refusals[] = {
        {target + ".other", "forbidden path: " + target + ".other"},
        {target, "invalid write file options {"},
    };
    for (const auto& [path, error] : refusals) {
        auto body = std::make_shared<bridge::FakeBody>(
            bridge::FakeBody{.bytes = bridge::pattern_bytes(10)});
        // The ".other" path gets valid options so that its path error is the one reported; the
        // target gets the malformed options "{".
        EXPECT_EQ(write_streamed(body, path, path == target ? "{" : "undefined").error(), error);
        EXPECT_EQ(body->reads, 0);
    }
    EXPECT_FALSE(fs::exists(target));
}

// Body, path and text are functions of the target because the target only exists after SetUp. A
// path that returns nullopt omits the header. Set prefix where the message ends in text the test
// cannot fix, such as a system error or the echoed header.
struct Failure {
    const char* name;
    std::function<bridge::Value()> body;
    std::function<std::optional<std::string>(const std::string& target)> path;
    std::optional<std::string> options;
    std::function<std::string(const std::string& target)> text;  // exact text, or a prefix
    bool prefix = false;
};

class WriteFileFailure : public WriteFile, public testing::WithParamInterface<Failure> {};

TEST_P(WriteFileFailure, RefusesWithItsText) {
    const auto& c = GetParam();
    scope.allow(target);
    // The folder is allowed too, so the folder_in_scope row gets past the scope check and fails
    // only in the platform write.
    scope.allow(dir.string());
    const auto result = write(c.body(), c.path(target), c.options);
    ASSERT_FALSE(result);
    const auto expected = c.text(target);
    if (c.prefix) {
        EXPECT_TRUE(result.error().starts_with(expected)) << result.error();
    } else {
        EXPECT_EQ(result.error(), expected);
    }
    EXPECT_FALSE(fs::exists(target)) << "nothing may be written";
}

const auto bytes = [] { return bridge::Value(Bytes{1}); };
// Encoded once, as write_file decodes the header once before resolving the path.
const auto at_target = [](const std::string& t) { return std::optional(encode(t)); };
const auto fixed = [](std::string text) { return [text](const std::string&) { return text; }; };

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteFileFailure,
    testing::Values(
        Failure{"object_body", [] { return bridge::Value(json::object()); }, at_target, "undefined",
                fixed("unexpected invoke body")},
        Failure{"number_too_large",
                [] {
                    return bridge::Value(json::array({1, 256}));
                },
                at_target, "undefined", fixed("unexpected invoke body")},
        Failure{"missing_path", bytes,
                [](const std::string&) { return std::optional<std::string>(); }, "undefined",
                fixed("missing file path")},
        Failure{"path_not_utf8", bytes,
                [](const std::string&) { return std::optional<std::string>("%2Ftmp%2F%FF"); },
                "undefined", fixed("path is not a valid UTF-8")},
        Failure{"options_not_json", bytes, at_target, "{", fixed("invalid write file options "),
                true},
        Failure{"options_wrong_type", bytes, at_target, R"({"append":"yes"})",
                fixed("invalid write file options "), true},
        Failure{"path_never_chosen", bytes,
                [](const std::string& t) { return std::optional(encode(t + ".other")); },
                "undefined",
                [](const std::string& t) { return "forbidden path: " + t + ".other"; }},
        Failure{"same_file_other_spelling", bytes,
                [](const std::string& t) {
                    const auto p = fs::path(t);
                    // "dir/./name" names the same file as the target, but the scope compares
                    // strings exactly, so this spelling is refused.
                    return std::optional(encode((p.parent_path() / "." / p.filename()).string()));
                },
                "undefined",
                [](const std::string& t) {
                    const auto p = fs::path(t);
                    return "forbidden path: " + (p.parent_path() / "." / p.filename()).string();
                }},
        Failure{"glob_is_no_pattern", bytes,
                [](const std::string& t) {
                    // "*" is taken literally as a file name, not as a pattern matching the target.
                    return std::optional(encode((fs::path(t).parent_path() / "*").string()));
                },
                "undefined",
                [](const std::string& t) {
                    return "forbidden path: " + (fs::path(t).parent_path() / "*").string();
                }},
        Failure{"folder_in_scope", bytes,
                [](const std::string& t) {
                    // The folder passes the scope check because SetUp allows it, but writing bytes
                    // to a directory fails. The system's message varies, so only the prefix is
                    // compared.
                    return std::optional(encode(fs::path(t).parent_path().string()));
                },
                "undefined",
                [](const std::string& t) {
                    return "failed to write bytes to file at path: " +
                           fs::path(t).parent_path().string() + " with error: ";
                },
                true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace shell::modules
