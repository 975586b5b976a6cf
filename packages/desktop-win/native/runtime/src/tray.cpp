/*
 * Builds tray menu items and menus, refusing an empty id or text, an empty menu and repeated ids.
 */
#include "runtime/tray.hpp"

#include <algorithm>

namespace qv::runtime {

Result<MenuItem> make_menu_item(std::string id, std::string text) {
    if (id.empty()) return fail("a menu item needs an id");
    if (text.empty()) return fail("menu item " + id + " needs a text");
    return MenuItem{std::move(id), std::move(text)};
}

Result<Menu> make_menu(std::vector<MenuItem> items) {
    if (items.empty()) return fail("a menu needs an item");
    // Each item is compared with the items before it, so for ids a, b, a the third item fails and
    // names the id a.
    for (auto item = items.begin(); item != items.end(); ++item)
        if (std::any_of(items.begin(), item, [&](const MenuItem& earlier) { return earlier.id == item->id; }))
            return fail("two menu items have the id " + item->id);
    return Menu{std::move(items)};
}

}  // namespace qv::runtime
