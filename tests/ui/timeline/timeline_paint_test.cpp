// The object area's pixels where its painter puts them, read from the main window's drawing surface.

#include "tests/ui/timeline/timeline_fixture.h"

#include "core/event_service.h"
#include "core/render_task_type.h"
#include "edit/object.h"
#include "edit/update_section.h"
#include "media/render_target_window.h"
#include "media/style_config.h"
#include "media/style_set.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_thread.h"
#include "tests/support/wave_file.h"
#include "ui/panels/explorer_component.h"

#include <QColor>
#include <QImage>
#include <QTest>

namespace {

using namespace TimelineTest;

QColor style(const char* key, int index = 0) {
    const auto colors = Resource::parseColorList(Media::StyleConfig::readText("Color", key));
    const auto& c = colors.at(index < 0 ? colors.size() - 1 : std::min<size_t>(index, colors.size() - 1));
    return QColor::fromRgbF(c.r, c.g, c.b, c.a);
}

// The colour over the row background of an opaque one (a translucent style colour blends).
QColor over(const QColor& top, const QColor& below) {
    const double a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + below.redF() * (1 - a), top.greenF() * a + below.greenF() * (1 - a),
                            top.blueF() * a + below.blueF() * (1 - a));
}

bool near(const QColor& a, const QColor& b, int tolerance = 2) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// A pixel of the object area: x from its left edge, y from the top of layer's row.
QColor pixel(int x, int layer, int y) {
    auto& t = timeline();
    const QImage image = t.renderWindow().windowTarget->image();
    const auto& area = t.objectArea.fullRect;
    return QColor(image.pixel(area.x + x, area.y + (layer - scene().displayLayer) * t.layerHeight + y));
}

TEST(TimelinePaint, BarsMarksCursorAndTheEndOfTheSceneWhereThePainterPutsThem) {
    runInProgram([] {
        auto& t = timeline();
        setZoom(10000);
        auto plain = addFigure(1, 0, 99);
        auto chosen = addFigure(2, 0, 99);
        {
            Edit::UpdateSection section(edit());
            plain->boundaries = {50};
        }
        edit().selectObject(chosen, true);
        edit().setCurrentFrame(70);
        edit().setCurrentLayer(0);
        t.refreshView(-1);
        pump();
        const int H = t.layerHeight;
        // The selected bar is solid from y = 6; the other runs from the gradient's first colour at its
        // left edge toward its last colour at its right edge.
        EXPECT_TRUE(near(pixel(30, 2, 10), style("ObjectVideoSelect")));
        EXPECT_TRUE(near(pixel(30, 2, H - 1), style("ObjectVideoSelect")));
        EXPECT_FALSE(near(pixel(30, 2, 4), style("ObjectVideoSelect"))) << "above the bar: the row";
        EXPECT_TRUE(near(pixel(0, 1, 12), style("ObjectVideo", 0), 6));
        EXPECT_TRUE(near(pixel(99, 1, 12), style("ObjectVideo", -1), 6));
        // The section mark: a small triangle above the bar at the point's middle pixel (50).
        EXPECT_TRUE(near(pixel(50, 1, 3), over(style("ObjectSection"), style("Layer")), 6));
        EXPECT_FALSE(near(pixel(50, 2, 3), over(style("ObjectSection"), style("Layer")), 6));
        // The cursor frame: a one-pixel line at x = 70 on every row, from y = 1.
        for (int layer : {0, 1, 3})
            EXPECT_TRUE(near(pixel(70, layer, H / 2 + 3), style("FrameCursor"))) << layer;
        // Past the end of the scene (frame 100 on): the cursor layer's colour on its row, the disabled
        // colour on the others, with the guide line at x = 100.
        EXPECT_TRUE(near(pixel(300, 0, H / 2), style("LayerSelect")));
        EXPECT_TRUE(near(pixel(300, 3, H / 2), style("LayerDisable")));
        EXPECT_TRUE(near(pixel(100, 3, H / 2), over(style("GuideLine"), style("LayerDisable")), 6));
        // Rows before the end on a layer without objects: the plain row colour.
        EXPECT_TRUE(near(pixel(30, 3, H / 2), style("Layer")));
    });
}

