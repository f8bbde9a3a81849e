#pragma once
// What the shell's built-in modules ask of the window, its view, the displays, the user's
// folders, and the menus and status icons that the page creates. Positions and sizes here are
// physical pixels (device pixels); the scale factor turns them into logical ones. Everything but
// `known_folder` is called on the main thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::platform {

struct PhysicalPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const PhysicalPosition&) const = default;
};

struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PhysicalSize&) const = default;
};

struct MonitorInfo {
    std::optional<std::string> name;
    PhysicalPosition position;
    PhysicalSize size;
    PhysicalPosition work_area_position;  // the part not taken by panels and task bars
    PhysicalSize work_area_size;
    double scale_factor = 1;
};

enum class Theme { light, dark };

// One reading of a window's state.
struct WindowState {
    std::string title;
    PhysicalPosition inner_position;  // the client area's top left corner on the screen
    PhysicalPosition outer_position;  // the frame's top left corner
    PhysicalSize inner_size;
    PhysicalSize outer_size;
    double scale_factor = 1;
    bool focused = false;
    bool visible = false;
    bool enabled = true;
    bool decorated = true;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool maximized = false;
    bool minimized = false;
    bool fullscreen = false;
    bool always_on_top = false;
    Theme theme = Theme::light;
};

class WindowQueries {
  public:
    virtual ~WindowQueries() = default;
    virtual WindowState state() const = 0;
    // The monitor that holds most of the window, if any.
    virtual std::optional<MonitorInfo> current_monitor() const = 0;
    // The browser view's place inside the window's client area, and its size.
    virtual PhysicalPosition view_position() const = 0;
    virtual PhysicalSize view_size() const = 0;
    // Maximises the window, or restores it when it is maximised; resizable windows only.
    virtual void toggle_maximize() = 0;
    // Opens the view's developer tools, or closes them when open; false when the view was
    // created without them.
    virtual bool toggle_devtools() = 0;
};

class DisplayQueries {
  public:
    virtual ~DisplayQueries() = default;
    virtual std::vector<MonitorInfo> monitors() const = 0;
    // The monitor the system calls primary; none when it names none.
    virtual std::optional<MonitorInfo> primary_monitor() const = 0;
    virtual PhysicalPosition cursor_position() const = 0;
};

// The user's folders by kind; callable from any thread.
enum class KnownFolder {
    home,
    temp,
    data,        // per-user application data (roamed on Windows)
    local_data,  // per-user application data that stays on this machine
    config,
    cache,
    runtime,
    executable,  // the folder of the running program
    desktop,
    document,
    download,
    picture,
    audio,
    video,
    public_share,
    templates,
    font,
};

std::optional<std::filesystem::path> known_folder(KnownFolder folder);

struct Icon;

// One entry of a menu as it is shown; `activate` runs on the main thread when the user picks it.
struct MenuEntry {
    enum class Kind { item, check, submenu, separator };
    Kind kind = Kind::item;
    std::string text;
    bool enabled = true;
    bool checked = false;
    std::string accelerator;  // "CmdOrCtrl+Shift+S" and the like; empty for none
    std::shared_ptr<const Icon> icon;
    std::vector<MenuEntry> children;  // the entries of a submenu
    std::function<void()> activate;
};

class WindowMenus {
  public:
    virtual ~WindowMenus() = default;
    // Shows these entries as the window's menu bar (replacing any earlier one); none removes it.
    virtual void set_menu(std::optional<std::vector<MenuEntry>> bar) = 0;
    // Pops the entries up as a context menu at a point of the client area (physical pixels), or
    // at the pointer.
    virtual void popup_menu(std::vector<MenuEntry> entries, std::optional<PhysicalPosition> at) = 0;
    // One of the view's editing commands: "Undo", "Redo", "Cut", "Copy", "Paste", "SelectAll".
    virtual void run_editing_command(std::string_view command) = 0;
};

// An icon in the desktop's status area, shown while the object lives.
struct StatusIconState {
    std::shared_ptr<const Icon> icon;
    std::string tooltip;
    std::string title;
    bool visible = true;
    std::optional<std::vector<MenuEntry>> menu;
    bool menu_on_left_click = true;  // a left click opens the menu as well as a right one
};

class StatusIcon {
  public:
    virtual ~StatusIcon() = default;
    virtual void show(const StatusIconState& state) = 0;
};

class StatusIcons {
  public:
    virtual ~StatusIcons() = default;
    // `clicked` gets "left", "right" or "double" for the user's clicks on the icon.
    virtual std::unique_ptr<StatusIcon> create_status_icon(
        std::function<void(std::string_view button)> clicked) = 0;
};

}  // namespace shell::platform
