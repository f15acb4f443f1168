// The object setting window follows the edit model: when the object it shows is deleted, another
// scene becomes current or another project is opened, the rows of the old object go, from the window's
// controls and from its picture, and the window shows the new focus object or nothing.

#include "tests/ui/setting/setting_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_thread.h"

#include "core/text.h"
#include "edit/edit_command.h"
#include "edit/object.h"
#include "effect/effect_base.h"
#include "effect/effect_item_number.h"
#include "media/style_config.h"
#include "media/text_resources.h"
#include "ui/setting/effect_item_number_control.h"
#include "ui/setting/effect_setting.h"
#include "ui/setting/setting_component.h"
#include "window/window_service.h"

#include <QColor>
#include <QImage>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

namespace {

using namespace TimelineTest;
using namespace SettingTest;

QColor followStyleColor(const char* key) {
    const auto colors = Resource::parseColorList(Media::StyleConfig::readText("Color", key));
    const auto& c = colors.at(0);
    return QColor::fromRgbF(c.r, c.g, c.b, c.a);
}

// The pixels of the window's panel area (below the top bar, left of the scroll bar) that are not
// the background.
int paintedPanelPixels() {
    const auto& area = window().panelArea.fullRect;
    const QImage image = Window::WindowService::current()->windowTarget->image();
    const QRgb background = followStyleColor("Background").rgb();
    int painted = 0;
    for (int y = area.y; y < area.y + area.h; ++y)
        for (int x = area.x; x < area.x + area.w; ++x)
            if (image.rect().contains(x, y) && QColor(image.pixel(x, y)).rgb() != background)
                ++painted;
    return painted;
}

struct Change {
    const char* what;
    // Runs the change; the object it returns is the one the window shows afterwards (null: none).
    std::function<std::shared_ptr<Edit::Object>(const std::shared_ptr<Edit::Object>& shown)> run;
};

TEST(SettingFollow, TheRowsOfTheShownObjectGoWhenItIsDeletedTheSceneChangesOrAProjectOpens) {
    ::Test::TempDir dir("korvel-setting-follow");
    const std::wstring project = System::toWide((dir.path() / "other.kvp2").string());
    const Change changes[] = {
        {"deleted",
         [](const std::shared_ptr<Edit::Object>&) {
             Edit::EditCommand::deleteObject(edit());
             return std::shared_ptr<Edit::Object>();
         }},
        {"empty scene",
         [](const std::shared_ptr<Edit::Object>&) {
             edit().updateScene(1);
             return std::shared_ptr<Edit::Object>();
         }},
        {"scene with a focus",
         [](const std::shared_ptr<Edit::Object>&) {
             // Scene 1 holds a figure without filters, focused when it was made.
             edit().updateScene(1);
             auto other = figureWith(0, 0, 49, {});
             edit().updateScene(0);
             pump();
             edit().updateScene(1);
             return other;
         }},
        {"project",
         [&project](const std::shared_ptr<Edit::Object>&) {
             EXPECT_TRUE(edit().loadProject(project, false, false, false));
             return std::shared_ptr<Edit::Object>();
         }},
    };
    runInProgram([&] {
        // The project opened below: one empty scene.
        ASSERT_TRUE(edit().saveProject(project, false));
        for (const Change& change : changes) {
            SCOPED_TRACE(change.what);
            edit().updateScene(0);
            auto object = figureWith(0, 0, 99, {L"ぼかし", L"グロー"});
            focus(object);
            auto& w = window();
            ASSERT_EQ(w.focusObject, object);
            ASSERT_EQ(w.panels.size(), 3u);
            auto& x = itemOf<Effect::EffectItemNumber>(*object->effects[1], L"X");
            auto& row = editorOf<Component::EffectItemNumberControl>(object->effects[1], x);
            const std::weak_ptr<Component::EffectItemBaseControl> oldRow = rowControlOf(object->effects[1], x);
            const QPoint slider(row.startSlider.fullRect.x + row.startSlider.fullRect.w / 2,
                                row.startSlider.fullRect.y + row.startSlider.fullRect.h / 2);
            const auto before = x.values[0];
            pump();
            ASSERT_GT(paintedPanelPixels(), 0);

            const auto expected = change.run(object);
            pump();
            EXPECT_TRUE(oldRow.expired());
            EXPECT_EQ(w.focusObject, expected);
            if (!expected) {
                EXPECT_TRUE(w.panels.empty());
                EXPECT_EQ(w.panelsHeight, 0);
                // Nothing is left to scroll, and no old row is left on the screen.
                const int step = w.scrollBar.lineStep / 2;
                EXPECT_EQ(w.scrollBar.rangeMax, std::clamp(w.rect.h / 8, step, 4 * step));
                EXPECT_EQ(paintedPanelPixels(), 0);
            } else {
                ASSERT_EQ(w.panels.size(), 1u);
                EXPECT_EQ(w.panels[0]->effect, expected->effects[0]);
                // Below the new panel the window shows nothing of the old one.
                const auto& area = w.panelArea.fullRect;
                const QImage image = Window::WindowService::current()->windowTarget->image();
                const QRgb background = followStyleColor("Background").rgb();
                const int below = w.panels[0]->fullRect.y + w.panels[0]->fullRect.h;
                for (int y = below; y < area.y + area.h; y += 3)
                    for (int dx = 0; dx < area.w; dx += 3)
                        ASSERT_EQ(QColor(image.pixel(area.x + dx, y)).rgb(), background) << dx << "," << y;
            }
            // A drag where the old value was shown edits nothing.
            const size_t steps = undoSteps();
            advanceClickClock();
            QTest::mousePress(mainSurface(), Qt::LeftButton, Qt::NoModifier, slider);
            moveHolding(slider + QPoint(40, 0), Qt::LeftButton, Qt::NoModifier);
            QTest::mouseRelease(mainSurface(), Qt::LeftButton, Qt::NoModifier, slider + QPoint(40, 0));
            pump();
            EXPECT_EQ(x.values[0], before);
            if (!expected) {
                EXPECT_EQ(undoSteps(), steps);
            }
            edit().updateScene(0);
            pump();
        }
    });
}

} // namespace
