// The header rows of the effect panels on the program's main window, clicked as a user clicks them:
// which buttons a pair panel and a filter panel show, and the enable, lock, clipping and camera
// toggles, each one undo step that Ctrl+Z takes back.

#include "edit/edit_command.h"
#include "edit/object.h"
#include "effect/builtin_names.h"
#include "effect/effect_base.h"
#include "tests/ui/setting/setting_fixture.h"
#include "tests/ui/setting/setting_input.h"
#include "ui/setting/effect_setting.h"
#include "ui/setting/effect_setting_header.h"
#include "ui/setting/setting_component.h"

#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace TimelineTest;
using namespace SettingTest;

// The header of panel i, scrolled into sight (panels are rebuilt by edits: ask again after each).
Component::EffectSettingHeader& header(size_t i) {
    auto& panels = window().panels;
    if (i >= panels.size() || !panels[i]->header)
        throw std::runtime_error("no panel header " + std::to_string(i));
    reveal(panels[i]->headerRow);
    return dynamic_cast<Component::EffectSettingHeader&>(*panels[i]->header);
}

// The right-aligned buttons of a header from right to left, by their tooltips.
std::vector<std::wstring> buttonsRightToLeft(Component::EffectSettingHeader& h) {
    std::vector<const Control::ButtonControl*> shown;
    for (const Control::ButtonControl* b : std::initializer_list<const Control::ButtonControl*>{
             &h.enableCheck, &h.lockToggle, &h.switchButton, &h.presetButton, &h.clippingToggle, &h.cameraToggle})
        if (b->visible)
            shown.push_back(b);
    std::sort(shown.begin(), shown.end(), [](auto* a, auto* b) { return a->fullRect.x > b->fullRect.x; });
    std::vector<std::wstring> tips;
    for (auto* b : shown)
        tips.push_back(b->toolTipText);
    return tips;
}

TEST(SettingPanelHeader, ButtonsAndTogglesOnTheMainWindow) {
    runInProgram([] {
        PlainRows rows; // the filter has rows to fold
        const auto object = addFigure(0, 0, 99);
        Edit::EditCommand::setEffect(edit(), object, Effect::BuiltinName::BokashiFilter, nullptr, false);
        ASSERT_EQ(object->effects.size(), 3u);
        edit().setFocusObject(object);
        edit().setCurrentFrame(10);
        pump();
        ASSERT_EQ(window().panels.size(), 2u);
        const auto input = object->effects[0], output = object->effects[1], filter = object->effects[2];

        // Pair panel of a visual object: enable, lock, switch, preset, clipping, camera.
        EXPECT_EQ(buttonsRightToLeft(header(0)),
                  (std::vector<std::wstring>{L"オブジェクトの表示・非表示", L"プレビュー編集の操作をロック",
                                             L"オブジェクトの切替\n同じラベルのオブジェクトに切り替えます",
                                             L"プリセットを適用",
                                             L"クリッピングオブジェクトの有効・無効\n下位レイヤーのオブジェクトを切り抜きする",
                                             L"カメラ制御の対象"}));
        EXPECT_EQ(header(0).title.text, L"図形 [標準描画]");
        // A filter: enable, lock, switch, preset.
        EXPECT_EQ(buttonsRightToLeft(header(1)),
                  (std::vector<std::wstring>{L"フィルタ効果の有効・無効", L"プレビュー編集の操作をロック",
                                             L"フィルタ効果を切替\n同じラベルのフィルタに切り替えます",
                                             L"プリセットを適用"}));
        EXPECT_EQ(header(1).title.text, L"ぼかし");
        // Each button is a row step apart, the title ends left of the last one.
        const int step = header(1).rowHeight;
        EXPECT_EQ(header(1).enableCheck.fullRect.x - header(1).lockToggle.fullRect.x, step);
        EXPECT_EQ(header(1).title.fullRect.x + header(1).title.fullRect.w, header(1).presetButton.fullRect.x + 0 * step);

        // Locking the input locks the output: one step, one Ctrl+Z unlocks both.
        size_t steps = undoSteps();
        click(header(0).lockToggle);
        EXPECT_EQ(input->locked, 1);
        EXPECT_EQ(output->locked, 1);
        EXPECT_EQ(filter->locked, 0);
        EXPECT_EQ(undoSteps(), steps + 1);
        EXPECT_TRUE(header(0).lockToggle.checked);
        undoKey();
        EXPECT_EQ(input->locked, 0);
        EXPECT_EQ(output->locked, 0);
        EXPECT_FALSE(header(0).lockToggle.checked);

        // The filter's enable check.
        click(header(1).enableCheck);
        EXPECT_EQ(filter->disabled, 1);
        EXPECT_EQ(input->disabled, 0);
        undoKey();
        EXPECT_EQ(filter->disabled, 0);
        EXPECT_TRUE(header(1).enableCheck.checked);

        // Clipping on clears camera; camera on clears clipping, each one step back.
        ASSERT_TRUE(object->camera);
        ASSERT_TRUE(header(0).cameraToggle.checked);
        click(header(0).clippingToggle);
        EXPECT_TRUE(object->clipping);
        EXPECT_FALSE(object->camera);
        EXPECT_FALSE(header(0).cameraToggle.checked); // the rebuilt panel shows it
        steps = undoSteps();
        click(header(0).cameraToggle);
        EXPECT_TRUE(object->camera);
        EXPECT_FALSE(object->clipping);
        EXPECT_EQ(undoSteps(), steps + 1);
        undoKey();
        EXPECT_FALSE(object->camera);
        EXPECT_TRUE(object->clipping);

        // The fold button folds the filter's rows away and back, without an undo step.
        steps = undoSteps();
        const int unfolded = window().panels[1]->fullRect.h;
        ASSERT_GT(unfolded, window().panels[1]->headerHeight());
        click(header(1).foldButton);
        EXPECT_EQ(filter->folded, 1);
        EXPECT_EQ(window().panels[1]->fullRect.h, window().panels[1]->headerHeight());
        click(header(1).foldButton);
        EXPECT_EQ(filter->folded, 0);
        EXPECT_EQ(window().panels[1]->fullRect.h, unfolded);
        EXPECT_EQ(undoSteps(), steps);

        // Without a shown object the toggles change nothing.
        auto& lock = header(0).lockToggle;
        window().focusObject.reset();
        click(lock);
        EXPECT_EQ(input->locked, 0);
    });
}

} // namespace
