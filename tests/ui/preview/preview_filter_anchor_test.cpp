// The point of a filter placed by an X/Y pair ("画像合成", "マスク", the line and fan clips, the
// displacement map, "部分フィルタ") on the main window made by the entry function: on an object moved
// off the scene's centre, turned, tilted or zoomed, the anchor stands where the point shows on the
// object (the object's world matrix, worked out here from its items), and a drag of it writes the
// X and Y that bring the point under the mouse.

#include "app/entry.h"
#include "core/singleton.h"
#include "edit/edit_command.h"
#include "edit/edit_service.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "edit/update_section.h"
#include "effect/anchor_list.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effect/output_view.h"
#include "media/render_target_window.h"
#include "platform/window/frame_window.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_thread.h"
#include "tests/ui/preview/preview_window.h"
#include "ui/preview/preview_edit_component.h"
#include "window/window_service.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

// Named: the suite's files are built as one unit, whose unnamed namespaces are one.
namespace FilterAnchorTest {

using PreviewTest::findItem;
using PreviewTest::mouseMove;
using PreviewTest::runProgram;

// Where the object stands: the output's items.
struct Placement {
    const char* name;
    double x, y, z;
    double rotationX, rotationY, rotationZ;
    double zoom;             // percent
    double centreX, centreY; // the output's "中心X", "中心Y"
};

// A filter: the effect's name, its X and Y labels, and whether it makes an object of its own (its
// point then lies on the frame, whatever the other objects do).
struct Filter {
    const wchar_t* name;
    const wchar_t* xLabel;
    const wchar_t* yLabel;
    bool ownObject;
};

const Placement placements[] = {
    {"moved", 150, -80, 0, 0, 0, 0, 100, 0, 0},
    {"moved and turned 30°", -170, 60, 0, 0, 0, 30, 100, 0, 0},
    {"moved and zoomed to 150 %", 120, 70, 0, 0, 0, 0, 150, 0, 0},
    {"moved, tilted about X and Y, zoomed, centre offset", -110, -50, 40, 35, -25, 20, 80, 12, -9},
};

const Filter filters[] = {
    {L"画像合成", L"X", L"Y", false},
    {L"マスク", L"X", L"Y", false},
    {L"斜めクリッピング", L"中心X", L"中心Y", false},
    {L"扇クリッピング", L"中心X", L"中心Y", false},
    {L"ディスプレイスメントマップ", L"X", L"Y", false},
    {L"部分フィルタ", L"X", L"Y", true},
};

Effect::EffectItemNumber* numberOf(Effect::EffectBase& effect, const wchar_t* label) {
    for (Effect::EffectItem* item : effect.items)
        if (item->label == label)
            return dynamic_cast<Effect::EffectItemNumber*>(item);
    return nullptr;
}

std::shared_ptr<Effect::EffectBase> effectNamed(const Edit::Object& object, const wchar_t* name) {
    for (const auto& effect : object.effects)
        if (std::wstring(effect->name) == name)
            return effect;
    return nullptr;
}

struct Preview {
    Edit::EditService* edit = nullptr;
    Component::PreviewEditComponent* component = nullptr;
    QWidget* widget = nullptr;

