// The dock layout of the real main window: a separator dragged with the mouse is where it was after
// the program ended through its menu and started again, and the side windows shown from the
// Display menu find room without taking the timeline below its layer rows.

#include "tests/ui/layout/layout_fixture.h"
#include "tests/ui/menu/menu_bar.h"

#include "core/ui_metrics.h"
#include "platform/window/frame_window.h"
#include "ui/panels/color_setting_component.h"
#include "ui/panels/layer_setting_component.h"
#include "ui/setting/setting_component.h"
#include "ui/timeline/edit_component.h"

#include <QTest>

namespace {

using namespace LayoutTest;
using TimelineTest::pump;

TEST(DockLayoutWindow, ADraggedSeparatorIsWhereItWasAfterARestart) {
    std::map<std::wstring, QRect> dragged;
    int settingWidthBefore = 0;
    runFirstStart([&] {
        // The separator left of the object list, between it and the preview, dragged 150 pixels left.
        auto& list = client(L"オブジェクトリスト");
        settingWidthBefore = client(L"オブジェクト設定").rect.w;
        const QPoint from(list.rect.x - 1 - Setting::WindowSeparatorSize / 2, list.rect.y + list.rect.h / 2);
        const QPoint to = from - QPoint(150, 0);
        QWidget* surface = TimelineTest::mainSurface();
        QTest::mouseMove(surface, from);
        QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, from);
        TimelineTest::moveHolding(from - QPoint(75, 0), Qt::LeftButton, Qt::NoModifier);
        TimelineTest::moveHolding(to, Qt::LeftButton, Qt::NoModifier);
        QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, to);
        pump();
        dragged = dockedRects();
        EXPECT_NEAR(client(L"オブジェクト設定").rect.w, settingWidthBefore + 150, 2);
        // Ended as the user ends it: 終了 of the File menu ends the message loop, and the program
        // releases its services.
        MenuTest::clickItem(MenuTest::openBarMenu("ファイル"), "終了");
    });
    ASSERT_FALSE(dragged.empty());
    runAgain([&] {
        const auto rects = dockedRects();
        for (const auto& [title, rect] : dragged) {
            ASSERT_TRUE(rects.count(title))
                << QString::fromStdWString(title).toStdString() << " not shown again";
            EXPECT_EQ(rects.at(title), rect) << QString::fromStdWString(title).toStdString();
        }
        EXPECT_EQ(rects.size(), dragged.size());
    });
}

TEST(DockLayoutWindow, SideWindowsFromTheDisplayMenuLeaveTheTimelineItsLayerRows) {
    runFirstStart([] {
        auto& timeline = TimelineTest::timeline();
        for (const char* caption : {"時間制御編集", "テキスト編集", "レイヤー設定", "色設定"}) {
            MenuTest::clickItem(MenuTest::openBarMenu("表示"), caption);
            pump();
            auto& shown = client(QString(caption).toStdWString());
            ASSERT_FALSE(shown.isHidden()) << caption;
            const auto& area = timeline.objectArea.fullRect;
            EXPECT_GE(area.h, Component::EditComponent::MinimumLayerRows * timeline.layerHeight)
                << caption << ": the object area keeps its layer rows";
            EXPECT_GE(area.w, Component::EditComponent::MinimumAreaHeaders * timeline.layerHeaderWidth)
                << caption << ": the object area keeps its width";
            // The new window has room: a part of the dock, not a sliver.
            EXPECT_GE(shown.rect.w, 100) << caption;
            EXPECT_GE(shown.rect.h, 100) << caption;
        }
        // The side windows beside the timeline share what it leaves: none is squeezed to a sliver
        // by the ones shown after it.
        const auto bottom = Window::WindowService::current()->areaClients(timeline.area);
        ASSERT_EQ(bottom.size(), 4u);
        int sides = 0;
        for (Window::WindowClient* c : bottom)
            sides += c == &timeline ? 0 : c->rect.w;
        for (Window::WindowClient* c : bottom) {
            if (c != &timeline) {
                EXPECT_GE(c->rect.w, sides / 3 / 2) << QString::fromStdWString(c->title).toStdString();
            }
        }
        // The layer setting window shows its values whole.
        auto* layer = Component::LayerSettingComponent::current();
        ASSERT_NE(layer, nullptr);
        const QImage image = windowImage();
        for (const auto& slider : layer->sliders)
            expectValueWhole(*slider, image, QPoint(0, 0), "layer setting");
        // The colour window shows its palette whole, each row as high as a slider row.
        auto* colour = Component::EffectColorSettingComponent::current();
        ASSERT_NE(colour, nullptr);
        const auto& palette = colour->palette;
        EXPECT_EQ(palette.visibleRect.h, palette.fullRect.h) << "palette rows cut off";
        EXPECT_EQ(palette.visibleRect.w, palette.fullRect.w);
        EXPECT_GE(palette.fullRect.h,
                  Component::EffectColorPaletteControl::GridSize * (Setting::SettingItemHeight + 2));
        // The object setting window keeps the width its values need.
        auto& setting = *Component::SettingComponent::current();
        EXPECT_GE(setting.rect.w, setting.minimumSize().w);
    });
}

} // namespace
