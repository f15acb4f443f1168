/*
 * Drives the scene commands of the edit service through a fixture that answers its dialogs. The
 * scene-values and text dialog hooks record each title, hand back the set values or text, and
 * succeed or fail by one flag. Each test then checks which scene was created, copied, renamed,
 * saved, loaded or deleted, where it sits in display order, which scene is current afterwards and
 * whether the undo state was marked modified. Message boxes go through the base fixture's boxes
 * and answer.
 */
#include "core/text.h"
#include "edit/object.h"
#include "tests/edit/edit_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using Edit::SceneValues;

class SceneCommands : public Test::EditFixture {
protected:
    SceneCommands() {
        auto& hooks = Edit::editHooks();
        // Cancelling returns before values are touched; confirming with nothing in edited keeps
        // the values the command offered.
        hooks.showSceneValuesDialog = [this](const std::wstring& title, SceneValues& values) {
            titles.push_back(title);
            if (!confirm)
                return false;
            if (edited)
                values = *edited;
            return true;
        };
        // The offered text is kept for checks and replaced by typed even when confirm is false.
        hooks.showTextDialog = [this](const std::wstring& title, std::wstring& text) {
            titles.push_back(title);
            shownText = text;
            text = typed;
            return confirm;
        };
    }
    // Scene ids in the project's display order.
    std::vector<int> order() {
        std::vector<int> ids;
        for (const auto& scene : edit().project.getSceneList())
            ids.push_back(scene->id);
        return ids;
    }
    // Makes scene id with one object, without touching the current scene.
    void makeScene(int id, bool withObject) {
        Edit::UpdateSection section(edit());
        auto scene = edit().project.getOrCreateScene(id);
        if (withObject)
            scene->createEmptyObject(nullptr, 1, 0, 0);
        scene->updateLayers();
    }
    bool confirm = true;
    std::optional<SceneValues> edited;
    std::wstring typed = L"typed";
    std::wstring shownText;
    std::vector<std::wstring> titles;
};

TEST_F(SceneCommands, CreateMakesANewCurrentSceneWithTheDialogsValues) {
    makeScene(1, false);
    makeScene(3, false);
    undo().modified = false;
    confirm = false;
    // With the dialog cancelled no scene is made and the call returns false.
    EXPECT_FALSE(edit().createDefaultScene(-1));
    EXPECT_EQ(edit().project.scenes.size(), 3u);
    confirm = true;
    ASSERT_TRUE(edit().createDefaultScene(-1));
    // The new scene takes the lowest free id, 2, gets the default name and becomes current.
    EXPECT_EQ(scene().id, 2);
    EXPECT_EQ(scene().name, L"Scene2");
    EXPECT_TRUE(undo().modified);
    EXPECT_EQ(titles.back(), L"シーンを作成");
    // Values outside what a file may hold are brought inside.
    edited = SceneValues{L"big", 0, 99999, 0, -1, 10000000, {2, 0.5f, -1, 1}};
    // Width 0 and scale -1 rise to 1, height 99999 and audio rate 10000000 drop to 16384 and
    // 768000, and each colour part is held to 0..1; the id is 4, the lowest still free.
    ASSERT_TRUE(edit().createScene(*edited, 0));
    EXPECT_EQ(scene().id, 4);
    EXPECT_EQ(scene().name, L"big");
    EXPECT_EQ(scene().width, 1);
    EXPECT_EQ(scene().height, 16384);
    EXPECT_EQ(scene().rate, 1);
    EXPECT_EQ(scene().scale, 1);
    EXPECT_EQ(scene().audioRate, 768000);
    EXPECT_EQ(scene().background, (std::array<float, 4>{1, 0.5f, 0, 1}));
    EXPECT_EQ(order(), (std::vector<int>{0, 4, 1, 3, 2})); // before 0 means right after the root
}

TEST_F(SceneCommands, SettingsAndNames) {
    makeScene(1, false);
    undo().modified = false;
    edited = SceneValues{L"new name", 640, 480, 24, 1, 48000, {0, 0, 1, 1}};
    // The dialog opens on scene 1's present values, which the hook replaces with edited, and the
    // current scene stays 0.
    edit().settingScene(1, Edit::EditService::sceneValues(*edit().project.getScene(1)));
    auto one = edit().project.getScene(1);
    EXPECT_EQ(one->name, L"new name");
    EXPECT_EQ(one->width, 640);
    EXPECT_EQ(one->rate, 24);
    EXPECT_TRUE(undo().modified);
    EXPECT_EQ(scene().id, 0);
    undo().modified = false;
    typed = L"renamed";
    edit().renameScene(1);
    // The rename dialog offers the scene's present name, and the typed text becomes the new name.
    EXPECT_EQ(shownText, L"new name");
    EXPECT_EQ(one->name, L"renamed");
    EXPECT_TRUE(undo().modified);
    edit().renameScene(9); // no such scene: nothing asked
    EXPECT_EQ(titles.size(), 2u);
}

