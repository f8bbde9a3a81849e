/*
 * Tests download_update and download_and_install with scripted FakeFetcher answers, a
 * RecordingChannel that keeps every progress message and a FakeLauncher that records how the
 * installer would be started, so no network or real installer is used. The Install fixture signs
 * packages with real key pairs from TwoMinisignKeys (`key` is trusted, `other` is not) and runs
 * the whole path, checking the launch command, the order of launcher calls and that the temporary
 * folder ends up empty whenever nothing is left running from it. The last test runs a separately
 * built helper process to cover the program ending in the middle of an installation.
 */
#include <gtest/gtest.h>

#include "install.hpp"
#include "key_pair_fixture.hpp"
#include "manifest.hpp"
#include "platform/platform.hpp"
#include "platform/testing/build_path.hpp"
#include "test_support.hpp"

namespace shell::updates {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using testing::Bytes;
using testing::bytes_of;
using testing::FakeAnswer;
using testing::FakeFetcher;
using testing::make_zip;
using testing::MinisignKey;
using testing::TempDir;

// The single URL the fake answers on; found_update points every update here.
const std::string download_url = "https://dl.test/app-0.2.8.zip";

struct RecordingChannel final : ChannelSink {
    std::vector<ordered_json> messages;
    void send(const ordered_json& m) override { messages.push_back(m); }
    // One JSON line per message in send order, so a whole event sequence can be checked with a
    // single string comparison.
    std::string dump() const {
        std::string out;
        for (const auto& m : messages) out += m.dump() + "\n";
        return out;
    }
};

// Records the order of calls. launch() keeps the command and, if set, returns launch_error instead
// of success.
struct FakeLauncher final : Launcher {
    std::vector<std::string> calls;
    std::optional<LaunchCommand> started;
    std::optional<std::string> launch_error;
    std::optional<fs::path> installer_seen;
    void prepare_exit() override { calls.push_back("prepare_exit"); }
    Result<void> launch(const LaunchCommand& command) override {
        calls.push_back("launch");
        started = command;
        // The installer is the program itself or, for msiexec, one of its arguments. These are
        // UTF-8 texts; a plain std::string path would be read in the code page.
        std::vector<std::string> names = command.arguments;
        names.insert(names.begin(), command.program);
        for (const auto& name : names)
            if (const auto path = platform::path_from_utf8(name); fs::is_regular_file(path))
                installer_seen = path;
        if (launch_error) return fail(*launch_error);
        return {};
    }
    void exit_process(int status) override { calls.push_back("exit " + std::to_string(status)); }
};

// Announces 0.2.7 → 0.2.8. install_update drops the first launch argument and passes the rest as
// relaunch arguments.
FoundUpdate found_update(std::string signature, std::vector<std::string> launch_args = {"/app"}) {
    FoundUpdate u;
    u.version = "0.2.8";
    u.current_version = *text::parse_semantic_version("0.2.7");
    u.download_url = download_url;
    u.signature = std::move(signature);
    u.context.product_name = "澄禾显微AI";
    u.context.current_version = u.current_version;
    u.context.launch_args = std::move(launch_args);
    return u;
}

// Each string is a separate piece, and content_length is their total: {"abcd","efg","hi"} gives 9.
// With with_length false, the length stays unset.
FakeAnswer pieces(std::vector<std::string> chunks, bool with_length = true) {
    FakeAnswer a;
    std::size_t total = 0;
    for (const auto& c : chunks) total += c.size();
    a.chunks = std::move(chunks);
    if (with_length) a.content_length = total;
    return a;
}

TEST(Download, ProgressForABodyInThreePieces) {
    FakeFetcher fetcher;
    fetcher.answers[download_url] = pieces({"abcd", "efg", "hi"});
    RecordingChannel channel;
    auto body = download_update(found_update("s"), {}, {}, fetcher, channel);
    ASSERT_TRUE(body);
    EXPECT_EQ(*body, bytes_of("abcdefghi"));
    // Started is sent once, carrying the announced 9 bytes, then one Progress per piece with its
    // size (4, 3, 2), then Finished.
    EXPECT_EQ(channel.dump(),
              "{\"event\":\"Started\",\"data\":{\"contentLength\":9}}\n"
              "{\"event\":\"Progress\",\"data\":{\"chunkLength\":4}}\n"
              "{\"event\":\"Progress\",\"data\":{\"chunkLength\":3}}\n"
              "{\"event\":\"Progress\",\"data\":{\"chunkLength\":2}}\n"
              "{\"event\":\"Finished\"}\n");
}

TEST(Download, UnknownLengthAndEmptyBody) {
    FakeFetcher fetcher;
    fetcher.answers[download_url] = pieces({"xyz"}, false);
    RecordingChannel channel;
    ASSERT_TRUE(download_update(found_update("s"), {}, {}, fetcher, channel));
    EXPECT_EQ(channel.messages.front().dump(),
              R"({"event":"Started","data":{"contentLength":null}})");

    // With no pieces the handler is never called, so no Started or Progress is sent; only Finished
    // arrives.
    fetcher.answers[download_url] = pieces({});
    RecordingChannel empty;
    ASSERT_TRUE(download_update(found_update("s"), {}, {}, fetcher, empty));
    EXPECT_EQ(empty.dump(), "{\"event\":\"Finished\"}\n");
}

TEST(Download, FailingStatusNamesCodeAndReason) {
    FakeFetcher fetcher;
    FakeAnswer missing;
    missing.status = 404;
    missing.chunks = {"not here"};
    fetcher.answers[download_url] = missing;
    RecordingChannel channel;
    auto r = download_update(found_update("s"), {}, {}, fetcher, channel);
    EXPECT_EQ(r.error(), "`Download request failed with status: 404 Not Found`");
    // For a 404 the test expects no message at all: nothing is started, and the failure returns
    // before Finished.
    EXPECT_TRUE(channel.messages.empty());
}

TEST(Download, SendsAcceptUnlessGivenAndTheOptions) {
    FakeFetcher fetcher;
    fetcher.answers[download_url] = pieces({"x"});
    RecordingChannel channel;
    ASSERT_TRUE(download_update(found_update("s"), {}, {}, fetcher, channel));
    // Without caller headers, the default Accept for binary content is added.
    EXPECT_EQ(fetcher.requests[0].headers, (HeaderList{{"Accept", "application/octet-stream"}}));
    DownloadOptions options;
    // The caller's Accept spelled "ACCEPT" is kept as the only Accept header, so the request's
    // headers equal the options' exactly.
    options.headers = {{"ACCEPT", "*/*"}};
    options.timeout = std::chrono::milliseconds(30000);
    UpdaterSettings insecure;
    insecure.dangerous_accept_invalid_certs = true;
    ASSERT_TRUE(download_update(found_update("s"), insecure, options, fetcher, channel));
    EXPECT_EQ(fetcher.requests[1].headers, options.headers);
    EXPECT_EQ(fetcher.requests[1].timeout, std::chrono::milliseconds(30000));
    EXPECT_TRUE(fetcher.requests[1].accept_invalid_certs);
}

// The whole road from a found update to the installer's start, with a real signature.
class Install : public testing::TwoMinisignKeys {
  protected:
    // The only trusted public key is that of `key`, so packages signed by `other` must be refused.
    UpdaterSettings settings() const {
        UpdaterSettings s;
        s.endpoints = {"https://u.test/updates/latest.json"};
        s.pubkey = key->pubkey_base64();
        return s;
    }

