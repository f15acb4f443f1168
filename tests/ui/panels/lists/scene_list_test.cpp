// The scene list window: files dropped on it become scenes at the row under the pointer, a text file
// is refused, a click makes a row's scene current and a row dragged down reorders the scenes.

#include "tests/ui/panels/lists/lists_fixture.h"

#include "core/text.h"
#include "edit/edit_command.h"
#include "edit/edit_hooks.h"
#include "edit/object.h"
#include "effect/builtin_names.h"
#include "effect/effect_base.h"
#include "tests/mediafiles/media_fixtures.h"
#include "tests/support/temp_dir.h"
#include "ui/panels/scene_list_component.h"
#include "window/window_mouse.h"

#include <QTest>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace TimelineTest;
using namespace ListsTest;

std::wstring wide(const std::filesystem::path& path) { return System::toWide(path.string()); }

// While it lives the scene dialog answers OK with what it was given and keeps each title and value.
class SceneDialogAnswers {
public:
    SceneDialogAnswers() : saved_(Edit::editHooks().showSceneValuesDialog) {
        Edit::editHooks().showSceneValuesDialog = [this](const std::wstring& title, Edit::SceneValues& values) {
            asked.emplace_back(title, values);
            return true;
        };
    }
    ~SceneDialogAnswers() { Edit::editHooks().showSceneValuesDialog = saved_; }
    SceneDialogAnswers(const SceneDialogAnswers&) = delete;
    SceneDialogAnswers& operator=(const SceneDialogAnswers&) = delete;

    std::vector<std::pair<std::wstring, Edit::SceneValues>> asked;

private:
    decltype(Edit::EditHooks::showSceneValuesDialog) saved_;
};

// Scenes named "A", "B", ... after the root, made by the scene command (the last one current).
void addScenes(const char* names) {
    for (const char* name = names; *name; ++name) {
        Edit::SceneValues values;
        values.name = std::wstring(1, static_cast<wchar_t>(*name));
        ASSERT_TRUE(edit().createScene(values, -1));
    }
    pump();
}

TEST(SceneList, DroppedFilesMakeScenesAtTheRowUnderThePointerAndATextFileIsRefused) {
    ::Test::TempDir dir("korvel-scene-list-drop");
    const auto movie = dir / "clip.avi";
    ASSERT_TRUE(::Test::runFfmpeg("-f lavfi -i color=c=blue:s=320x240:r=25 -f lavfi -i sine=frequency=440:sample_rate=44100 "
                                  "-t 1 -c:v mjpeg -c:a pcm_s16le " + ::Test::quoted(movie)));
    const auto text = dir / "notes.txt";
    ::Test::writeFile(text, "text");
    const auto zno = dir / "old.zno";
    ::Test::writeFile(zno, "[zandri]\nwidth=640\nheight=480\nrate=30\nscale=1\n");
    const auto sceneFile = dir / "shape.scene";
    runInProgram([&] {
        SceneDialogAnswers dialog;
        // The root scene with a figure, saved as a scene file.
        Edit::EditCommand::createObject(edit(), L"図形", 0, 0);
        edit().project.saveSceneFile(wide(sceneFile), *edit().project.getScene(0));
        addScenes("AB");
        auto& window = sceneList();
        ASSERT_EQ(rowSceneIds(), (std::vector<int>{0, 1, 2}));
        dialog.asked.clear();

        // A text file is refused while dragged over a row, and its drop makes nothing.
        std::wstring hint;
        EXPECT_FALSE(dropFile(text.string(), centreOf(*window.row(1)), &hint));
        EXPECT_EQ(hint, L"");
        EXPECT_EQ(projectSceneIds(), (std::vector<int>{0, 1, 2}));
        EXPECT_TRUE(dialog.asked.empty());

        // A movie on the third row: the scene dialog offers the movie's size and rates; the scene takes
        // the third place, holds the movie and becomes current.
        EXPECT_TRUE(dropFile(movie.string(), centreOf(*window.row(2)), &hint));
        EXPECT_EQ(hint, L"シーンを作成");
        ASSERT_EQ(dialog.asked.size(), 1u);
        const auto& [title, values] = dialog.asked[0];
        EXPECT_EQ(title, L"シーンを作成");
        EXPECT_EQ(std::make_tuple(values.width, values.height, values.rate, values.scale, values.audioRate),
                  std::make_tuple(320, 240, 25, 1, 44100));
        EXPECT_EQ(values.name, L"clip");
        EXPECT_EQ(projectSceneIds(), (std::vector<int>{0, 1, 3, 2}));
        EXPECT_EQ(rowSceneIds(), projectSceneIds());
        EXPECT_EQ(edit().project.currentSceneId, 3);
        EXPECT_EQ(std::make_pair(scene().width, scene().height), std::make_pair(320, 240));
        ASSERT_EQ(objectsOn(0).size(), 1u);
        EXPECT_EQ(objectsOn(0)[0]->effects.front()->name, Effect::BuiltinName::MovieLoad);

        // A scene file below the last row: appended, with the saved figure.
        const auto& rows = window.list.fullRect;
        const QPoint below(rows.x + 20, rows.y + rows.h - 4);
        ASSERT_GT(below.y(), window.row(3)->fullRect.y + window.row(3)->fullRect.h);
        EXPECT_TRUE(dropFile(sceneFile.string(), below));
        EXPECT_EQ(projectSceneIds(), (std::vector<int>{0, 1, 3, 2, 4}));
        EXPECT_EQ(edit().project.currentSceneId, 4);
        ASSERT_EQ(objectsOn(0).size(), 1u);
        EXPECT_EQ(objectsOn(0)[0]->effects.front()->name, Effect::BuiltinName::FigureLoad);

        // A zno file on a row: a new current scene of its header's size, last.
        EXPECT_TRUE(dropFile(zno.string(), centreOf(*window.row(1))));
        EXPECT_EQ(projectSceneIds(), (std::vector<int>{0, 1, 3, 2, 4, 5}));
        EXPECT_EQ(rowSceneIds(), projectSceneIds());
        EXPECT_EQ(edit().project.currentSceneId, 5);
        EXPECT_EQ(std::make_pair(scene().width, scene().height), std::make_pair(640, 480));
        EXPECT_EQ(dialog.asked.size(), 1u) << "only the movie asks";
    });
}

