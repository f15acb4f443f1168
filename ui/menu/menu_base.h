#pragma once
// One menu of the menu bar, built in code: createMenu fills its submenu, at start-up and again after
// a language change emptied the bar. UI thread only.

namespace Menu {

class MenuBase {
public:
    virtual ~MenuBase() = default;
    virtual void createMenu() = 0;
};

} // namespace Menu
