// The window after the user has closed it (run under Wine in CI). Other threads post work for
// the window at any time; what they posted before the close is still run after it, and must find
// a window that does nothing rather than a freed one.
#include <windows.h>
// After windows.h, which these need.
#include <gtest/gtest.h>

#include <thread>

#include "platform/platform.hpp"
#include "platform/testing/window_calls.hpp"
#include "platform/win32/window.hpp"

namespace shell::platform::win32 {

// This program's browser view: a stand-in that counts what reaches it. Defined here, it takes
// the place of the build's own view file, which the linker then leaves out.
namespace {
int scripts_run = 0;
bool view_gone = false;

class StandInView final : public View {
  public:
    ~StandInView() override { view_gone = true; }
    void evaluate_script(const std::string&) override { ++scripts_run; }
    std::string current_url() const override { return "http://shell.localhost/index.html"; }
    void resize(const RECT&) override {}
};
}  // namespace

std::expected<std::unique_ptr<View>, std::string> create_view(HWND, ViewOptions,
                                                              const std::vector<SchemeSettings>&) {
    return std::make_unique<StandInView>();
}

namespace {

// The user's close box comes first in the loop, then the work that another thread posted while
// the loop was busy, as the loop runs posted work in the order it came.
TEST(ClosedWindow, TasksPostedBeforeTheUsersCloseFindAWindowThatDoesNothing) {
    auto app = create_app({});
    ASSERT_TRUE(app) << app.error();
    App* shell = app->get();
    Window* window = nullptr;
    test_support::WindowCalls calls;
    WindowOptions options;
    options.title = "closed window test";
    shell->run([&] {
        auto created = shell->create_window(options, {});
        if (!created) {
            ADD_FAILURE() << created.error();
            return PostQuitMessage(0);
        }
        window = *created;
        const HWND handle = static_cast<MainWindow*>(window)->handle();
        std::thread worker([&] {
            shell->post([handle] { SendMessageW(handle, WM_SYSCOMMAND, SC_CLOSE, 0); });
            for (int i = 0; i < 3; ++i) shell->post([&] { calls.run_all(*window); });
        });
        worker.join();
    });

    EXPECT_TRUE(view_gone);
    EXPECT_EQ(scripts_run, 0);
    EXPECT_EQ(calls.ran, 3);
    EXPECT_EQ(calls.url, "");
    EXPECT_FALSE(calls.state.visible);
    // The save dialog has no window to belong to: it answers at once that nothing was chosen.
    ASSERT_TRUE(calls.saved.has_value());
    EXPECT_EQ(*calls.saved, std::nullopt);
}

}  // namespace
}  // namespace shell::platform::win32
