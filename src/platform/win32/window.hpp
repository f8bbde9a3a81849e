#pragma once
// A top-level window of the Windows backend, holding the browser view.

#include <windows.h>

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "platform/win32/view.hpp"

namespace shell::platform::win32 {

// Logical pixels to the window's physical ones at `dpi` (96 is 100 %).
int scale(int logical, unsigned dpi);

// The displays of the Windows backend.
std::vector<MonitorInfo> monitors();
std::optional<MonitorInfo> primary_monitor();
PhysicalPosition cursor_position();
// The window's DPI (96 is 100 %).
unsigned window_dpi(HWND window);

class MainWindow final : public Window {
  public:
    // Creates the window, its data folder and its view; fails with the reason when any of them
    // cannot be made. `on_destroyed` runs once the system has destroyed the window (the user
    // closed it); the object stays usable after that, and does nothing.
    static std::expected<std::unique_ptr<MainWindow>, std::string> create(
        const WindowOptions& window, ViewOptions view, const std::vector<SchemeSettings>& schemes,
        std::function<void()> on_destroyed);
    ~MainWindow() override;

    const std::string& label() const override { return label_; }
    void evaluate_script(const std::string& script) override;
    std::string current_url() const override;
    void show_save_dialog(const SaveDialogOptions& options,
                          std::function<void(std::optional<std::string>)> done) override;

    WindowState state() const override;
    std::optional<MonitorInfo> current_monitor() const override;
    PhysicalPosition view_position() const override { return {0, 0}; }  // the view fills it
    PhysicalSize view_size() const override { return state().inner_size; }
    void toggle_maximize() override;
    bool toggle_devtools() override { return false; }  // no view to open them on yet

    // Menus of the page are not shown on Windows yet.
    void set_menu(std::optional<std::vector<MenuEntry>>) override {}
    void popup_menu(std::vector<MenuEntry>, std::optional<PhysicalPosition>) override {}
    void run_editing_command(std::string_view) override {}

    HWND handle() const { return handle_; }

  private:
    MainWindow(std::string label, WindowOptions options)
        : label_(std::move(label)), options_(std::move(options)) {}
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam);
    void set_icon(const Icon& icon);

    std::string label_;
    WindowOptions options_;
    HWND handle_ = nullptr;
    HICON icon_ = nullptr;
    std::unique_ptr<View> view_;
    std::function<void()> on_destroyed_;
};

}  // namespace shell::platform::win32
