// The browser view of this build: the WebView2 SDK is not part of it, so the view cannot be
// embedded. Without an installed runtime the user is told how to get one, as a build with the
// view would; with one, the window fails with a plain statement of what is missing.
#include "platform/win32/runtime.hpp"
#include "platform/win32/view.hpp"

namespace shell::platform::win32 {

std::expected<std::unique_ptr<View>, std::string> create_view(HWND, ViewOptions,
                                                              const std::vector<SchemeSettings>&) {
    if (!installed_runtime_version()) {
        show_missing_runtime_dialog();
        return std::unexpected("could not find the WebView2 Runtime");
    }
    return std::unexpected(
        "this build of the program has no embedded browser view (it was built without the "
        "WebView2 SDK)");
}

}  // namespace shell::platform::win32
