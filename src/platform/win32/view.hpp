#pragma once
// The browser view inside a window of the Windows backend. One file implements `create_view`;
// this build's one (view_unavailable.cpp) has no engine to embed.

#include <windows.h>

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace shell::platform::win32 {

class View {
  public:
    virtual ~View() = default;
    virtual void evaluate_script(const std::string& script) = 0;
    virtual std::string current_url() const = 0;
    // Fits the view to the window's client area.
    virtual void resize(const RECT& bounds) = 0;
};

// Creates the view filling `window`, serving `schemes` and loading `options.url`; main thread.
std::expected<std::unique_ptr<View>, std::string> create_view(
    HWND window, ViewOptions options, const std::vector<SchemeSettings>& schemes);

// The extra command-line arguments of the view's browser processes.
inline constexpr const wchar_t* browser_arguments =
    L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection"
    L" --autoplay-policy=no-user-gesture-required";

}  // namespace shell::platform::win32
