/*
 * Tests the window and webview modules against fakes. There is one "main" window with a fixed
 * state, two 1920×1080 monitors side by side, and a cursor on the right one. Each test initialises
 * the modules through ModuleUnderTest and checks answers command by command. They also check the
 * exact error texts. Devtools toggles must reach the window only when the module is built with
 * devtools enabled.
 */
#include "builtins/window_module.hpp"

#include <gtest/gtest.h>

#include "builtins/test_support.hpp"

namespace shell::builtins {
namespace {

using testing::ModuleUnderTest;

// Each monitor is 1920×1080 at (x, 0), with 32 rows off the top of its work area; e.g.
// screen(1920, …) has its work area at (1920, 32), 1920×1048.
platform::MonitorInfo screen(std::int32_t x, const char* name, double scale) {
    return {name, {x, 0}, {1920, 1080}, {x, 32}, {1920, 1048}, scale};
}

class FakeWindow final : public platform::WindowQueries {
  public:
    platform::WindowState state() const override { return reading; }
    std::optional<platform::MonitorInfo> current_monitor() const override {
        return screen(0, "left", 2);
    }
    platform::PhysicalPosition view_position() const override { return {0, 0}; }
    platform::PhysicalSize view_size() const override { return {2880, 1920}; }
    // Flips the stored reading, so a later is_maximized shows that the command reached this
    // window.
    void toggle_maximize() override { reading.maximized = !reading.maximized; }
    // Counts calls and always reports success.
    bool toggle_devtools() override { return ++devtools_toggles, true; }

    platform::WindowState reading;
    int devtools_toggles = 0;
};

class FakeDisplay final : public platform::DisplayQueries {
  public:
    std::vector<platform::MonitorInfo> monitors() const override {
        return {screen(0, "left", 2), screen(1920, "right", 1)};
    }
    // No primary monitor, so primary_monitor must answer null.
    std::optional<platform::MonitorInfo> primary_monitor() const override { return std::nullopt; }
    // (2000, 10) lies on the right-hand monitor, which starts at x=1920.
    platform::PhysicalPosition cursor_position() const override { return {2000, 10}; }
};

class FakeWindows final : public ShellWindows {
  public:
    std::vector<std::string> labels() const override { return {"main"}; }
    platform::WindowQueries* window(std::string_view label) const override {
        // Only "main" resolves; any other label gives null, which the module reports as "no window
        // labelled …".
        return label == "main" ? &main : nullptr;
    }
    const platform::DisplayQueries* display() const override { return &screens; }
    platform::WindowMenus* menus(std::string_view) const override { return nullptr; }
    platform::StatusIcons* status_icons() const override { return nullptr; }

    // mutable because window() is const yet hands out a non-const pointer that the toggles write
    // through.
    mutable FakeWindow main;
    FakeDisplay screens;
};

class WindowModule : public ::testing::Test {
  protected:
    // Only some fields are set; the rest keep WindowState's defaults, which the expected answers
    // rely on (true for is_enabled and the like, false for is_maximized and the like).
    WindowModule() {
        auto& r = windows->main.reading;
        r.title = "澄禾显微AI";
        r.inner_position = {100, 140};
        r.outer_position = {90, 100};
        r.inner_size = {2880, 1920};
        r.outer_size = {2900, 1970};
        r.scale_factor = 2;
        r.focused = true;
        r.visible = true;
        r.theme = platform::Theme::dark;
    }

