// The preview's player bar and level meter as a user meets them: the program started by its entry
// function, a two-second scene with a sine tone, clicks on the bar's buttons (SDL's dummy sound
// driver plays the sound), the frames, counter, track bar and meter read back from the window.

#include "tests/ui/preview/preview_fixture.h"

#include "core/event_service.h"
#include "core/logger.h"
#include "core/singleton.h"
#include "edit/edit_command.h"
#include "edit/scene.h"
#include "edit/update_section.h"
#include "platform/draw/bitmap.h"
#include "render/render_service.h"
#include "ui/preview/preview_edit_component.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace {

using namespace TimelineTest;
using namespace PreviewTest;

QPoint centreOf(const Window::WindowControl& control) {
    return {control.fullRect.x + control.fullRect.w / 2, control.fullRect.y + control.fullRect.h / 2};
}

void mouseMoveTo(QPoint at, Qt::MouseButton held) {
    QMouseEvent event(QEvent::MouseMove, QPointF(at), mainSurface()->mapToGlobal(QPointF(at)), Qt::NoButton, held,
                      Qt::NoModifier);
    QApplication::sendEvent(mainSurface(), &event);
}

void click(const Window::WindowControl& control) {
    QTest::mouseClick(mainSurface(), Qt::LeftButton, Qt::NoModifier, centreOf(control));
    advanceClickClock();
    pump();
}

// The type-2 frames the preview is handed, in the order they arrive.
struct PlaybackFrames {
    PlaybackFrames() {
        auto* events = Event::EventService::current();
        events->addListener(events->videoResultEvent, this, [this](Render::RenderTaskType& type, int& frame) {
            if (type != Render::RenderTaskType::Playback)
                return;
            auto& preview = *Component::PreviewEditComponent::current();
            frames.push_back(frame);
            // The preview's listener ran first: the bar shows this frame now.
            trackPositions.push_back(preview.player.track.position);
            counters.push_back(shot().copy(toQRect(preview.player.counter.fullRect)));
        });
    }
    ~PlaybackFrames() { Event::EventService::current()->removeListener(this); }
    std::vector<int> frames;
    std::vector<int> trackPositions;
    std::vector<QImage> counters;
};

TEST(PreviewPlayer, PlayPauseAndStopFromTheBarMoveFramesCounterTrackAndMeter) {
    ::Test::TempDir dir("korvel-preview-play");
    const std::string tone = writeSineWave(dir, "tone.wav", 2.0);
    runInProgram([&] {
        auto& preview = *Component::PreviewEditComponent::current();
        auto& player = Render::RenderService::current()->player;
        // The meter shows only playback, so it starts dark and the tone must light it.
        player.levelMeterOnlyPlayback = 1;
        ASSERT_TRUE(makeToneScene(tone));
        ASSERT_GE(scene().lastFrame, 50) << "two seconds of tone";
        auto& meter = preview.levelMeter;
        ASSERT_TRUE(meter.visible);
        EXPECT_FALSE(greenLit(meter)) << "dark before playing";

        PlaybackFrames seen;
        click(preview.player.playButton);
        ASSERT_TRUE(player.isPlaying());
        EXPECT_EQ(preview.player.playButton.toolTipText, L"プレビュー一時停止");
        ASSERT_TRUE(::Test::pumpUntil([&] { return seen.frames.size() >= 12 && greenLit(meter); }, 20000))
            << seen.frames.size() << " frames, meter " << meter.record.left[0];
        EXPECT_GT(meter.record.left[0], -60);
        EXPECT_GT(meter.record.right[0], -60);
        EXPECT_TRUE(std::is_sorted(seen.frames.begin(), seen.frames.end()));
        EXPECT_EQ(std::adjacent_find(seen.frames.begin(), seen.frames.end()), seen.frames.end()) << "no frame twice";
        EXPECT_EQ(seen.trackPositions, seen.frames);
        // The counter's hundredths change from frame to frame (a frame is 3.3 hundredths).
        EXPECT_NE(seen.counters.front(), seen.counters.back());

        // Pause: the cursor stays on the frame playback reached, and that frame stays on show.
        click(preview.player.playButton);
        EXPECT_FALSE(player.isPlaying());
        EXPECT_EQ(preview.player.playButton.toolTipText, L"プレビュー再生");
        const int paused = scene().cursorFrame;
        EXPECT_GE(paused, seen.frames.back());
        EXPECT_GT(paused, 0);
        EXPECT_EQ(preview.player.track.position, paused);
        EXPECT_FALSE(greenLit(meter)) << "the meter falls to -60 when playback ends";

        // Play on from there, then stop: the cursor goes back to where this playback began.
        seen.frames.clear();
        click(preview.player.playButton);
        ASSERT_TRUE(::Test::pumpUntil([&] { return seen.frames.size() >= 4 && greenLit(meter); }, 20000));
        EXPECT_GE(seen.frames.front(), paused);
        click(preview.player.stopButton);
        EXPECT_FALSE(player.isPlaying());
        EXPECT_EQ(scene().cursorFrame, paused);
        EXPECT_EQ(preview.player.track.position, paused);
        for (float v : meter.record.left)
            EXPECT_EQ(v, -60);
        EXPECT_FALSE(greenLit(meter));
        player.levelMeterOnlyPlayback = 0;
    });
}