TEST(TimelinePaint, WaveformsFollowTheSoundAndSwitchColourUnderThePointer) {
    ::Test::TempDir dir("korvel-timeline-wave");
    // Two silent seconds, then two of a full-scale square wave.
    const uint32_t rate = 8000;
    std::vector<int16_t> samples(rate * 4, 0);
    for (uint32_t i = rate * 2; i < samples.size(); ++i)
        samples[i] = (i / 20) % 2 ? int16_t{32767} : int16_t{-32768};
    const std::string path = (dir / "wave.wav").string();
    ::Test::writeFile(path, ::Test::pcm16Wave(rate, 1, samples));
    runInProgram([&] {
        auto& t = timeline();
        edit().layerObjectMoveSnap = 0;
        setZoom(10000);
        dropFiles({path}, areaPoint(0, 1));
        ASSERT_EQ(objectsOn(1).size(), 1u);
        const auto sound = objectsOn(1)[0];
        const int second = scene().rate / scene().scale;
        ASSERT_GE(sound->end, 4 * second - 1);
        waitForWaveform(*sound);
        edit().setFocusObject(nullptr); // the dashed focus outline would cover parts of the columns
        const int H = t.objectArea.rowHeight, loud = 3 * second, quiet = second;
        auto column = [&](int x) {
            std::vector<QColor> pixels;
            for (int y = 0; y < H; ++y)
                pixels.push_back(pixel(x, 1, y));
            return pixels;
        };
        t.displayWaveform = 0;
        repaint();
        const auto loudBare = column(loud), quietBare = column(quiet);
        t.displayWaveform = 1;
        t.displayAbsoluteWaveform = 1;
        repaint();
        // Absolute: the full-scale sound reaches the top of the bar (y = 6) and fills it down to the
        // bottom; nothing above the bar; silence draws nothing at all.
        const auto loudAbsolute = column(loud), quietAbsolute = column(quiet);
        for (int y = 0; y < 6; ++y)
            EXPECT_TRUE(near(loudAbsolute[y], loudBare[y])) << y;
        for (int y = 6; y < H; ++y)
            EXPECT_FALSE(near(loudAbsolute[y], loudBare[y])) << y;
        for (int y = 0; y < H; ++y)
            EXPECT_TRUE(near(quietAbsolute[y], quietBare[y])) << y;
        // Under the pointer the waveform takes the other colour (and the name goes).
        QTest::mouseMove(mainSurface(), areaPoint(loud, 1) + QPoint(0, 200));
        QTest::mouseMove(mainSurface(), areaPoint(loud, 1));
        pump();
        ASSERT_EQ(t.objectArea.hoverMarker.object, sound);
        EXPECT_FALSE(near(pixel(loud, 1, H - 3), loudAbsolute[H - 3], 4));
        QTest::mouseMove(mainSurface(), areaPoint(loud, 1) + QPoint(0, 200));
        pump();

        // While the start is trimmed the picture stays with the sound: the first loud column (2 s)
        // stays where it was, and so it does after the release.
        // The first column from x = 40 that the waveform changes, against the same paint without it.
        auto firstLoud = [&] {
            t.displayWaveform = 0;
            repaint();
            std::vector<QColor> bareRow;
            for (int x = 0; x < 4 * second; ++x)
                bareRow.push_back(pixel(x, 1, H - 3));
            t.displayWaveform = 1;
            repaint();
            for (int x = 40; x < 4 * second - 4; ++x)
                if (!near(pixel(x, 1, H - 3), bareRow[static_cast<size_t>(x)], 4))
                    return x;
            return -1;
        };
        const int boundary = firstLoud();
        EXPECT_NEAR(boundary, 2 * second, 2);
        QWidget* w = mainSurface();
        advanceClickClock();
        QTest::mouseMove(w, areaPoint(0, 1, 1));
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, areaPoint(0, 1, 1));
        advanceClickClock();
        QTest::mouseMove(w, areaPoint(0, 1, 31));
        pump();
        ASSERT_EQ(sound->start, 30);
        EXPECT_EQ(firstLoud(), boundary) << "during the trim";
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, areaPoint(0, 1, 31));
        pump();
        repaint();
        EXPECT_EQ(firstLoud(), boundary) << "after the release";
        t.displayAbsoluteWaveform = 0;
    });
}

