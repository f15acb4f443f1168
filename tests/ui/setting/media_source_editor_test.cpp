// The media-source row of the setting window ("画像" of the picture composite filter) as a user meets
// it: its label's menu, the file dialog, the scene submenu, the clear button and a dropped file, with
// the picture seen in the rendered frame; and the rows that hang on a chosen source or file, shown or
// taken away as soon as the choice is made.

#include "tests/ui/setting/setting_fixture.h"
#include "tests/ui/setting/setting_input.h"

#include "core/singleton.h"
#include "edit/edit_command.h"
#include "edit/edit_hooks.h"
#include "edit/object.h"
#include "edit/project.h"
#include "effect/effect_item.h"
#include "effect/effect_item_media.h"
#include "effects/object/input_common.h"
#include "platform/window/menu.h"
#include "plugin/input_service.h"
#include "tests/mediafiles/media_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_thread.h"
#include "ui/setting/effect_item_text_controls.h"
#include "ui/setting/setting_component.h"

#include <QImage>
#include <QTest>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace TimelineTest;
using namespace SettingTest;
// Built in one unit with the other tests of the window, some of which have a rowOf of their own.
using SettingTest::rowOf;

using MediaRow = Component::EffectItemMediaFileControl;

// A 64 x 64 picture of one colour.
std::string writePicture(const ::Test::TempDir& folder, const char* name, QColor colour) {
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(colour);
    const std::string path = (folder.path() / name).string();
    EXPECT_TRUE(picture.save(QString::fromStdString(path)));
    return path;
}

// A movie of three frames, made by the ffmpeg command.
std::string writeMovie(const ::Test::TempDir& folder, const char* name) {
    const std::string path = (folder.path() / name).string();
    EXPECT_TRUE(::Test::runFfmpeg("-f lavfi -i color=c=red:s=32x32:r=30 -frames:v 3 -c:v mjpeg -q:v 2 " +
                                  ::Test::quoted(path)));
    return path;
}

// While it lives the file dialog answers with chosen (made inside the program, whose start installs
// the real dialog).
struct AnsweredFileDialog {
    AnsweredFileDialog() : saved(Edit::editHooks().showOpenFileDialog) {
        Edit::editHooks().showOpenFileDialog = [this](const wchar_t*, std::wstring& path) {
            path = System::toWide(chosen);
            return true;
        };
    }
    ~AnsweredFileDialog() { Edit::editHooks().showOpenFileDialog = saved; }
    AnsweredFileDialog(const AnsweredFileDialog&) = delete;
    AnsweredFileDialog& operator=(const AnsweredFileDialog&) = delete;

    std::string chosen;
    decltype(Edit::editHooks().showOpenFileDialog) saved;
};

// A figure with "画像合成" after it, made the focus object: the filter.
std::shared_ptr<Effect::EffectBase> focusedComposite() {
    auto f = figureWith(0, 0, 99, {L"画像合成"});
    focus(f);
    return f->effects.at(2);
}

// The centre of the rendered frame is about that colour (the figure under the picture is white).
::testing::AssertionResult centreIs(std::array<float, 3> expected) {
    const auto pixel = renderCentre(0);
    for (size_t i = 0; i < 3; ++i)
        if (pixel[i] < expected[i] - 0.05f || pixel[i] > expected[i] + 0.05f)
            return ::testing::AssertionFailure() << "centre " << pixel[0] << ',' << pixel[1] << ',' << pixel[2];
    return ::testing::AssertionSuccess();
}

// Clicks the row's label and answers its menu with the item of that caption (under the submenus of
// path); the captions of the menu's top level are returned.
std::vector<std::wstring> chooseFromMenu(MediaRow& row, std::initializer_list<const wchar_t*> path,
                                         const std::wstring& caption) {
    std::vector<std::wstring> captions;
    Platform::setPopupMenuHook([&](Platform::MenuHandle menu) {
        for (int i = 0; i < Platform::menuItemCount(menu); ++i) {
            std::wstring text;
            Platform::menuItemTextByPosition(menu, i, text);
            captions.push_back(text);
        }
        const Platform::MenuHandle sub = path.size() ? subMenuAt(menu, path) : menu;
        const int id = sub ? itemId(sub, caption) : -1;
        return id > 0 ? id : 0;
    });
    click(row.label);
    Platform::setPopupMenuHook(nullptr);
    pump();
    return captions;
}

