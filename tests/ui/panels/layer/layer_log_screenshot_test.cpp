// The layer setting window and the log window under a virtual X display, for people to look at: the
// test runs its scene in a child process under scripts/with-display.sh, which saves
// build/screenshots/layer_log_windows.png with screenshot_tool.

#include "tests/support/ui_thread.h"
#include "tests/ui/panels/layer/layer_panel_input.h"

#include "core/log.h"
#include "edit/layer.h"
#include "edit/update_section.h"
#include "ui/panels/layer_setting_component.h"
#include "ui/panels/log_component.h"

#include <QImage>

#include <cstdlib>
#include <filesystem>

#ifndef KORVEL_BINARY_DIR
#error "KORVEL_BINARY_DIR must name the build folder"
#endif

namespace {

using namespace TimelineTest;
using namespace LayerPanelTest;
namespace fs = std::filesystem;

// The DISABLED_ prefix and the variable check keep this scene from acting except in the child
// process that the test below starts with KORVEL_LAYER_SHOTS set.
TEST(LayerLogScreenshotScene, DISABLED_BothWindowsShown) {
    const char* folder = std::getenv("KORVEL_LAYER_SHOTS");
    if (!folder)
        GTEST_SKIP() << "run by LayerLogScreenshot under a virtual display";
    runInProgram([&] {
        addFigure(0, 0, 99);
        addFigure(1, 20, 80, {0, 160, 255});
        {
            // Layer 1's record is changed inside one update section with layerEvent set, and the
            // section ends at the closing brace, before either window is opened.
            Edit::UpdateSection section(edit());
            section.layerEvent = true;
            auto& record = *section.scene().getLayer(1).layer;
            record.name = L"背景";
            record.x = 120;
            record.y = -40;
            record.volume = 80.5f;
            record.balance = -25.0f;
            record.lock = true;
        }
        // Scrolling the timeline to its top keeps layer 1's header row on screen for the menu
        // click below.
        timeline().setScroll(0, 0);
        pump();
        layerMenu(1, L"レイヤーを設定");
        // The Display menu item flips the log window between shown and hidden, so it has to start
        // hidden for the check below to pass.
        toggleFromDisplayMenu(L"ログ表示");
        auto* layerWindow = Component::LayerSettingComponent::current();
        auto* logWindow = Component::LogComponent::current();
        ASSERT_FALSE(layerWindow->isHidden());
        ASSERT_FALSE(logWindow->isHidden());
        System::Log::info("LayerLogScreenshot", "an information line");
        System::Log::warn("LayerLogScreenshot", "a warning\nwith a second line");
        System::Log::error("LayerLogScreenshot", "an error line");
        // The wait ends once the view has taken in lines and holds at least four, as many as the
        // three messages have text lines (1 + 2 + 1).
        ASSERT_TRUE(::Test::pumpUntil(
            [&] { return logWindow->view.lastSerial > 0 && logWindow->view.lines.size() >= 4; }));
        ::Test::pumpUntil([] { return false; }, 500);
        const fs::path file = fs::path(folder) / "layer_log_windows.png";
        ASSERT_TRUE(saveScreen(file.string()));
        QImage picture(QString::fromStdString(file.string()));
        ASSERT_FALSE(picture.isNull());
        // Each window's top-left corner, two pixels in and mapped to screen coordinates, has to
        // lie inside the saved picture.
        for (const Window::WindowClient* client : {static_cast<Window::WindowClient*>(layerWindow),
                                                   static_cast<Window::WindowClient*>(logWindow)}) {
            const QPoint at = mainSurface()->mapToGlobal(QPoint(client->rect.x + 2, client->rect.y + 2));
            EXPECT_TRUE(picture.rect().contains(at));
        }
    });
}

TEST(LayerLogScreenshot, BothWindowsUnderAVirtualDisplay) {
    const fs::path shots = fs::path(KORVEL_BINARY_DIR) / "screenshots";
    fs::create_directories(shots);
    // A picture left from an earlier run is removed first, so the check at the end shows that this
    // run wrote it.
    fs::remove(shots / "layer_log_windows.png");
    if (!runUnderDisplay("LayerLogScreenshotScene.*",
                         {{"KORVEL_LAYER_SHOTS", QString::fromStdString(shots.string())}}))
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    EXPECT_TRUE(fs::exists(shots / "layer_log_windows.png"));
}

} // namespace