// How many pixels of a row of the window image differ from the same pixels of another image.
int changedAlong(const QImage& before, const QImage& after, int y, int x0, int x1) {
    int changed = 0;
    for (int x = x0; x <= x1; ++x)
        changed += !near(QColor(before.pixel(x, y)), QColor(after.pixel(x, y)));
    return changed;
}

QImage windowImage() { return timeline().renderWindow().windowTarget->image(); }

// How many pixels of two pictures of one size differ, leaving out the column skip.
int differing(const QImage& a, const QImage& b, int skip = -1) {
    int changed = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            changed += x != skip && !near(QColor(a.pixel(x, y)), QColor(b.pixel(x, y)));
    return changed;
}

TEST(TimelinePaint, HoverAndFocusOutlinesAndTheRubberBand) {
    runInProgram([] {
        auto& t = timeline();
        setZoom(10000);
        auto object = addFigure(2, 100, 199);
        const int H = t.layerHeight;
        const auto& area = t.objectArea.fullRect;
        const int rowTop = area.y + (2 - scene().displayLayer) * H;
        pump();
        const QImage bare = windowImage();
        // Hover: a 2-pixel outline from y = 6 round the bar; the inside stays.
        QTest::mouseMove(mainSurface(), areaPoint(150, 2) + QPoint(0, 200));
        QTest::mouseMove(mainSurface(), areaPoint(150, 2));
        pump();
        ASSERT_EQ(t.objectArea.hoverMarker.object, object);
        const QImage hovered = windowImage();
        EXPECT_GT(changedAlong(bare, hovered, rowTop + H / 2, area.x + 100, area.x + 101), 0) << "left side";
        EXPECT_GT(changedAlong(bare, hovered, rowTop + H / 2, area.x + 198, area.x + 199), 0) << "right side";
        EXPECT_EQ(changedAlong(bare, hovered, rowTop + H / 2, area.x + 104, area.x + 195), 0) << "inside";
        EXPECT_GT(changedAlong(bare, hovered, rowTop + 6, area.x + 104, area.x + 195), 80) << "top side, solid";
        EXPECT_EQ(changedAlong(bare, hovered, rowTop + 4, area.x + 90, area.x + 210), 0) << "above the bar";
        QTest::mouseMove(mainSurface(), areaPoint(150, 2) + QPoint(0, 200));
        pump();
        ASSERT_FALSE(t.objectArea.hoverMarker.object);

        // Focus: a dashed outline (3 pixels drawn, 3 left out) while the object is not selected.
        edit().setFocusObject(object);
        pump();
        const QImage focused = windowImage();
        const int dashes = changedAlong(bare, focused, rowTop + 6, area.x + 104, area.x + 195);
        EXPECT_GT(dashes, 92 / 4);
        EXPECT_LT(dashes, 92 * 3 / 4);
        EXPECT_EQ(changedAlong(bare, focused, rowTop + H / 2, area.x + 104, area.x + 195), 0) << "inside";
        edit().selectObject(object, true);
        pump();
        EXPECT_EQ(t.objectArea.focusMarker.object, object);
        const QImage selectedBar = windowImage();
        edit().clearSelection(true);
        edit().setFocusObject(nullptr);
        edit().selectObject(object, true);
        pump();
        EXPECT_EQ(changedAlong(selectedBar, windowImage(), rowTop + 6, area.x + 100, area.x + 199), 0)
            << "no outline on a selected object";
        edit().clearSelection(true);
        pump();

        // The rubber band: a dashed 2-pixel rectangle while Ctrl drags over an empty place.
        const QImage before = windowImage();
        QWidget* w = mainSurface();
        const QPoint from = areaPoint(300, 4, 0), to = areaPoint(400, 6, 0);
        advanceClickClock();
        QTest::mouseMove(w, from);
        QTest::keyPress(w, Qt::Key_Control);
        QTest::mousePress(w, Qt::LeftButton, Qt::ControlModifier, from);
        advanceClickClock();
        QTest::mouseMove(w, to);
        pump();
        const QImage banded = windowImage();
        const int top = changedAlong(before, banded, from.y(), from.x() + 4, to.x() - 4);
        EXPECT_GT(top, 92 / 5) << "dashed top side";
        EXPECT_LT(top, 92 * 4 / 5) << "dashed top side";
        EXPECT_EQ(changedAlong(before, banded, (from.y() + to.y()) / 2, from.x() + 4, to.x() - 4), 0) << "inside";
        QTest::mouseRelease(w, Qt::LeftButton, Qt::ControlModifier, to);
        QTest::keyRelease(w, Qt::Key_Control);
        pump();
        EXPECT_EQ(changedAlong(before, windowImage(), from.y(), from.x() + 4, to.x() - 4), 0) << "gone after the release";
    });
}