// A click on the clear box at the name field's right end, the pointer brought over the field first.
void clickClearBox(MediaRow& row) {
    const auto& r = row.name.fullRect;
    const QPoint box(r.x + r.w - r.h / 2, r.y + r.h / 2);
    advanceClickClock();
    QTest::mouseMove(mainSurface(), box - QPoint(r.w / 2, 0));
    QTest::mouseMove(mainSurface(), box);
    pump();
    QTest::mouseClick(mainSurface(), Qt::LeftButton, Qt::NoModifier, box);
    pump();
}

// Scenes 1 and 2 beside the root, scene 1 the current one.
void addTwoScenesAndEnterTheFirst() {
    auto& sceneDialog = Edit::editHooks().showSceneValuesDialog;
    const auto savedSceneDialog = sceneDialog;
    sceneDialog = [](const std::wstring&, Edit::SceneValues&) { return true; };
    ASSERT_TRUE(edit().createScene(Edit::SceneValues{}, -1));
    ASSERT_TRUE(edit().createScene(Edit::SceneValues{}, -1));
    sceneDialog = savedSceneDialog;
    edit().setCurrentScene(1);
    pump();
}

TEST(MediaSourceEditor, APictureFromTheMenuShowsInTheFrameAndOneUndoTakesItBack) {
    ::Test::TempDir folder;
    const std::string green = writePicture(folder, "green.png", QColor(0, 255, 0));
    runInProgram([&] {
        widenMainWindow();
        const auto filter = focusedComposite();
        auto& source = itemOf<Effect::EffectItemMediaFile>(*filter, L"画像");
        auto* row = &editorOf<MediaRow>(filter, source);
        reveal(*row);
        EXPECT_EQ(row->name.text, L"未選択");
        EXPECT_EQ(row->label.toolTipText, L"ファイル・シーンから選択");
        ASSERT_TRUE(centreIs({1, 1, 1})) << "the white figure without a source";

        auto& dialog = Edit::editHooks().showOpenFileDialog;
        const auto saved = dialog;
        const wchar_t* filterGiven = nullptr;
        dialog = [&](const wchar_t* dialogFilter, std::wstring& path) {
            filterGiven = dialogFilter;
            path = System::toWide(green);
            return true;
        };
        const size_t steps = undoSteps();
        const auto captions = chooseFromMenu(*row, {}, L"画像ファイルから選択");
        dialog = saved;
        EXPECT_EQ(captions, (std::vector<std::wstring>{L"画像ファイルから選択", L"動画ファイルから選択", L"", L"シーン"}));
        // The filters are kept texts: one text, one pointer.
        ASSERT_NE(Effect::inputFileFilter(Effect::InputFilter::Image),
                  Effect::inputFileFilter(Effect::InputFilter::Video));
        EXPECT_EQ(filterGiven, Effect::inputFileFilter(Effect::InputFilter::Image))
            << "the input readers' picture filter";
        EXPECT_EQ(source.path, System::toWide(green));
        EXPECT_EQ(undoSteps(), steps + 1);
        row = &editorOf<MediaRow>(filter, source);
        EXPECT_EQ(row->name.text, L"green.png");
        EXPECT_TRUE(centreIs({0, 1, 0})) << "the picture lies over the figure";

        undo().undo();
        pump();
        EXPECT_EQ(source.path, L"");
        EXPECT_TRUE(centreIs({1, 1, 1})) << "one undo takes the picture back";
        undo().redo();
        pump();
        EXPECT_EQ(source.path, System::toWide(green));

        row = &editorOf<MediaRow>(filter, source);
        reveal(*row);
        clickClearBox(*row);
        EXPECT_EQ(source.path, L"");
        EXPECT_EQ(editorOf<MediaRow>(filter, source).name.text, L"未選択");
        EXPECT_EQ(undoSteps(), steps + 2);
        EXPECT_TRUE(centreIs({1, 1, 1}));
    });
}

