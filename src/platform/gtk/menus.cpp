/*
 * Turns the shell's menu entries into GTK widgets and drives a tray icon from them. `build_menu`
 * calls `menu_item` once per entry, and `menu_item` calls `build_menu` again for each submenu, so
 * nesting follows the entry tree. Each menu gets its own accelerator group, and `gtk_accelerator`
 * rewrites the entries' shortcut strings for it. `popup` builds a short-lived context menu that is
 * destroyed once it closes. `GtkStatus` keeps the menu built by its latest `show` and pops it up
 * from the icon's click signals.
 */
#include "platform/gtk/menus.hpp"

#include "text/text.hpp"

namespace shell::platform::gtk {
namespace {

// `data` is the copy of the entry's action made in `menu_item`; an empty action does nothing when
// picked.
void on_activate(GtkMenuItem*, gpointer data) {
    const auto& activate = *static_cast<std::function<void()>*>(data);
    if (activate) activate();
}

// Separators return before any accelerator or handler is attached. Submenus get a nested menu and
// no action of their own.
GtkWidget* menu_item(const MenuEntry& entry, GtkAccelGroup* accelerators) {
    if (entry.kind == MenuEntry::Kind::separator) return gtk_separator_menu_item_new();
    GtkWidget* item = entry.kind == MenuEntry::Kind::check
                          ? gtk_check_menu_item_new_with_mnemonic(entry.text.c_str())
                          : gtk_menu_item_new_with_mnemonic(entry.text.c_str());
    if (entry.kind == MenuEntry::Kind::check) {
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), entry.checked);
    }
    gtk_widget_set_sensitive(item, entry.enabled);
    if (entry.kind == MenuEntry::Kind::submenu) {
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), build_menu(entry.children, false));
        return item;
    }
    // If the converted string does not parse, `key` stays 0 and the item gets no shortcut.
    // GTK_ACCEL_VISIBLE shows the shortcut beside the label.
    if (!entry.accelerator.empty()) {
        guint key = 0;
        GdkModifierType modifiers{};
        gtk_accelerator_parse(gtk_accelerator(entry.accelerator).c_str(), &key, &modifiers);
        if (key) {
            gtk_widget_add_accelerator(item, "activate", accelerators, key, modifiers,
                                       GTK_ACCEL_VISIBLE);
        }
    }
    // The item owns a copy of the action, freed with the item.
    g_signal_connect_data(
        item, "activate", G_CALLBACK(on_activate), new std::function<void()>(entry.activate),
        [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
        GConnectFlags{});
    return item;
}

// Adapts the status icon's positioning call to the signature `gtk_menu_popup` expects; the icon
// arrives as the user data.
void position_at_icon(GtkMenu* menu, gint* x, gint* y, gboolean* push_in, gpointer icon) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_status_icon_position_menu(menu, x, y, push_in, icon);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

// GTK's own status icon (the freedesktop system tray), which needs no library beyond GTK.
class GtkStatus final : public StatusIcon {
  public:
    // Both signal handlers hold `this`, which is why copying is deleted below. A left click
    // arrives through "activate" and is reported as button 1. "popup-menu" passes on the button
    // that was pressed.
    explicit GtkStatus(std::function<void(std::string_view)> clicked)
        : clicked_(std::move(clicked)) {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        icon_ = gtk_status_icon_new();
        G_GNUC_END_IGNORE_DEPRECATIONS
        g_signal_connect(icon_, "activate", G_CALLBACK(+[](GtkStatusIcon*, gpointer self) {
                             static_cast<GtkStatus*>(self)->clicked(1);
                         }),
                         this);
        g_signal_connect(icon_, "popup-menu",
                         G_CALLBACK(+[](GtkStatusIcon*, guint button, guint, gpointer self) {
                             static_cast<GtkStatus*>(self)->clicked(button);
                         }),
                         this);
    }
    GtkStatus(const GtkStatus&) = delete;
    GtkStatus& operator=(const GtkStatus&) = delete;
    ~GtkStatus() override {
        if (menu_) gtk_widget_destroy(menu_);
        g_object_unref(icon_);
    }

