#pragma once
// The built-in modules "menu" and "tray": menus that the page builds from items held as
// resources, shown as a window's menu bar, as a context menu or on a status icon, and status
// icons in the desktop's status area. The shell itself creates none.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/module.hpp"
#include "builtins/args.hpp"
#include "builtins/window_module.hpp"
#include "platform/platform.hpp"

namespace shell::builtins {

struct MenuNode final : bridge::Resource, std::enable_shared_from_this<MenuNode> {
    enum class Kind { menu, submenu, item, check, icon, predefined };
    Kind kind = Kind::item;
    bridge::ResourceTable::Rid rid = 0;
    std::string id;
    std::string text;
    bool enabled = true;
    bool checked = false;
    std::string accelerator;
    std::shared_ptr<const platform::Icon> icon;
    std::string predefined;  // "Separator", "Copy", …
    std::vector<std::shared_ptr<MenuNode>> items;
    std::weak_ptr<MenuNode> parent;          // the menu that holds this item; an item has one place
    std::optional<bridge::Channel> handler;  // gets {id} when the user picks the item
};

// Menus shown somewhere, so that a change to any item shows at once.
class MenuBoard {
  public:
    explicit MenuBoard(std::shared_ptr<const ShellWindows> windows)
        : windows_(std::move(windows)) {}

    const ShellWindows& windows() const { return *windows_; }
    // The entries of a menu for the platform; editing items act on `window`.
    std::vector<platform::MenuEntry> entries(const MenuNode& menu, std::string window) const;
    // Shows `menu` as the bar of the window; the one shown before, if any.
    std::shared_ptr<MenuNode> attach(const std::string& window, std::shared_ptr<MenuNode> menu);
    void add_refresher(std::weak_ptr<std::function<void()>> refresh);
    // Shows every attached menu again, after a change of any item.
    void refresh();

  private:
    std::shared_ptr<const ShellWindows> windows_;
    std::map<std::string, std::shared_ptr<MenuNode>> bars_;
    std::vector<std::weak_ptr<std::function<void()>>> refreshers_;
};

// The icon an image handle names (none for null), for menu items and tray icons alike.
Result<std::shared_ptr<const platform::Icon>> icon_of(bridge::ModuleServices& services,
                                                      const nlohmann::json& value,
                                                      const Args& args);

bridge::HostModule menu_module(std::shared_ptr<MenuBoard> board);
bridge::HostModule tray_module(std::shared_ptr<MenuBoard> board);

}  // namespace shell::builtins
