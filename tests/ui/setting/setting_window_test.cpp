// The object setting window's own bookkeeping on the running program: which section point the
// editors show for a frame, how far the panels scroll, which panels an object gets and which rows a
// pair panel lists.

#include "tests/ui/setting/setting_fixture.h"
#include "tests/support/temp_dir.h"

#include "edit/object.h"
#include "edit/update_section.h"
#include "effect/anchor_effect.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "effect/effect_service.h"
#include "ui/setting/effect_item_control.h"
#include "ui/setting/effect_item_text_controls.h"
#include "ui/setting/effect_setting.h"
#include "ui/setting/setting_component.h"
#include "ui/setting/setting_header.h"
#include "ui/preview/preview_edit_component.h"
#include "tests/support/ui_thread.h"

#include <filesystem>

namespace {

using namespace TimelineTest;
using namespace SettingTest;

TEST(SettingSections, TheFrameChoosesTheShownAndTheActivePointInEachViewMode) {
    runInProgram([] {
        auto object = figureWith(0, 100, 199, {});
        {
            Edit::UpdateSection section(edit());
            section.objectEvent = true;
            section.targetObject = object;
            object->boundaries = {50};
        }
        focus(object);
        auto& w = window();
        ASSERT_EQ(w.focusObject, object);
        struct Row {
            int mode, frame, shown, active;
        } rows[] = {
            {0, 124, 0, 0}, {1, 124, 0, 0}, {2, 124, 0, 0},  // up to the middle of section 0: its start
            {0, 126, 1, 1}, {1, 126, 1, 1}, {2, 126, 0, 1},  // past it: the end point, shown only outside mode 2
            {0, 180, 2, 2}, {1, 180, 2, 2}, {2, 180, 1, 2},  // section 1 (m 150, L 49): past 174
        };
        for (const Row& row : rows) {
            w.sectionViewMode = row.mode;
            w.setSectionByFrame(row.frame);
            EXPECT_EQ(w.sectionCount, 2) << row.frame;
            EXPECT_EQ(w.shownPoint, row.shown) << "mode " << row.mode << " frame " << row.frame;
            EXPECT_EQ(w.activePoint, row.active) << "mode " << row.mode << " frame " << row.frame;
        }
        // The cursor moved by the user reaches the window through the frame listener.
        w.sectionViewMode = 2;
        edit().setCurrentFrame(180);
        pump();
        EXPECT_EQ(w.shownPoint, 1);
        EXPECT_EQ(w.activePoint, 2);
        // The preview's anchors read what the window shows.
        auto& access = Effect::anchorEditAccess();
        EXPECT_EQ(access.shownObject(), object.get());
        EXPECT_EQ(access.shownSection(), 1);
        EXPECT_EQ(access.sectionViewMode(), 2);
        // A click on a section anchor selects the section of that point.
        access.selectSectionByFrame(*object, 100);
        EXPECT_EQ(w.shownPoint, 0);
        EXPECT_EQ(w.activePoint, 0);
        EXPECT_EQ(access.shownSection(), 0);

        // Without mid-points: one section, the end point active in the second half.
        auto plain = figureWith(1, 0, 99, {});
        focus(plain);
        w.setSectionByFrame(60);
        EXPECT_EQ(w.sectionCount, 1);
        EXPECT_EQ(w.activePoint, 1);
        EXPECT_EQ(w.shownPoint, 0);
    });
}

// Whether the preview's anchors on show have corners, all of object.
bool previewCornersOf(const std::shared_ptr<Edit::Object>& object) {
    auto* preview = Component::PreviewEditComponent::current();
    if (!preview)
        return false;
    bool any = false;
    for (const auto& item : preview->preview.video.displayed.items) {
        if (item->kind != Anchor::KindCorner || item->screenPoints.empty())
            continue;
        if (item->object != object)
            return false;
        any = true;
    }
    return any;
}

TEST(SettingSections, ThePreviewDrawsTheHandlesOfTheObjectTheWindowShowsAfterAFocusChange) {
    runInProgram([] {
        auto first = figureWith(0, 0, 99, {});
        auto second = figureWith(1, 0, 99, {});
        edit().setCurrentFrame(10);
        focus(first);
        ASSERT_TRUE(::Test::pumpUntil([&] { return previewCornersOf(first); }, 30000));
        // The preview asks for its frame before the window hears of the new focus.
        focus(second);
        EXPECT_EQ(window().focusObject, second);
        EXPECT_TRUE(::Test::pumpUntil([&] { return previewCornersOf(second); }, 10000));
    });
}

TEST(SettingScroll, TheMarginIsAnEighthOfTheHeightWithinOneToFourRows) {
    const auto style = ::Test::appDataDir() / "style.conf";
    // Taller than a line of the control fonts needs, so the style's value is the height.
    ::Test::writeFile(style, "[Layout]\r\nSettingItemHeight=30\r\n");
    runInProgram([] {
        auto object = figureWith(0, 0, 99, {L"ぼかし", L"グロー", L"縁取り"});
        focus(object);
        auto& w = window();
        const Window::Rect saved = w.rect;
        struct Row {
            int height, margin;
        } rows[] = {{800, 100}, {400, 50}, {100, 32}, {2000, 128}};
        for (const Row& row : rows) {
            w.rect.h = row.height;
            w.updateScrollBar(0);
            EXPECT_EQ(w.scrollBar.rangeMax - w.panelsHeight, row.margin) << row.height;
            // The furthest scroll shows the margin below the last panel.
            w.updateScrollBar(1000000);
            EXPECT_EQ(w.scrollPosition(), std::max(0, w.panelsHeight + w.headerHeight + row.margin - row.height))
                << row.height;
        }
        w.rect = saved;
        w.procMove();
        EXPECT_EQ(w.scrollBar.lineStep, 2 * 32);
    });
    std::filesystem::remove(style);
}

TEST(SettingPanels, AnOrdinaryObjectPairsItsInputAndOutputAndAFilterObjectShowsEveryEffect) {
    runInProgram([] {
        auto object = figureWith(0, 0, 99, {L"ぼかし", L"グロー"});
        ASSERT_EQ(object->effects.size(), 4u);
        focus(object);
        auto& w = window();
        ASSERT_EQ(w.panels.size(), 3u);
        EXPECT_EQ(w.panels[0]->effect, object->effects[0]);
        EXPECT_EQ(w.panels[0]->pairedEffect, object->effects[1]);
        EXPECT_EQ(w.panels[1]->effect, object->effects[2]);
        EXPECT_EQ(w.panels[1]->pairedEffect, nullptr);
        EXPECT_EQ(w.panels[2]->effect, object->effects[3]);
        // Stacked top to bottom without gaps.
        EXPECT_EQ(w.panels[1]->fullRect.y, w.panels[0]->fullRect.y + w.panels[0]->fullRect.h);
        EXPECT_EQ(w.panelsHeight, w.panels[0]->fullRect.h + w.panels[1]->fullRect.h + w.panels[2]->fullRect.h);
        EXPECT_EQ(Component::filterListKind(*object), 201);

        Effect::EffectService::instance()->findEffect(L"ぼかし").createObject(2, 0, true);
        pump();
        const auto filterObject = objectsOn(2).at(0);
        Edit::EditCommand::setEffect(edit(), filterObject, L"グロー", nullptr, false);
        focus(filterObject);
        ASSERT_GE(filterObject->effects.size(), 2u);
        ASSERT_EQ(w.panels.size(), filterObject->effects.size());
        for (size_t i = 0; i < w.panels.size(); ++i) {
            EXPECT_EQ(w.panels[i]->effect, filterObject->effects[i]);
            EXPECT_EQ(w.panels[i]->pairedEffect, nullptr);
        }
        EXPECT_EQ(Component::filterListKind(*filterObject), 203);

        // Focusing the same object again builds nothing new.
        const auto* first = w.panels.front().get();
        focus(filterObject);
        EXPECT_EQ(w.panels.front().get(), first);
        // An object taken off its layer leaves the window at the next notification.
        Edit::EditCommand::deleteObject(edit());
        pump();
        EXPECT_EQ(w.focusObject, nullptr);
        EXPECT_TRUE(w.panels.empty());
    });
}

// The items of a panel's rows in order; a label row has none.
std::vector<const Effect::EffectItem*> rowItems(Component::EffectSettingPanel& panel) {
    std::vector<const Effect::EffectItem*> items;
    for (const auto& row : panel.itemControls)
        items.push_back(row->getItem());
    return items;
}

TEST(SettingPanels, APairPanelListsTheOutputsRowsThenTheInputsWithTheirLabelsWhenShown) {
    runInProgram([] {
        PlainRows rows;
        auto object = figureWith(0, 0, 99, {});
        focus(object);
        auto& w = window();
        w.visibleSubGroupLabel = 1;
        w.refreshSettings();
        auto& panel = *w.panels.at(0);
        const auto& input = *object->effects[0];
        const auto& output = *object->effects[1];
        const auto withLabels = rowItems(panel);
        ASSERT_GE(withLabels.size(), 4u);
        // Output label, the output's rows, input label, the input's rows.
        EXPECT_EQ(withLabels[0], nullptr);
        size_t at = 1;
        while (at < withLabels.size() && withLabels[at] &&
               std::find(output.items.begin(), output.items.end(), withLabels[at]) != output.items.end())
            ++at;
        EXPECT_GT(at, 1u);
        ASSERT_LT(at, withLabels.size());
        EXPECT_EQ(withLabels[at], nullptr);
        for (size_t i = at + 1; i < withLabels.size(); ++i)
            EXPECT_NE(std::find(input.items.begin(), input.items.end(), withLabels[i]), input.items.end()) << i;
        // Every row follows the one above it, the label rows included.
        for (size_t i = 1; i < panel.itemControls.size(); ++i)
            EXPECT_EQ(panel.itemControls[i]->fullRect.y,
                      panel.itemControls[i - 1]->fullRect.y + panel.itemControls[i - 1]->fullRect.h);

        // Labels off: the same item rows, no label rows.
        w.visibleSubGroupLabel = 0;
        w.refreshSettings();
        std::vector<const Effect::EffectItem*> expected;
        for (const auto* item : withLabels)
            if (item)
                expected.push_back(item);
        EXPECT_EQ(rowItems(*w.panels.at(0)), expected);
        w.visibleSubGroupLabel = 1;

        // A folded panel lists no rows and is only its header tall.
        object->effects[0]->folded = 1;
        w.refreshSettings();
        EXPECT_TRUE(w.panels.at(0)->itemControls.empty());
        EXPECT_EQ(w.panels.at(0)->fullRect.h, w.panels.at(0)->headerHeight());
        object->effects[0]->folded = 0;
        w.refreshSettings();
    });
}

TEST(SettingLanguage, ANewLanguageRenamesTheShownRowsAtOnce) {
    runInProgram([] {
        // Written after the start, which would otherwise choose the file by itself.
        ::Test::writeFile(::Test::appDataDir() / "Language" / "en.kvl2", "[Effect]\n角を丸くする=Round corners\n");
        const NoLanguageAtEnd untranslated;
        widenMainWindow();
        auto object = figureWith(0, 0, 99, {});
        focus(object);
        auto& check = itemOf<Effect::EffectItemCheck>(*object->effects[0], L"角を丸くする");
        const auto shownLabel = [&] {
            return editorOf<Component::EffectItemCheckControl>(object->effects[0], check).label.text;
        };
        ASSERT_EQ(shownLabel(), L"角を丸くする");
        useLanguage(L"en");
        EXPECT_EQ(shownLabel(), L"Round corners");
        useLanguage(L"");
        EXPECT_EQ(shownLabel(), L"角を丸くする");
    });
}

} // namespace
