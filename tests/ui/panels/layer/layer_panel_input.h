#pragma once
// What the layer and log window tests do as a user: clicks on controls, rows of the timeline's layer
// header, items of popup menus, the Display menu's window items.

#include "tests/ui/menu/menu_bar.h"
#include "tests/ui/setting/setting_fixture.h"
#include "tests/ui/setting/setting_input.h"
#include "tests/ui/timeline/timeline_fixture.h"
#include "window/window_control.h"

#include <QPoint>
#include <QTest>

#include <functional>
#include <string>

namespace LayerPanelTest {

inline QPoint middleOf(const Window::WindowControl& control) {
    return {control.fullRect.x + control.fullRect.w / 2, control.fullRect.y + control.fullRect.h / 2};
}

// The middle of layer's row of the timeline's layer header.
inline QPoint headerRow(int layer) {
    auto& t = TimelineTest::timeline();
    const auto& header = t.layerHeader.fullRect;
    return {header.x + 10,
            header.y + (layer - TimelineTest::scene().displayLayer) * t.layerHeight + t.layerHeight / 2};
}

// The context menu of layer's header row; the item with that caption chosen (none when null): the
// row becomes the current layer either way.
inline void layerMenu(int layer, const wchar_t* caption) {
    TimelineTest::contextMenu(headerRow(layer), [caption](Platform::MenuHandle menu) {
        if (!caption)
            return 0;
        const int id = TimelineTest::itemId(menu, caption);
        EXPECT_GT(id, 0) << "no item";
        return std::max(id, 0);
    });
}

// A left click on control; look gets the popup menu it opens and returns the id to choose.
inline void clickForMenu(const Window::WindowControl& control,
                         const std::function<int(Platform::MenuHandle)>& look) {
    bool shown = false;
    Platform::setPopupMenuHook([&](Platform::MenuHandle menu) {
        shown = true;
        return look(menu);
    });
    SettingTest::click(control);
    Platform::setPopupMenuHook(nullptr);
    TimelineTest::pump();
    EXPECT_TRUE(shown) << "no menu";
}

// The Display menu's item of a window: shows a hidden window, hides a shown one.
inline void toggleFromDisplayMenu(const wchar_t* title) {
    MenuTest::clickItem(MenuTest::openBarMenu(QStringLiteral("表示")), QString::fromStdWString(title));
    MenuTest::closeMenus();
}

using SettingTest::undoSteps;
using SettingTest::wheelOver;

} // namespace LayerPanelTest
