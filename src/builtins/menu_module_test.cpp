/*
 * Tests of the "menu" and "tray" modules against a Screen that records what it was last asked to
 * show. Each test makes items with "new", puts them together by resource id and reads back three
 * things: the entries the board sent to the screen, the messages delivered to handler channels,
 * and the exact failure texts. Besides building and changing menus, the tests pin down the limits
 * the module keeps: an item sits in one menu only, submenus nest to a bounded depth, popup points
 * must fit 32-bit coordinates, and tray icon ids are unique.
 */
#include "builtins/menu_module.hpp"

#include <gtest/gtest.h>

#include "builtins/test_screen.hpp"
#include "builtins/test_support.hpp"

namespace shell::builtins {
namespace {

using testing::ModuleUnderTest;
using testing::Screen;

// Each test gets a fresh screen, board and module, so no menu bar or delivery carries over from
// one test to the next.
class MenuModule : public ::testing::Test {
  protected:
    // The members are initialised in the order they are declared, and each one needs the one above
    // it: the board is built on the screen (as its ShellWindows), and the module is built on the
    // board.
    std::shared_ptr<Screen> screen = std::make_shared<Screen>();
    std::shared_ptr<MenuBoard> board = std::make_shared<MenuBoard>(screen);
    ModuleUnderTest menu{menu_module(board)};

    // The answer is the resource's JSON, whose "rid" the later calls pass to refer to it; a null
    // handler gives the item no channel.
    json make(const char* kind, json options, json handler = nullptr) {
        return menu.answer("new", {{"kind", kind}, {"options", options}, {"handler", handler}});
    }
};

TEST_F(MenuModule, BuildsMenusThatShowAsTheWindowsBarAndTellTheirHandlers) {
    // The handler text "__CHANNEL__:7" names channel 7, which the delivery checks below expect.
    const auto save =
        make("MenuItem", {{"id", "save"}, {"text", "保存"}, {"accelerator", "CmdOrCtrl+S"}},
             "__CHANNEL__:7");
    const auto grid =
        make("Check", {{"id", "grid"}, {"text", "Grid"}, {"checked", true}}, "__CHANNEL__:8");
    // A predefined item takes no handler; picking "Copy" runs that editing command on the window,
    // so it shows in screen->edits and not among the deliveries.
    const auto copy = make("Predefined", {{"item", "Copy"}});
    // The submenu holds save and then grid, and its entries keep that order.
    const auto file = make("Submenu", {{"text", "文件"}, {"items", {save["rid"], grid["rid"]}}});
    const auto bar = make("Menu", {{"items", {file["rid"]}}});
    EXPECT_EQ(save["id"], "save");
    EXPECT_EQ(save["kind"], "MenuItem");

    // No "window" is given, yet the bar lands on the screen, whose only menu-bearing label is
    // "main".
    EXPECT_EQ(menu.answer("set_as_window_menu", {{"rid", bar["rid"]}}), nullptr);
    ASSERT_TRUE(screen->bar);
    ASSERT_EQ(screen->bar->size(), 1u);
    // The bar is a single submenu entry, and its children are the entries for save and grid.
    const auto& submenu = (*screen->bar)[0];
    EXPECT_EQ(submenu.kind, platform::MenuEntry::Kind::submenu);
    ASSERT_EQ(submenu.children.size(), 2u);
    EXPECT_EQ(submenu.children[0].accelerator, "CmdOrCtrl+S");
    EXPECT_TRUE(submenu.children[1].checked);

    // A change shows at once; picking items tells their handlers, a check turns over.
    menu.answer("append", {{"rid", file["rid"]}, {"items", {copy["rid"]}}});
    // Neither change reattaches the bar, yet both show in screen->bar, because the board sends
    // every attached menu again after a change.
    menu.answer("set_enabled", {{"rid", save["rid"]}, {"value", false}});
    // The bar is read again after the changes rather than reusing the earlier reference.
    const auto& shown = (*screen->bar)[0].children;
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_FALSE(shown[0].enabled);
    // Picking save sends {id} to channel 7, picking grid turns its check from true to false and
    // sends {id} on its own channel, and picking copy only runs the editing command, so two
    // messages are expected.
    shown[0].activate();
    shown[1].activate();
    shown[2].activate();
    EXPECT_EQ(menu.answer("is_checked", {{"rid", grid["rid"]}}), false);
    EXPECT_EQ(screen->edits, std::vector<std::string>{"Copy"});
    const auto& sent = menu.services->deliveries;
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].channel, 7u);
    EXPECT_EQ(sent[0].message, (json{{"id", "save"}}));
    EXPECT_EQ(sent[1].message, (json{{"id", "grid"}}));