    Component::PreviewVideoControl& video() { return component->preview.video; }
    // The point anchor of effect on show (the point form for "部分フィルタ", which is no filter of an
    // object).
    Anchor::AnchorItem* pointOf(const Effect::EffectBase& effect) {
        for (auto& item : video().displayed.items)
            if (item->effect.get() == &effect &&
                (item->kind == Anchor::KindControlPoint || item->kind == Anchor::KindPoint) &&
                item->section == 100000000 && !item->screenPoints.empty())
                return item.get();
        return nullptr;
    }
    QPoint at(const Anchor::Point2& p) {
        return {video().fullRect.x + int(std::lround(p.x)), video().fullRect.y + int(std::lround(p.y))};
    }
    // Where (x, y) of the object's picture (pixels from its centre, y down) shows in the video
    // control: through the world matrix of a view made of the placement's values.
    Anchor::Point2 reference(const Placement* place, double x, double y) {
        Effect::OutputView view;
        view.targetWidth = 640;
        view.targetHeight = 360;
        if (place) {
            view.position = {float(place->x), float(place->y), float(place->z)};
            view.rotation = {float(place->rotationX), float(place->rotationY), float(place->rotationZ)};
            const float s = float(place->zoom / 100);
            view.scale = {s, s, s};
            view.centre = {float(place->centreX), float(place->centreY), 0};
        }
        const auto c = Effect::OutputView::getWorldMatrix(view).transform({float(x), float(y), 0});
        const auto rect = video().imageRect;
        const double hw = (rect.right - rect.left) / 2.0, hh = (rect.bottom - rect.top) / 2.0;
        return {float((rect.left + rect.right) / 2.0 + c[0] / c[3] * hw),
                float((rect.top + rect.bottom) / 2.0 - c[1] / c[3] * hh)};
    }
    // The same by hand for an object in the screen plane (Z 0, no turn about X or Y): the picture's
    // point from the centre offset, zoomed, turned clockwise on the screen, moved; a scene pixel is
    // (drawn width) / 640 of the control's.
    Anchor::Point2 flatReference(const Placement& place, double x, double y) {
        const double a = place.rotationZ * M_PI / 180, s = place.zoom / 100;
        const double u = (x - place.centreX) * s, v = (y - place.centreY) * s;
        const double sceneX = 320 + place.x + u * std::cos(a) - v * std::sin(a);
        const double sceneY = 180 + place.y + u * std::sin(a) + v * std::cos(a);
        const auto rect = video().imageRect;
        return {float(rect.left + sceneX * (rect.right - rect.left) / 640.0),
                float(rect.top + sceneY * (rect.bottom - rect.top) / 360.0)};
    }
};

// The object of one case: a red square placed as place says, with filter (or the filter's own
// object), its point at (30, 20). Focused only once every value is written, so that the first point
// anchor that shows comes from a frame drawn with them.
struct Case {
    std::shared_ptr<Edit::Object> object;
    std::shared_ptr<Effect::EffectBase> effect;
    Effect::EffectItemNumber* x = nullptr;
    Effect::EffectItemNumber* y = nullptr;
};

Case makeCase(Preview& p, const Filter& filter, const Placement& place) {
    Case c;
    p.edit->setFocusObject(nullptr);
    if (filter.ownObject) {
        c.object = Edit::EditCommand::createObject(*p.edit, filter.name, 1, 0);
    } else {
        c.object = Edit::EditCommand::createObject(*p.edit, L"図形", 1, 0, [&](const auto& object, Edit::UpdateSection&) {
            findItem(*object, L"図形の種類")->fromString("四角形");
            findItem(*object, L"色")->fromString("ff0000");
            auto& output = *object->effects[1];
            numberOf(output, L"X")->setValue(place.x, 0);
            numberOf(output, L"Y")->setValue(place.y, 0);
            numberOf(output, L"Z")->setValue(place.z, 0);
            numberOf(output, L"X軸回転")->setValue(place.rotationX, 0);
            numberOf(output, L"Y軸回転")->setValue(place.rotationY, 0);
            numberOf(output, L"Z軸回転")->setValue(place.rotationZ, 0);
            numberOf(output, L"拡大率")->setValue(place.zoom, 0);
            numberOf(output, L"中心X")->setValue(place.centreX, 0);
            numberOf(output, L"中心Y")->setValue(place.centreY, 0);
        });
        if (c.object)
            Edit::EditCommand::setEffect(*p.edit, c.object, filter.name, nullptr, false);
    }
    if (!c.object)
        return c;
    c.effect = effectNamed(*c.object, filter.name);
    if (!c.effect)
        return c;
    c.x = numberOf(*c.effect, filter.xLabel);
    c.y = numberOf(*c.effect, filter.yLabel);
    if (!c.x || !c.y)
        return c;
    {
        Edit::UpdateSection section(*p.edit);
        section.targetObject = c.object;
        section.objectEvent = true;
        c.x->setValue(30, 0);
        c.y->setValue(20, 0);
    }
    p.edit->setFocusObject(c.object);
    p.edit->setCurrentFrame(0);
    return c;
}

void removeCase(Preview& p, const Case& c) {
    if (!c.object || c.object->layer < 0)
        return;
    Edit::UpdateSection section(*p.edit);
    section.layerRefresh = true;
    Edit::EditCommand::removeObject(section, c.object);
}

// A press at from, five even steps to to, a release there.
void dragBy(QWidget* widget, QPoint from, QPoint to) {
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= 5; ++i)
        mouseMove(widget, from + (to - from) * i / 5);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
}

