// The effect panels as the user works them with the mouse and keys: copying filters from a panel on
// and pasting them on another, dragging a filter's header above its neighbour, Delete while a
// panel is pressed (and the key the user gave that command instead).

#include "tests/ui/setting/setting_fixture.h"
#include "tests/support/temp_dir.h"

#include "edit/object.h"
#include "edit/update_section.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "ui/setting/effect_setting.h"
#include "ui/setting/setting_component.h"

#include <QTest>

#include <filesystem>

namespace {

using namespace TimelineTest;
using namespace SettingTest;

Effect::EffectItemNumber* firstNumber(Effect::EffectBase& effect) {
    for (auto* item : effect.items)
        if (auto* number = dynamic_cast<Effect::EffectItemNumber*>(item))
            return number;
    return nullptr;
}

TEST(SettingPanelMenu, CopyFromHereOnThenPasteOnAnEarlierFilterInsertsTheCopiesAfterIt) {
    runInProgram([] {
        auto object = figureWith(0, 0, 99, {L"ぼかし", L"グロー", L"縁取り"});
        focus(object);
        auto& w = window();
        ASSERT_EQ(w.panels.size(), 4u);
        const auto names = chainNames(*object);
        // "コピー" is not offered on the pair panel, "貼り付け" not before something was copied.
        contextMenu(panelPoint(0), [](Platform::MenuHandle menu) {
            EXPECT_FALSE(Platform::isMenuItemEnabled(menu, itemId(menu, L"コピー")));
            EXPECT_FALSE(Platform::isMenuItemEnabled(menu, itemId(menu, L"貼り付け")));
            return 0;
        });
        // B and C copied from B's panel.
        choosePanelMenu(2, {}, L"以降をコピー");
        ASSERT_EQ(w.copyBuffer.size(), 2u);
        // A value of B changed after the copy is not what the paste gives.
        auto* number = firstNumber(*object->effects[3]);
        ASSERT_NE(number, nullptr);
        const double copied = number->getUnitValue(0);
        {
            Edit::UpdateSection section(edit());
            section.objectEvent = true;
            section.targetObject = object;
            number->setValue(copied + 7, 0);
        }
        pump();
        const double changed = number->getUnitValue(0);
        ASSERT_NE(changed, copied);
        const size_t steps = undoSteps();
        choosePanelMenu(1, {}, L"貼り付け");
        EXPECT_EQ(undoSteps(), steps + 1);
        const std::vector<std::wstring> expected = {names[0], names[1], names[2], names[3], names[4], names[3], names[4]};
        EXPECT_EQ(chainNames(*object), expected);
        // The copies stand right after A, before the originals.
        auto* pasted = firstNumber(*object->effects[3]);
        ASSERT_NE(pasted, nullptr);
        EXPECT_EQ(pasted->getUnitValue(0), copied);
        EXPECT_EQ(firstNumber(*object->effects[5])->getUnitValue(0), changed);
        // The window shows the new chain.
        EXPECT_EQ(w.panels.size(), 6u);
    });
}

TEST(SettingPanelDrag, DraggingAFiltersHeaderAboveTheOneBeforeReordersInOneStepAtRelease) {
    runInProgram([] {
        auto object = figureWith(0, 0, 99, {L"ぼかし", L"ぼかし"});
        focus(object);
        auto& w = window();
        ASSERT_EQ(w.panels.size(), 3u);
        const auto a = object->effects[2];
        const auto b = object->effects[3];
        ASSERT_EQ(w.panels[1]->fullRect.h, w.panels[2]->fullRect.h);
        QWidget* surface = mainSurface();
        const QPoint press = panelPoint(2);
        const int top = w.panels[2]->fullRect.y;
        const size_t steps = undoSteps();
        advanceClickClock();
        QTest::mouseMove(surface, press);
        QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, press);
        // Four pixels above B's top is not yet a move; five are.
        moveHolding(QPoint(press.x(), top - 4), Qt::LeftButton, Qt::NoModifier);
        pump();
        EXPECT_EQ(object->effects[3], b);
        moveHolding(QPoint(press.x(), top - 5), Qt::LeftButton, Qt::NoModifier);
        pump();
        EXPECT_EQ(object->effects[2], b);
        EXPECT_EQ(object->effects[3], a);
        EXPECT_EQ(w.panels[1]->effect, b);
        // The step waits for the release.
        EXPECT_EQ(undoSteps(), steps);
        EXPECT_TRUE(undo().stepOpen);
        QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, QPoint(press.x(), top - 5));
        pump();
        EXPECT_EQ(undoSteps(), steps + 1);
        EXPECT_FALSE(undo().stepOpen);
        undo().undo();
        pump();
        EXPECT_EQ(object->effects[2], a);
        EXPECT_EQ(object->effects[3], b);

        // The only filter of an object does not move.
        auto lone = figureWith(1, 0, 99, {L"ぼかし"});
        focus(lone);
        const QPoint pressLone = panelPoint(1);
        advanceClickClock();
        QTest::mouseMove(surface, pressLone);
        QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, pressLone);
        moveHolding(QPoint(pressLone.x(), w.panels[1]->fullRect.y - 40), Qt::LeftButton, Qt::NoModifier);
        pump();
        QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, pressLone);
        pump();
        EXPECT_EQ(chainNames(*lone).back(), L"ぼかし");
        EXPECT_EQ(lone->effects.size(), 3u);
    });
}