    // "get" finds "grid" by id through the nesting (bar, then file, then grid) and answers with
    // the same JSON that "new" gave.
    EXPECT_EQ(menu.answer("get", {{"rid", bar["rid"]}, {"id", "grid"}}), grid);
    EXPECT_EQ(menu.answer("items", {{"rid", file["rid"]}}), json::array({save, grid, copy}));
    // remove_at answers with the item it took out; grid moves to position 0, which is why the
    // check below reads children[0].
    EXPECT_EQ(menu.answer("remove_at", {{"rid", file["rid"]}, {"position", 0}}), save);
    menu.answer("set_text", {{"rid", grid["rid"]}, {"text", "网格"}});
    EXPECT_EQ(menu.answer("text", {{"rid", grid["rid"]}}), "网格");
    EXPECT_EQ((*screen->bar)[0].children[0].text, "网格");

    // The popup shows the file submenu's entries, which are now grid and copy, so two entries are
    // popped, at the given physical position.
    menu.answer("popup", {{"rid", file["rid"]}, {"at", {{"x", 10}, {"y", 20}}}});
    EXPECT_EQ(screen->popped.size(), 2u);
    EXPECT_EQ(screen->popped_at, (platform::PhysicalPosition{10, 20}));
}

TEST_F(MenuModule, RefusesWhatWouldBreakTheMenuOrTheProgram) {
    const auto item = make("MenuItem", {{"text", "x"}});
    const auto sub = make("Submenu", {{"text", "s"}});
    const auto bar = make("Menu", json::object());
    menu.answer("append", {{"rid", sub["rid"]}, {"items", {item["rid"]}}});
    // Each case pairs arguments for "new" with the exact text it must fail with: an unavailable
    // predefined item, an unknown kind, an option of the wrong type, and a handler that is no
    // channel.
    const std::pair<json, std::string> cases[] = {
        {{{"kind", "Predefined"}, {"options", {{"item", "Quit"}}}},
         "predefined item `Quit` is not available"},
        {{{"kind", "Window"}}, "invalid args `kind` for command `new`: unknown menu kind"},
        {{{"kind", "MenuItem"}, {"options", {{"text", 3}}}},
         "invalid args `options` for command `new`: a member has the wrong type"},
        {{{"kind", "MenuItem"}, {"handler", "no channel"}},
         "invalid args `handler` for command `new`: expected a channel"},
    };
    for (const auto& [args, text] : cases) EXPECT_EQ(menu.failure("new", args), text) << args;
    // Appending a submenu into itself is refused.
    EXPECT_EQ(menu.failure("append", json{{"rid", sub["rid"]}, {"items", {sub["rid"]}}}),
              "invalid args `items` for command `append`: a submenu cannot hold itself");
    // A top-level Menu cannot be placed as an item inside another menu.
    EXPECT_EQ(menu.failure("append", json{{"rid", sub["rid"]}, {"items", {bar["rid"]}}}),
              "invalid args `items` for command `append`: a menu cannot be an item");
    // Only menus and submenus hold items, so appending into a plain item fails on `rid` even with
    // an empty list.
    EXPECT_EQ(menu.failure("append", json{{"rid", item["rid"]}, {"items", json::array()}}),
              "invalid args `rid` for command `append`: expected a menu or a submenu");
    EXPECT_EQ(menu.failure("set_checked", json{{"rid", item["rid"]}, {"value", true}}),
              "invalid args `rid` for command `set_checked`: expected a check item");
    // An unknown rid fails with the resource table's own text.
    EXPECT_EQ(menu.failure("text", json{{"rid", 999}}), "The resource id 999 is invalid.");
    // The Screen knows no window labelled "other".
    EXPECT_EQ(menu.failure("set_as_window_menu", json{{"rid", bar["rid"]}, {"window", "other"}}),
              "no window labelled other");
    EXPECT_EQ(menu.failure("set_as_help_menu_for_nsapp", json{{"rid", bar["rid"]}}),
              "`set_as_help_menu_for_nsapp` is only available on macOS");
    // None of the failing calls left a bar on the screen.
    EXPECT_FALSE(screen->bar);
}

