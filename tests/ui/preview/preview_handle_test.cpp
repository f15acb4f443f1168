// The handles the preview shows for the focus object, used as a user uses them on the main window
// made by the entry function: a size corner of a picture, the crop handle of "クリッピング", and the
// section points of an object moving between two points (Ctrl-drag, double click).

#include "app/entry.h"
#include "core/singleton.h"
#include "core/text.h"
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
#include "plugin/module_service.h"
#include "script/script_effect.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_thread.h"
#include "tests/ui/preview/preview_window.h"
#include "ui/preview/preview_edit_component.h"
#include "window/window_service.h"
#include "media/render_target_window.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using PreviewTest::findItem;
using PreviewTest::mouseMove;
using PreviewTest::runProgram;

Effect::EffectItemNumber* number(const Edit::Object& object, const wchar_t* label) {
    return dynamic_cast<Effect::EffectItemNumber*>(findItem(object, label));
}

// A press at from, five even steps to to, a release there.
void dragBy(QWidget* widget, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::mousePress(widget, Qt::LeftButton, modifiers, from);
    for (int i = 1; i <= 5; ++i)
        mouseMove(widget, from + (to - from) * i / 5, modifiers);
    QTest::mouseRelease(widget, Qt::LeftButton, modifiers, to);
}

struct Preview {
    Edit::EditService* edit = nullptr;
    Component::PreviewEditComponent* component = nullptr;
    QWidget* widget = nullptr;

    Component::PreviewVideoControl& video() { return component->preview.video; }
    // The anchors on show of object, of kind (0: any) and section (-1: any).
    std::vector<Anchor::AnchorItem*> anchors(const Edit::Object& object, int kind, int32_t section = -1) {
        std::vector<Anchor::AnchorItem*> found;
        for (auto& item : video().displayed.items)
            if (item->object.get() == &object && (kind == 0 || item->kind == kind) &&
                (section < 0 || item->section == section) && !item->screenPoints.empty())
                found.push_back(item.get());
        return found;
    }
    // Where a control point of the video control is on the main window.
    QPoint at(const Anchor::Point2& p) {
        return {video().fullRect.x + int(std::lround(p.x)), video().fullRect.y + int(std::lround(p.y))};
    }
    // The frame on show.
    QImage picture() { return component->preview.bitmap->image(); }
    // Scene pixels per screen pixel across and down: the picture is drawn at whole pixels on both
    // axes, so the two differ a little.
    double scale() {
        const auto rect = video().imageRect;
        return 640.0 / double(rect.right - rect.left);
    }
    double scaleY() {
        const auto rect = video().imageRect;
        return 360.0 / double(rect.bottom - rect.top);
    }
};

// The box around the pixels of the frame on show that match colour (left, top, right, bottom; right
// and bottom exclusive), empty when none.
QRect extent(const QImage& image, QRgb colour) {
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - qRed(colour)) < 40 && std::abs(qGreen(p) - qGreen(colour)) < 40 &&
                std::abs(qBlue(p) - qBlue(colour)) < 40) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
        }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Parts of one run of the program; each starts from the project as the one before left it.
void sizeCorner(Preview& p, const std::filesystem::path& picture, Undo::UndoService& undo);
void cropHandle(Preview& p, Undo::UndoService& undo);
void sectionPoints(Preview& p);
void scriptPoint(Preview& p);

TEST(PreviewHandles, SizeCornerCropHandleAndSectionPointsOnTheMainWindow) {
    ::Test::ensureUiThread();
    ::Test::BoxAnswerer boxes;
    ::Test::TempDir folder;
    // A filter script with two points of its own; the trust question is answered yes.
    ::Test::writeFile(::Test::appDataDir() / "Script" / "handle_points.anm2",
                      "--value@pos:Points,{-40,0,40,0};\nobj.setanchor(\"pos\", 2, \"line\")\n");
    auto& trust = Plugin::ModuleService::dialog();
    const auto savedTrust = trust;
    trust = [](const Plugin::ModuleService::Question&) { return true; };
    const auto png = folder / "green.png";
    QImage green(100, 60, QImage::Format_RGB32);
    green.fill(qRgb(0, 200, 0));
    ASSERT_TRUE(green.save(QString::fromStdString(png.string()), "PNG"));
    bool ran = false;
    runProgram([&] {
        Preview p;
        p.edit = System::Singleton<Edit::EditService>::instance();
        p.component = Component::PreviewEditComponent::current();
        auto* undo = System::Singleton<Undo::UndoService>::instance();
        ASSERT_TRUE(p.edit && p.component && undo);
        ASSERT_TRUE(PreviewTest::newProject640x360(*p.edit));
        p.component->displayZoom = 0;
        p.widget = Platform::windowWidget(Platform::mainWindow());
        {
            SCOPED_TRACE("size corner");
            sizeCorner(p, png, *undo);
        }
        {
            SCOPED_TRACE("crop handle");
            cropHandle(p, *undo);
        }
        {
            SCOPED_TRACE("section points");
            sectionPoints(p);
        }
        {
            SCOPED_TRACE("script point");
            scriptPoint(p);
        }
        ran = true;
    });
    trust = savedTrust;
    std::filesystem::remove(::Test::appDataDir() / "Script" / "handle_points.anm2");
    EXPECT_TRUE(ran);
    EXPECT_EQ(boxes.count(), 0u);
}

