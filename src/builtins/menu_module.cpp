/*
 * Provides the "menu" module, whose menu trees of MenuNode are held as resources and assembled
 * with checks against cycles, against an item sitting in two menus and against excessive depth.
 * MenuBoard keeps one menu per window label and rebuilds the platform entries of every attached
 * menu whenever a changing command succeeds. Commands reach a node by `rid` through on_node, which
 * runs a query on it and refreshes the board after the queries marked as changes. Each entry's
 * activate callback holds its node and the windows weakly. It flips check items, runs predefined
 * editing commands in its window and sends the item's id to the item's handler.
 */
#include "builtins/menu_module.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "builtins/args.hpp"
#include "builtins/image_module.hpp"

namespace shell::builtins {
namespace {

using bridge::CommandResult;
using bridge::Invocation;
using Kind = MenuNode::Kind;
using NodePtr = std::shared_ptr<MenuNode>;

// Maps each Kind to the name the page gives as "kind" to the "new" command and that summary
// reports back. create looks an entry up by its name, and kind_name looks it up by its kind.
constexpr std::array<std::pair<Kind, std::string_view>, 6> kind_names{{
    {Kind::menu, "Menu"},
    {Kind::submenu, "Submenu"},
    {Kind::item, "MenuItem"},
    {Kind::check, "Check"},
    {Kind::icon, "Icon"},
    {Kind::predefined, "Predefined"},
}};

// The view's editing commands; other predefined items (quitting, closing, hiding the program)
// would let the page end or hide the program, which nothing of the page may do.
constexpr std::array<std::string_view, 7> predefined_items{"Separator", "Undo",  "Redo",     "Cut",
                                                           "Copy",      "Paste", "SelectAll"};

// A linear search over the table; a kind missing from the table gives an empty name.
std::string_view kind_name(Kind kind) {
    for (const auto& [k, name] : kind_names)
        if (k == kind) return name;
    return "";
}

// The answer that commands give for a node: its handle, its id and its kind's name.
json summary(const MenuNode& node) {
    return {{"rid", node.rid}, {"id", node.id}, {"kind", kind_name(node.kind)}};
}

// A depth-first search that compares addresses, so it finds `node` at any depth below `menu`, but
// never `menu` itself.
bool holds(const MenuNode& menu, const MenuNode& node) {
    return std::ranges::any_of(
        menu.items, [&](const NodePtr& item) { return item.get() == &node || holds(*item, node); });
}

// Searches depth-first in order and returns the first descendant with this id; the menu's own id
// is not compared. Ids chosen by the page are not checked for uniqueness, so when two match, the
// first in this order wins.
NodePtr find(const MenuNode& menu, std::string_view id) {
    for (const auto& item : menu.items) {
        if (item->id == id) return item;
        if (auto inner = find(*item, id)) return inner;
    }
    return nullptr;
}

// Reads a handle under `name` ("rid" unless given otherwise) and fetches it as a MenuNode; a
// failure from either step is passed on.
Result<NodePtr> node_of(bridge::ModuleServices& services, const Args& args,
                        std::string_view name = "rid") {
    auto rid = args.rid(name);
    if (!rid) return std::unexpected(rid.error());
    return services.resources().expect<MenuNode>(*rid);
}

// Like node_of, but accepts only a menu or a submenu, for commands that show or attach a whole
// tree.
Result<NodePtr> container_of(bridge::ModuleServices& services, const Args& args) {
    auto node = node_of(services, args);
    if (!node) return node;
    if ((*node)->kind != Kind::menu && (*node)->kind != Kind::submenu)
        return std::unexpected(args.invalid("rid", "expected a menu or a submenu"));
    return node;
}

// How deep items may sit below the menu that holds them all. Each item has one place, so a
// menu shows as many entries as it holds items and every walk through it is as deep as this.
constexpr std::size_t deepest_level = 16;

// How many menus hold the node, up to the one that no menu holds.
std::size_t level(const MenuNode& node) {
    // Walks the weak parent links up the tree; a node that no menu holds is at level 0, and a
    // parent that no longer exists ends the count.
    std::size_t count = 0;
    for (auto parent = node.parent.lock(); parent; parent = parent->parent.lock()) ++count;
    return count;
}

// The levels the node takes up with its items: 1 for an item that holds none.
std::size_t height(const MenuNode& node) {
    // For example, a submenu holding one item that holds nothing has height 2: the item's height
    // is 1, plus 1 for the submenu.
    std::size_t below = 0;
    for (const auto& item : node.items) below = std::max(below, height(*item));
    return below + 1;
}

// The items to put into `menu`: handles of items that are no menu, nor the menu itself or one
// that holds it, nor in a menu already.
Result<std::vector<NodePtr>> items_for(bridge::ModuleServices& services, const json& list,
                                       const Args& args, const MenuNode& menu) {
    // Every check runs before anything is placed, so one bad handle rejects the whole list and no
    // item is partly moved.
    if (!list.is_array()) return std::unexpected(args.invalid("items", "expected handles"));
    std::vector<NodePtr> items;
    const auto menu_level = level(menu);
    for (const auto& value : list) {
        // An entry given as a non-empty array uses its first element as the handle and ignores the
        // rest; any other value is read as the handle itself.
        const auto rid = bridge::read_rid(value.is_array() && !value.empty() ? value[0] : value);
        // Uses get, so an unknown or closed handle, or one that is not a menu node, collapses into
        // one failure text.
        auto item = rid ? services.resources().get<MenuNode>(*rid) : nullptr;
        if (!item) return std::unexpected(args.invalid("items", "expected handles of menu items"));
        if (item->kind == Kind::menu)
            return std::unexpected(args.invalid("items", "a menu cannot be an item"));
        // Putting a menu into itself or into one of its own items would make a cycle, and holds,
        // height, find and entries all recurse on the assumption that the nodes form a tree.
        if (item.get() == &menu || holds(*item, menu))
            return std::unexpected(args.invalid("items", "a submenu cannot hold itself"));
        // A live parent means the item already sits in a menu. Parents are set only in place,
        // after all checks have passed, so a handle repeated within this same list is caught by
        // the second test.
        if (!item->parent.expired() || std::ranges::find(items, item) != items.end())
            return std::unexpected(args.invalid("items", "the item is in a menu already"));
        // An item of height h, placed in a menu at level L, reaches level L + h. For example,
        // under a top menu (level 0) a tree of height 16 fits, but one of height 17 is refused.
        if (menu_level + height(*item) > deepest_level)
            return std::unexpected(args.invalid(
                "items", "menus nest at most " + std::to_string(deepest_level) + " deep"));
        items.push_back(std::move(item));
    }
    return items;
}

// Puts the items into `menu` before the item at `at`.
void place(MenuNode& menu, std::size_t at, const std::vector<NodePtr>& items) {
    // Parents are held weakly, so a parent and its items do not own each other. `at` must not
    // exceed the number of items; every caller passes 0, the end, or a position clamped to the
    // end.
    for (const auto& item : items) item->parent = menu.weak_from_this();
    menu.items.insert(menu.items.begin() + static_cast<std::ptrdiff_t>(at), items.begin(),
                      items.end());
}

std::string fresh_id() {
    // One atomic counter, starting at 1, is shared by every call in the process, so concurrent
    // callers never receive the same number.
    static std::atomic<std::uint64_t> next{1};
    return "shell-menu-item-" + std::to_string(next++);
}

// The node is added to the resource table only after every check has passed, so a failed create
// leaves no new handle behind.
Result<json> create(bridge::ModuleServices& services, const Args& args) {
    auto kind_text = args.text("kind");
    if (!kind_text) return std::unexpected(kind_text.error());
    // The kind must match a table name exactly, for example "MenuItem".
    const auto kind =
        std::ranges::find(kind_names, *kind_text, [](const auto& k) { return k.second; });
    if (kind == kind_names.end()) return std::unexpected(args.invalid("kind", "unknown menu kind"));
    auto node = std::make_shared<MenuNode>();
    node->kind = kind->first;
    const auto& options = args.get("options");
    if (!options.is_null() && !options.is_object())
        return std::unexpected(args.invalid("options", "expected an object"));
    // An absent or null member leaves the default value in place, and a member of the wrong type
    // gives false. The && chain below stops at the first false.
    auto text_option = [&](const char* name, std::string& target) -> bool {
        if (!options.contains(name) || options[name].is_null()) return true;
        if (!options[name].is_string()) return false;
        target = options[name].get<std::string>();
        return true;
    };
    auto flag_option = [&](const char* name, bool& target) -> bool {
        if (!options.contains(name) || options[name].is_null()) return true;
        if (!options[name].is_boolean()) return false;
        target = options[name].get<bool>();
        return true;
    };
    if (!options.is_null() &&
        !(text_option("id", node->id) && text_option("text", node->text) &&
          text_option("accelerator", node->accelerator) && text_option("item", node->predefined) &&
          flag_option("enabled", node->enabled) && flag_option("checked", node->checked)))
        return std::unexpected(args.invalid("options", "a member has the wrong type"));
    // A predefined node must name one of the seven allowed items under "item". Leaving "item" out
    // leaves the name empty, which is refused.
    if (node->kind == Kind::predefined &&
        std::ranges::find(predefined_items, node->predefined) == predefined_items.end())
        return std::unexpected("predefined item `" + node->predefined + "` is not available");
    // The "icon" option is read only for icon items and only when options is an object; a null
    // icon leaves the node without an icon.
    if (node->kind == Kind::icon && options.is_object()) {
        auto icon = icon_of(services, options.value("icon", json(nullptr)), args);
        if (!icon) return std::unexpected(icon.error());
        node->icon = std::move(*icon);
    }
    // Replaces an empty id, whether given or left out, so every node made here carries an id for
    // find and for handler messages.
    if (node->id.empty()) node->id = fresh_id();
    if (const auto& handler = args.get("handler"); !handler.is_null()) {
        node->handler = services.open_channel(handler);
        if (!node->handler) return std::unexpected(args.invalid("handler", "expected a channel"));
    }
    // Only a menu or a submenu takes items. The node has no parent yet, so items_for measures
    // depth from it as a top menu.
    if (options.is_object() && options.contains("items") &&
        (node->kind == Kind::menu || node->kind == Kind::submenu)) {
        auto items = items_for(services, options["items"], args, *node);
        if (!items) return std::unexpected(items.error());
        place(*node, 0, *items);
    }
    node->rid = services.resources().add(node);
    return summary(*node);
}

// The menu and its item that a command acts on, by `rid`.
using NodeQuery = std::function<Result<json>(MenuNode&, const Args&)>;

// Wraps a NodeQuery as a command. A failed query returns its error before any refresh, and a
// successful query marked as a change redraws every attached menu.
Handler on_node(bridge::ModuleServices& services, std::shared_ptr<MenuBoard> board, NodeQuery query,
                bool changes) {
    return
        [&services, board, query, changes](const Invocation&, const Args& args) -> CommandResult {
            auto node = node_of(services, args);
            if (!node) return std::unexpected(node.error());
            auto answer = query(**node, args);
            if (!answer) return std::unexpected(answer.error());
            if (changes) board->refresh();
            return std::move(*answer);
        };
}

// No position means append. A position past the end is clamped to the end: with 3 items, position
// 10 places the new items at index 3.
Result<json> insert(bridge::ModuleServices& services, MenuNode& menu, const Args& args,
                    std::optional<std::size_t> position) {
    if (menu.kind != Kind::menu && menu.kind != Kind::submenu)
        return std::unexpected(args.invalid("rid", "expected a menu or a submenu"));
    auto items = items_for(services, args.get("items"), args, menu);
    if (!items) return std::unexpected(items.error());
    place(menu, std::min(position.value_or(menu.items.size()), menu.items.size()), *items);
    return json(nullptr);
}

// Requires text under `name` and stores it in the given member.
Result<json> text_setting(MenuNode& node, const Args& args, const char* name,
                          std::string MenuNode::*member) {
    auto value = args.text(name);
    if (!value) return std::unexpected(value.error());
    node.*member = std::move(*value);
    return json(nullptr);
}

// Always reads the flag from "value", whichever member it sets.
Result<json> flag_setting(MenuNode& node, const Args& args, bool MenuNode::*member) {
    auto value = args.flag("value");
    if (!value) return std::unexpected(value.error());
    node.*member = *value;
    return json(nullptr);
}

// Succeeds with null so that callers can test it with ! and return it as their failure.
Result<json> check_only(const MenuNode& node, const Args& args) {
    if (node.kind != Kind::check)
        return std::unexpected(args.invalid("rid", "expected a check item"));
    return json(nullptr);
}

// Answers every call with a failure that names the command, without reading any arguments.
Handler macos_only(std::string command) {
    return [command](const Invocation&, const Args&) -> CommandResult {
        return std::unexpected("`" + command + "` is only available on macOS");
    };
}

// Answers with the summary of the menu that the window showed before, or null if it showed none.
Result<json> attach(MenuBoard& board, const NodePtr& menu, const std::string& window) {
    if (!board.windows().menus(window)) return std::unexpected("no window labelled " + window);
    const auto before = board.attach(window, menu);
    return before ? summary(*before) : json(nullptr);
}

// A pixel coordinate: a number that fits the screen's 32-bit positions once its fraction is
// dropped. Converting a number outside them would be undefined, not an error.
std::optional<std::int32_t> coordinate(const json& value) {
    if (!value.is_number()) return std::nullopt;
    const double whole = std::trunc(value.get<double>());
    if (!(whole >= std::numeric_limits<std::int32_t>::min() &&
          whole <= std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return static_cast<std::int32_t>(whole);
}

}  // namespace

// Null means no icon; otherwise the value must be the handle of an image resource, and the failure
// text names "icon" whichever argument the value came from.
Result<std::shared_ptr<const platform::Icon>> icon_of(bridge::ModuleServices& services,
                                                      const json& value, const Args& args) {
    if (value.is_null()) return nullptr;
    const auto rid = bridge::read_rid(value);
    auto picture = rid ? services.resources().get<Picture>(*rid) : nullptr;
    if (!picture) return std::unexpected(args.invalid("icon", "expected the handle of an image"));
    return std::make_shared<const platform::Icon>(
        platform::Icon{picture->rgba, picture->width, picture->height});
}

// Converts the items of `menu` recursively into platform entries. `window` is carried along so
// that predefined items run their editing commands in the window showing these entries.
std::vector<platform::MenuEntry> MenuBoard::entries(const MenuNode& menu,
                                                    std::string window) const {
    std::vector<platform::MenuEntry> list;
    for (const auto& item : menu.items) {
        platform::MenuEntry entry;
        entry.text = item->text;
        entry.enabled = item->enabled;
        entry.checked = item->checked;
        entry.accelerator = item->accelerator;
        entry.icon = item->icon;
        switch (item->kind) {
            case Kind::submenu:
                entry.kind = platform::MenuEntry::Kind::submenu;
                entry.children = entries(*item, window);
                break;
            case Kind::check:
                entry.kind = platform::MenuEntry::Kind::check;
                break;
            case Kind::predefined:
                // A "Separator" item becomes a separator entry; any other predefined item shows
                // its own text, or its predefined name when that text is empty.
                if (item->predefined == "Separator") {
                    entry.kind = platform::MenuEntry::Kind::separator;
                    break;
                }
                entry.text = item->text.empty() ? item->predefined : item->text;
                break;
            default:
                break;
        }
        // Picking an item tells its handler; a check item turns over first, as it shows.
        // The windows hold these entries, so the entries hold them only weakly: no cycle.
        entry.activate = [node = std::weak_ptr<MenuNode>(item),
                          weak_windows = std::weak_ptr<const ShellWindows>(windows_), window] {
            // A node that has since been released does nothing when picked.
            const auto picked = node.lock();
            if (!picked) return;
            if (picked->kind == Kind::check) picked->checked = !picked->checked;
            // Runs the editing command only if the window still exists and has menus.
            if (picked->kind == Kind::predefined) {
                const auto windows = weak_windows.lock();
                if (auto* menus = windows ? windows->menus(window) : nullptr)
                    menus->run_editing_command(picked->predefined);
            }
            // The handler receives the item's id, and by then a check item's state has already
            // been flipped.
            if (picked->handler) picked->handler->send(json{{"id", picked->id}});
        };
        list.push_back(std::move(entry));
    }
    return list;
}

std::shared_ptr<MenuNode> MenuBoard::attach(const std::string& window,
                                            std::shared_ptr<MenuNode> menu) {
    // operator[] creates an empty slot for a new label. exchange returns the menu shown there
    // before, or null.
    auto& slot = bars_[window];
    auto before = std::exchange(slot, std::move(menu));
    refresh();
    return before;
}

// Only weak references are kept; a refresher whose function has been released is pruned at the
// next refresh.
void MenuBoard::add_refresher(std::weak_ptr<std::function<void()>> refresh) {
    refreshers_.push_back(std::move(refresh));
}

// Rebuilds the entries of every attached menu for its window, skipping labels whose window has no
// menus, and then calls the live refreshers.
void MenuBoard::refresh() {
    for (const auto& [window, menu] : bars_) {
        if (auto* menus = windows_->menus(window)) menus->set_menu(entries(*menu, window));
    }
    std::erase_if(refreshers_, [](const auto& weak) { return weak.expired(); });
    for (const auto& weak : refreshers_) {
        if (auto refresh = weak.lock()) (*refresh)();
    }
}

bridge::HostModule menu_module(std::shared_ptr<MenuBoard> board) {
    bridge::HostModule module;
    module.name = "menu";
    module.on_main_thread = true;
    module.init = [board](const bridge::ModuleSetup& setup) -> Result<bridge::CommandTable> {
        auto& s = setup.services;
        // The helper read makes commands that leave the menus as they are, and change makes
        // commands that redraw them after success.
        auto read = [&s, board](NodeQuery query) { return on_node(s, board, query, false); };
        auto change = [&s, board](NodeQuery query) { return on_node(s, board, query, true); };
        return command_table({
            {"new",
             [&s](const Invocation&, const Args& args) -> CommandResult {
                 auto made = create(s, args);
                 if (!made) return std::unexpected(made.error());
                 return std::move(*made);
             }},
            {"create_default",
             [&s](const Invocation&, const Args&) -> CommandResult {
                 // An "Edit" menu of the view's own editing commands.
                 auto edit = std::make_shared<MenuNode>();
                 // Each of the seven predefined items becomes a resource of its own, so the page
                 // can reach and remove them by handle. The result is not attached to any window.
                 edit->kind = Kind::submenu;
                 edit->id = fresh_id();
                 edit->text = "Edit";
                 for (const auto* name :
                      {"Undo", "Redo", "Separator", "Cut", "Copy", "Paste", "SelectAll"}) {
                     auto item = std::make_shared<MenuNode>();
                     item->kind = Kind::predefined;
                     item->id = fresh_id();
                     item->predefined = name;
                     item->rid = s.resources().add(item);
                     place(*edit, edit->items.size(), {item});
                 }
                 edit->rid = s.resources().add(edit);
                 auto menu = std::make_shared<MenuNode>();
                 menu->kind = Kind::menu;
                 menu->id = fresh_id();
                 // The outer menu holds only the Edit submenu, and the answer is the outer menu's
                 // summary.
                 place(*menu, 0, {edit});
                 menu->rid = s.resources().add(menu);
                 return summary(*menu);
             }},
            {"append", change([&s](MenuNode& m, const Args& a) { return insert(s, m, a, {}); })},
            {"prepend", change([&s](MenuNode& m, const Args& a) { return insert(s, m, a, 0); })},
            {"insert", change([&s](MenuNode& m, const Args& a) -> Result<json> {
                 // The position must be a non-negative integer; insert clamps it to the end.
                 auto position = a.id("position");
                 if (!position) return std::unexpected(position.error());
                 return insert(s, m, a, *position);
             })},
            {"remove", change([&s](MenuNode& m, const Args& a) -> Result<json> {
                 // Removes the item only from this menu's direct items, and clears its parent only
                 // when it was actually removed. An item that is not there gives null without
                 // error, and the item stays a resource either way.
                 auto item = node_of(s, a, "item");
                 if (!item) return std::unexpected(item.error());
                 if (std::erase(m.items, *item)) (*item)->parent.reset();
                 return json(nullptr);
             })},
            {"remove_at", change([](MenuNode& m, const Args& a) -> Result<json> {
                 auto position = a.id("position");
                 if (!position) return std::unexpected(position.error());
                 // An index past the end gives null rather than a failure.
                 if (*position >= m.items.size()) return json(nullptr);
                 const auto removed = m.items[*position];
                 m.items.erase(m.items.begin() + static_cast<std::ptrdiff_t>(*position));
                 removed->parent.reset();
                 return summary(*removed);
             })},
            {"items", read([](MenuNode& m, const Args&) -> Result<json> {
                 // Lists only the direct items, not the items nested inside them.
                 json list = json::array();
                 for (const auto& item : m.items) list.push_back(summary(*item));
                 return list;
             })},
            {"get", read([](MenuNode& m, const Args& a) -> Result<json> {
                 // Searches the whole tree below the node for the id.
                 auto id = a.text("id");
                 if (!id) return std::unexpected(id.error());
                 const auto found = find(m, *id);
                 return found ? summary(*found) : json(nullptr);
             })},
            {"popup",
             [&s, board](const Invocation& invocation, const Args& args) -> CommandResult {
                 auto menu = container_of(s, args);
                 if (!menu) return std::unexpected(menu.error());
                 auto label = args.optional_text("window");
                 if (!label) return std::unexpected(label.error());
                 // The window defaults to the caller's own window.
                 const auto window = label->value_or(invocation.caller.window);
                 auto* menus = board->windows().menus(window);
                 if (!menus) return std::unexpected("no window labelled " + window);
                 std::optional<platform::PhysicalPosition> at;
                 // An `at` that is not an object is treated as absent. An object needs numeric x
                 // and y within 32-bit range.
                 if (const auto& point = args.get("at"); point.is_object()) {
                     const auto x = coordinate(point.value("x", json(nullptr)));
                     const auto y = coordinate(point.value("y", json(nullptr)));
                     if (!x || !y) return std::unexpected(args.invalid("at", "expected {x, y}"));
                     at = platform::PhysicalPosition{*x, *y};
                 }
                 // The entries are built for this window, so editing commands from the popup act
                 // on it.
                 menus->popup_menu(board->entries(**menu, window), at);
                 return json(nullptr);
             }},
            {"set_as_app_menu",
             [&s, board](const Invocation&, const Args& args) -> CommandResult {
                 // Without a menu of the application's own, each window shows it.
                 auto menu = container_of(s, args);
                 if (!menu) return std::unexpected(menu.error());
                 json before = nullptr;
                 for (const auto& label : board->windows().labels()) {
                     auto shown = attach(*board, *menu, label);
                     if (!shown) return std::unexpected(shown.error());
                     if (before.is_null()) before = *shown;
                 }
                 return before;
             }},
            {"set_as_window_menu",
             [&s, board](const Invocation& invocation, const Args& args) -> CommandResult {
                 auto menu = container_of(s, args);
                 if (!menu) return std::unexpected(menu.error());
                 auto label = args.optional_text("window");
                 if (!label) return std::unexpected(label.error());
                 // The window defaults to the caller's window.
                 auto shown = attach(*board, *menu, label->value_or(invocation.caller.window));
                 if (!shown) return std::unexpected(shown.error());
                 return std::move(*shown);
             }},
            {"set_as_help_menu_for_nsapp", macos_only("set_as_help_menu_for_nsapp")},
            {"set_as_windows_menu_for_nsapp", macos_only("set_as_windows_menu_for_nsapp")},
            {"text", read([](MenuNode& m, const Args&) -> Result<json> { return m.text; })},
            {"set_text", change([](MenuNode& m, const Args& a) {
                 return text_setting(m, a, "text", &MenuNode::text);
             })},
            {"is_enabled",
             read([](MenuNode& m, const Args&) -> Result<json> { return m.enabled; })},
            {"set_enabled", change([](MenuNode& m, const Args& a) {
                 return flag_setting(m, a, &MenuNode::enabled);
             })},
            {"is_checked", read([](MenuNode& m, const Args& a) -> Result<json> {
                 // Only check items have a checked state to report.
                 if (auto ok = check_only(m, a); !ok) return ok;
                 return m.checked;
             })},
            {"set_checked", change([](MenuNode& m, const Args& a) -> Result<json> {
                 if (auto ok = check_only(m, a); !ok) return ok;
                 return flag_setting(m, a, &MenuNode::checked);
             })},
            {"set_accelerator", change([](MenuNode& m, const Args& a) -> Result<json> {
                 // A null or absent accelerator clears the accelerator instead of failing.
                 if (a.get("accelerator").is_null()) {
                     m.accelerator.clear();
                     return json(nullptr);
                 }
                 return text_setting(m, a, "accelerator", &MenuNode::accelerator);
             })},
            {"set_icon", change([&s](MenuNode& m, const Args& a) -> Result<json> {
                 // A null icon passes icon_of and removes the item's icon.
                 if (m.kind != Kind::icon)
                     return std::unexpected(a.invalid("rid", "expected an icon item"));
                 auto icon = icon_of(s, a.get("icon"), a);
                 if (!icon) return std::unexpected(icon.error());
                 m.icon = std::move(*icon);
                 return json(nullptr);
             })},
        });
    };
    return module;
}

}  // namespace shell::builtins
