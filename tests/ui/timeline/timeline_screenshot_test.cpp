// A timeline of every object kind under a virtual X display: the test runs its own scene step in a
// child process under scripts/with-display.sh, which builds the scene on the program's main window and
// saves build/screenshots/timeline.png with screenshot_tool, for people to look at.

#include "tests/ui/timeline/timeline_fixture.h"

#include "edit/object.h"
#include "edit/update_section.h"
#include "effect/builtin_names.h"
#include "media/render_target_window.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wave_file.h"

#include <QColor>
#include <QImage>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#ifndef KORVEL_SOURCE_DIR
#error "KORVEL_SOURCE_DIR must name the source folder"
#endif
#ifndef KORVEL_BINARY_DIR
#error "KORVEL_BINARY_DIR must name the build folder"
#endif

namespace {

using namespace TimelineTest;
namespace fs = std::filesystem;

std::shared_ptr<Edit::Object> place(const wchar_t* effect, int layer, int start, int end) {
    Edit::UpdateSection section(edit());
    section.layerRefresh = true;
    return section.scene().createObject(effect, layer, start, end);
}

// The child's part: only under the parent's display.
TEST(TimelineScreenshotScene, DISABLED_DrawsEveryObjectKind) {
    const char* file = std::getenv("KORVEL_TIMELINE_SHOT");
    if (!file)
        GTEST_SKIP() << "run by TimelineScreenshot under a virtual display";
    runInProgram([&] {
        auto& t = timeline();
        {
            Edit::UpdateSection section(edit());
            section.scene().width = 640;
            section.scene().height = 360;
        }
        auto video = place(Effect::BuiltinName::FigureLoad, 0, 0, 119);
        {
            Edit::UpdateSection section(edit());
            video->boundaries = {40, 80};
        }
        // A tone that swells and fades twice, dropped as a file so that its waveform shows.
        ::Test::TempDir sounds("korvel-timeline-shot-sound");
        const uint32_t rate = 8000;
        std::vector<int16_t> samples(rate * 4);
        for (size_t i = 0; i < samples.size(); ++i) {
            const double t = static_cast<double>(i) / rate;
            samples[i] = static_cast<int16_t>(30000 * std::fabs(std::sin(M_PI * t / 2)) * std::sin(2 * M_PI * 220 * t));
        }
        const std::string sound = (sounds / "tone.wav").string();
        ::Test::writeFile(sound, ::Test::pcm16Wave(rate, 1, samples));
        edit().layerObjectMoveSnap = 0;
        setZoom(30000); // 3 pixels a frame: the waveform's shape shows
        dropFiles({sound}, areaPoint(30, 1, 0));
        ASSERT_EQ(objectsOn(1).size(), 1u);
        waitForWaveform(*objectsOn(1)[0]);
        place(Effect::BuiltinName::BokashiFilter, 2, 60, 159);
        place(Effect::BuiltinName::GroupControl, 3, 20, 179);
        place(Effect::BuiltinName::FigureLoad, 4, 10, 89);
        t.tempoGrid = 1;
        edit().selectObject(video, true);
        edit().setCurrentFrame(100);
        t.refreshView(-1);
        t.procPaint();
        pump();
        EXPECT_TRUE(saveScreen(file));
        // The selected video bar in its solid colour, where the window draws it.
        QImage picture(QString::fromLocal8Bit(file));
        ASSERT_FALSE(picture.isNull());
        const QImage drawn = t.renderWindow().windowTarget->image();
        for (int frame : {50, 100}) {
            const QPoint at = areaPoint(frame, 0, 0) + QPoint(0, 4);
            const QPoint onScreen = mainSurface()->mapToGlobal(at);
            EXPECT_EQ(QColor(picture.pixel(onScreen)).rgb(), QColor(drawn.pixel(at)).rgb()) << frame;
        }
    });
}

TEST(TimelineScreenshot, ATimelineOfEveryObjectKindUnderAVirtualDisplay) {
    const fs::path shots = fs::path(KORVEL_BINARY_DIR) / "screenshots";
    fs::create_directories(shots);
    const fs::path file = shots / "timeline.png";
    fs::remove(file);
    if (!runUnderDisplay("TimelineScreenshotScene.*", {{"KORVEL_TIMELINE_SHOT", QString::fromStdString(file.string())}}))
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    EXPECT_TRUE(fs::exists(file)) << file;
}

} // namespace
