// The object list window: which objects under the frame cursor it lists with each display key, and
// the selection Ctrl-clicks on its rows make, which lasts while Ctrl is held.

#include "tests/ui/panels/lists/lists_fixture.h"

#include "core/text.h"
#include "edit/edit_command.h"
#include "edit/object.h"
#include "edit/update_section.h"
#include "effect/effect_base.h"
#include "platform/window/menu.h"
#include "ui/panels/object_list_component.h"

#include <QTest>

#include <stdexcept>

namespace {

using namespace TimelineTest;
using namespace ListsTest;

// An object of the named effect on layer covering start .. end, made by the create command.
std::shared_ptr<Edit::Object> place(const wchar_t* effect, int layer, int start, int end) {
    auto object = Edit::EditCommand::createObject(edit(), effect, layer, start);
    if (!object)
        throw std::runtime_error("no object made");
    Edit::UpdateSection section(edit());
    section.layerRefresh = true;
    section.objectEvent = true;
    section.targetObject = object;
    object->end = end;
    return object;
}

std::string chain(const Edit::Object& object) {
    std::string names;
    for (const auto& effect : object.effects)
        names += System::toUtf8(effect->name) + " ";
    return names;
}

TEST(ObjectList, ListsTheObjectsUnderTheCursorThatTheDisplayKeysLetThrough) {
    runInProgram([] {
        EXPECT_TRUE(listedLayers().empty()) << "an empty scene";
        // One object per layer; the first effect's kind and media decide, the frame range covers
        // the cursor at 50 or not.
        const struct {
            int layer;
            const wchar_t* effect;
            int start, end;
            uint8_t kind, media;
        } placed[] = {
            {0, L"図形", 0, 99, Effect::KindInput, Effect::MediaVideo},
            {1, L"音声ファイル", 0, 99, Effect::KindInput, Effect::MediaAudio},
            {2, L"フィルタオブジェクト", 0, 99, Effect::KindControl, Effect::MediaVideoAudio},
            {3, L"カメラ制御", 0, 99, Effect::KindControl, Effect::MediaVideo},
            {4, L"色調補正", 0, 99, Effect::KindFilter, Effect::MediaVideo},
            {5, L"並行光源(カメラ制御)", 0, 99, Effect::KindFilter, Effect::MediaCamera},
            {6, L"図形", 60, 99, Effect::KindInput, Effect::MediaVideo},  // starts after the cursor
            {7, L"図形", 0, 50, Effect::KindInput, Effect::MediaVideo},   // ends on the cursor
            {9, L"グループ制御(音声)", 0, 99, Effect::KindControl, Effect::MediaAudio},
        };
        for (const auto& p : placed) {
            const auto object = place(p.effect, p.layer, p.start, p.end);
            ASSERT_EQ(object->layer, p.layer) << chain(*object);
            EXPECT_EQ(object->effects.front()->kind, p.kind) << chain(*object);
            EXPECT_EQ(object->effects.front()->media, p.media) << chain(*object);
        }
        edit().setCurrentFrame(50);
        pump();
        EXPECT_EQ(listedLayers(), (std::vector<int>{0, 1, 2, 3, 4, 5, 7, 9}));

        // Each key turned off through the header's options, then on again.
        const struct {
            const wchar_t* option;
            std::vector<int> layers;
        } cases[] = {
            {L"メディアオブジェクトを表示する", {2, 3, 4, 5, 9}},
            {L"フィルタオブジェクトを表示する", {0, 1, 2, 3, 7, 9}},
            {L"制御オブジェクトを表示する", {0, 1, 4, 5, 7}},
            // Video is media 1 and 3; the rest (audio, camera) is the audio key's.
            {L"映像(画像)系のオブジェクトを表示する", {1, 5, 9}},
            {L"音声系のオブジェクトを表示する", {0, 2, 3, 4, 7}},
        };
        for (const auto& c : cases) {
            chooseObjectListOption(c.option);
            EXPECT_EQ(listedLayers(), c.layers) << System::toUtf8(c.option);
            chooseObjectListOption(c.option);
            EXPECT_EQ(listedLayers().size(), 8u) << System::toUtf8(c.option);
        }

        // The list follows the cursor: at 70 layer 6 comes and layer 7 goes; the rows are kept.
        const auto* firstRow = objectList().row(0);
        edit().setCurrentFrame(70);
        pump();
        EXPECT_EQ(listedLayers(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 9}));
        EXPECT_EQ(objectList().row(0), firstRow);
    });
}