// The middle of the red pixels of an image, in whole pixels; (-1, -1) when none.
std::pair<int, int> redMiddle(const QImage& image) {
    long long sx = 0, sy = 0, n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60) {
                sx += x;
                sy += y;
                ++n;
            }
        }
    return n ? std::pair{int(sx / n), int(sy / n)} : std::pair{-1, -1};
}

TEST(PreviewPlayer, ACameraShakeScriptMovesThePlayedFramesWithoutWarnings) {
    runInProgram([&] {
        auto& preview = *Component::PreviewEditComponent::current();
        auto& player = Render::RenderService::current()->player;
        setScene640x360();
        // A camera control over the layers below, shaken by the program's camera script, and a red
        // square under it.
        std::shared_ptr<Edit::Object> camera;
        {
            Edit::UpdateSection section(edit());
            section.layerRefresh = true;
            camera = section.scene().createObject(L"カメラ制御", 0, 0, 59);
        }
        Edit::EditCommand::setEffect(edit(), camera, L"手ぶれ", nullptr, false);
        ASSERT_EQ(camera->effects.size(), 2u);
        addFigure(1, 0, 59);
        // From here on: what the camera's frames log.
        auto* logger = System::Singleton<System::Logger>::instance();
        ASSERT_NE(logger, nullptr);
        const int serial = logger->viewSerial();
        edit().setCurrentFrame(0);
        ASSERT_TRUE(::Test::pumpUntil([&] { return preview.preview.hasBitmap(); }, 60000));

        std::vector<std::pair<int, int>> middles;
        auto* events = Event::EventService::current();
        events->addListener(events->videoResultEvent, &middles, [&](Render::RenderTaskType& type, int&) {
            if (type == Render::RenderTaskType::Playback && preview.preview.bitmap)
                middles.push_back(redMiddle(preview.preview.bitmap->image()));
        });
        click(preview.player.playButton);
        ASSERT_TRUE(player.isPlaying());
        const bool played = ::Test::pumpUntil([&] { return middles.size() >= 12; }, 20000);
        click(preview.player.stopButton);
        events->removeListener(&middles);
        ASSERT_TRUE(played) << middles.size() << " frames";
        // The shake (strength 10, a new offset every second frame) keeps the square within 10 scene
        // pixels of the middle, and it moves.
        for (const auto& [x, y] : middles) {
            EXPECT_LE(std::abs(x - 320), 11) << x;
            EXPECT_LE(std::abs(y - 180), 11) << y;
        }
        const std::set<std::pair<int, int>> places(middles.begin(), middles.end());
        EXPECT_GE(places.size(), 3u);
        const auto lines = logger->copyView();
        const size_t added = std::min(lines.size(), size_t(logger->viewSerial() - serial));
        for (size_t i = 0; i < added; ++i)
            EXPECT_LT(lines[i].type->level, System::Log::Warn.level) << lines[i].text;
    });
}

