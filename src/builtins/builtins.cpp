/*
 * Builds the built-in modules in a fixed order. One EventHub is shared by app and event, and one
 * MenuBoard by menu and tray, while window and webview get the same windows.
 */
#include "builtins/builtins.hpp"

namespace shell::builtins {

std::vector<bridge::HostModule> builtin_modules(const BuiltinSetup& setup) {
    auto events = std::make_shared<EventHub>();
    auto menus = std::make_shared<MenuBoard>(setup.windows);
    return {
        app_module(setup.identity, events),
        event_module(events),
        path_module(setup.identity.identifier, setup.folders),
        window_module(setup.windows),
        webview_module(setup.windows, setup.devtools),
        image_module(setup.decode, setup.read),
        menu_module(menus),
        tray_module(menus),
    };
}

}  // namespace shell::builtins
