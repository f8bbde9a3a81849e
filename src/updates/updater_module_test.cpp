/*
 * Drives the updater module through its command table with fakes. FakeServices records each
 * channel script, FakeLauncher records each launcher call, and FakeFetcher serves the endpoint and
 * the download URL. One minisign key, made once for the suite, signs every package, and settings()
 * puts its public key in the configuration. The tests cover refused settings, check followed by
 * download_and_install, a deeply nested answer, and download followed by install.
 */
#include "updates/updater_module.hpp"

#include <gtest/gtest.h>

#include "bridge/protocol.hpp"
#include "updates/test_support.hpp"

namespace shell::updates {
namespace {

using testing::FakeFetcher;
using testing::json_answer;
using testing::make_zip;
using testing::MinisignKey;
using testing::TempDir;

const std::string endpoint = "https://u.test/updates/latest.json";
const std::string download_url = "https://dl.test/app.zip";

class FakeServices final : public bridge::ModuleServices {
  public:
    bridge::ResourceTable table;
    std::vector<std::string> scripts;
    bridge::ResourceTable& resources() override { return table; }
    // An argument that is not a channel id gives no channel, and every message sent through one is
    // appended to scripts.
    std::optional<bridge::Channel> open_channel(const nlohmann::json& argument) override {
        auto id = bridge::channel_id(argument);
        if (!id) return std::nullopt;
        return bridge::Channel(
            *id, [this](std::string s) { scripts.push_back(std::move(s)); },
            std::make_shared<bridge::ChannelData>());
    }
};

struct FakeLauncher final : Launcher {
    std::vector<std::string> calls;
    std::optional<LaunchCommand> started;
    void prepare_exit() override { calls.push_back("prepare_exit"); }
    Result<void> launch(const LaunchCommand& c) override {
        calls.push_back("launch");
        started = c;
        return {};
    }
    // Recording instead of ending lets the test go on after an install.
    void exit_process(int status) override { calls.push_back("exit " + std::to_string(status)); }
};

class UpdaterModule : public ::testing::Test {
  protected:
    // Running minisign -G once shares one key across all tests.
    static void SetUpTestSuite() { key = new MinisignKey(); }
    static void TearDownTestSuite() { delete key; }
    static inline MinisignKey* key = nullptr;

    std::expected<bridge::CommandTable, std::string> init(const nlohmann::json& settings) {
        UpdaterModuleOptions options;
        options.product_name = "澄禾显微AI";
        options.launcher = launcher;
        options.fetcher = fetcher;
        // Installations write into this test's temporary folder.
        options.environment = [this] { return InstallEnvironment{temp.path(), {}}; };
        auto module = updater_module(std::move(options));
        EXPECT_EQ(module.name, "updater");
        // The app version 0.2.7 makes the endpoint's 0.2.8 a newer release.
        return module.init({&settings, "0.2.7", args, services});
    }

    bridge::CommandResult call(bridge::CommandTable& table, const std::string& name,
                               nlohmann::json payload) {
        bridge::Call c;
        c.cmd = "plugin:updater|" + name;
        c.payload = std::move(payload);
        bridge::Caller caller{"main", "main", "http://shell.localhost/"};
        // at() throws if the table has no command with this name.
        return table.at(name)({name, c, caller});
    }

    nlohmann::json settings() const {
        return {{"endpoints", {endpoint}},
                {"pubkey", key->pubkey_base64()},
                {"windows", {{"installMode", "passive"}}}};
    }