TEST(MediaSourceEditor, ASceneFromTheSubmenuAndADroppedPictureReplaceEachOther) {
    ::Test::TempDir folder;
    const std::string blue = writePicture(folder, "blue.png", QColor(0, 0, 255));
    runInProgram([&] {
        widenMainWindow();
        // The object is made in scene 1.
        addTwoScenesAndEnterTheFirst();
        const auto filter = focusedComposite();
        auto& source = itemOf<Effect::EffectItemMediaFile>(*filter, L"画像");
        const std::wstring scene2 = Edit::Project::getDefaultSceneName(2);

        const size_t steps = undoSteps();
        chooseFromMenu(editorOf<MediaRow>(filter, source), {L"シーン"}, scene2);
        EXPECT_EQ(source.scene, 2);
        EXPECT_EQ(source.path, L"");
        EXPECT_EQ(undoSteps(), steps + 1);
        auto* row = &editorOf<MediaRow>(filter, source);
        EXPECT_EQ(row->name.text, scene2);

        // A file dropped on the panel goes to the row: the scene gives way to it.
        reveal(*row);
        const auto& r = row->name.fullRect;
        dropFiles({blue}, QPoint(r.x + r.w / 2, r.y + r.h / 2));
        EXPECT_EQ(source.path, System::toWide(blue));
        EXPECT_EQ(source.scene, -1);
        EXPECT_EQ(undoSteps(), steps + 2);
        EXPECT_TRUE(centreIs({0, 0, 1}));

        undo().undo();
        pump();
        EXPECT_EQ(source.scene, 2) << "undo brings the scene back";
        row = &editorOf<MediaRow>(filter, source);
        EXPECT_EQ(row->name.text, scene2);
        reveal(*row);
        clickClearBox(*row);
        EXPECT_EQ(source.scene, -1) << "the clear box clears a scene too";
        EXPECT_EQ(editorOf<MediaRow>(filter, source).name.text, L"未選択");
    });
}

// "ループ再生" is offered for a scene or a movie, not for a still picture or no source; the row
// follows each way of choosing at once, without anything else rebuilding the panel.
TEST(MediaSourceEditor, TheLoopRowFollowsEveryChoiceOfTheSourceAtOnce) {
    ::Test::TempDir folder;
    const std::string green = writePicture(folder, "green.png", QColor(0, 255, 0));
    const std::string movie = writeMovie(folder, "clip.avi");
    runInProgram([&] {
        widenMainWindow();
        addTwoScenesAndEnterTheFirst();
        const auto filter = focusedComposite();
        auto& source = itemOf<Effect::EffectItemMediaFile>(*filter, L"画像");
        auto& loop = itemOf<Effect::EffectItemCheck>(*filter, L"ループ再生");
        const auto loopShown = [&] { return rowControlOf(filter, loop) != nullptr; };
        ASSERT_FALSE(loopShown()) << "no source";

        AnsweredFileDialog dialog;
        const auto fromMenu = [&](const std::string& file, const wchar_t* caption) {
            dialog.chosen = file;
            auto& row = editorOf<MediaRow>(filter, source);
            reveal(row);
            chooseFromMenu(row, {}, caption);
        };
        struct Step {
            const char* what;
            std::function<void()> act;
            bool shown;
        };
        const Step steps[] = {
            {"a movie from the file dialog", [&] { fromMenu(movie, L"動画ファイルから選択"); }, true},
            {"a still picture from the file dialog", [&] { fromMenu(green, L"画像ファイルから選択"); }, false},
            {"a scene from the submenu",
             [&] {
                 chooseFromMenu(editorOf<MediaRow>(filter, source), {L"シーン"}, Edit::Project::getDefaultSceneName(2));
             },
             true},
            {"the clear box",
             [&] {
                 auto& row = editorOf<MediaRow>(filter, source);
                 reveal(row);
                 clickClearBox(row);
             },
             false},
            {"a movie dropped on the row",
             [&] {
                 auto& row = editorOf<MediaRow>(filter, source);
                 reveal(row);
                 const auto& r = row.name.fullRect;
                 dropFiles({movie}, QPoint(r.x + r.w / 2, r.y + r.h / 2));
             },
             true},
        };
        for (const Step& step : steps) {
            step.act();
            EXPECT_EQ(loopShown(), step.shown) << step.what;
        }
        EXPECT_EQ(source.path, System::toWide(movie));
    });
}

