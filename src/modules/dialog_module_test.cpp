/*
 * Tests the save command through a Fixture. The Fixture builds the module with a presenter that
 * records each request and returns a fixed answer, initialises it with null settings and calls
 * "save" as the main window. The tests cover a chosen path being returned and allowed exactly, and
 * only the final name of a suggestion being proposed. They also cover a cancel giving null and
 * allowing nothing, the other options being read, malformed payloads being refused before the
 * presenter runs, and the page script replacing confirm.
 */
#include "modules/dialog_module.hpp"

#include <gtest/gtest.h>

namespace shell::modules {
namespace {

using nlohmann::json;

class NoServices : public bridge::ModuleServices {
  public:
    bridge::ResourceTable& resources() override { return table; }
    std::optional<bridge::Channel> open_channel(const json&) override { return std::nullopt; }
    bridge::ResourceTable table;
};

struct Fixture {
    // The presenter captures this, so a Fixture must stay where it was built; seen records every
    // request in order.
    explicit Fixture(std::optional<std::string> answer) {
        auto module = dialog_module(scope, [this, answer](const SaveDialogRequest& request) {
            seen.push_back(request);
            return answer;
        });
        name = module.name;
        scripts = module.page_scripts;
        // The module's init ignores its setup, so null settings are enough; the dereference
        // assumes that init succeeds.
        commands = *module.init({nullptr, "0.2.7", {}, services});
    }

    bridge::CommandResult save(json args) {
        bridge::Call call;
        call.cmd = "plugin:dialog|save";
        call.payload = std::move(args);
        const bridge::Caller caller{"main", "main", "shell://localhost/"};
        return commands.at("save")(bridge::Invocation{"save", call, caller});
    }

    NoServices services;
    std::shared_ptr<FileScope> scope = std::make_shared<FileScope>();
    std::vector<SaveDialogRequest> seen;
    std::string name;
    std::vector<std::string> scripts;
    bridge::CommandTable commands;
};

TEST(SaveDialog, AChosenPathIsAnsweredAndEntersTheScopeExactly) {
    Fixture f("/home/user/a b/42-records.json");
    const auto answer = f.save({{"options", {{"defaultPath", "42-records.json"}}}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(std::get<json>(*answer), "/home/user/a b/42-records.json");
    ASSERT_EQ(f.seen.size(), 1u);
    EXPECT_EQ(f.seen[0].default_path, "42-records.json");
    EXPECT_EQ(f.seen[0].owner_window, "main");
    EXPECT_TRUE(f.scope->allows("/home/user/a b/42-records.json"));
    // Allowing a path covers that exact string only, so the trailing-slash form and the parent
    // folder stay outside the scope.
    EXPECT_FALSE(f.scope->allows("/home/user/a b/42-records.json/"));
    EXPECT_FALSE(f.scope->allows("/home/user/a b"));
}

// The suggestion is an uploaded file's name as the service gives it back. The dialog reads
// separators in its name field as folders ("../x" saves beside the folder shown, "/home/u/.bashrc"
// anywhere), so only the suggestion's own name may reach it.
TEST(SaveDialog, ProposesOnlyTheNameOfTheSuggestion) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"42-records.json", "42-records.json"},
        {"显微 照片 1.jpg", "显微 照片 1.jpg"},
        {"sub/evil.txt", "evil.txt"},
        {"../up.txt", "up.txt"},
        {"/home/user/.bashrc", ".bashrc"},
        {".config/autostart/x.desktop", "x.desktop"},
        {"photo.jpg/", std::nullopt},
        {"..", std::nullopt},
        {".", std::nullopt},
        {"", std::nullopt},
#ifdef _WIN32
        {"..\\..\\up.txt", "up.txt"},
        {"C:\\Users\\user\\a.txt", "a.txt"},
#else
        {"a\\b.jpg", "a\\b.jpg"},  // an ordinary character of a name here
#endif
    };
    // The presenter answers nullopt in every case, so only the proposed name is tested;
    // seen.back() is the request of the current case.
    Fixture f(std::nullopt);
    for (const auto& [suggested, proposed] : cases) {
        ASSERT_TRUE(f.save({{"options", {{"defaultPath", suggested}}}}));
        EXPECT_EQ(f.seen.back().default_path, proposed) << suggested;
    }
}

TEST(SaveDialog, CancellingAnswersNullAndAddsNothing) {
    Fixture f(std::nullopt);
    const auto answer = f.save({{"options", {{"defaultPath", "x.png"}}}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(std::get<json>(*answer), nullptr);
    // A cancelled save leaves even the suggested name outside the scope.
    EXPECT_FALSE(f.scope->allows("x.png"));
}

TEST(SaveDialog, ReadsTheOtherOptionsAndRefusesMalformedArguments) {
    const auto request =
        read_save_request(json{{"options",
                                {{"title", "Export"},
                                 {"canCreateDirectories", false},
                                 {"filters", {{{"name", "JSON"}, {"extensions", {"json"}}}}}}}});
    ASSERT_TRUE(request);
    EXPECT_EQ(request->title, "Export");
    EXPECT_FALSE(request->can_create_directories);
    ASSERT_EQ(request->filters.size(), 1u);
    EXPECT_EQ(request->filters[0].extensions, std::vector<std::string>{"json"});
    // A payload without "options" is accepted with the defaults.
    EXPECT_TRUE(read_save_request(json::object()));

    Fixture f("/never");
    // A number, an object whose options is a number, and an array are each refused before the
    // presenter runs, which keeps seen empty.
    for (const json& bad : {json(1), json{{"options", 3}}, json::array()}) {
        EXPECT_FALSE(f.save(bad)) << bad;
    }
    EXPECT_TRUE(f.seen.empty());
}

TEST(SaveDialog, ReplacesAlertAndConfirmInThePage) {
    Fixture f(std::nullopt);
    EXPECT_EQ(f.name, "dialog");
    ASSERT_EQ(f.scripts.size(), 1u);
    // Checks only the script's text: that it mentions window.confirm and the quoted message
    // command.
    EXPECT_NE(f.scripts[0].find("window.confirm"), std::string::npos);
    EXPECT_NE(f.scripts[0].find("\"plugin:dialog|message\""), std::string::npos);
}

}  // namespace
}  // namespace shell::modules
