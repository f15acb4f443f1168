// The preview window as a user meets it: the main window made by the entry function, a real project,
// Qt input on the window. A red square is dragged by its anchor; its X follows the mouse by the world
// distance of the pixels moved, as one undo step, and the next frame shows it there.

#include "app/entry.h"
#include "core/singleton.h"
#include "edit/edit_command.h"
#include "edit/edit_service.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "edit/undo_service.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "platform/draw/bitmap.h"
#include "platform/window/frame_window.h"
#include "platform/window/message_loop.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_thread.h"
#include "tests/ui/preview/preview_window.h"
#include "ui/preview/preview_edit_component.h"
#include "window/window_service.h"
#include "media/render_target_window.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

namespace {

using PreviewTest::findItem;
using PreviewTest::mouseMove;
using PreviewTest::runProgram;

double xOf(const Edit::Object& object) {
    return static_cast<Effect::EffectItemNumber*>(findItem(object, L"X"))->getUnitValue(0);
}
double yOf(const Edit::Object& object) {
    return static_cast<Effect::EffectItemNumber*>(findItem(object, L"Y"))->getUnitValue(0);
}

// The centre column of the red pixels of the frame on show (-1 when none).
double redCentre(const QImage& image) {
    long long sum = 0, count = 0;
    const int y = image.height() / 2;
    for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        if (qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60) {
            sum += x;
            ++count;
        }
    }
    return count ? double(sum) / double(count) + 0.5 : -1;
}

struct Scene {
    Edit::EditService* edit = nullptr;
    Component::PreviewEditComponent* preview = nullptr;
    std::shared_ptr<Edit::Object> square;
    QWidget* widget = nullptr;
};

// A 640 x 360 scene with a red 100 x 100 "図形" square under "標準描画" at X 0, preview at fit, and
// the first frame with its anchors on show.
bool makeScene(Scene& s) {
    s.edit = System::Singleton<Edit::EditService>::instance();
    s.preview = Component::PreviewEditComponent::current();
    if (!s.edit || !s.preview)
        return false;
    if (!PreviewTest::newProject640x360(*s.edit))
        return false;
    s.square = Edit::EditCommand::createObject(*s.edit, L"図形", 0, 0, [](const auto& object, Edit::UpdateSection&) {
        findItem(*object, L"図形の種類")->fromString("四角形");
        findItem(*object, L"色")->fromString("ff0000");
    });
    if (!s.square || !findItem(*s.square, L"X"))
        return false;
    s.preview->displayZoom = 0;
    s.widget = Platform::windowWidget(Platform::mainWindow());
    s.edit->setCurrentFrame(0);
    // The first frame waits for the GPU driver's first programs; a busy machine may take long.
    const bool shown = ::Test::pumpUntil(
        [&] {
            return s.preview->preview.hasBitmap() && !s.preview->preview.video.displayed.empty() &&
                   redCentre(s.preview->preview.bitmap->image()) > 0;
        },
        60000);
    if (!shown) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(::Test::appDataDir() / "Log", ec))
            ADD_FAILURE() << ::Test::readFile(entry.path());
    }
    if (!shown)
        ADD_FAILURE() << "bitmap " << s.preview->preview.hasBitmap() << " anchors "
                      << s.preview->preview.video.displayed.size() << " hidden " << s.preview->isHidden() << " red "
                      << (s.preview->preview.hasBitmap() ? redCentre(s.preview->preview.bitmap->image()) : -2)
                      << " video " << s.preview->preview.video.fullRect.w << "x" << s.preview->preview.video.fullRect.h;
    return shown;
}

// Where fit puts the 640 x 360 frame in the video control: the width it is drawn at, by hand.
// X holds hundredths, and each move of a drag is rounded to them on its own, so a drag lands within
// a tenth of its screen distance (a screen pixel is most of a scene pixel here).
double storedX(double x) {
    return std::round(x * 100) / 100;
}
constexpr double DragRounding = 0.1;

double fitWidth(const Component::PreviewVideoControl& video) {
    const int W = video.fullRect.w, H = video.fullRect.h;
    return 640.0 * H > 360.0 * W ? double(W) : double(640 * H / 360);
}

QPoint squareCentre(const Component::PreviewVideoControl& video) {
    const int W = video.fullRect.w, H = video.fullRect.h;
    return {video.fullRect.x + W / 2, video.fullRect.y + H / 2};
}