TEST(ObjectList, RowsShowTheNameTheToggleAndTheLayerOfTheirObject) {
    runInProgram([] {
        auto audio = place(L"音声ファイル", 0, 0, 99);
        auto filter = place(L"フィルタオブジェクト", 1, 0, 99);
        Edit::EditCommand::setEffect(edit(), filter, L"ぼかし", nullptr, false);
        auto named = place(L"図形", 2, 0, 99);
        {
            Edit::UpdateSection section(edit());
            section.objectEvent = true;
            named->name = L"名前付き";
        }
        edit().setCurrentFrame(10);
        pump();
        auto& window = objectList();
        ASSERT_EQ(listedLayers(), (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(window.row(0)->rowName(), audio->effects.front()->getDisplayName());
        EXPECT_FALSE(window.row(0)->lockToggle.visible) << "an audio object cannot be locked";
        EXPECT_EQ(window.row(1)->rowName(), std::wstring(filter->effects.at(1)->getDisplayName())) << chain(*filter);
        EXPECT_TRUE(window.row(1)->lockToggle.visible);
        EXPECT_EQ(window.row(2)->rowName(), L"名前付き");
        EXPECT_EQ(window.row(1)->hoverText(), edit().getLayerName(1) + L" : " + filter->effects[0]->getDisplayName());

        // The enable toggle of the figure's row hides it in one undo step.
        const size_t steps = undo().getHistory()->steps.size();
        clickAt(centreOf(window.row(2)->enableToggle));
        EXPECT_EQ(named->effects.front()->disabled, 1);
        EXPECT_FALSE(window.row(2)->enableToggle.checked);
        EXPECT_EQ(undo().getHistory()->steps.size(), steps + 1);
    });
}

TEST(ObjectList, CtrlClicksSelectTheRowsObjectsUntilCtrlIsReleased) {
    runInProgram([] {
        std::vector<std::shared_ptr<Edit::Object>> objects;
        for (int layer = 0; layer < 3; ++layer)
            objects.push_back(place(L"図形", layer, 0, 99));
        edit().setCurrentFrame(10);
        pump();
        auto& window = objectList();
        ASSERT_EQ(listedLayers(), (std::vector<int>{0, 1, 2}));
        // The layers of the selected objects in selection order.
        const auto selection = [] {
            std::vector<int> layers;
            for (const auto& object : scene().selection)
                layers.push_back(object->layer);
            return layers;
        };

        // A plain click focuses the row's object and leaves nothing selected.
        clickAt(centreOf(*window.row(1)));
        EXPECT_EQ(scene().focusObject, objects[1]);
        EXPECT_TRUE(selection().empty());

        // Ctrl and two rows: both selected (the first is the focus object already).
        QWidget* surface = mainSurface();
        QTest::keyPress(surface, Qt::Key_Control);
        clickAt(centreOf(*window.row(1)), Qt::ControlModifier);
        clickAt(centreOf(*window.row(2)), Qt::ControlModifier);
        EXPECT_EQ(selection(), (std::vector<int>{1, 2}));
        EXPECT_EQ(scene().focusObject, objects[1]) << "Ctrl-clicks leave the focus";
        QTest::keyRelease(surface, Qt::Key_Control);
        pump();
        EXPECT_TRUE(selection().empty()) << "releasing Ctrl clears the selection";

        // With nothing selected the focus object joins the first Ctrl-click.
        QTest::keyPress(surface, Qt::Key_Control);
        clickAt(centreOf(*window.row(0)), Qt::ControlModifier);
        clickAt(centreOf(*window.row(2)), Qt::ControlModifier);
        EXPECT_EQ(selection(), (std::vector<int>{1, 0, 2}));
        QTest::keyRelease(surface, Qt::Key_Control);
        pump();
        EXPECT_TRUE(selection().empty());
        for (const auto& object : objects)
            EXPECT_FALSE(object->selected);
    });
}

TEST(ObjectList, ARightClickMenuServesTheRowsObjectAndThePasteMenuWaitsForACopy) {
    runInProgram([] {
        auto object = place(L"図形", 0, 0, 99);
        edit().setCurrentFrame(10);
        pump();
        auto& window = objectList();
        ASSERT_EQ(listedLayers(), (std::vector<int>{0}));
        // On the row: the edit items for the selection of that object; it is dropped after.
        bool sawSelected = false;
        contextMenu(centreOf(*window.row(0)), [&](Platform::MenuHandle menu) {
            sawSelected = object->selected;
            EXPECT_GE(itemPosition(menu, L"切り取り"), 0);
            EXPECT_GE(itemPosition(menu, L"グループ化"), 0);
            return 0;
        });
        EXPECT_TRUE(sawSelected);
        EXPECT_TRUE(scene().selection.empty());
        // Below the rows with nothing selected: paste alone, greyed while nothing was copied.
        const QPoint below(window.list.fullRect.x + 20, window.list.fullRect.y + window.list.fullRect.h - 5);
        ASSERT_GT(below.y(), window.row(0)->fullRect.y + window.row(0)->fullRect.h);
        bool pasteEnabled = true;
        contextMenu(below, [&](Platform::MenuHandle menu) {
            EXPECT_EQ(itemPosition(menu, L"切り取り"), -1);
            const int paste = itemId(menu, L"貼り付け");
            EXPECT_GT(paste, 0);
            pasteEnabled = Platform::isMenuItemEnabled(menu, paste);
            return 0;
        });
        EXPECT_FALSE(pasteEnabled);
    });
}

TEST(ObjectList, FloatsAndDocksAgainKeepingItsDisplayKeys) {
    runInProgram([] {
        place(L"図形", 0, 0, 99);
        place(L"音声ファイル", 1, 0, 99);
        edit().setCurrentFrame(10);
        pump();
        chooseObjectListOption(L"音声系のオブジェクトを表示する");
        ASSERT_EQ(listedLayers(), (std::vector<int>{0}));
        // "ウィンドウを分離" of the header menu makes the window again in a floating window.
        bool shown = false;
        Platform::setPopupMenuHook([&](Platform::MenuHandle menu) {
            shown = true;
            const int id = itemId(menu, L"ウィンドウを分離");
            EXPECT_GT(id, 0);
            return id > 0 ? id : 0;
        });
        clickAt(centreOf(objectList().header.menuButton));
        Platform::setPopupMenuHook(nullptr);
        ASSERT_TRUE(shown);
        pump();
        auto& floating = objectList();
        EXPECT_TRUE(floating.isFloating());
        EXPECT_FALSE(floating.isHidden());
        EXPECT_EQ(floating.list.fullRect.y, floating.rect.y) << "a floating window has no header";
        EXPECT_EQ(listedLayers(), (std::vector<int>{0})) << "the key came through the settings";
        ASSERT_TRUE(floating.setFloating(false));
        pump();
        EXPECT_FALSE(objectList().isFloating());
        EXPECT_EQ(listedLayers(), (std::vector<int>{0}));
        EXPECT_EQ(objectList().displayAudioObject, 0);
    });
}

} // namespace