TEST(SettingScrolling, TheWheelStepsTwoRowsAndARightDragCarriesThePanelsWithThePointer) {
    runInProgram([] {
        PlainRows rows;
        auto object = figureWith(0, 0, 99, {L"ぼかし", L"ぼかし", L"ぼかし", L"ぼかし", L"ぼかし", L"ぼかし"});
        focus(object);
        auto& w = window();
        w.refreshSettings();
        ASSERT_GT(w.panelsHeight + w.headerHeight, w.rect.h + 3 * w.scrollBar.lineStep) << "the panels fit";
        ASSERT_EQ(w.scrollPosition(), 0);
        const QPoint over = panelPoint(0, 20);
        const int top = w.panels[1]->fullRect.y;
        wheelOver(over, -120);
        EXPECT_EQ(w.scrollPosition(), w.scrollBar.lineStep);
        EXPECT_EQ(w.panels[1]->fullRect.y, top - w.scrollBar.lineStep);
        wheelOver(over, 120);
        EXPECT_EQ(w.scrollPosition(), 0);
        // The content follows the pointer while the right button is held.
        QWidget* surface = mainSurface();
        advanceClickClock();
        QTest::mouseMove(surface, over);
        QTest::mousePress(surface, Qt::RightButton, Qt::NoModifier, over);
        moveHolding(over + QPoint(0, -15), Qt::RightButton, Qt::NoModifier);
        moveHolding(over + QPoint(0, -30), Qt::RightButton, Qt::NoModifier);
        pump();
        EXPECT_EQ(w.scrollPosition(), 30);
        EXPECT_EQ(w.panels[1]->fullRect.y, top - 30);
        QTest::mouseRelease(surface, Qt::RightButton, Qt::NoModifier, over + QPoint(0, -30));
        pump();
        EXPECT_EQ(w.scrollPosition(), 30);
    });
}

// Presses panel index, sends the key while the button is held, releases.
void keyDuringPress(size_t index, Qt::Key key) {
    QWidget* surface = mainSurface();
    const QPoint press = panelPoint(index);
    advanceClickClock();
    QTest::mouseMove(surface, press);
    QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, press);
    pump();
    QTest::keyClick(surface, key);
    pump();
    QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, press);
    pump();
}

TEST(SettingPanelKeys, DeleteDuringAPressRemovesTheFilterAndFollowsTheUsersKey) {
    runInProgram([] {
        auto object = figureWith(0, 0, 99, {L"ぼかし", L"グロー", L"縁取り"});
        focus(object);
        const auto b = object->effects[3];
        keyDuringPress(2, Qt::Key_Delete);
        ASSERT_EQ(object->effects.size(), 4u);
        EXPECT_EQ(std::find(object->effects.begin(), object->effects.end(), b), object->effects.end());
        EXPECT_EQ(window().panels.size(), 3u);
        // On the pair panel Delete removes nothing.
        keyDuringPress(0, Qt::Key_Delete);
        EXPECT_EQ(object->effects.size(), 4u);
    });
    // The user gave the delete command K: K removes, Delete no longer does.
    const auto file = ::Test::appDataDir() / "keyboard.ini";
    ::Test::writeFile(file, "[shortcut.0]\r\nname=編集:オブジェクトを削除\r\ncode=75\r\n");
    runInProgram([] {
        auto object = figureWith(0, 0, 99, {L"ぼかし", L"グロー"});
        focus(object);
        keyDuringPress(2, Qt::Key_Delete);
        EXPECT_EQ(object->effects.size(), 4u);
        keyDuringPress(2, Qt::Key_K);
        EXPECT_EQ(object->effects.size(), 3u);
        EXPECT_EQ(std::wstring(object->effects.back()->name), L"ぼかし");
    });
    std::filesystem::remove(file);
}

} // namespace