    // Each run gets a fresh fetcher and channel. `launcher` and `temp` persist across runs within
    // one test, which is why the loops below reset launcher state where needed.
    Result<void> run(const Bytes& package, const std::string& signature,
                     std::vector<std::string> launch_args = {"/app"},
                     DownloadOptions options = {}) {
        FakeFetcher fetcher;
        fetcher.answers[download_url] = pieces({std::string(package.begin(), package.end())});
        RecordingChannel channel;
        // The install environment is `temp` as the parent folder for installers and an empty
        // SYSTEMROOT.
        return download_and_install(found_update(signature, std::move(launch_args)), settings(),
                                    options, fetcher, channel, launcher, {temp.path(), {}});
    }

    TempDir temp;
    FakeLauncher launcher;
};

TEST_F(Install, StartsSetupWithTheUpdateSwitchesAndExitsZero) {
    auto zip = make_zip({{"notes.txt", "x"}, {"setup.exe", "MZ setup"}});
    // The trusted comment names version 0.2.8, which matches what the update announces, so
    // verification passes.
    ASSERT_TRUE(run(zip, key->sign(zip, "timestamp:1\tfile:app.zip\tversion:0.2.8")));
    EXPECT_EQ(launcher.calls, (std::vector<std::string>{"prepare_exit", "launch", "exit 0"}));
    ASSERT_TRUE(launcher.started);
    EXPECT_EQ(platform::path_from_utf8(launcher.started->program).filename(), "setup.exe");
    ASSERT_TRUE(launcher.installer_seen);
    // The installer runs from its folder after the program has ended.
    EXPECT_TRUE(fs::is_regular_file(*launcher.installer_seen));
    EXPECT_EQ(launcher.started->parameter_text(), "/P /UPDATE /R /ARGS");
}

TEST_F(Install, RelaunchArgumentsAndTheRestartOption) {
    auto zip = make_zip({{"setup.exe", "MZ"}});
    auto signature = key->sign(zip, "timestamp:1", true);
    ASSERT_TRUE(run(zip, signature, {"/app", "--open", "my image.png"}));
    // "/app" is dropped. "my image.png" is quoted because it contains a space.
    EXPECT_EQ(launcher.started->parameter_text(), "/P /UPDATE /R /ARGS --open \"my image.png\"");
    DownloadOptions no_restart;
    no_restart.restart_after_install = false;
    ASSERT_TRUE(run(zip, signature, {"/app"}, no_restart));
    // restart_after_install = false overrides the context's relaunch, so the relaunch switches and
    // arguments disappear.
    EXPECT_EQ(launcher.started->parameter_text(), "/P /UPDATE");
}

TEST_F(Install, BadInputFailsWritesNothingOutsideAndStartsNothing) {
    auto zip = make_zip({{"setup.exe", "MZ"}});
    auto tampered = zip;
    // Flipping one bit in the middle byte breaks the signature made over the original zip.
    tampered[tampered.size() / 2] ^= 0x20;
    auto evil = make_zip({{"setup.exe", "MZ"}, {"../evil.exe", "MZ"}});
    auto absolute = make_zip({{"/tmp/evil.exe", "MZ"}});
    // Only the exact name setup.exe is accepted; an upper-case name is reported as not found.
    auto upper = make_zip({{"SETUP.EXE", "MZ"}});
    // The third field marks a directory entry, so this archive holds setup.exe only inside a
    // folder.
    auto folder = make_zip({{"app/", "", true}, {"app/setup.exe", "MZ"}});
    auto script = bytes_of("#!/bin/sh\necho not an installer\n");
    const std::string wrong_version =
        "The update was signed for version 0.2.9 but the update endpoint announced version "
        "0.2.8. The endpoint response may have been tampered with to force installing a "
        "different release.";
    struct Case {
        const char* name;
        Bytes package;
        std::string signature;
        std::string error_start;
    } cases[] = {
        {"changed byte", tampered, key->sign(zip, "t"), "The signature verification failed"},
        {"other key", zip, other->sign(zip, "t"),
         "The signature was created with a different key than the one provided"},
        {"other version", zip, key->sign(zip, "timestamp:1\tversion:0.2.9"), wrong_version},
        {"not base64", zip, "***", "Invalid Base64 text"},
        {"climbs out", evil, key->sign(evil, "t"), "refused archive entry `../evil.exe`"},
        {"absolute", absolute, key->sign(absolute, "t"), "refused archive entry `/tmp/evil.exe`"},
        {"upper-case extension", upper, key->sign(upper, "t"),
         "binary for the current target not found in the archive"},
        {"only a folder", folder, key->sign(folder, "t"),
         "binary for the current target not found in the archive"},
        {"unknown bytes", script, key->sign(script, "t"), "invalid updater binary format"},
    };
    for (const auto& c : cases) {
        auto r = run(c.package, c.signature);
        ASSERT_FALSE(r) << c.name;
        EXPECT_TRUE(r.error().starts_with(c.error_start)) << c.name << ": " << r.error();
        EXPECT_TRUE(launcher.calls.empty()) << c.name;
        EXPECT_TRUE(temp.listing().empty()) << c.name;
        // An extracted "../evil.exe" would land in the parent of `temp`, so the test checks that
        // nothing appears there.
        EXPECT_FALSE(fs::exists(temp.path().parent_path() / "evil.exe")) << c.name;
    }
}

// The start fails after the installer has been written: the launcher's error comes back unchanged,
// exit_process is never called, and the folder is removed.
TEST_F(Install, FailedStartRemovesWhatWasWrittenForIt) {
    const struct {
        const char* name;
        Bytes package;
    } cases[] = {
        {"bare installer", bytes_of("MZ\x90\x00 bare installer")},
        {"bare package", bytes_of("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 package")},
        {"unpacked archive", make_zip({{"readme.txt", "x"}, {"setup.exe", "MZ setup"}})},
    };
    // Set once for all cases; the loop resets only the recorded calls and installer_seen between
    // runs.
    launcher.launch_error = "the specified DLL was not found";
    for (const auto& c : cases) {
        launcher.calls.clear();
        launcher.installer_seen.reset();
        auto r = run(c.package, key->sign(c.package, "t"));
        EXPECT_EQ(r.error(), "the specified DLL was not found") << c.name;
        EXPECT_EQ(launcher.calls, (std::vector<std::string>{"prepare_exit", "launch"})) << c.name;
        // The installer existed when launch() was called, so the empty listing afterwards shows
        // real cleanup, not that nothing was written.
        EXPECT_TRUE(launcher.installer_seen) << c.name;
        // The streamed front() is evaluated only when the expectation fails, that is, when the
        // listing is not empty.
        EXPECT_TRUE(temp.listing().empty()) << c.name << " left " << temp.listing().front();
    }
}

// The window closes while an update is being installed, after its package was written or
// unpacked and before the installer starts: the program ends without starting it, and the folder
// made for it goes too.
TEST(InstallCutShort, TheProgramEndsWithoutLeavingTheInstallersFolder) {
    // One folder holds the package files for every case; each case gets its own empty `temp` to be
    // checked afterwards.
    TempDir packages;
    const struct {
        const char* name;
        Bytes package;
    } cases[] = {
        {"bare installer", bytes_of("MZ\x90\x00 bare installer")},
        {"unpacked archive",
         make_zip(
             {{"readme.txt", "x"}, {"data/", "", true}, {"data/a.bin", "a"}, {"setup.exe", "MZ"}})},
    };
    for (const auto& c : cases) {
        TempDir temp;
        const auto package = packages.path() / "package";
        ASSERT_TRUE(platform::write_file(package, c.package, {}));
        // Runs the helper program built from SHELL_END_DURING_INSTALL, passing the temp folder and
        // the package path as UTF-8 arguments. The helper must exit with 0 and leave `temp` empty.
        const auto ended =
            platform::run_and_wait(shell::test_support::build_path(SHELL_END_DURING_INSTALL),
                                   {platform::utf8_of(temp.path()), platform::utf8_of(package)});
        ASSERT_TRUE(ended) << ended.error();
        EXPECT_EQ(*ended, 0) << c.name;
        EXPECT_TRUE(temp.listing().empty()) << c.name << " left " << temp.listing().front();
    }
}

}  // namespace
}  // namespace shell::updates