// A picture file has no size item of its own: its corners change "拡大率". The lower right corner
// dragged to twice its distance from the upper left one doubles it; the upper left stays put.
void sizeCorner(Preview& p, const std::filesystem::path& picture, Undo::UndoService& undo) {
    auto image = Edit::EditCommand::createObject(*p.edit, L"画像ファイル", 1, 0, [&](const auto& object, Edit::UpdateSection&) {
        findItem(*object, L"ファイル")->setFilePath(picture.wstring().c_str());
        findItem(*object, L"X")->fromString("-150");
        findItem(*object, L"Y")->fromString("-60");
    });
    ASSERT_TRUE(image);
    p.edit->setFocusObject(image);
    p.edit->setCurrentFrame(0);
    // The first frame waits for the GPU driver's first programs; a busy machine may take long.
    const bool shown = ::Test::pumpUntil(
        [&] { return p.component->preview.hasBitmap() && p.anchors(*image, Anchor::KindCorner).size() == 4; }, 60000);
    if (!shown) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(::Test::appDataDir() / "Log", ec))
            ADD_FAILURE() << ::Test::readFile(entry.path());
    }
    ASSERT_TRUE(shown) << "bitmap " << p.component->preview.hasBitmap() << " anchors " << p.video().displayed.size()
                       << " hidden " << p.component->isHidden();
    auto corner = [&](uint32_t bits) -> Anchor::AnchorItem* {
        for (Anchor::AnchorItem* item : p.anchors(*image, Anchor::KindCorner))
            if ((item->flags & 0x1e0) == bits)
                return item;
        return nullptr;
    };
    // On the picture (y down) the corner of (w/2, h/2) is the lower right one.
    Anchor::AnchorItem* lowerRight = corner(0x120);
    Anchor::AnchorItem* upperLeft = corner(0xa0);
    ASSERT_TRUE(lowerRight && upperLeft);
    EXPECT_EQ(lowerRight->flags & 0x400000u, 0u); // the zoom, not an input's size
    const Anchor::Point2 a = lowerRight->screenPoints[0], c = upperLeft->screenPoints[0];
    const QRect before = extent(p.picture(), qRgb(0, 200, 0));
    ASSERT_FALSE(before.isEmpty());
    const size_t steps = undo.getHistory()->steps.size();
    dragBy(p.widget, p.at(a), p.at({c.x + 2 * (a.x - c.x), c.y + 2 * (a.y - c.y)}));
    // The corner lands on a whole pixel: the size is within a pixel's share of twice.
    const double zoom = number(*image, L"拡大率")->getUnitValue(0);
    EXPECT_NEAR(zoom, 200, 200 * 1.0 / std::min(a.x - c.x, a.y - c.y));
    EXPECT_EQ(undo.getHistory()->steps.size(), steps + 1);
    // The next frame: twice as large, its upper left corner where it was.
    ASSERT_TRUE(::Test::pumpUntil([&] {
        const QRect now = extent(p.picture(), qRgb(0, 200, 0));
        return !now.isEmpty() && std::abs(now.width() - 2 * before.width()) <= 2;
    })) << extent(p.picture(), qRgb(0, 200, 0)).width() << " " << before.width();
    const QRect after = extent(p.picture(), qRgb(0, 200, 0));
    EXPECT_NEAR(after.left(), before.left(), 1);
    EXPECT_NEAR(after.top(), before.top(), 1);
    EXPECT_NEAR(after.height(), 2 * before.height(), 2);
    undo.undo();
    EXPECT_DOUBLE_EQ(number(*image, L"拡大率")->getUnitValue(0), 100);
    EXPECT_DOUBLE_EQ(number(*image, L"X")->getUnitValue(0), -150);
}