// One case: the anchor against the reference, then a drag by (23, -17) pixels. With a picture name,
// the window after the drag is saved under it for people to look at.
void checkCase(Preview& p, const Filter& filter, const Placement& place, const char* picture) {
    const Case c = makeCase(p, filter, place);
    ASSERT_TRUE(c.object && c.effect && c.x && c.y);
    // The frame drawn before the first case waits for the GPU driver's first programs.
    ASSERT_TRUE(::Test::pumpUntil([&] { return p.pointOf(*c.effect) != nullptr; }, 60000));
    const Placement* on = filter.ownObject ? nullptr : &place;
    const Anchor::Point2 shown = p.pointOf(*c.effect)->screenPoints[0];
    const Anchor::Point2 expected = p.reference(on, 30, 20);
    EXPECT_NEAR(shown.x, expected.x, 0.05);
    EXPECT_NEAR(shown.y, expected.y, 0.05);
    if (on && on->z == 0 && on->rotationX == 0 && on->rotationY == 0) {
        const Anchor::Point2 byHand = p.flatReference(*on, 30, 20);
        EXPECT_NEAR(shown.x, byHand.x, 0.05);
        EXPECT_NEAR(shown.y, byHand.y, 0.05);
    }

    // The point follows the mouse: the written X and Y show where the drag ended.
    const QPoint from = p.at(shown);
    const QPoint move(23, -17);
    dragBy(p.widget, from, from + move);
    EXPECT_NE(c.x->getUnitValue(0), 30.0);
    const Anchor::Point2 landed = p.reference(on, c.x->getUnitValue(0), c.y->getUnitValue(0));
    // Within what the items' steps keep (a tenth of a pixel; whole pixels for "部分フィルタ"), seen
    // through the zoom and the preview's own scale.
    const double tolerance = filter.ownObject ? 0.6 : 0.15;
    EXPECT_NEAR(landed.x, shown.x + move.x(), tolerance) << c.x->getUnitValue(0) << ", " << c.y->getUnitValue(0);
    EXPECT_NEAR(landed.y, shown.y + move.y(), tolerance) << c.x->getUnitValue(0) << ", " << c.y->getUnitValue(0);
    if (picture) {
        // The next frame's anchor where the drag left it.
        EXPECT_TRUE(::Test::pumpUntil([&] {
            const Anchor::AnchorItem* now = p.pointOf(*c.effect);
            return now && std::fabs(now->screenPoints[0].x - landed.x) < 0.05f &&
                   std::fabs(now->screenPoints[0].y - landed.y) < 0.05f;
        }));
        ::Test::pumpUntil([&] { return false; }, 300);
        const std::filesystem::path shots = std::filesystem::path(KORVEL_BINARY_DIR) / "screenshots";
        std::filesystem::create_directories(shots);
        Window::WindowService::current()->windowTarget->image().save(
            QString::fromStdString((shots / picture).string()), "PNG");
    }
    removeCase(p, c);
}

TEST(PreviewFilterAnchors, ThePointOfAnXYFilterFollowsTheObjectAndTheMouse) {
    ::Test::ensureUiThread();
    ::Test::BoxAnswerer boxes;
    bool ran = false;
    runProgram([&] {
        Preview p;
        p.edit = System::Singleton<Edit::EditService>::instance();
        p.component = Component::PreviewEditComponent::current();
        ASSERT_TRUE(p.edit && p.component);
        ASSERT_TRUE(PreviewTest::newProject640x360(*p.edit));
        p.component->displayZoom = 0;
        p.widget = Platform::windowWidget(Platform::mainWindow());
        for (const Filter& filter : filters)
            for (const Placement& place : placements) {
                SCOPED_TRACE(QString::fromWCharArray(filter.name).toStdString() + ", " + place.name);
                const bool shown = std::wstring(filter.name) == L"画像合成" && place.rotationZ == 30;
                checkCase(p, filter, place, shown ? "preview_filter_anchor_offscreen.png" : nullptr);
                // The filter's own object stands apart from any placement: one case is enough.
                if (filter.ownObject)
                    break;
            }
        ran = true;
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(boxes.count(), 0u);
}

} // namespace FilterAnchorTest