TEST(SceneList, ARowDraggedTwoDownReordersTheScenesAndMarksTheProjectModified) {
    ::Test::TempDir dir("korvel-scene-list-drag");
    runInProgram([&] {
        SceneDialogAnswers dialog;
        addScenes("ABCD");
        ASSERT_TRUE(edit().saveProject(wide(dir / "lists.kvp2"), false));
        ASSERT_FALSE(undo().modified);
        auto& window = sceneList();
        ASSERT_EQ(rowSceneIds(), (std::vector<int>{0, 1, 2, 3, 4}));

        // Pressed, the root row shows that it cannot be moved, the others the move cursor.
        using Cursor = Window::WindowMouseService::MouseCursor;
        auto& mouse = *Window::WindowMouseService::current();
        QWidget* surface = mainSurface();
        for (const auto& [index, cursor] : {std::pair{0, Cursor::No}, std::pair{2, Cursor::System32652}}) {
            const QPoint at = centreOf(*window.row(static_cast<size_t>(index)));
            advanceClickClock();
            QTest::mouseMove(surface, at);
            QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, at);
            EXPECT_EQ(mouse.currentCursor, mouse.cursor(cursor)) << index;
            EXPECT_TRUE(window.row(static_cast<size_t>(index))->held);
            QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, at);
            pump();
        }
        EXPECT_EQ(edit().project.currentSceneId, 2) << "a release without a move makes the row's scene current";
        // The root row cannot be dragged; a click on it makes it current.
        clickAt(centreOf(*window.row(0)));
        EXPECT_EQ(edit().project.currentSceneId, 0);
        const QPoint root = centreOf(*window.row(0));
        dragFromTo(root, root + QPoint(0, 3 * window.row(0)->fullRect.h));
        EXPECT_EQ(projectSceneIds(), (std::vector<int>{0, 1, 2, 3, 4}));
        EXPECT_FALSE(undo().modified);

        // Scene 1 dragged two rows down: the order changes, the current scene does not, the project is
        // modified without an undo step.
        const size_t steps = undo().getHistory()->steps.size();
        const QPoint from = centreOf(*window.row(1));
        dragFromTo(from, from + QPoint(0, 2 * window.row(1)->fullRect.h + 8));
        EXPECT_EQ(projectSceneIds(), (std::vector<int>{0, 2, 3, 1, 4}));
        EXPECT_EQ(rowSceneIds(), projectSceneIds());
        EXPECT_EQ(edit().project.currentSceneId, 0);
        EXPECT_TRUE(undo().modified);
        EXPECT_EQ(undo().getHistory()->steps.size(), steps);
        // The order is the project's: saved and read again it holds.
        ASSERT_TRUE(edit().saveProject(wide(dir / "lists.kvp2"), false));
        ASSERT_TRUE(edit().loadProject(wide(dir / "lists.kvp2"), false, false, false));
        pump();
        EXPECT_EQ(projectSceneIds(), (std::vector<int>{0, 2, 3, 1, 4}));
        EXPECT_EQ(rowSceneIds(), projectSceneIds());

        // Delete pressed while the last row is held deletes its scene (empty: nothing is asked).
        const QPoint last = centreOf(*sceneList().row(4));
        advanceClickClock();
        QTest::mouseMove(surface, last);
        QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, last);
        QTest::keyClick(surface, Qt::Key_Delete);
        QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, last);
        pump();
        EXPECT_EQ(projectSceneIds(), (std::vector<int>{0, 2, 3, 1}));
        EXPECT_EQ(rowSceneIds(), projectSceneIds());
    });
}

} // namespace
