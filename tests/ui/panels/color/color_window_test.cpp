// The colour window as a user meets it: bound by the colour icon of a colour row of the object setting
// window (with one selected object beside the focus object), the wheel dragged with the mouse, the
// swatch clicked, Ctrl+Z pressed. Expected colours come from the wheel's mapping written out here.

#include "tests/ui/panels/color/color_fixture.h"

#include "core/translate_service.h"
#include "edit/object.h"
#include "media/style_set.h"
#include "ui/setting/side_windows.h"
#include "platform/window/dialog_window.h"
#include "window/tool_tips.h"
#include "window/window_mouse.h"

#include <QApplication>
#include <QLineEdit>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace TimelineTest;
using namespace ColorTest;

// A main window point of the wheel's square: the pixel at fractions (sx, sy) of the square's side
// from its top-left corner, with the saturation and value the wheel reads there.
struct SquarePoint {
    QPoint at;
    float s, v;
};
SquarePoint squarePoint(const Component::EffectColorCircleControl& circle, float sx, float sy) {
    const auto& g = circle.geometry;
    const int i = static_cast<int>(std::lround(sx * (g.squareSide - 1)));
    const int j = static_cast<int>(std::lround(sy * (g.squareSide - 1)));
    const float last = static_cast<float>(g.squareSide - 1);
    const int x = g.x0 + g.squareOffset + i, y = g.y0 + g.squareOffset + j;
    return {QPoint(circle.fullRect.x + x, circle.fullRect.y + y), std::clamp(i / last, 0.0f, 1.0f),
            std::clamp(1 - j / last, 0.0f, 1.0f)};
}

// A main window point in the middle of the ring, degrees clockwise from the top, with the hue the
// wheel reads there at base angle angle.
struct RingPoint {
    QPoint at;
    float hue;
};
RingPoint ringPoint(const Component::EffectColorCircleControl& circle, double degrees, int angle) {
    const auto& g = circle.geometry;
    const double r = (g.diameter - g.ringWidth) / 2.0;
    const double t = degrees * std::numbers::pi / 180;
    const int x = static_cast<int>(std::lround(g.x0 + g.diameter / 2.0 + r * std::sin(t)));
    const int y = static_cast<int>(std::lround(g.y0 + g.diameter / 2.0 - r * std::cos(t)));
    const float rx = x - g.x0 - g.diameter / 2.0f, ry = y - g.y0 - g.diameter / 2.0f;
    float turns = std::atan2(rx, -ry) / (2 * std::numbers::pi_v<float>) + angle / 360.0f + 1;
    turns -= std::floor(turns);
    return {QPoint(circle.fullRect.x + x, circle.fullRect.y + y), turns};
}

std::wstring hexOf(const Rgb& c) {
    if (c.unset)
        return L"";
    return System::toWide(System::Color::toHexText({static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g),
                                                    static_cast<uint8_t>(c.b)}));
}