TEST_F(SceneCommands, DuplicateGoesRightAfterItsSourceAndLeavesTheCurrentScene) {
    makeScene(2, true);
    makeScene(5, false);
    edit().project.getScene(2)->width = 320;
    typed = L"copy";
    // The copy is named from a text dialog that opens empty, takes the lowest free id, 1, and sits
    // right after scene 2 with its width and object.
    edit().duplicateScene(2);
    EXPECT_EQ(shownText, L"");
    EXPECT_EQ(order(), (std::vector<int>{0, 2, 1, 5}));
    auto copy = edit().project.getScene(1);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name, L"copy");
    EXPECT_EQ(copy->width, 320);
    EXPECT_EQ(copy->getLayer(1).objects.size(), 1u);
    EXPECT_EQ(scene().id, 0);
}

TEST_F(SceneCommands, DeleteAsksWheneverTheSceneHoldsAnObject) {
    makeScene(1, false);
    makeScene(2, true);
    makeScene(3, false);
    // The root is never deleted.
    edit().deleteScene(0);
    EXPECT_EQ(edit().project.scenes.size(), 4u);
    // An empty scene goes without a question.
    edit().deleteScene(1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(edit().project.getScene(1));
    // A scene that is not current but holds an object is asked about.
    answer = Platform::IDCANCEL;
    // Cancelling the question keeps the scene.
    edit().deleteScene(2);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.back(), L"シーンを削除しますか？");
    EXPECT_TRUE(edit().project.getScene(2));
    answer = Platform::IDOK;
    edit().deleteScene(2);
    EXPECT_FALSE(edit().project.getScene(2));
    EXPECT_EQ(scene().id, 0);
}

TEST_F(SceneCommands, DeletingTheCurrentSceneMakesItsNeighbourCurrent) {
    for (int id : {1, 2, 3})
        makeScene(id, false);
    edit().updateScene(2);
    edit().deleteScene(2);
    EXPECT_EQ(scene().id, 3); // the next one
    edit().deleteScene(3);
    EXPECT_EQ(scene().id, 1); // the last one: the one before
    edit().project.getScene(1)->createEmptyObject(nullptr, 0, 0, 10);
    answer = Platform::IDOK;
    edit().deleteScene(1);
    // A current scene holding an object gets its own question, and once only the root is left it
    // becomes current.
    EXPECT_EQ(boxes.back(), L"現在のシーンを削除しますか？");
    EXPECT_EQ(scene().id, 0);
    EXPECT_EQ(edit().project.scenes.size(), 1u);
}

TEST_F(SceneCommands, PasteCopiesTheSceneThatHasTheCopiedIdNow) {
    makeScene(4, true);
    edit().copyScene(4);
    // Pasting before 0 places the copy right after the root, with id 1 and the source's object,
    // and makes it current.
    edit().pasteScene(0);
    EXPECT_EQ(scene().id, 1);
    EXPECT_EQ(scene().getLayer(1).objects.size(), 1u);
    EXPECT_EQ(order(), (std::vector<int>{0, 1, 4}));
    answer = Platform::IDOK;
    edit().deleteScene(4);
    // Deleting the source clears the copied scene.
    EXPECT_FALSE(edit().project.getCopiedScene());
    makeScene(4, false);
    edit().project.getScene(4)->name = L"again";
    // Paste still finds a scene by the copied id, now the new empty scene 4, so the pasted scene
    // is named again and has no objects.
    edit().pasteScene(-1);
    EXPECT_EQ(scene().id, 2);
    EXPECT_EQ(scene().name, L"again");
    EXPECT_TRUE(scene().getLayer(1).objects.empty());
}

TEST_F(SceneCommands, SceneFilesSaveAndLoad) {
    ::Test::TempDir dir;
    makeScene(1, true);
    edit().project.getScene(1)->name = L"intro";
    std::wstring proposed;
    const std::wstring target = System::toWide((dir / "saved.scene").string());
    Edit::editHooks().showSaveFileDialogWithFilter = [&](const wchar_t* filter, std::wstring& path) {
        EXPECT_EQ(std::wstring(filter), L"SceneFile (*.scene)");
        proposed = path;
        path = target;
        return true;
    };
    ASSERT_TRUE(edit().saveScene(1));
    // The proposed file name is the scene's name with the .scene extension.
    EXPECT_EQ(proposed.substr(proposed.rfind(L'/') + 1), L"intro.scene");
    undo().modified = false;
    // Loading adds a scene with the lowest free id, 2, places it right after the root and makes it
    // current.
    ASSERT_TRUE(edit().loadScene(target, 0));
    EXPECT_EQ(scene().id, 2);
    EXPECT_EQ(scene().name, L"intro");
    EXPECT_EQ(scene().getLayer(1).objects.size(), 0u); // its object names no effect: it failed alone
    EXPECT_TRUE(undo().modified);
    EXPECT_EQ(order(), (std::vector<int>{0, 2, 1}));
    // A file that cannot be read leaves no scene behind.
    const size_t scenes = edit().project.scenes.size();
    EXPECT_FALSE(edit().loadScene(System::toWide((dir / "missing.scene").string()), -1));
    EXPECT_EQ(edit().project.scenes.size(), scenes);
    EXPECT_EQ(scene().id, 2);
}

} // namespace