// Space plays the scene: the player cursor is a one-pixel line at the play position and the line
// of the frame before is put back to what was under it, so the object area differs from the picture
// before playback in that column alone. Nothing reaches the explorer's path box, during playback or
// after it.
TEST(TimelinePaint, PlayerCursorIsOneLineAndLeavesTheOtherWindowsAlone) {
    ShownExplorers explorers;
    runInProgram([] {
        auto& t = timeline();
        auto* explorer = Component::ExplorerComponent::instance(0);
        ASSERT_NE(explorer, nullptr);
        setZoom(10000);
        const auto& area = t.objectArea.fullRect;
        const Window::Rect box = explorer->pathBox.fullRect;
        ASSERT_GT(box.w, 20);
        // Playback runs under the same window columns as the path box, one pixel a frame.
        const int start = box.x + 2;
        ASSERT_LT(start + 200, area.w);
        addFigure(0, 0, start + 600);
        addFigure(2, start + 5, start + 600, {0, 0, 255});
        edit().setFocusObject(nullptr);
        edit().setCurrentFrame(start);
        edit().setCurrentLayer(5);
        t.refreshView(-1);
        pump();
        const QRect areaRect(area.x, area.y, area.w, area.h), boxRect(box.x, box.y, box.w, box.h);
        auto explorerBox = [&] { return explorer->renderWindow().windowTarget->image().copy(boxRect); };
        const QImage before = windowImage().copy(areaRect), boxBefore = explorerBox();

        // The picture the timeline left for a frame some pixels into the playback.
        QImage playing;
        int played = -1;
        auto* events = Event::EventService::current();
        events->addListener(events->videoResultEvent, &playing, [&](Render::RenderTaskType& type, int& frame) {
            if (type == Render::RenderTaskType::Playback && played < 0 && frame >= start + 8) {
                played = frame;
                playing = windowImage().copy(areaRect);
            }
        });
        QTest::keyClick(mainSurface(), Qt::Key_Space);
        const bool reached = ::Test::pumpUntil([&] { return played >= 0; }, 30000);
        const QImage boxPlaying = explorerBox();
        QTest::keyClick(mainSurface(), Qt::Key_Space);
        pump();
        events->removeListener(&playing);
        ASSERT_TRUE(reached) << "playback never reached frame " << start + 8;
        ASSERT_FALSE(scene().playing);

        const int x = t.frameToX(played), H = t.layerHeight;
        EXPECT_EQ(differing(before, playing, x), 0) << "object area pixels changed besides the cursor at x = " << x;
        for (int layer : {0, 1, 2})
            EXPECT_TRUE(near(QColor(playing.pixel(x, layer * H + H / 2)), style("PlayerCursor"))) << layer;
        EXPECT_EQ(differing(boxBefore, boxPlaying), 0) << "the path box during playback";
        EXPECT_EQ(differing(boxBefore, explorerBox()), 0) << "the path box after playback";
        EXPECT_EQ(differing(before, windowImage().copy(areaRect)), 0) << "the object area after playback";
    });
}

} // namespace