    std::vector<std::string> args{"/opt/velmoc-w/velmoc-w"};
    FakeServices services;
    std::shared_ptr<FakeLauncher> launcher = std::make_shared<FakeLauncher>();
    std::shared_ptr<FakeFetcher> fetcher = std::make_shared<FakeFetcher>();
    TempDir temp;
};

TEST_F(UpdaterModule, InitialisationRefusesBadSettings) {
    // A plain http endpoint fails init itself.
    EXPECT_EQ(init({{"endpoints", {"http://u.test/x"}}, {"pubkey", "k"}}).error(),
              "The configured updater endpoint must use a secure protocol like `https`.");
    EXPECT_EQ(init({{"endpoints", nlohmann::json::array()}}).error(), "missing field `pubkey`");
    // An empty endpoint list passes init and fails only when check runs.
    auto table = init({{"endpoints", nlohmann::json::array()}, {"pubkey", "k"}});
    ASSERT_TRUE(table);
    auto r = call(*table, "check", nlohmann::json::object());
    EXPECT_EQ(r.error(), "Updater does not have any endpoints set.");
}

TEST_F(UpdaterModule, CheckThenDownloadAndInstallThroughAResource) {
    auto zip = make_zip({{"setup.exe", "MZ"}});
    // The trusted comment's fields are separated by a tab.
    const auto signature = key->sign(zip, "timestamp:1\tversion:0.2.8");
    fetcher->answers[endpoint] =
        json_answer(R"({"version":"0.2.8","platforms":{"windows-x86_64-nsis":{"url":")" +
                    download_url + R"(","signature":")" + signature + R"("}}})");
    fetcher->answers[download_url] = json_answer(std::string(zip.begin(), zip.end()));
    auto table = init(settings());
    ASSERT_TRUE(table) << table.error();

    auto answer = call(*table, "check", nlohmann::json::object());
    ASSERT_TRUE(answer) << answer.error();
    // The page receives the record's members in their documented order and the endpoint's
    // answer in its own order.
    EXPECT_EQ(*bridge::json_text(*answer),
              R"({"rid":1,"currentVersion":"0.2.7","version":"0.2.8","date":null,"body":null,)"
              R"("rawJson":{"version":"0.2.8","platforms":{"windows-x86_64-nsis":{"url":")" +
                  download_url + R"(","signature":")" + signature + R"("}}}})");
    // The first resource added to the table gets rid 1, as the check answer above shows.
    const auto rid = 1;

    // A handle is never cut down to fewer bits: 2^32 + rid names nothing.
    for (const std::uint64_t wrong : {std::uint64_t{99}, (std::uint64_t{1} << 32) + 1,
                                      std::numeric_limits<std::uint64_t>::max()}) {
        auto unknown =
            call(*table, "download_and_install", {{"onEvent", "__CHANNEL__:7"}, {"rid", wrong}});
        EXPECT_EQ(unknown.error(), "The resource id " + std::to_string(wrong) + " is invalid.");
    }
    // A negative rid is rejected while the arguments are read, before any lookup.
    EXPECT_EQ(
        call(*table, "download_and_install", {{"onEvent", "__CHANNEL__:7"}, {"rid", -1}}).error(),
        "invalid type: number, expected a non-negative integer at `rid`");

    auto done = call(*table, "download_and_install", {{"onEvent", "__CHANNEL__:7"}, {"rid", rid}});
    ASSERT_TRUE(done) << done.error();
    // The launcher is called in this order: prepare, then start, then exit with status 0.
    EXPECT_EQ(launcher->calls, (std::vector<std::string>{"prepare_exit", "launch", "exit 0"}));
    // The default relaunch adds "/R /ARGS"; the download-then-install test turns restart off and
    // gets only "/P /UPDATE".
    EXPECT_EQ(launcher->started->parameter_text(), "/P /UPDATE /R /ARGS");
    // Started, one Progress, Finished, then the end mark; each message reads {event, data}.
    ASSERT_EQ(services.scripts.size(), 4u);
    EXPECT_NE(services.scripts[0].find(R"({message: {"event":"Started","data":{"contentLength":)"),
              std::string::npos)
        << services.scripts[0];
    EXPECT_NE(services.scripts[1].find(R"({message: {"event":"Progress","data":{"chunkLength":)"),
              std::string::npos)
        << services.scripts[1];

    // After the resource is closed, the same rid no longer resolves.
    ASSERT_TRUE(services.table.close(rid));
    auto closed =
        call(*table, "download_and_install", {{"onEvent", "__CHANNEL__:7"}, {"rid", rid}});
    EXPECT_EQ(closed.error(), "The resource id " + std::to_string(rid) + " is invalid.");
}

// The page gets the endpoint's whole answer, and the start-up check runs unasked: an answer
// nested 400,000 levels deep (800 KB) must fail the check, not bring the program down at every
// start.
TEST_F(UpdaterModule, CheckOfADeeplyNestedAnswerFailsWithoutEndingTheProgram) {
    // 400,000 openings plus 400,000 closings make the roughly 800 KB answer.
    constexpr std::size_t depth = 400'000;
    fetcher->answers[endpoint] =
        json_answer(R"({"version":"0.2.8","url":"u","signature":"s","x":)" +
                    std::string(depth, '[') + std::string(depth, ']') + "}");
    auto table = init(settings());
    ASSERT_TRUE(table);
    auto answer = call(*table, "check", nlohmann::json::object());
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "error decoding response body: recursion limit exceeded");
}

TEST_F(UpdaterModule, DownloadKeepsVerifiedBytesAndInstallChecksThemAgain) {
    auto zip = make_zip({{"setup.exe", "MZ"}});
    // This endpoint answer puts url and signature at the top level instead of under a platforms
    // map.
    fetcher->answers[endpoint] = json_answer(R"({"version":"0.2.8","url":")" + download_url +
                                             R"(","signature":")" + key->sign(zip, "t") + "\"}");
    fetcher->answers[download_url] = json_answer(std::string(zip.begin(), zip.end()));
    auto table = init(settings());
    ASSERT_TRUE(table);
    auto rid =
        std::get<bridge::OrderedJson>(*call(*table, "check", {})).value["rid"].get<std::int64_t>();
    auto bytes = call(*table, "download", {{"onEvent", "__CHANNEL__:1"}, {"rid", rid}});
    ASSERT_TRUE(bytes) << bytes.error();
    // A download alone never reaches the launcher.
    EXPECT_TRUE(launcher->calls.empty());
    auto bytes_rid = std::get<nlohmann::json>(*bytes).get<std::int64_t>();
    auto r = call(*table, "install",
                  {{"updateRid", rid}, {"bytesRid", bytes_rid}, {"restartAfterInstall", false}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(launcher->started->parameter_text(), "/P /UPDATE");
}

}  // namespace
}  // namespace shell::updates
