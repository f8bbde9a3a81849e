#pragma once
// Readings of GTK windows, WebKit views and GDK displays for the built-in modules.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/queries.hpp"

namespace shell::platform::gtk {

WindowState window_state(GtkWindow* window);
std::optional<MonitorInfo> window_monitor(GtkWindow* window);
PhysicalPosition view_position(GtkWidget* view);
PhysicalSize view_size(GtkWidget* view);
void toggle_maximize(GtkWindow* window);
bool toggle_inspector(WebKitWebView* view);

std::vector<MonitorInfo> monitors();
std::optional<MonitorInfo> primary_monitor();
PhysicalPosition cursor_position();

}  // namespace shell::platform::gtk