TEST(ColourWindow, WheelDragsWriteBothItemsAndUndoRestoresThem) {
    runInProgram([] {
        widenMainWindow();
        const KeyScene scene = keyScene(true);
        auto& key = *scene.key;
        auto& peer = *scene.peerKey;
        ASSERT_EQ(key.type, 14);
        ASSERT_TRUE(key.unset);
        const Rgb initial = rgbOf(key);
        auto& window = colorWindow();
        ASSERT_TRUE(window.isHidden()) << "hidden until a target is set";
        ASSERT_FALSE(window.hasTarget());

        const size_t bound = SettingTest::undoSteps();
        clickColourIcon(scene.row());
        ASSERT_FALSE(window.isHidden()) << "the icon shows the window";
        ASSERT_EQ(window.target.item, &key);
        ASSERT_EQ(window.target.peers.size(), 1u);
        EXPECT_EQ(window.target.peers[0], effectNamed(*scene.peer, L"クロマキー"));
        EXPECT_NE(window.titleBar.titleText.text.find(L"複数"), std::wstring::npos) << "the title names the peers";
        EXPECT_EQ(SettingTest::undoSteps(), bound) << "binding writes nothing";
        EXPECT_TRUE(key.unset);
        ASSERT_EQ(window.circle.window, Platform::mainWindow()) << "docked in the main window";
        ASSERT_GT(window.circle.geometry.squareSide, 20) << "a wheel big enough to aim at";

        auto& circle = window.circle;
        const int angle = window.colorCircleAngle;
        ASSERT_EQ(angle, 60);

        // Square: pressed at one place, released at another; the hue is the window's (0 at first).
        const SquarePoint press = squarePoint(circle, 0.8f, 0.1f);
        const SquarePoint release = squarePoint(circle, 0.3f, 0.35f);
        dragThrough(press.at, {squarePoint(circle, 0.5f, 0.2f).at, release.at});
        const Rgb afterSquare = rgbOf(window.hue, release.s, release.v);
        EXPECT_FLOAT_EQ(window.hue, 0.0f);
        EXPECT_EQ(rgbOf(key), afterSquare) << "the release pixel's colour, unset cleared";
        EXPECT_EQ(rgbOf(peer), afterSquare) << "the selected object follows";
        EXPECT_EQ(SettingTest::undoSteps(), bound + 1) << "one drag, one step";

        // Ring, off the axes: the hue of the release point, saturation and value kept.
        const RingPoint ring = ringPoint(circle, 130, angle);
        dragThrough(ringPoint(circle, 40, angle).at, {ringPoint(circle, 90, angle).at, ring.at});
        EXPECT_NEAR(window.hue, ring.hue, 1e-6);
        const Rgb afterRing = rgbOf(ring.hue, release.s, release.v);
        EXPECT_EQ(rgbOf(key), afterRing);
        EXPECT_EQ(rgbOf(peer), afterRing);
        EXPECT_EQ(SettingTest::undoSteps(), bound + 2);

        // To the left edge (s = 0, a grey) and back: the hue stays.
        const SquarePoint grey = squarePoint(circle, 0.0f, 0.4f);
        const SquarePoint back = squarePoint(circle, 0.6f, 0.25f);
        advanceClickClock();
        QTest::mouseMove(mainSurface(), back.at);
        QTest::mousePress(mainSurface(), Qt::LeftButton, Qt::NoModifier, back.at);
        advanceClickClock();
        moveHolding(grey.at, Qt::LeftButton, Qt::NoModifier);
        pump();
        EXPECT_EQ(rgbOf(key), rgbOf(ring.hue, 0, grey.v));
        EXPECT_EQ(key.red, key.green) << "a grey";
        EXPECT_NEAR(window.hue, ring.hue, 1e-6) << "the grey keeps the hue";
        moveHolding(back.at, Qt::LeftButton, Qt::NoModifier);
        QTest::mouseRelease(mainSurface(), Qt::LeftButton, Qt::NoModifier, back.at);
        pump();
        const Rgb afterBack = rgbOf(ring.hue, back.s, back.v);
        EXPECT_EQ(rgbOf(key), afterBack);
        EXPECT_EQ(rgbOf(peer), afterBack);
        EXPECT_EQ(SettingTest::undoSteps(), bound + 3);

        // Ctrl+Z: each drag undone whole, on both items and in the row.
        const struct {
            Rgb colour;
        } undone[] = {{afterRing}, {afterSquare}, {initial}};
        for (const auto& step : undone) {
            SCOPED_TRACE(::testing::PrintToString(step.colour));
            SettingTest::undoKey();
            EXPECT_EQ(rgbOf(key), step.colour);
            EXPECT_EQ(rgbOf(peer), step.colour);
            EXPECT_EQ(scene.row().hexField.text, hexOf(step.colour)) << "the row shows the colour put back";
            EXPECT_EQ(window.currentColor[0], step.colour.r / 255.0f) << "the window follows";
        }
    });
}

