#pragma once
// Every operation of a window, called as work that other threads posted calls it, and what the
// window answered. The backends' tests call them on a window that the user has just closed.

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace shell::test_support {

struct WindowCalls {
    int ran = 0;
    std::optional<std::optional<std::string>> saved;  // what the save dialog answered, if it did
    std::string url = "not asked";
    platform::WindowState state;

    void run_all(platform::Window& window) {
        platform::MenuEntry entry;
        entry.text = "Datei";
        window.evaluate_script("document.title = 'late'");
        url = window.current_url();
        state = window.state();
        window.current_monitor();
        window.view_position();
        window.view_size();
        window.toggle_maximize();
        window.toggle_devtools();
        window.set_menu(std::vector<platform::MenuEntry>{entry});
        window.set_menu(std::nullopt);
        window.popup_menu({entry}, platform::PhysicalPosition{1, 1});
        window.run_editing_command("Copy");
        window.show_save_dialog({}, [this](std::optional<std::string> path) { saved = path; });
        ++ran;
    }
};

}  // namespace shell::test_support