// Runs body in one run of the program on the square's scene; no box may be shown.
void runOnScene(const std::function<void(Scene&)>& body) {
    ::Test::ensureUiThread();
    ::Test::BoxAnswerer boxes;
    bool ran = false;
    runProgram([&] {
        Scene s;
        ASSERT_TRUE(makeScene(s));
        body(s);
        ran = true;
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(boxes.count(), 0u);
}

TEST(PreviewDrag, TheSquareFollowsTheMouseByTheWorldDistanceAsOneUndoStep) {
    runOnScene([](Scene& s) {
        auto& video = s.preview->preview.video;
        // The preview draws the frame at fit: 50 screen pixels are 50 x 640 / (drawn width) scene
        // pixels, and a plain object at Z 0 moves one scene pixel per unit of X (the preview's width
        // depends on the windows docked beside it). The steps below start from where X is.
        const double drawn = storedX(50 * 640 / fitWidth(video));
        auto* undo = System::Singleton<Undo::UndoService>::instance();
        const size_t stepsBefore = undo->getHistory()->steps.size();
        const QPoint start = squareCentre(video);
        QTest::mousePress(s.widget, Qt::LeftButton, Qt::NoModifier, start);
        for (int i = 1; i <= 5; ++i)
            mouseMove(s.widget, start + QPoint(10 * i, 0));
        QTest::mouseRelease(s.widget, Qt::LeftButton, Qt::NoModifier, start + QPoint(50, 0));
        EXPECT_NEAR(xOf(*s.square), drawn, DragRounding);
        EXPECT_NEAR(yOf(*s.square), 0, 0.02);
        const double expected = xOf(*s.square);
        EXPECT_EQ(undo->getHistory()->steps.size(), stepsBefore + 1);
        // The next frame shows the square there.
        EXPECT_TRUE(::Test::pumpUntil([&] {
            return std::fabs(redCentre(s.preview->preview.bitmap->image()) - (320 + expected)) < 1.0;
        })) << redCentre(s.preview->preview.bitmap->image());

        // With Shift held a diagonal drag changes X only.
        const QPoint moved = squareCentre(video) + QPoint(int(std::lround(50 * fitWidth(video) / 640 * expected / 50)), 0);
        QTest::keyPress(s.widget, Qt::Key_Shift);
        QTest::mousePress(s.widget, Qt::LeftButton, Qt::ShiftModifier, moved);
        for (int i = 1; i <= 5; ++i)
            mouseMove(s.widget, moved + QPoint(6 * i, 4 * i), Qt::ShiftModifier);
        QTest::mouseRelease(s.widget, Qt::LeftButton, Qt::ShiftModifier, moved + QPoint(30, 20));
        QTest::keyRelease(s.widget, Qt::Key_Shift);
        EXPECT_NEAR(xOf(*s.square), storedX(expected + 30 * 640 / fitWidth(video)), DragRounding);
        EXPECT_NEAR(yOf(*s.square), 0, 0.02);
        const double shifted = xOf(*s.square);

        // Keypad 4 during a drag lowers X by "MediaMoveDelta", inside the same undo step.
        s.edit->mediaMoveDelta = 7;
        const QPoint now = squareCentre(video) + QPoint(int(std::lround(shifted * fitWidth(video) / 640)), 0);
        QTest::mousePress(s.widget, Qt::LeftButton, Qt::NoModifier, now);
        mouseMove(s.widget, now + QPoint(0, 10));
        mouseMove(s.widget, now);
        QTest::keyClick(s.widget, Qt::Key_4, Qt::KeypadModifier);
        QTest::mouseRelease(s.widget, Qt::LeftButton, Qt::NoModifier, now);
        EXPECT_NEAR(xOf(*s.square), shifted - 7, 0.03);
        EXPECT_NEAR(yOf(*s.square), 0, 0.02);
        undo->undo();
        EXPECT_NEAR(xOf(*s.square), shifted, 0.03);

        // Undo restores X step by step, and the picture follows.
        undo->undo();
        EXPECT_NEAR(xOf(*s.square), expected, 0.02);
        undo->undo();
        EXPECT_NEAR(xOf(*s.square), 0, 0.02);
        s.edit->setCurrentFrame(0);
        EXPECT_TRUE(::Test::pumpUntil(
            [&] { return std::fabs(redCentre(s.preview->preview.bitmap->image()) - 320) < 1.0; }));
        // The XY grid's lines come with the next frame's anchors.
        auto gridLines = [&] {
            return std::count_if(video.displayed.items.begin(), video.displayed.items.end(),
                                 [](const auto& item) { return item->kind == Anchor::KindGridLine; });
        };
        EXPECT_EQ(gridLines(), 0);
        Edit::EditCommand::setGridXY(*s.edit, true);
        // 640 x 360 with the scene's intervals of 200: x at 0, ±200 (2 × 200 > 320), y at 0 only; the
        // scene's custom lines 16 and -16 on both axes.
        EXPECT_TRUE(::Test::pumpUntil([&] { return gridLines() == 3 + 1 + 2 + 2; })) << gridLines();

        // A picture of the window for people to look at: the square moved back, its anchor and the grid.
        s.edit->setFocusObject(s.square);
        ::Test::pumpUntil([&] { return false; }, 500);
        const std::filesystem::path shots = std::filesystem::path(KORVEL_BINARY_DIR) / "screenshots";
        std::filesystem::create_directories(shots);
        Window::WindowService::current()->windowTarget->image().save(
            QString::fromStdString((shots / "preview_anchors_offscreen.png").string()), "PNG");
        Edit::EditCommand::setGridXY(*s.edit, false);
    });
}

// A figure of colour on layer at X x (scene pixels), made as the square is.
std::shared_ptr<Edit::Object> addFigureAt(Edit::EditService& edit, int layer, const char* colour, int x) {
    return Edit::EditCommand::createObject(edit, L"図形", layer, 0, [&](const auto& object, Edit::UpdateSection&) {
        findItem(*object, L"図形の種類")->fromString("四角形");
        findItem(*object, L"色")->fromString(colour);
        findItem(*object, L"X")->fromString(std::to_string(x));
    });
}

TEST(PreviewDrag, AnObjectDraggedWithOthersSelectedMovesThemAllAsOneUndoStep) {
    runOnScene([](Scene& s) {
        auto blue = addFigureAt(*s.edit, 1, "0000ff", -200);
        auto green = addFigureAt(*s.edit, 2, "00ff00", 200);
        ASSERT_TRUE(blue && green);
        auto& video = s.preview->preview.video;
        auto anchorsOf = [&](const Edit::Object& object) {
            return std::count_if(video.displayed.items.begin(), video.displayed.items.end(),
                                 [&](const auto& item) { return item->object.get() == &object; });
        };
        ASSERT_TRUE(::Test::pumpUntil([&] { return anchorsOf(*blue) > 0 && anchorsOf(*green) > 0; }, 60000));
        ASSERT_NEAR(xOf(*blue), -200, 0.02);
        // Scene pixels per screen pixel on each axis. The picture is drawn at whole pixels on both,
        // so the two differ a little, by the most when the width is the side that fits.
        const double perPixelX = 640 / double(video.imageRect.width());
        const double perPixelY = 360 / double(video.imageRect.height());
        const QPoint centre = squareCentre(video);
        auto screenX = [&](double x) { return int(std::lround(x / perPixelX)); };

        // With Ctrl held (the preview keeps a selection made on its anchors while Ctrl is down),
        // clicks on the blue and red squares select both; the green one stays out. The red one is
        // clicked off its middle, so the press there later is no double click.
        const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
        QTest::keyPress(s.widget, Qt::Key_Control);
        for (int x : {-200, 0}) {
            const QPoint at = centre + QPoint(screenX(x), 0) + QPoint(20, 20);
            mouseMove(s.widget, at, ctrl);
            QTest::mousePress(s.widget, Qt::LeftButton, ctrl, at);
            QTest::mouseRelease(s.widget, Qt::LeftButton, ctrl, at);
        }
        ASSERT_TRUE(s.square->selected);
        ASSERT_TRUE(blue->selected);
        ASSERT_FALSE(green->selected);

        // The red square dragged 50 px right and 20 px up: both selected squares move by the same
        // world distance, each through its own anchor.
        auto* undo = System::Singleton<Undo::UndoService>::instance();
        const size_t stepsBefore = undo->getHistory()->steps.size();
        QTest::mousePress(s.widget, Qt::LeftButton, ctrl, centre);
        for (int i = 1; i <= 5; ++i)
            mouseMove(s.widget, centre + QPoint(10 * i, -4 * i), ctrl);
        QTest::mouseRelease(s.widget, Qt::LeftButton, ctrl, centre + QPoint(50, -20));
        QTest::keyRelease(s.widget, Qt::Key_Control);
        // Each of the five steps is stored to two decimals.
        const double dx = 50 * perPixelX, dy = -20 * perPixelY;
        EXPECT_NEAR(xOf(*s.square), dx, 0.03);
        EXPECT_NEAR(yOf(*s.square), dy, 0.03);
        EXPECT_NEAR(xOf(*blue), -200 + dx, 0.03);
        EXPECT_NEAR(yOf(*blue), dy, 0.03);
        EXPECT_NEAR(xOf(*green), 200, 1e-9);
        EXPECT_NEAR(yOf(*green), 0, 1e-9);
        EXPECT_EQ(undo->getHistory()->steps.size(), stepsBefore + 1);
        undo->undo();
        EXPECT_NEAR(xOf(*s.square), 0, 0.02);
        EXPECT_NEAR(xOf(*blue), -200, 0.02);
        EXPECT_NEAR(yOf(*blue), 0, 0.02);
    });
}

} // namespace
