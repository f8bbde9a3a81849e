#pragma once
// The shell's own modules, which the shell adds to the bridge beside the registered ones.

#include <memory>
#include <vector>

#include "bridge/module.hpp"
#include "builtins/app_module.hpp"
#include "builtins/image_module.hpp"
#include "builtins/menu_module.hpp"
#include "builtins/path_module.hpp"
#include "builtins/window_module.hpp"

namespace shell::builtins {

struct BuiltinSetup {
    AppIdentity identity;
    std::shared_ptr<const ShellWindows> windows;
    FolderLookup folders;
    bool devtools = false;
    PictureDecoder decode;
    FileReader read;
};

// "app", "event", "path", "window", "webview", "image", "menu", "tray", in that order.
std::vector<bridge::HostModule> builtin_modules(const BuiltinSetup& setup);

}  // namespace shell::builtins
