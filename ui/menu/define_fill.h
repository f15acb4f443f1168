#pragma once
// The fill every definition menu shares (object_menu.cpp, define_menu.cpp). UI thread only.

#include "platform/window/menu.h"
#include "ui/menu/object_menu.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Menu {

// The common fill: every entry not hidden under its menu path; marked(entry) tells the one to check.
template <class Define>
void fillDefineMenu(Window::BaseMenu& menu, const std::vector<Define*>& list, const std::function<void(Define&)>& choose,
          const std::function<bool(Define&)>& marked = nullptr, bool allRadio = false) {
    std::map<std::wstring, Window::BaseMenu> created;
    for (Define* define : list) {
        if (define->hide != 0)
            continue;
        Window::BaseMenu target = getSubMenuByPath(getDefineLabel(*define), menu, created);
        auto item = target.insertItem(define->getLabel(), [define, choose] { choose(*define); });
        const bool current = marked && marked(*define);
        if (allRadio || current)
            target.setRadioCheck(item);
        if (!current)
            continue;
        item.check(true);
        // Only a submenu right under the menu shows the mark on its own entry.
        if (target.menu != menu.menu) {
            const int at = menu.findSubMenuPosition(target);
            if (at >= 0) {
                Platform::setMenuItemRadioByPosition(menu.menu, at);
                Platform::checkMenuItemByPosition(menu.menu, at, true);
            }
        }
    }
}

} // namespace Menu
