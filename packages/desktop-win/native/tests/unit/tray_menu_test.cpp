// Menus as the tray shows them: items need an id and a text, ids are unique, order is kept.

#include <gtest/gtest.h>

#include "app/tray_menu.hpp"
#include "runtime/tray.hpp"

namespace {

using qv::runtime::make_menu;
using qv::runtime::make_menu_item;
using qv::runtime::MenuItem;

// An empty id and an empty text are each refused with their own message, the second naming the
// item by its id; an item that has both comes back with its text as given.
TEST(TrayMenu, ItemsNeedAnIdAndAText) {
    EXPECT_EQ(make_menu_item("", "Show").error(), "a menu item needs an id");
    EXPECT_EQ(make_menu_item("show", "").error(), "menu item show needs a text");
    EXPECT_EQ(make_menu_item("show", "Show")->text, "Show");
}

// An empty list is refused, and so is a repeated id even when its texts differ: here the first and
// third items share the id a, and the message names it.
TEST(TrayMenu, AMenuHasItemsWithDistinctIds) {
    EXPECT_EQ(make_menu({}).error(), "a menu needs an item");
    EXPECT_EQ(make_menu({MenuItem{"a", "A"}, MenuItem{"b", "B"}, MenuItem{"a", "C"}}).error(),
              "two menu items have the id a");
}

// The program's own tray menu must build without error and hold exactly these two items in this
// order, so any change to its ids, texts or order fails here.
TEST(TrayMenu, TheProgramsMenuListsShowAboveQuit) {
    auto menu = qv::app::tray_menu();
    ASSERT_TRUE(menu) << menu.error();
    ASSERT_EQ(menu->items.size(), 2u);
    EXPECT_EQ(menu->items[0].id, "show");
    EXPECT_EQ(menu->items[0].text, "Show");
    EXPECT_EQ(menu->items[1].id, "quit");
    EXPECT_EQ(menu->items[1].text, "Quit");
}

}  // namespace