// The rows an input shows only for some of its values follow a change of the value at once: the
// numbered file's "表示番号" its check, the sound and movie files' "トラック" a file of several
// sound tracks.
TEST(InputRows, TheRowsThatHangOnAValueFollowItAtOnce) {
    ::Test::TempDir folder;
    const std::string twoTracks = (folder.path() / "two.sample").string();
    const std::string sound = (folder.path() / "one.wav").string();
    const std::string movie = writeMovie(folder, "one.avi");
    ASSERT_TRUE(::Test::runFfmpeg("-f lavfi -i \"sine=frequency=440:sample_rate=48000:duration=1\" -c:a pcm_s16le " +
                                  ::Test::quoted(sound)));
    runInProgram([&] {
        auto& input = System::Singleton<Plugin::InputService>::get();
        input.registerPlugin(System::toWide(KORVEL_SAMPLE_INPUT_PLUGIN));
        input.updateExtTypeList();
        widenMainWindow();
        int layer = 0;
        struct Case {
            const wchar_t* object;
            const wchar_t* dependent;
            std::vector<std::pair<std::string, bool>> files; // a file chosen, and the row shown after it
        };
        const Case cases[] = {
            {L"音声ファイル", L"トラック", {{twoTracks, true}, {sound, false}}},
            {L"動画ファイル", L"トラック", {{twoTracks, true}, {movie, false}}},
        };
        AnsweredFileDialog dialog;
        for (const Case& c : cases) {
            auto object = Edit::EditCommand::createObject(edit(), c.object, layer++, 0);
            ASSERT_TRUE(object);
            focus(object);
            const auto& effect = object->effects.at(0);
            auto& file = itemOf<Effect::EffectItemFile>(*effect, L"ファイル");
            const Effect::EffectItem& dependent = itemOf<Effect::EffectItem>(*effect, c.dependent);
            EXPECT_FALSE(rowControlOf(effect, dependent)) << "no file";
            for (const auto& [path, shown] : c.files) {
                dialog.chosen = path;
                auto& row = editorOf<Component::EffectItemFileControl>(effect, file);
                reveal(row);
                click(row.label);
                EXPECT_EQ(file.path, System::toWide(path));
                EXPECT_EQ(rowControlOf(effect, dependent) != nullptr, shown) << path;
            }
        }

        // "連番ファイル" is a check: its box, pressed, shows "表示番号" and, pressed again, takes it away.
        auto image = Edit::EditCommand::createObject(edit(), L"画像ファイル", layer++, 0);
        ASSERT_TRUE(image);
        focus(image);
        const auto& effect = image->effects.at(0);
        auto& sequence = itemOf<Effect::EffectItemCheck>(*effect, L"連番ファイル");
        const Effect::EffectItem& number = itemOf<Effect::EffectItem>(*effect, L"表示番号");
        EXPECT_FALSE(rowControlOf(effect, number)) << "a single picture";
        for (const bool shown : {true, false}) {
            auto& row = editorOf<Component::EffectItemCheckControl>(effect, sequence);
            reveal(row);
            click(row.box);
            EXPECT_EQ(sequence.value != 0, shown);
            EXPECT_EQ(rowControlOf(effect, number) != nullptr, shown);
        }
    });
}

} // namespace
