// The preview under a virtual X display, for people to look at: the test runs its scene step in a
// child process under scripts/with-display.sh, which saves build/screenshots/preview_anchors.png (a
// focused square with its outline, centre and motion path through its section points over the XY
// grid) and build/screenshots/preview_playback.png (the scene playing with a tone: the level meter
// lit, the player bar showing the pause icon) with screenshot_tool.

#include "tests/ui/preview/preview_fixture.h"
#include "tests/ui/preview/preview_window.h"

#include "core/text.h"
#include "edit/edit_command.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "edit/update_section.h"
#include "effect/effect_item_number.h"
#include "effect/movement.h"
#include "render/render_service.h"
#include "tests/support/ui_thread.h"
#include "ui/preview/preview_edit_component.h"
#include "window/window_service.h"

#include <QColor>
#include <QImage>
#include <QTest>

#include <cstdlib>
#include <filesystem>

#ifndef KORVEL_BINARY_DIR
#error "KORVEL_BINARY_DIR must name the build folder"
#endif

namespace {

using namespace TimelineTest;
using namespace PreviewTest;
namespace fs = std::filesystem;

Effect::EffectItemNumber* numberItem(const Edit::Object& object, const wchar_t* label) {
    return dynamic_cast<Effect::EffectItemNumber*>(findItem(object, label));
}

// The picture on the screen at a point of the main window equals what the window drew there.
void expectOnScreen(const fs::path& file, QPoint at) {
    QImage picture(QString::fromStdString(file.string()));
    ASSERT_FALSE(picture.isNull());
    const QPoint onScreen = mainSurface()->mapToGlobal(at);
    EXPECT_EQ(QColor(picture.pixel(onScreen)).rgb(), QColor(shot().pixel(at)).rgb()) << at.x() << "," << at.y();
}

// The child's part: only under the parent's display.
TEST(PreviewScreenshotScene, DISABLED_AnchorsAtRestAndPlayback) {
    const char* folder = std::getenv("KORVEL_PREVIEW_SHOTS");
    if (!folder)
        GTEST_SKIP() << "run by PreviewScreenshot under a virtual display";
    ::Test::TempDir dir("korvel-preview-shot-tone");
    const std::string tone = writeSineWave(dir, "tone.wav", 6.0);
    runInProgram([&] {
        ASSERT_TRUE(makeToneScene(tone));
        // The footer shows the scene as set, not the size it started with.
        const std::wstring& footer = Window::WindowService::current()->footer.leftText;
        EXPECT_NE(footer.find(L"640x360"), std::wstring::npos) << System::toUtf8(footer);
        auto& preview = *Component::PreviewEditComponent::current();
        // The square moves along X through two sections: a path with three section points.
        const auto& square = scene().getLayer(0).objects.front();
        {
            Edit::UpdateSection section(edit());
            section.objectEvent = true;
            square->boundaries = {30};
            Effect::EffectItemNumber* x = numberItem(*square, L"X");
            ASSERT_NE(x, nullptr);
            x->setMovement(Effect::findBuiltInMovement(L"直線移動"));
            x->resizeValues(3);
            x->setValue(-150, 0);
            x->setValue(100, 1);
            x->setValue(200, 2);
            if (Effect::EffectItemNumber* y = numberItem(*square, L"Y")) {
                y->setMovement(Effect::findBuiltInMovement(L"直線移動"));
                y->resizeValues(3);
                y->setValue(-60, 0);
                y->setValue(60, 1);
                y->setValue(-20, 2);
            }
        }
        edit().setFocusObject(square);
        Edit::EditCommand::setGridXY(edit(), true);
        edit().setCurrentFrame(10);
        ASSERT_TRUE(::Test::pumpUntil([&] {
            const auto& items = preview.preview.video.displayed.items;
            return std::any_of(items.begin(), items.end(), [](const auto& i) { return i->kind == Anchor::KindGridLine; }) &&
                   std::any_of(items.begin(), items.end(), [](const auto& i) { return i->kind == Anchor::KindPolyline; });
        }, 30000));
        ::Test::pumpUntil([] { return false; }, 300);
        const fs::path shots(folder);
        EXPECT_TRUE(saveScreen((shots / "preview_anchors.png").string()));
        const auto& video = preview.preview.video.fullRect;
        expectOnScreen(shots / "preview_anchors.png", QPoint(video.x + video.w / 2, video.y + video.h / 2));

        // Playing: the meter lit, the bar's button showing pause.
        QTest::mouseClick(mainSurface(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(preview.player.playButton.fullRect.x + 4, preview.player.playButton.fullRect.y + 4));
        ASSERT_TRUE(::Test::pumpUntil([&] { return greenLit(preview.levelMeter) && scene().playFrame > 20; }, 30000));
        EXPECT_TRUE(saveScreen((shots / "preview_playback.png").string()));
        const auto& meter = preview.levelMeter.fullRect;
        expectOnScreen(shots / "preview_playback.png", QPoint(meter.x + 2 + preview.levelMeter.barWidth / 2,
                                                              meter.y + meter.h - 2));
        Render::RenderService::current()->player.stop(true);
        Edit::EditCommand::setGridXY(edit(), false);
    });
}

TEST(PreviewScreenshot, AnchorsAtRestAndPlaybackUnderAVirtualDisplay) {
    const fs::path shots = fs::path(KORVEL_BINARY_DIR) / "screenshots";
    fs::create_directories(shots);
    for (const char* name : {"preview_anchors.png", "preview_playback.png"})
        fs::remove(shots / name);
    if (!runUnderDisplay("PreviewScreenshotScene.*", {{"KORVEL_PREVIEW_SHOTS", QString::fromStdString(shots.string())}}))
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    for (const char* name : {"preview_anchors.png", "preview_playback.png"})
        EXPECT_TRUE(fs::exists(shots / name)) << name;
}

} // namespace