// An item shows at one place of one menu, so that a menu shows as many entries as it has items
// and nests no deeper than a person can follow: submenus that each held the one below twice
// would make a menu of 2^50 entries from 50 calls, and a chain of them would outgrow the stack.
TEST_F(MenuModule, PlacesEachItemOnceAndNestsMenusToABoundedDepth) {
    const auto item = make("MenuItem", {{"text", "x"}});
    const auto left = make("Submenu", {{"text", "l"}});
    const auto right = make("Submenu", {{"text", "r"}});
    const std::string placed =
        "invalid args `items` for command `append`: the item is in a menu already";
    // The same item listed twice in one append is refused, and the whole call fails: the next line
    // can still place the item, so nothing from this call stayed.
    EXPECT_EQ(
        menu.failure("append", json{{"rid", left["rid"]}, {"items", {item["rid"], item["rid"]}}}),
        placed);
    menu.answer("append", {{"rid", left["rid"]}, {"items", {item["rid"]}}});
    // Once the item is in left, right cannot take it.
    EXPECT_EQ(menu.failure("append", json{{"rid", right["rid"]}, {"items", {item["rid"]}}}),
              placed);
    // "new" checks its items the same way as "append" does.
    EXPECT_EQ(menu.failure("new", json{{"kind", "Menu"}, {"options", {{"items", {item["rid"]}}}}}),
              "invalid args `items` for command `new`: the item is in a menu already");
    // Taken out, it may go elsewhere; so may the items of a menu that is gone.
    menu.answer("remove", {{"rid", left["rid"]}, {"item", item["rid"]}});
    // Removing the item from left frees it for right.
    menu.answer("append", {{"rid", right["rid"]}, {"items", {item["rid"]}}});
    // Closing right's resource frees its items too, so the item can go back into left.
    ASSERT_TRUE(menu.services->resources().close(right["rid"].get<std::uint64_t>()));
    menu.answer("append", {{"rid", left["rid"]}, {"items", {item["rid"]}}});

    // Submenus nest 16 deep below the menu that is shown, built from either end.
    auto top = make("Menu", json::object());
    // The loop hangs 15 submenus below top, and `last` becomes the 16th; after that even a plain
    // item cannot go into `last`.
    auto deepest = top;
    for (int level = 1; level < 16; ++level) {
        const auto sub = make("Submenu", {{"text", "s"}});
        menu.answer("append", {{"rid", deepest["rid"]}, {"items", {sub["rid"]}}});
        deepest = sub;
    }
    const auto last = make("Submenu", {{"text", "s"}});
    menu.answer("append", {{"rid", deepest["rid"]}, {"items", {last["rid"]}}});
    EXPECT_EQ(menu.failure("append",
                           json{{"rid", last["rid"]}, {"items", {make("MenuItem", {})["rid"]}}}),
              "invalid args `items` for command `append`: menus nest at most 16 deep");
    // This chain of 16 submenus is built bottom-up with "new", each one holding the previous.
    // Wrapping it in a 17th is allowed, and only putting that under a Menu is refused.
    auto chain = make("Submenu", {{"text", "s"}});
    for (int level = 1; level < 16; ++level)
        chain = make("Submenu", {{"text", "s"}, {"items", {chain["rid"]}}});
    const auto wrap = make("Submenu", {{"text", "w"}, {"items", {chain["rid"]}}});
    EXPECT_EQ(menu.failure("new", json{{"kind", "Menu"}, {"options", {{"items", {wrap["rid"]}}}}}),
              "invalid args `items` for command `new`: menus nest at most 16 deep");
    // remove_at frees the chain, so a Menu over its 16 submenus is made without a failure.
    EXPECT_EQ(menu.answer("remove_at", {{"rid", wrap["rid"]}, {"position", 0}}), chain);
    make("Menu", {{"items", {chain["rid"]}}});
}

