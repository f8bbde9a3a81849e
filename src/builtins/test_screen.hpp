/*
 * Screen plays the ShellWindows, the WindowMenus and the StatusIcons at once. It has one window,
 * labelled "main", with no window or display queries, and it hands out itself as the menus of that
 * label only. Each status icon it makes writes its state back into Screen::tray, and the click
 * callback is kept so that a test can call it as if the user had clicked.
 */
#pragma once
// A stand-in for the program's window and status area, for the modules' tests and fuzz targets.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "builtins/menu_module.hpp"
#include "builtins/window_module.hpp"

namespace shell::builtins::testing {

// A window and a status area that keep what they were last asked to show.
class Screen final : public ShellWindows,
                     public platform::WindowMenus,
                     public platform::StatusIcons {
  public:
    std::vector<std::string> labels() const override { return {"main"}; }
    platform::WindowQueries* window(std::string_view) const override { return nullptr; }
    const platform::DisplayQueries* display() const override { return nullptr; }
    // The overrides are const but must hand out a mutable interface, hence the const_cast of this.
    platform::WindowMenus* menus(std::string_view label) const override {
        return label == "main" ? const_cast<Screen*>(this) : nullptr;
    }
    platform::StatusIcons* status_icons() const override { return const_cast<Screen*>(this); }

    // Each refresh replaces the whole bar; nullopt means no bar.
    void set_menu(std::optional<std::vector<platform::MenuEntry>> shown) override { bar = shown; }
    void popup_menu(std::vector<platform::MenuEntry> entries,
                    std::optional<platform::PhysicalPosition> at) override {
        popped = std::move(entries);
        popped_at = at;
    }
    void run_editing_command(std::string_view command) override { edits.emplace_back(command); }

    // An icon holds a reference to its Screen, so it must not outlive it.
    struct Icon final : platform::StatusIcon {
        explicit Icon(Screen& s) : screen(s) {}
        void show(const platform::StatusIconState& state) override { screen.tray = state; }
        Screen& screen;
    };
    std::unique_ptr<platform::StatusIcon> create_status_icon(
        std::function<void(std::string_view)> clicked) override {
        // Only the callback of the icon made last is kept.
        click = std::move(clicked);
        return std::make_unique<Icon>(*this);
    }

    std::optional<std::vector<platform::MenuEntry>> bar;
    std::vector<platform::MenuEntry> popped;
    std::optional<platform::PhysicalPosition> popped_at;
    std::vector<std::string> edits;
    std::optional<platform::StatusIconState> tray;
    std::function<void(std::string_view)> click;
};

}  // namespace shell::builtins::testing