TEST(ColourWindow, ASwatchSwapIsOneStepThatUndoRestoresBothSwatchColours) {
    runInProgram([] {
        widenMainWindow();
        const KeyScene scene = keyScene(true);
        auto& key = *scene.key;
        auto& peer = *scene.peerKey;
        auto& window = colorWindow();
        clickColourIcon(scene.row());
        ASSERT_EQ(window.target.item, &key);
        auto& circle = window.circle;
        dragThrough(squarePoint(circle, 0.5f, 0.5f).at, {squarePoint(circle, 0.7f, 0.2f).at});
        const Rgb first = rgbOf(key);
        // Bound again: the item's colour becomes the previous colour.
        clickColourIcon(scene.row());
        dragThrough(ringPoint(circle, 200, 60).at, {ringPoint(circle, 250, 60).at});
        const Rgb second = rgbOf(key);
        ASSERT_NE(first, second);
        const auto current = window.currentColor;
        const auto previous = window.previousColor;
        ASSERT_NE(previous, current);

        const size_t steps = SettingTest::undoSteps();
        auto& swatch = window.preview;
        const QPoint corner(swatch.fullRect.x + swatch.fullRect.w - 3, swatch.fullRect.y + swatch.fullRect.h - 3);
        SettingTest::clickAt(corner);
        EXPECT_EQ(SettingTest::undoSteps(), steps + 1);
        EXPECT_EQ(window.currentColor, previous);
        EXPECT_EQ(window.previousColor, current);
        EXPECT_EQ(rgbOf(key), first);
        EXPECT_EQ(rgbOf(peer), first);

        SettingTest::undoKey();
        EXPECT_EQ(window.currentColor, current) << "both swatch colours come back";
        EXPECT_EQ(window.previousColor, previous);
        EXPECT_EQ(rgbOf(key), second);
        EXPECT_EQ(rgbOf(peer), second);
        // A click away from the corner swaps nothing.
        SettingTest::clickAt(QPoint(swatch.fullRect.x + 3, swatch.fullRect.y + 3));
        EXPECT_EQ(window.currentColor, current);
        EXPECT_EQ(SettingTest::undoSteps(), steps + 1);
    });
}

// A value typed into a slider of a group: one undo step each. V = 0 gives black with the hue and
// saturation kept in the HSV group; the typed triple is kept exactly; an RGB row changes one byte.
TEST(ColourWindow, TypedSliderValuesAreOneStepEachAndKeepTheTriple) {
    runInProgram([] {
        widenMainWindow();
        const KeyScene scene = keyScene(true);
        auto& key = *scene.key;
        auto& peer = *scene.peerKey;
        auto& window = colorWindow();
        clickColourIcon(scene.row());
        ASSERT_EQ(window.target.item, &key);
        auto& circle = window.circle;
        const SquarePoint square = squarePoint(circle, 0.7f, 0.2f);
        dragThrough(squarePoint(circle, 0.5f, 0.5f).at, {square.at});
        const RingPoint ring = ringPoint(circle, 230, window.colorCircleAngle);
        dragThrough(ringPoint(circle, 200, window.colorCircleAngle).at, {ring.at});
        ASSERT_EQ(rgbOf(key), rgbOf(ring.hue, square.s, square.v));
        ASSERT_TRUE(window.hsvInput.visible) << "the window is wide enough for both groups";

        const auto typeInto = [](Control::SliderInputControl& slider, const char* text) {
            SettingTest::click(slider.sliderButton);
            ASSERT_TRUE(slider.edit.visible) << "a click without a drag edits the number";
            SettingTest::typeText(text);
            QTest::keyClick(mainSurface(), Qt::Key_Return);
            pump();
        };
        auto& h = *window.hsvInput.sliders[0];
        auto& s = *window.hsvInput.sliders[1];
        auto& v = *window.hsvInput.sliders[2];
        const double shownHue = h.getValue(), shownSaturation = s.getValue();
        const size_t steps = SettingTest::undoSteps();
        typeInto(v, "0");
        EXPECT_EQ(rgbOf(key), (Rgb{0, 0, 0, false}));
        EXPECT_EQ(rgbOf(peer), (Rgb{0, 0, 0, false}));
        EXPECT_EQ(SettingTest::undoSteps(), steps + 1);
        EXPECT_DOUBLE_EQ(h.getValue(), shownHue) << "black keeps the hue";
        EXPECT_DOUBLE_EQ(s.getValue(), shownSaturation) << "and the saturation";
        EXPECT_NEAR(window.hue, ring.hue, 1e-6);

        typeInto(v, "50");
        EXPECT_FLOAT_EQ(window.value, 0.5f);
        EXPECT_EQ(rgbOf(key), rgbOf(ring.hue, square.s, 0.5f)) << "the triple as typed";
        EXPECT_EQ(SettingTest::undoSteps(), steps + 2);

        const Rgb before = rgbOf(key);
        typeInto(*window.rgbInput.sliders[0], "200");
        EXPECT_EQ(rgbOf(key), (Rgb{200, before.g, before.b, false}));
        EXPECT_EQ(rgbOf(peer), rgbOf(key));
        EXPECT_EQ(SettingTest::undoSteps(), steps + 3);
        SettingTest::undoKey();
        EXPECT_EQ(rgbOf(key), before);
        EXPECT_DOUBLE_EQ(window.rgbInput.sliders[0]->getValue(), before.r) << "the group follows the undo";
    });
}