TEST(PreviewPlayer, FrameButtonsStepTheCursorAndAreDisabledAtTheEnds) {
    runInProgram([&] {
        auto& bar = Component::PreviewEditComponent::current()->player;
        addFigure(0, 0, 29);
        edit().setCurrentFrame(0);
        pump();
        EXPECT_FALSE(bar.previousFrameButton.enabled);
        EXPECT_TRUE(bar.nextFrameButton.enabled);
        EXPECT_FALSE(bar.previousSectionButton.enabled) << "no focus object";
        click(bar.nextFrameButton);
        EXPECT_EQ(scene().cursorFrame, 1);
        EXPECT_TRUE(bar.previousFrameButton.enabled);
        edit().setCurrentFrame(scene().lastFrame);
        pump();
        EXPECT_FALSE(bar.nextFrameButton.enabled);
        click(bar.previousFrameButton);
        EXPECT_EQ(scene().cursorFrame, scene().lastFrame - 1);
        EXPECT_EQ(bar.track.position, scene().lastFrame - 1);

        // The range buttons: a start after the present end moves the end to the scene's end; an end
        // before the present start moves the start to 0.
        edit().setCurrentFrame(20);
        pump();
        click(bar.rangeEndButton);
        EXPECT_EQ(scene().rangeStart, 0);
        EXPECT_EQ(scene().rangeEnd, 20);
        edit().setCurrentFrame(25);
        pump();
        click(bar.rangeStartButton);
        EXPECT_EQ(scene().rangeStart, 25);
        EXPECT_EQ(scene().rangeEnd, scene().lastFrame);
        EXPECT_EQ(bar.track.highlightStart2, 25);
        edit().setCurrentFrame(10);
        pump();
        click(bar.rangeEndButton);
        EXPECT_EQ(scene().rangeStart, 0);
        EXPECT_EQ(scene().rangeEnd, 10);
    });
}

TEST(PreviewPlayer, TheZoomOfADragOnTheMagnifier) {
    const struct {
        int start, dy, zoom;
    } rows[] = {{100, -2, 101},  {100, 2, 99},     {100, 0, 100},     {100, -1, 100},
                {100, -200, 270}, {12, 2000, 10}, {3000, -2000, 4000}, {50, -3, 51}};
    for (const auto& row : rows)
        EXPECT_EQ(Component::ZoomButtonControl::dragZoom(row.start, row.dy), row.zoom) << row.start << " " << row.dy;
}

void drag(const Window::WindowControl& control, int dy, Qt::MouseButton button = Qt::LeftButton) {
    const QPoint start = centreOf(control);
    QTest::mousePress(mainSurface(), button, Qt::NoModifier, start);
    for (int i = 1; i <= 4; ++i)
        mouseMoveTo(start + QPoint(0, dy * i / 4), button);
    QTest::mouseRelease(mainSurface(), button, Qt::NoModifier, start + QPoint(0, dy));
    advanceClickClock();
    pump();
}

TEST(PreviewPlayer, TheMagnifierZoomsFromFitAndTheSpeakerSetsTheVolume) {
    runInProgram([&] {
        auto& preview = *Component::PreviewEditComponent::current();
        addFigure(0, 0, 29);
        edit().setCurrentFrame(0);
        ASSERT_TRUE(::Test::pumpUntil([&] { return preview.preview.hasBitmap(); }, 60000));
        preview.displayZoom = 0;
        const int fit = preview.getFitZoom();
        drag(preview.player.zoomButton, -10);
        EXPECT_EQ(preview.displayZoom, Component::ZoomButtonControl::dragZoom(fit, -10));
        EXPECT_GT(preview.displayZoom, fit);
        preview.displayZoom = 0;

        auto& player = Render::RenderService::current()->player;
        player.volume = 100;
        drag(preview.player.volumeButton, 20);
        EXPECT_EQ(player.volume, 90);
        drag(preview.player.volumeButton, -60);
        EXPECT_EQ(player.volume, 100) << "clamped";
        player.volume = 100;
    });
}

TEST(PreviewPlayer, TheCounterTextIsTheTimeOfTheFrame) {
    const struct {
        int frame, rate, scale;
        const wchar_t* text;
    } rows[] = {{45, 30, 1, L"00:00:01.50"},
                {0, 30, 1, L"00:00:00.00"},
                {30000, 30000, 1001, L"00:16:41.00"},
                {108000 + 1830, 30, 1, L"01:01:01.00"}};
    for (const auto& row : rows)
        EXPECT_EQ(Component::TimeCounterControl::text(row.frame, row.rate, row.scale), row.text) << row.frame;
}

} // namespace