    // A missing icon, or one with zero width or height, keeps the previous image. The tooltip is
    // unset when it is empty.
    void show(const StatusIconState& state) override {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        if (state.icon && state.icon->width && state.icon->height) {
            // `gdk_pixbuf_new_from_data` reads the caller's buffer rather than copying it, so the
            // bytes are kept in `pixels_`. Rows are 4 bytes per pixel of 8-bit RGBA; a
            // 16-pixel-wide icon has 64-byte rows.
            pixels_ = state.icon->rgba;
            GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
                pixels_.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(state.icon->width),
                static_cast<int>(state.icon->height), static_cast<int>(state.icon->width * 4),
                nullptr, nullptr);
            gtk_status_icon_set_from_pixbuf(icon_, pixbuf);
            g_object_unref(pixbuf);
        }
        gtk_status_icon_set_tooltip_text(icon_,
                                         state.tooltip.empty() ? nullptr : state.tooltip.c_str());
        gtk_status_icon_set_title(icon_, state.title.c_str());
        gtk_status_icon_set_visible(icon_, state.visible);
        G_GNUC_END_IGNORE_DEPRECATIONS
        if (menu_) gtk_widget_destroy(menu_);
        menu_ = state.menu ? build_menu(*state.menu, false) : nullptr;
        if (menu_) g_object_ref_sink(menu_);
        menu_on_left_click_ = state.menu_on_left_click;
    }

  private:
    // Every button other than 1 is reported as "right". A right click always opens the menu if
    // there is one; a left click opens it only when `menu_on_left_click_` is set.
    void clicked(guint button) {
        clicked_(button == 1 ? "left" : "right");
        if (!menu_ || (button == 1 && !menu_on_left_click_)) return;
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_menu_popup(GTK_MENU(menu_), nullptr, nullptr, position_at_icon, icon_, button,
                       gtk_get_current_event_time());
        G_GNUC_END_IGNORE_DEPRECATIONS
    }

    std::function<void(std::string_view)> clicked_;
    GtkStatusIcon* icon_;
    GtkWidget* menu_ = nullptr;
    bool menu_on_left_click_ = true;
    Bytes pixels_;
};

}  // namespace

// Splits on '+' from the left. Tracing "CmdOrCtrl+Shift+S": "CmdOrCtrl" gives <Control>, then
// "Shift" gives <Shift>, then "S" is the last part and becomes "s". With "Ctrl++" the last part is
// "+" itself, so the result is "<Control>+".
std::string gtk_accelerator(std::string_view accelerator) {
    std::string out;
    std::string_view rest = accelerator;
    while (!rest.empty()) {
        const auto plus = rest.find('+');
        // A final "+" is the plus key itself.
        const auto part =
            plus == std::string_view::npos || plus + 1 == rest.size() ? rest : rest.substr(0, plus);
        rest.remove_prefix(std::min(rest.size(), part.size() + 1));
        const auto name = text::ascii_lowercase(part);
        if (name == "cmdorctrl" || name == "commandorcontrol" || name == "ctrl" ||
            name == "control" || name == "cmd" || name == "command") {
            out += "<Control>";
        } else if (name == "shift") {
            out += "<Shift>";
        } else if (name == "alt" || name == "option") {
            out += "<Alt>";
        } else if (name == "super" || name == "meta") {
            out += "<Super>";
        } else {
            // A single-character key is lowercased. A longer key name such as "F5" keeps the case
            // it was given.
            out += name.size() == 1 ? name : std::string(part);
        }
    }
    return out;
}

// The new accelerator group is stored on the menu, so its reference is dropped when the menu is
// freed. Only a popup menu is bound to it here; a bar's items still add their shortcuts to it.
// `gtk_widget_show_all` is needed because the items start hidden.
GtkWidget* build_menu(const std::vector<MenuEntry>& entries, bool bar) {
    GtkWidget* menu = bar ? gtk_menu_bar_new() : gtk_menu_new();
    GtkAccelGroup* accelerators = gtk_accel_group_new();
    if (!bar) gtk_menu_set_accel_group(GTK_MENU(menu), accelerators);
    for (const auto& entry : entries)
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), menu_item(entry, accelerators));
    g_object_set_data_full(G_OBJECT(menu), "shell-accelerators", accelerators, g_object_unref);
    gtk_widget_show_all(menu);
    return menu;
}

// Destruction is deferred to an idle callback so the menu is not destroyed while its own
// "deactivate" signal is being emitted.
void popup(GtkWidget* widget, const std::vector<MenuEntry>& entries,
           std::optional<PhysicalPosition> at) {
    GtkWidget* menu = build_menu(entries, false);
    gtk_menu_attach_to_widget(GTK_MENU(menu), widget, nullptr);
    // The menu goes once it is closed.
    g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell* shell, gpointer) {
                         g_idle_add(
                             [](gpointer m) -> gboolean {
                                 gtk_widget_destroy(GTK_WIDGET(m));
                                 return G_SOURCE_REMOVE;
                             },
                             shell);
                     }),
                     nullptr);
    GdkWindow* window = gtk_widget_get_window(widget);
    if (at && window) {
        // Physical pixels become logical ones by integer division: (301, 200) at scale 2 gives
        // (150, 100). The menu's top-left corner is placed at that 1×1 point. If the widget has no
        // window yet, the menu opens at the pointer instead.
        const int scale = gtk_widget_get_scale_factor(widget);
        const GdkRectangle point{at->x / scale, at->y / scale, 1, 1};
        gtk_menu_popup_at_rect(GTK_MENU(menu), window, &point, GDK_GRAVITY_NORTH_WEST,
                               GDK_GRAVITY_NORTH_WEST, nullptr);
    } else {
        gtk_menu_popup_at_pointer(GTK_MENU(menu), nullptr);
    }
}

std::unique_ptr<StatusIcon> status_icon(std::function<void(std::string_view)> clicked) {
    return std::make_unique<GtkStatus>(std::move(clicked));
}

}  // namespace shell::platform::gtk