    std::shared_ptr<FakeWindows> windows = std::make_shared<FakeWindows>();
    // Both modules share one FakeWindows, so commands through either reach windows->main.
    ModuleUnderTest window{window_module(windows)};
    ModuleUnderTest webview{webview_module(windows, true)};
};

TEST_F(WindowModule, AnswersTheWindowsStateInPhysicalPixels) {
    const json left = {
        {"name", "left"},
        {"position", {{"x", 0}, {"y", 0}}},
        {"size", {{"width", 1920}, {"height", 1080}}},
        {"workArea",
         {{"position", {{"x", 0}, {"y", 32}}}, {"size", {{"width", 1920}, {"height", 1048}}}}},
        {"scaleFactor", 2.0}};
    const std::pair<const char*, json> cases[] = {
        {"title", "澄禾显微AI"},
        {"inner_position", {{"x", 100}, {"y", 140}}},
        {"outer_position", {{"x", 90}, {"y", 100}}},
        {"inner_size", {{"width", 2880}, {"height", 1920}}},
        {"outer_size", {{"width", 2900}, {"height", 1970}}},
        {"scale_factor", 2.0},
        {"is_focused", true},
        {"is_visible", true},
        {"is_enabled", true},
        {"is_decorated", true},
        {"is_resizable", true},
        {"is_maximizable", true},
        {"is_minimizable", true},
        {"is_closable", true},
        {"is_maximized", false},
        {"is_minimized", false},
        {"is_fullscreen", false},
        {"is_always_on_top", false},
        {"theme", "dark"},
        {"current_monitor", left},
        {"get_all_windows", {"main"}},
        {"primary_monitor", nullptr},
        {"cursor_position", {{"x", 2000}, {"y", 10}}},
    };
    for (const auto& [command, expected] : cases)
        EXPECT_EQ(window.answer(command), expected) << command;
    // An explicit label names the same window.
    EXPECT_EQ(window.answer("title", {{"label", "main"}}), "澄禾显微AI");

    const auto monitors = window.answer("available_monitors");
    ASSERT_EQ(monitors.size(), 2u);
    EXPECT_EQ(monitors[0], left);
    EXPECT_EQ(monitors[1]["name"], "right");
    // x=1920 is the right monitor's first column, x=1919.5 is still on the left one, and x=-1 lies
    // left of both.
    EXPECT_EQ(window.answer("monitor_from_point", {{"x", 1920}, {"y", 5}})["name"], "right");
    EXPECT_EQ(window.answer("monitor_from_point", {{"x", 1919.5}, {"y", 5}})["name"], "left");
    EXPECT_EQ(window.answer("monitor_from_point", {{"x", -1}, {"y", 5}}), nullptr);

    // The toggle answers null; only the following read shows the flip.
    window.answer("internal_toggle_maximize");
    EXPECT_EQ(window.answer("is_maximized"), true);
}

TEST_F(WindowModule, FailsWithTextsThatNameTheProblem) {
    // Argument errors name the argument and the command, e.g. a missing y or a string x.
    const std::tuple<const char*, json, const char*> cases[] = {
        {"title", {{"label", "other"}}, "no window labelled other"},
        {"inner_size",
         {{"label", 1}},
         "invalid args `label` for command `inner_size`: expected a string"},
        {"monitor_from_point",
         {{"x", 1}},
         "invalid args `y` for command `monitor_from_point`: missing"},
        {"monitor_from_point",
         {{"x", "1"}, {"y", 1}},
         "invalid args `x` for command `monitor_from_point`: expected a number"},
        {"activity_name", json::object(), "`activity_name` is not available on this platform"},
        {"scene_identifier", json::object(),
         "`scene_identifier` is not available on this platform"},
    };
    for (const auto& [command, args, text] : cases) EXPECT_EQ(window.failure(command, args), text);
}

TEST_F(WindowModule, WebviewAnswersTheViewInsideItsWindow) {
    EXPECT_EQ(webview.answer("get_all_webviews"),
              json::array({{{"label", "main"}, {"windowLabel", "main"}}}));
    EXPECT_EQ(webview.answer("webview_position"), (json{{"x", 0}, {"y", 0}}));
    EXPECT_EQ(webview.answer("webview_size"), (json{{"width", 2880}, {"height", 1920}}));
    EXPECT_EQ(webview.answer("internal_toggle_devtools"), nullptr);
    EXPECT_EQ(windows->main.devtools_toggles, 1);

    // A module made with devtools off refuses before reaching the window, so the count stays at 1.
    ModuleUnderTest release(webview_module(windows, false));
    EXPECT_EQ(release.failure("internal_toggle_devtools"),
              "the developer tools are not enabled in this build");
    EXPECT_EQ(windows->main.devtools_toggles, 1);
}

}  // namespace
}  // namespace shell::builtins