// While the window shows, the focus object's input effect gives the target by itself (no peers);
// no focus object clears it and the title shows the window's own name, dimmed.
TEST(ColourWindow, TheFocusObjectRetargetsAShownWindow) {
    runInProgram([] {
        widenMainWindow();
        const KeyScene scene = keyScene(true);
        auto& key = *scene.key;
        const auto g = scene.peer;
        auto& window = colorWindow();
        clickColourIcon(scene.row());
        ASSERT_EQ(window.target.item, &key);

        edit().clearSelection(true);
        SettingTest::focus(g);
        auto& figureColour = colourItem(*g->effects.front(), L"色");
        EXPECT_EQ(window.target.item, &figureColour) << "the input effect's first colour item";
        EXPECT_TRUE(window.target.peers.empty());
        EXPECT_EQ(window.previousColor[0], figureColour.red / 255.0f);
        EXPECT_EQ(window.titleBar.titleText.text.find(L"複数"), std::wstring::npos);

        SettingTest::focus(nullptr);
        EXPECT_FALSE(window.hasTarget());
        EXPECT_EQ(window.titleBar.titleText.text, window.getTitle());
        EXPECT_EQ(window.titleBar.titleText.textBrush, window.brush(Resource::StyleBrushList::TextDisable));
    });
}