// The left crop handle of a red square dragged right: "左" takes the whole scene pixels the mouse
// covered, and the next frame shows the square's left edge moved by as many.
void cropHandle(Preview& p, Undo::UndoService& undo) {
    auto square = Edit::EditCommand::createObject(*p.edit, L"図形", 2, 0, [](const auto& object, Edit::UpdateSection&) {
        findItem(*object, L"図形の種類")->fromString("四角形");
        findItem(*object, L"色")->fromString("ff0000");
        findItem(*object, L"X")->fromString("150");
        findItem(*object, L"Y")->fromString("60");
    });
    ASSERT_TRUE(square);
    Edit::EditCommand::setEffect(*p.edit, square, L"クリッピング", nullptr, false);
    Effect::EffectItemNumber* left = number(*square, L"左");
    ASSERT_TRUE(left);
    p.edit->setFocusObject(square);
    p.edit->setCurrentFrame(0);
    ASSERT_TRUE(::Test::pumpUntil([&] { return p.anchors(*square, Anchor::KindClipPoint).size() == 4; }));
    Anchor::AnchorItem* handle = nullptr;
    for (Anchor::AnchorItem* item : p.anchors(*square, Anchor::KindClipPoint))
        if (!handle || item->screenPoints[0].x < handle->screenPoints[0].x)
            handle = item;
    const QRect before = extent(p.picture(), qRgb(255, 0, 0));
    ASSERT_FALSE(before.isEmpty());
    // The handle sits on the square's left edge, halfway down.
    const auto rect = p.video().imageRect;
    EXPECT_NEAR(handle->screenPoints[0].x, rect.left + before.left() / p.scale(), 1.5);
    EXPECT_NEAR(handle->screenPoints[0].y, rect.top + (before.top() + before.bottom() + 1) / 2.0 / p.scaleY(), 1.5);
    const QPoint from = p.at(handle->screenPoints[0]);
    dragBy(p.widget, from, from + QPoint(13, 0));
    const double moved = 13 * p.scale();
    EXPECT_EQ(left->getUnitValue(0), std::round(left->getUnitValue(0))); // whole pixels
    EXPECT_NEAR(left->getUnitValue(0), moved, 0.5 + 1e-9);
    EXPECT_TRUE(::Test::pumpUntil([&] {
        const QRect now = extent(p.picture(), qRgb(255, 0, 0));
        return !now.isEmpty() && now.left() == before.left() + int(left->getUnitValue(0));
    })) << extent(p.picture(), qRgb(255, 0, 0)).left() << " " << before.left() << " " << left->getUnitValue(0);
    EXPECT_EQ(extent(p.picture(), qRgb(255, 0, 0)).right(), before.right());
    undo.undo();
    EXPECT_DOUBLE_EQ(left->getUnitValue(0), 0);
}

