#pragma once
// The built-in modules "window" and "webview": readings of the shell's real windows, their views
// and the displays, in physical pixels unless a member says otherwise.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/module.hpp"
#include "platform/queries.hpp"

namespace shell::builtins {

// The shell's windows as the modules reach them; used on the main thread only.
class ShellWindows {
  public:
    virtual ~ShellWindows() = default;
    virtual std::vector<std::string> labels() const = 0;
    // The window with that label, or null.
    virtual platform::WindowQueries* window(std::string_view label) const = 0;
    // The displays, or null before the event loop runs.
    virtual const platform::DisplayQueries* display() const = 0;
    // The menus of the window with that label, or null.
    virtual platform::WindowMenus* menus(std::string_view label) const = 0;
    // The desktop's status area, or null before the event loop runs.
    virtual platform::StatusIcons* status_icons() const = 0;
};

bridge::HostModule window_module(std::shared_ptr<const ShellWindows> windows);
// `devtools`: whether this build's views were created with their developer tools.
bridge::HostModule webview_module(std::shared_ptr<const ShellWindows> windows, bool devtools);

}  // namespace shell::builtins