// The title's screen pick: the caption asks for a click; a cancelled pick and a pick refused by the
// platform (no screen to read offscreen) write nothing; a delivered colour is one step on both items.
TEST(ColourWindow, ScreenPickFromTheTitle) {
    runInProgram([] {
        widenMainWindow();
        const KeyScene scene = keyScene(true);
        auto& key = *scene.key;
        auto& window = colorWindow();
        clickColourIcon(scene.row());
        ASSERT_EQ(window.target.item, &key);
        const std::wstring caption = window.titleBar.titleText.text;
        auto* mouse = Window::WindowMouseService::current();
        ASSERT_NE(mouse, nullptr);
        const Rgb initial = rgbOf(key);
        const size_t steps = SettingTest::undoSteps();
        {
            SCOPED_TRACE("cancelled");
            SettingTest::click(*window.pickButton);
            EXPECT_EQ(mouse->colorPickTarget, &window.titleBar);
            EXPECT_EQ(window.titleBar.titleText.text, Translate::messageText(L"マウスクリックで色を取得"));
            QTest::keyClick(mainSurface(), Qt::Key_Escape);
            pump();
            EXPECT_EQ(mouse->colorPickTarget, nullptr);
            EXPECT_EQ(window.titleBar.titleText.text, caption);
        }
        {
            SCOPED_TRACE("ended by a click where no pixel can be read");
            SettingTest::click(*window.pickButton);
            ASSERT_EQ(mouse->colorPickTarget, &window.titleBar);
            SettingTest::click(window.preview);
            EXPECT_EQ(mouse->colorPickTarget, nullptr);
            EXPECT_EQ(window.titleBar.titleText.text, caption);
            EXPECT_FALSE(Window::ToolTips::text().empty()) << "the reason is shown";
            Window::ToolTips::hide();
        }
        EXPECT_EQ(rgbOf(key), initial);
        EXPECT_EQ(SettingTest::undoSteps(), steps);
        {
            SCOPED_TRACE("delivered");
            SettingTest::click(*window.pickButton);
            ASSERT_EQ(mouse->colorPickTarget, &window.titleBar);
            // Where the screen would deliver the pixel under the pointer.
            const uint8_t picked[3] = {30, 60, 90};
            mouse->cancelColorPick();
            window.titleBar.procColorPick(picked);
            pump();
            EXPECT_EQ(rgbOf(key), (Rgb{30, 60, 90, false}));
            EXPECT_EQ(rgbOf(*scene.peerKey), rgbOf(key));
            EXPECT_EQ(SettingTest::undoSteps(), steps + 1);
            EXPECT_EQ(window.titleBar.titleText.text, caption);
        }
    });
}

// The options item asks the wheel's base angle: the ring turns at once; the setting survives the
// window being made again (docking or floating), which still answers the colour editors.
TEST(ColourWindow, BaseAngleOptionTurnsTheRingAndSurvivesRecreation) {
    runInProgram([] {
        widenMainWindow();
        const KeyScene scene = keyScene(false);
        clickColourIcon(scene.row());
        ASSERT_EQ(colorWindow().target.item, scene.key);
        int asked = 0;
        Platform::setDialogHook([&](Platform::WindowHandle dialog) {
            ++asked;
            QWidget* widget = Platform::windowWidget(dialog);
            EXPECT_EQ(widget->windowTitle().toStdWString(), L"カラーサークルの基準角度");
            auto* field = widget->findChild<QLineEdit*>();
            ASSERT_NE(field, nullptr);
            EXPECT_EQ(field->text(), QStringLiteral("60"));
            field->setFocus();
            field->selectAll();
            QTest::keyClicks(field, QStringLiteral("90"));
            QTest::keyClick(field, Qt::Key_Return);
            QApplication::processEvents();
        });
        bool found = false;
        Platform::setPopupMenuHook([&](Platform::MenuHandle menu) {
            const int id = itemId(subMenuAt(menu, {L"オプション"}), L"カラーサークルの基準角度");
            found = id > 0;
            return std::max(id, 0);
        });
        SettingTest::click(*colorWindow().menuButton);
        Platform::setPopupMenuHook(nullptr);
        Platform::setDialogHook(nullptr);
        ASSERT_TRUE(found);
        EXPECT_EQ(asked, 1);
        auto& window = colorWindow();
        EXPECT_EQ(window.colorCircleAngle, 90);
        // Straight above the centre the ring now shows hue 90 degrees.
        const auto& g = window.circle.geometry;
        const uint8_t* top = window.circle.picture.row(g.ringWidth / 2) + static_cast<size_t>(g.diameter / 2) * 4;
        EXPECT_NEAR(top[0], 128, 4);
        EXPECT_NEAR(top[1], 255, 4);
        EXPECT_NEAR(top[2], 0, 4);

        window.recreateClient();
        pump();
        auto& again = colorWindow();
        EXPECT_EQ(again.colorCircleAngle, 90) << "written by the old window, read by the new";
        EXPECT_FALSE(again.isHidden());
        clickColourIcon(scene.row());
        EXPECT_EQ(again.target.item, scene.key) << "the new window answers the colour editor";
        again.colorCircleAngle = 60;
        again.setVisible(false);
    });
}

