#pragma once
// GTK menus built from the shell's menu entries, and status icons.

#include <gtk/gtk.h>

#include "platform/platform.hpp"

namespace shell::platform::gtk {

// A GtkMenuBar (bar) or GtkMenu of the entries; picking an entry runs its `activate`.
GtkWidget* build_menu(const std::vector<MenuEntry>& entries, bool bar);
// "CmdOrCtrl+Shift+S" → "<Control><Shift>s", as GTK parses accelerators.
std::string gtk_accelerator(std::string_view accelerator);
// Pops the entries up at `at` (physical pixels of the widget's window) or at the pointer.
void popup(GtkWidget* widget, const std::vector<MenuEntry>& entries,
           std::optional<PhysicalPosition> at);

std::unique_ptr<StatusIcon> status_icon(std::function<void(std::string_view)> clicked);

}  // namespace shell::platform::gtk