TEST_F(MenuModule, RefusesPopupPointsThatAreNoScreenPosition) {
    const auto item = make("MenuItem", {{"text", "x"}});
    const auto list = make("Menu", {{"items", {item["rid"]}}});
    // Refused points: values beyond the int32 range (1e300, -1e10, 2^32, and 2147483648, which is
    // one above INT32_MAX), a number given as a string, and a missing x.
    const json points[] = {
        {{"x", 1e300}, {"y", 0}},      {{"x", 0}, {"y", -1e10}}, {{"x", 4294967296}, {"y", 0}},
        {{"x", 2147483648}, {"y", 0}}, {{"x", "10"}, {"y", 0}},  {{"y", 0}},
    };
    for (const auto& at : points) {
        EXPECT_EQ(menu.failure("popup", json{{"rid", list["rid"]}, {"at", at}}),
                  "invalid args `at` for command `popup`: expected {x, y}")
            << at;
    }
    EXPECT_TRUE(screen->popped.empty());
    // The exact int32 limits are accepted and reach the screen unchanged.
    menu.answer("popup", {{"rid", list["rid"]}, {"at", {{"x", -2147483648}, {"y", 2147483647}}}});
    EXPECT_EQ(screen->popped_at, (platform::PhysicalPosition{INT32_MIN, INT32_MAX}));
}

TEST_F(MenuModule, TrayIconsShowTheirStateAndMenuAndTellOfClicks) {
    // The tray module shares the menu module's services, so the menu rid made there is found by
    // the tray.
    ModuleUnderTest tray{tray_module(board), menu.services};
    const auto item = make("MenuItem", {{"text", "打开"}});
    const auto list = make("Menu", {{"items", {item["rid"]}}});
    const auto made = tray.answer(
        "new", {{"options", {{"id", "status"}, {"tooltip", "澄禾显微AI"}, {"menu", list["rid"]}}},
                {"handler", "__CHANNEL__:3"}});
    EXPECT_EQ(made["id"], "status");
    // The icon shows its state as soon as it is made.
    ASSERT_TRUE(screen->tray);
    EXPECT_EQ(screen->tray->tooltip, "澄禾显微AI");
    ASSERT_TRUE(screen->tray->menu);
    EXPECT_EQ((*screen->tray->menu)[0].text, "打开");

    // An item's new text reaches the tray's menu as well, because the board refreshes every place
    // a menu is shown.
    menu.answer("set_text", {{"rid", item["rid"]}, {"text", "显示"}});
    EXPECT_EQ((*screen->tray->menu)[0].text, "显示");
    tray.answer("set_visible", {{"rid", made["rid"]}, {"visible", false}});
    EXPECT_FALSE(screen->tray->visible);
    // A null menu takes the menu off the icon.
    tray.answer("set_menu", {{"rid", made["rid"]}, {"menu", nullptr}});
    EXPECT_FALSE(screen->tray->menu);
    // The click goes through the callback that the Screen kept from create_status_icon; the
    // handler gets the icon's id and the button.
    screen->click("left");
    ASSERT_EQ(tray.services->deliveries.size(), 1u);
    EXPECT_EQ(tray.services->deliveries[0].channel, 3u);
    EXPECT_EQ(tray.services->deliveries[0].message, (json{{"id", "status"}, {"button", "left"}}));

    EXPECT_EQ(tray.answer("get_by_id", {{"id", "status"}}), made["rid"]);
    // Tray ids are unique, so a second "status" is refused.
    EXPECT_EQ(tray.failure("new", json{{"options", {{"id", "status"}}}}),
              "a tray icon with the id status exists already");
    EXPECT_EQ(tray.failure("set_icon", json{{"rid", made["rid"]}, {"icon", 12}}),
              "invalid args `icon` for command `set_icon`: expected the handle of an image");
    EXPECT_EQ(tray.failure("set_icon_as_template", json{{"rid", made["rid"]}}),
              "`set_icon_as_template` is only available on macOS");
    // Once removed by id, the icon is no longer found by id.
    tray.answer("remove_by_id", {{"id", "status"}});
    EXPECT_EQ(tray.answer("get_by_id", {{"id", "status"}}), nullptr);
}

}  // namespace
}  // namespace shell::builtins