// A blue square moving from X -250 to X -50 over its length. With Ctrl a section point drags the
// whole object (both points); without, only its own point. A double click on the end point's
// anchor moves the cursor to the object's last frame.
void sectionPoints(Preview& p) {
    auto square = Edit::EditCommand::createObject(*p.edit, L"図形", 3, 0, [](const auto& object, Edit::UpdateSection&) {
        findItem(*object, L"図形の種類")->fromString("四角形");
        findItem(*object, L"色")->fromString("0000ff");
        findItem(*object, L"X")->fromString("-250,-50,直線移動,0");
        findItem(*object, L"Y")->fromString("100");
    });
    ASSERT_TRUE(square);
    Effect::EffectItemNumber* x = number(*square, L"X");
    // The other objects' corners are snap targets; these drags are about the points alone.
    const int snap = p.edit->anchorObjectMoveSnap;
    p.edit->anchorObjectMoveSnap = 0;
    p.edit->setFocusObject(square);
    p.edit->setCurrentFrame(0);
    auto sectionAnchor = [&](int32_t section) -> Anchor::AnchorItem* {
        auto found = p.anchors(*square, Anchor::KindOutline, section);
        return found.empty() ? nullptr : found.front();
    };
    ASSERT_TRUE(::Test::pumpUntil([&] { return sectionAnchor(0) && sectionAnchor(1); }));
    EXPECT_NE(sectionAnchor(0)->flags & 0x80000u, 0u);

    const double step = 20 * p.scale();
    QPoint start = p.at({sectionAnchor(0)->screenData.x, sectionAnchor(0)->screenData.y});
    QTest::keyPress(p.widget, Qt::Key_Control);
    dragBy(p.widget, start, start + QPoint(20, 0), Qt::ControlModifier);
    QTest::keyRelease(p.widget, Qt::Key_Control);
    EXPECT_NEAR(x->getUnitValue(0), -250 + step, 0.02);
    EXPECT_NEAR(x->getUnitValue(1), -50 + step, 0.02);

    // Without Ctrl the start point alone.
    ASSERT_TRUE(::Test::pumpUntil([&] {
        auto* a = sectionAnchor(0);
        return a && std::fabs(a->screenData.x - float(start.x() + 20 - p.video().fullRect.x)) < 1.5f;
    }));
    start = p.at({sectionAnchor(0)->screenData.x, sectionAnchor(0)->screenData.y});
    dragBy(p.widget, start, start + QPoint(20, 0));
    EXPECT_NEAR(x->getUnitValue(0), -250 + 2 * step, 0.03);
    EXPECT_NEAR(x->getUnitValue(1), -50 + step, 0.02);

    // A picture of the window for people to look at: the moving square's section points (the shown
    // section's first in AnchorIn, the next in AnchorOut), its motion path, corners and centre.
    ::Test::pumpUntil([&] { return false; }, 300);
    const std::filesystem::path shots = std::filesystem::path(KORVEL_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(shots);
    Window::WindowService::current()->windowTarget->image().save(
        QString::fromStdString((shots / "preview_sections_offscreen.png").string()), "PNG");

    // A double click on the end point's anchor.
    ASSERT_TRUE(::Test::pumpUntil([&] { return sectionAnchor(1) != nullptr; }));
    const QPoint end = p.at({sectionAnchor(1)->screenData.x, sectionAnchor(1)->screenData.y});
    EXPECT_NE(p.edit->currentScene().cursorFrame, square->end);
    QTest::mouseClick(p.widget, Qt::LeftButton, Qt::NoModifier, end);
    QTest::mouseClick(p.widget, Qt::LeftButton, Qt::NoModifier, end);
    EXPECT_EQ(p.edit->currentScene().cursorFrame, square->end);
    p.edit->anchorObjectMoveSnap = snap;
}

// A script filter's obj.setanchor point: dragging the second of its two points writes the script's
// "pos" value, in the object's own pixels.
void scriptPoint(Preview& p) {
    auto square = Edit::EditCommand::createObject(*p.edit, L"図形", 4, 0, [](const auto& object, Edit::UpdateSection&) {
        findItem(*object, L"X")->fromString("200");
        findItem(*object, L"Y")->fromString("-120");
    });
    ASSERT_TRUE(square);
    Edit::EditCommand::setEffect(*p.edit, square, L"handle_points", nullptr, false);
    std::shared_ptr<Effect::ScriptEffect> script;
    for (const auto& effect : square->effects)
        if (auto s = std::dynamic_pointer_cast<Effect::ScriptEffect>(effect))
            script = s;
    ASSERT_TRUE(script) << "the script filter was not placed";
    auto* pos = dynamic_cast<Effect::EffectItemString*>(script->findItem("@local pos"));
    if (!pos)
        pos = dynamic_cast<Effect::EffectItemString*>(script->findItem("pos"));
    ASSERT_TRUE(pos);
    p.edit->setFocusObject(square);
    p.edit->setCurrentFrame(0);
    auto point = [&](int32_t index) -> Anchor::AnchorItem* {
        for (Anchor::AnchorItem* item : p.anchors(*square, Anchor::KindControlPoint, index))
            if (item->effect == script)
                return item;
        return nullptr;
    };
    ASSERT_TRUE(::Test::pumpUntil([&] { return point(1) != nullptr; }));
    // Point 1 stands at (40, 0) of the square's centre.
    const auto rect = p.video().imageRect;
    EXPECT_NEAR(point(1)->screenPoints[0].x, rect.left + (320 + 200 + 40) / p.scale(), 1.0);
    EXPECT_NEAR(point(1)->screenPoints[0].y, rect.top + (180 - 120) / p.scaleY(), 1.0);
    const QPoint from = p.at(point(1)->screenPoints[0]);
    dragBy(p.widget, from, from + QPoint(10, 6));
    std::vector<double> values;
    for (const auto& part : QString::fromStdWString(pos->text).split(','))
        values.push_back(part.toDouble());
    ASSERT_EQ(values.size(), 4u) << System::toUtf8(pos->text);
    EXPECT_NEAR(values[0], -40, 1e-9);
    EXPECT_NEAR(values[1], 0, 1e-9);
    EXPECT_NEAR(values[2], 40 + 10 * p.scale(), 0.011);
    EXPECT_NEAR(values[3], 6 * p.scaleY(), 0.011);
}

} // namespace
