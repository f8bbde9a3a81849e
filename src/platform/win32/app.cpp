// The Windows backend's application: the message loop on the main thread, tasks posted to it
// from any thread, and the windows.
#include <windows.h>

#include <algorithm>
#include <deque>
#include <mutex>

#include "platform/platform.hpp"
#include "platform/win32/window.hpp"

namespace shell::platform {
namespace {

constexpr UINT run_tasks_message = WM_APP + 1;

// Sharp text and sizes in logical pixels on every monitor, where the system allows it.
void become_dpi_aware() {
    using SetContext = BOOL(WINAPI*)(HANDLE);
    const auto set_context = reinterpret_cast<SetContext>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
    // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
    if (set_context && set_context(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)))) return;
    SetProcessDPIAware();
}

class Win32App final : public App {
  public:
    std::expected<void, std::string> start() {
        WNDCLASSEXW description{};
        description.cbSize = sizeof description;
        description.lpfnWndProc = &Win32App::tasks_procedure;
        description.hInstance = GetModuleHandleW(nullptr);
        description.lpszClassName = L"velmoc-w tasks";
        RegisterClassExW(&description);
        // A message-only window receives the wake-ups of `post`.
        tasks_window_ = CreateWindowExW(0, description.lpszClassName, L"", 0, 0, 0, 0, 0,
                                        HWND_MESSAGE, nullptr, description.hInstance, nullptr);
        if (!tasks_window_) return std::unexpected("the event loop cannot be set up");
        SetWindowLongPtrW(tasks_window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        return {};
    }

    void register_scheme(SchemeSettings settings) override {
        schemes_.push_back(std::move(settings));
    }

    std::expected<Window*, std::string> create_window(const WindowOptions& window,
                                                      ViewOptions view) override {
        auto created = win32::MainWindow::create(window, std::move(view), schemes_,
                                                 [this] { window_closed(); });
        if (!created) return std::unexpected(created.error());
        windows_.push_back(std::move(*created));
        return windows_.back().get();
    }

    void run(std::function<void()> ready) override {
        post(std::move(ready));
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    std::vector<MonitorInfo> monitors() const override { return win32::monitors(); }
    std::optional<MonitorInfo> primary_monitor() const override { return win32::primary_monitor(); }
    PhysicalPosition cursor_position() const override { return win32::cursor_position(); }
    // The notification area is not used on Windows yet.
    std::unique_ptr<StatusIcon> create_status_icon(std::function<void(std::string_view)>) override {
        return nullptr;
    }

    void post(std::function<void()> task) override {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        PostMessageW(tasks_window_, run_tasks_message, 0, 0);
    }

  private:
    static LRESULT CALLBACK tasks_procedure(HWND window, UINT message, WPARAM wparam,
                                            LPARAM lparam) {
        auto* self = reinterpret_cast<Win32App*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && message == run_tasks_message) {
            self->run_tasks();
            return 0;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }

    void run_tasks() {
        std::deque<std::function<void()>> ready;
        {
            std::lock_guard lock(mutex_);
            ready.swap(tasks_);
        }
        for (auto& task : ready) task();
    }

    // The system has destroyed a window; the loop ends with the last one. Its object stays
    // with the app: work that other threads posted before the close still runs after it and
    // finds a window that does nothing.
    void window_closed() {
        if (std::ranges::none_of(windows_, [](const auto& window) { return window->handle(); }))
            PostQuitMessage(0);
    }

    HWND tasks_window_ = nullptr;
    std::vector<SchemeSettings> schemes_;
    std::vector<std::unique_ptr<win32::MainWindow>> windows_;
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
};

}  // namespace

std::string scheme_origin(std::string_view scheme) {
    return "http://" + std::string(scheme) + ".localhost";
}

std::expected<std::unique_ptr<App>, std::string> create_app(const AppOptions&) {
    become_dpi_aware();
    auto app = std::make_unique<Win32App>();
    if (auto started = app->start(); !started) return std::unexpected(started.error());
    return app;
}

}  // namespace shell::platform
