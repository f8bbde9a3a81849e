/*
 * Provides the "tray" module. Each `new` builds a TrayIcon from its options, adds it to the
 * resource table and to an id map, and answers its rid and id. `new` and every setter share apply,
 * which checks one option and updates the icon's stored state. The icon's show closure then
 * rebuilds the menu entries from the MenuBoard and passes the whole state to the platform icon.
 * That closure is also registered with the board as a refresher. The id map holds weak pointers,
 * and clicks go to the page through the channel given as `handler`.
 */
#include <map>

#include "builtins/args.hpp"
#include "builtins/image_module.hpp"
#include "builtins/menu_module.hpp"

namespace shell::builtins {
namespace {

using bridge::CommandResult;
using bridge::Invocation;

// An icon of the status area, shown while the page holds its handle.
struct TrayIcon final : bridge::Resource {
    std::string id;
    // Set last in create; by_id compares the table's entry at this rid with the icon to tell
    // whether it is still the open one.
    bridge::ResourceTable::Rid rid = 0;
    platform::StatusIconState state;
    std::shared_ptr<MenuNode> menu;
    std::unique_ptr<platform::StatusIcon> icon;
    // Kept and answered, never used: GTK's status icon writes no icon files.
    std::string temp_dir;
    std::shared_ptr<std::function<void()>> show;  // shows the state again
};

// The tray icons by their ids.
struct Trays {
    // Weak pointers: an expired entry counts as a free id in create and as absent in lookups.
    std::map<std::string, std::weak_ptr<TrayIcon>, std::less<>> by_id;
    // Gives generated ids "shell-tray-1", "shell-tray-2", …; it advances only for icons created
    // without a usable id.
    std::uint64_t next = 1;
};

Result<std::shared_ptr<TrayIcon>> tray_of(bridge::ModuleServices& services, const Args& args) {
    auto rid = args.rid("rid");
    if (!rid) return std::unexpected(rid.error());
    return services.resources().expect<TrayIcon>(*rid);
}

Result<std::shared_ptr<MenuNode>> menu_of(bridge::ModuleServices& services, const json& value,
                                          const Args& args) {
    // A null value clears the menu. Anything else must be the rid of a menu or submenu node, or
    // the error names `menu`.
    if (value.is_null()) return nullptr;
    const auto rid = bridge::read_rid(value);
    auto menu = rid ? services.resources().get<MenuNode>(*rid) : nullptr;
    if (!menu || (menu->kind != MenuNode::Kind::menu && menu->kind != MenuNode::Kind::submenu))
        return std::unexpected(args.invalid("menu", "expected the handle of a menu"));
    return menu;
}

// Applies one option of a tray icon; the names are those of `new`'s options and of the setters.
Result<void> apply(bridge::ModuleServices& services, TrayIcon& tray, std::string_view name,
                   const json& value, const Args& args) {
    // Null is accepted and stored as the empty string.
    auto text = [&](std::string& target) -> Result<void> {
        if (!value.is_null() && !value.is_string())
            return std::unexpected(args.invalid(name, "expected a string"));
        target = value.is_null() ? "" : value.get<std::string>();
        return {};
    };
    auto flag = [&](bool& target) -> Result<void> {
        if (!value.is_boolean()) return std::unexpected(args.invalid(name, "expected a boolean"));
        target = value.get<bool>();
        return {};
    };
    if (name == "icon") {
        auto icon = icon_of(services, value, args);
        if (!icon) return std::unexpected(icon.error());
        tray.state.icon = std::move(*icon);
        return {};
    }
    if (name == "menu") {
        auto menu = menu_of(services, value, args);
        if (!menu) return std::unexpected(menu.error());
        tray.menu = std::move(*menu);
        return {};
    }
    if (name == "tooltip") return text(tray.state.tooltip);
    if (name == "title") return text(tray.state.title);
    // Both names fill the same field: the option is spelled "tempDirPath", the setter's argument
    // "path".
    if (name == "tempDirPath" || name == "path") return text(tray.temp_dir);
    if (name == "visible") return flag(tray.state.visible);
    // "onLeft" is the setter's argument; the other two are option spellings.
    if (name == "showMenuOnLeftClick" || name == "menuOnLeftClick" || name == "onLeft")
        return flag(tray.state.menu_on_left_click);
    return {};  // macOS's template flag and the like have no meaning here
}

Handler setter(bridge::ModuleServices& services, std::string name) {
    return [&services, name](const Invocation&, const Args& args) -> CommandResult {
        auto tray = tray_of(services, args);
        if (!tray) return std::unexpected(tray.error());
        const auto& value = args.get(name);
        // apply's flag would reject null with "expected a boolean", so these two setters report
        // "missing" instead. Other setters pass null on; for example, set_menu without a menu
        // clears it.
        if (value.is_null() && (name == "visible" || name == "onLeft"))
            return std::unexpected(args.invalid(name, "missing"));
        if (auto applied = apply(services, **tray, name, value, args); !applied)
            return std::unexpected(applied.error());
        (*(*tray)->show)();
        return json(nullptr);
    };
}

Result<json> create(bridge::ModuleServices& services, MenuBoard& board, Trays& trays,
                    const std::shared_ptr<MenuBoard>& shared, const Args& args) {
    auto* area = board.windows().status_icons();
    // The status area is null before the event loop runs, so `new` fails until then.
    if (!area) return std::unexpected(std::string("the display is not open yet"));
    auto tray = std::make_shared<TrayIcon>();
    const auto& options = args.get("options");
    if (!options.is_null() && !options.is_object())
        return std::unexpected(args.invalid("options", "expected an object"));
    // The id is skipped in the loop and read afterwards. A non-string id is ignored and a
    // generated one is used.
    if (options.is_object()) {
        for (const auto& [name, value] : options.items()) {
            if (name == "id") continue;
            if (auto applied = apply(services, *tray, name, value, args); !applied)
                return std::unexpected(applied.error());
        }
        if (const auto id = options.find("id"); id != options.end() && id->is_string())
            tray->id = id->get<std::string>();
    }
    if (tray->id.empty()) tray->id = "shell-tray-" + std::to_string(trays.next++);
    // An id whose earlier icon has expired may be reused; its map entry is then overwritten below.
    if (const auto existing = trays.by_id.find(tray->id);
        existing != trays.by_id.end() && !existing->second.expired())
        return std::unexpected("a tray icon with the id " + tray->id + " exists already");
    // Without a handler, clicks reach no channel.
    std::optional<bridge::Channel> handler;
    if (const auto& given = args.get("handler"); !given.is_null()) {
        handler = services.open_channel(given);
        if (!handler) return std::unexpected(args.invalid("handler", "expected a channel"));
    }
    tray->icon =
        area->create_status_icon([handler, id = tray->id](std::string_view button) mutable {
            if (handler) handler->send(json{{"id", id}, {"button", button}});
        });
    if (!tray->icon) return std::unexpected(std::string("status icons are not available here"));
    // The closure holds the tray weakly, so the board's copy does not keep the icon alive; once
    // the icon is gone, calling it does nothing.
    tray->show =
        std::make_shared<std::function<void()>>([weak = std::weak_ptr<TrayIcon>(tray), shared] {
            const auto self = weak.lock();
            if (!self) return;
            const auto labels = shared->windows().labels();
            // Entries are rebuilt from the menu node on each show, for the first window label, or
            // for "" when there are no windows.
            self->state.menu.reset();
            if (self->menu)
                self->state.menu = shared->entries(*self->menu, labels.empty() ? "" : labels[0]);
            self->icon->show(self->state);
        });
    board.add_refresher(tray->show);
    (*tray->show)();
    trays.by_id[tray->id] = tray;
    // The rid is assigned last; the answer carries it together with the id.
    tray->rid = services.resources().add(tray);
    return json{{"rid", tray->rid}, {"id", tray->id}};
}

}  // namespace

bridge::HostModule tray_module(std::shared_ptr<MenuBoard> board) {
    bridge::HostModule module;
    module.name = "tray";
    module.on_main_thread = true;
    module.init = [board](const bridge::ModuleSetup& setup) -> Result<bridge::CommandTable> {
        auto& s = setup.services;
        auto trays = std::make_shared<Trays>();
        // Answers the live icon's rid, or an empty optional when the id is unknown, expired, or
        // its rid no longer holds this icon. Only a missing or non-text id is an error.
        auto by_id = [trays, &s](const Args& args) -> Result<std::optional<std::uint64_t>> {
            auto id = args.text("id");
            if (!id) return std::unexpected(id.error());
            const auto found = trays->by_id.find(*id);
            if (found == trays->by_id.end()) return std::optional<std::uint64_t>();
            const auto tray = found->second.lock();
            if (!tray) return std::optional<std::uint64_t>();
            if (s.resources().get<TrayIcon>(tray->rid) != tray)
                return std::optional<std::uint64_t>();
            return std::optional<std::uint64_t>(tray->rid);
        };
        return command_table({
            {"new",
             [&s, board, trays](const Invocation&, const Args& args) -> CommandResult {
                 auto made = create(s, *board, *trays, board, args);
                 if (!made) return std::unexpected(made.error());
                 return std::move(*made);
             }},
            {"get_by_id",
             [by_id](const Invocation&, const Args& args) -> CommandResult {
                 auto rid = by_id(args);
                 if (!rid) return std::unexpected(rid.error());
                 return *rid ? json(**rid) : json(nullptr);
             }},
            {"remove_by_id",
             [by_id, trays, &s](const Invocation&, const Args& args) -> CommandResult {
                 auto rid = by_id(args);
                 if (!rid) return std::unexpected(rid.error());
                 // An unknown id is not an error, and the map entry is erased either way.
                 if (*rid) (void)s.resources().close(**rid);
                 // by_id already succeeded, so `id` is known to be text here.
                 trays->by_id.erase(args.get("id").get<std::string>());
                 return json(nullptr);
             }},
            {"set_icon", setter(s, "icon")},
            {"set_menu", setter(s, "menu")},
            {"set_tooltip", setter(s, "tooltip")},
            {"set_title", setter(s, "title")},
            {"set_visible", setter(s, "visible")},
            {"set_temp_dir_path", setter(s, "path")},
            {"set_show_menu_on_left_click", setter(s, "onLeft")},
            {"set_icon_with_as_template", setter(s, "icon")},
            {"set_icon_as_template",
             [](const Invocation&, const Args&) -> CommandResult {
                 // Template options are otherwise ignored rather than refused:
                 // `set_icon_with_as_template` only sets the icon.
                 return std::unexpected(
                     std::string("`set_icon_as_template` is only available on macOS"));
             }},
        });
    };
    return module;
}

}  // namespace shell::builtins