// A click on the title lists the colour items of every effect of the focus object, the target's
// checked; choosing one takes it alone. Without a focus object a tip says how to get one.
TEST(ColourWindow, TheTitleMenuOffersEveryColourItemOfTheFocusObject) {
    runInProgram([] {
        widenMainWindow();
        const KeyScene scene = keyScene(true);
        auto& window = colorWindow();
        clickColourIcon(scene.row());
        ASSERT_EQ(window.target.item, scene.key);
        auto& figureColour = colourItem(*scene.focus->effects.front(), L"色");
        std::vector<std::wstring> captions;
        std::vector<bool> checks;
        Platform::setPopupMenuHook([&](Platform::MenuHandle menu) {
            for (int i = 0; i < Platform::menuItemCount(menu); ++i) {
                std::wstring text;
                Platform::menuItemTextByPosition(menu, i, text);
                captions.push_back(text);
                checks.push_back(Platform::isMenuItemCheckedByPosition(menu, i));
            }
            const Component::EffectItemTarget figure{scene.focus, scene.focus->effects.front(), &figureColour, {}};
            return std::max(itemId(menu, figure.getCaption()), 0);
        });
        const auto& title = window.titleBar.fullRect;
        SettingTest::clickAt(QPoint(title.x + title.w / 3, title.y + title.h / 2));
        Platform::setPopupMenuHook(nullptr);
        std::vector<std::wstring> expected;
        for (const auto& effect : scene.focus->effects)
            for (Effect::EffectItem* item : effect->items)
                if (item->type == 7 || item->type == 14)
                    expected.push_back(Component::EffectItemTarget{scene.focus, effect, item, {}}.getCaption());
        EXPECT_EQ(captions, expected);
        ASSERT_EQ(checks.size(), expected.size());
        EXPECT_EQ(std::count(checks.begin(), checks.end(), true), 1);
        EXPECT_EQ(window.target.item, &figureColour);
        EXPECT_TRUE(window.target.peers.empty()) << "a menu choice takes the item alone";

        edit().clearSelection(true);
        SettingTest::focus(nullptr);
        SettingTest::clickAt(QPoint(title.x + title.w / 3, title.y + title.h / 2));
        EXPECT_EQ(Window::ToolTips::text(), L"設定対象のオブジェクトをフォーカスすると表示されます");
        Window::ToolTips::hide();
    });
}

// The Mend: a wheel too small for a square of 2 pixels ignores presses and drags; nothing that is
// not a number reaches an item.
TEST(ColourWindow, AWheelWithoutASquareIgnoresTheMouse) {
    runInProgram([] {
        widenMainWindow();
        const KeyScene scene = keyScene(false);
        auto& key = *scene.key;
        auto& window = colorWindow();
        clickColourIcon(scene.row());
        ASSERT_EQ(window.target.item, &key);
        auto& circle = window.circle;
        // Sides whose square is 1 pixel and 0 pixels (the ring alone would still be drawn).
        for (int side : {12, 8}) {
            SCOPED_TRACE(side);
            const Window::WindowControl& placed = circle;
            circle.setPlacement(placed.x, placed.y, side, side);
            window.children.updateChildLayout();
            pump();
            EXPECT_EQ(circle.geometry.diameter, 0);
            const size_t steps = SettingTest::undoSteps();
            const Rgb before = rgbOf(key);
            const QPoint middle(circle.fullRect.x + side / 2, circle.fullRect.y + side / 2);
            dragThrough(middle, {middle + QPoint(1, 2), middle + QPoint(-2, 1)});
            EXPECT_EQ(rgbOf(key), before);
            EXPECT_EQ(SettingTest::undoSteps(), steps);
            EXPECT_TRUE(std::isfinite(window.hue) && std::isfinite(window.saturation) && std::isfinite(window.value));
        }
        window.procMove();
    });
}

} // namespace
