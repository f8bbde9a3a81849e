/*
 * Answers geometry and state questions about windows, web views, monitors and the pointer. GDK
 * reports these in logical pixels, and each answer is multiplied by the relevant scale factor so
 * callers always get physical pixels. `monitor_info` is shared by the three monitor queries.
 * `window_state` gathers a full snapshot, and reads the frame and the minimised, fullscreen and
 * on-top flags only once the window has a GdkWindow. Two helpers also toggle maximising and the
 * web inspector.
 */
#include "platform/gtk/queries.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "text/text.hpp"

namespace shell::platform::gtk {
namespace {

// GDK measures in logical pixels; the scale factor gives the device pixels behind them.
PhysicalPosition physical(int x, int y, int scale) { return {x * scale, y * scale}; }

// Negative sizes are clamped to 0 before the cast to unsigned: a width of -3 gives 0, not a huge
// value.
PhysicalSize physical_size(int width, int height, int scale) {
    return {static_cast<std::uint32_t>(std::max(0, width * scale)),
            static_cast<std::uint32_t>(std::max(0, height * scale))};
}

MonitorInfo monitor_info(GdkMonitor* monitor) {
    MonitorInfo info;
    const int scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    info.position = physical(area.x, area.y, scale);
    info.size = physical_size(area.width, area.height, scale);
    // `area` is reused for the work area, which leaves out space taken by panels and docks. `name`
    // stays empty when GDK reports no model.
    gdk_monitor_get_workarea(monitor, &area);
    info.work_area_position = physical(area.x, area.y, scale);
    info.work_area_size = physical_size(area.width, area.height, scale);
    info.scale_factor = scale;
    if (const char* model = gdk_monitor_get_model(monitor)) info.name = model;
    return info;
}

// Dark is chosen if the prefer-dark setting is on or the theme name ends in "-dark" or ":dark",
// case-insensitively; "Adwaita-dark" qualifies. Without default settings the answer is light.
bool prefers_dark() {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return false;
    gboolean dark = FALSE;
    gchar* theme = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &theme,
                 nullptr);
    std::string name = theme ? theme : "";
    g_free(theme);
    name = text::ascii_lowercase(name);
    return dark || name.ends_with("-dark") || name.ends_with(":dark");
}

}  // namespace

WindowState window_state(GtkWindow* window) {
    WindowState state;
    GtkWidget* widget = GTK_WIDGET(window);
    const int scale = gtk_widget_get_scale_factor(widget);
    state.scale_factor = scale;
    if (const char* title = gtk_window_get_title(window)) state.title = title;
    int width = 0;
    int height = 0;
    gtk_window_get_size(window, &width, &height);
    state.inner_size = physical_size(width, height, scale);
    // If the window is not realised, the outer size falls back to the inner size and the position
    // and flag fields keep their defaults.
    state.outer_size = state.inner_size;
    if (GdkWindow* gdk = gtk_widget_get_window(widget)) {
        int x = 0;
        int y = 0;
        gdk_window_get_origin(gdk, &x, &y);
        state.inner_position = physical(x, y, scale);
        GdkRectangle frame;
        gdk_window_get_frame_extents(gdk, &frame);
        state.outer_position = physical(frame.x, frame.y, scale);
        state.outer_size = physical_size(frame.width, frame.height, scale);
        const GdkWindowState flags = gdk_window_get_state(gdk);
        state.minimized = flags & GDK_WINDOW_STATE_ICONIFIED;
        state.fullscreen = flags & GDK_WINDOW_STATE_FULLSCREEN;
        state.always_on_top = flags & GDK_WINDOW_STATE_ABOVE;
    }
    state.focused = gtk_window_is_active(window);
    state.visible = gtk_widget_is_visible(widget);
    state.enabled = gtk_widget_get_sensitive(widget);
    state.decorated = gtk_window_get_decorated(window);
    state.resizable = gtk_window_get_resizable(window);
    // GTK maximises only windows that can be resized.
    state.maximizable = state.resizable;
    // Only windows with the normal type hint count as minimisable; dialogs and utility windows do
    // not.
    state.minimizable = gtk_window_get_type_hint(window) == GDK_WINDOW_TYPE_HINT_NORMAL;
    state.closable = gtk_window_get_deletable(window);
    state.maximized = gtk_window_is_maximized(window);
    state.theme = prefers_dark() ? Theme::dark : Theme::light;
    return state;
}

// Returns nothing for a window that has not been realised yet, or when GDK finds no monitor for
// it.
std::optional<MonitorInfo> window_monitor(GtkWindow* window) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    if (!gdk) return std::nullopt;
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk);
    if (!monitor) return std::nullopt;
    return monitor_info(monitor);
}

// The position is relative to the toplevel window that holds the view, not to the screen.
PhysicalPosition view_position(GtkWidget* view) {
    GtkWidget* top = gtk_widget_get_toplevel(view);
    int x = 0;
    int y = 0;
    if (top) gtk_widget_translate_coordinates(view, top, 0, 0, &x, &y);
    return physical(x, y, gtk_widget_get_scale_factor(view));
}

PhysicalSize view_size(GtkWidget* view) {
    GtkAllocation allocation;
    gtk_widget_get_allocation(view, &allocation);
    return physical_size(allocation.width, allocation.height, gtk_widget_get_scale_factor(view));
}

// A window that cannot be resized is left as it is, matching the `maximizable` rule in
// `window_state`.
void toggle_maximize(GtkWindow* window) {
    if (!gtk_window_get_resizable(window)) return;
    if (gtk_window_is_maximized(window)) {
        gtk_window_unmaximize(window);
    } else {
        gtk_window_maximize(window);
    }
}

// Returns false and does nothing when developer extras are off. Otherwise it closes the inspector
// if it is open, or shows it if it is closed.
bool toggle_inspector(WebKitWebView* view) {
    if (!webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view)))
        return false;
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
    // The inspector has a view of its own only while it is shown.
    if (webkit_web_inspector_get_web_view(inspector)) {
        webkit_web_inspector_close(inspector);
    } else {
        webkit_web_inspector_show(inspector);
    }
    return true;
}

std::vector<MonitorInfo> monitors() {
    std::vector<MonitorInfo> list;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return list;
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        if (GdkMonitor* monitor = gdk_display_get_monitor(display, i))
            list.push_back(monitor_info(monitor));
    }
    return list;
}

// Returns nothing when there is no display or GDK reports no primary monitor.
std::optional<MonitorInfo> primary_monitor() {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (!monitor) return std::nullopt;
    return monitor_info(monitor);
}

// The pointer is read in logical screen coordinates and scaled by the monitor under it, or by 1 if
// none is found. Without a display or pointer, a default-constructed position is returned.
PhysicalPosition cursor_position() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return {};
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    if (!pointer) return {};
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
    return physical(x, y, monitor ? gdk_monitor_get_scale_factor(monitor) : 1);
}

}  // namespace shell::platform::gtk
