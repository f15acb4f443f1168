// The preview's view as a user meets it: the zoom steps of system.conf in the picture's menu and the
// zoom button's, the tips of the size handles, of the clipping view switch and of an outline during
// playback, and the centre of the group a focused object belongs to. The last also runs under a
// virtual display and saves build/screenshots/preview_group_centre.png.

#include "tests/ui/preview/preview_fixture.h"

#include "core/event_service.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "edit/update_section.h"
#include "effect/effect_item_number.h"
#include "effect/movement.h"
#include "platform/window/menu.h"
#include "render/render_service.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_thread.h"
#include "tests/ui/preview/preview_window.h"
#include "ui/preview/preview_edit_component.h"
#include "window/tool_tips.h"

#include <QColor>
#include <QCursor>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#ifndef KORVEL_BINARY_DIR
#error "KORVEL_BINARY_DIR must name the build folder"
#endif

namespace {

using namespace TimelineTest;
using namespace PreviewTest;
namespace fs = std::filesystem;

Component::PreviewEditComponent& preview() { return *Component::PreviewEditComponent::current(); }
Component::PreviewVideoControl& video() { return preview().preview.video; }

// A 640 x 360 scene with the preview at fit.
void smallScene() {
    Edit::UpdateSection section(edit());
    section.sceneEvent = true;
    section.sceneId = section.scene().id;
    section.scene().width = 640;
    section.scene().height = 360;
}

// Where a point of the video control is on the main window.
QPoint onWindow(const Anchor::Point2& p) {
    return {video().fullRect.x + int(std::lround(p.x)), video().fullRect.y + int(std::lround(p.y))};
}

// The anchors on show that match.
std::vector<Anchor::AnchorItem*> shown(const std::function<bool(const Anchor::AnchorItem&)>& match) {
    std::vector<Anchor::AnchorItem*> found;
    for (auto& item : video().displayed.items)
        if (!item->screenPoints.empty() && match(*item))
            found.push_back(item.get());
    return found;
}

// The captions of a menu with the caption of its checked item.
struct MenuText {
    std::vector<std::wstring> captions;
    std::wstring checked;
};
MenuText readMenu(Platform::MenuHandle menu) {
    MenuText text;
    for (int i = 0; i < Platform::menuItemCount(menu); ++i) {
        std::wstring caption;
        Platform::menuItemTextByPosition(menu, i, caption);
        text.captions.push_back(caption);
        if (Platform::isMenuItemChecked(menu, Platform::menuItemId(menu, i)))
            text.checked = caption;
    }
    return text;
}

// A right click at a window point; the zoom steps found (in the "拡大表示" submenu when submenu is
// set) and the step with caption choose chosen.
MenuText zoomMenu(QPoint at, bool submenu, const std::wstring& choose) {
    MenuText text;
    contextMenu(at, [&](Platform::MenuHandle menu) {
        Platform::MenuHandle steps = submenu ? subMenuAt(menu, {L"拡大表示"}) : menu;
        if (!steps)
            return 0;
        text = readMenu(steps);
        return choose.empty() ? 0 : itemId(steps, choose);
    });
    return text;
}

// A 640 x 360 scene with a figure, its first frame on show (not one left from the start) at fit.
bool figureAtFit() {
    smallScene();
    addFigure(0, 0, 29);
    edit().setCurrentFrame(0);
    const bool shown = ::Test::pumpUntil([] {
        const auto& bitmap = preview().preview.bitmap;
        return bitmap && bitmap->width() == 640;
    }, 60000);
    preview().displayZoom = 0;
    return shown;
}

// The mouse resting at a window point until the tip shows; its text (empty when none showed).
std::wstring restAt(QPoint at) {
    Window::ToolTips::hide();
    // From a point away from every anchor, so the rest starts on arrival.
    QTest::mouseMove(mainSurface(), QPoint(video().fullRect.x + 1, video().fullRect.y + 1));
    pump();
    QTest::mouseMove(mainSurface(), at);
    QCursor::setPos(mainSurface()->mapToGlobal(at));
    if (!::Test::pumpUntil([] { return Window::ToolTips::visible(); }, 3000))
        return {};
    return Window::ToolTips::text();
}

TEST(PreviewView, TheZoomStepsOfSystemConfAreOfferedWithTheZoomOnShowChecked) {
    // The steps as a user might write them: spaces, a word, a negative and a fraction among them.
    const fs::path conf = ::Test::appDataDir() / "system.conf";
    ::Test::writeFile(conf, "[Config]\nPreviewZoom=0, 50,abc,-5,200,1.5\n");
    runInProgram([&] {
        ::Test::LogRecorder log;
        ASSERT_TRUE(figureAtFit());
        const QPoint middle(video().fullRect.x + video().fullRect.w / 2, video().fullRect.y + video().fullRect.h / 2);

        MenuText menu = zoomMenu(middle, true, L"200%");
        EXPECT_EQ(menu.captions, (std::vector<std::wstring>{L"WindowSize", L"50%", L"200%"}));
        EXPECT_EQ(menu.checked, L"WindowSize");
        EXPECT_EQ(preview().displayZoom, 200);
        // 1280 x 720 does not fit: the bars show and the picture is drawn at twice its size.
        pump();
        EXPECT_TRUE(preview().preview.scrollBarsShown);
        EXPECT_FLOAT_EQ(video().imageRect.width(), 1280.0f);

        menu = zoomMenu(middle, true, L"WindowSize");
        EXPECT_EQ(menu.checked, L"200%");
        EXPECT_EQ(preview().displayZoom, 0);
        pump();
        EXPECT_FALSE(preview().preview.scrollBarsShown);

        // The zoom button offers the same steps.
        const auto& button = preview().player.zoomButton.fullRect;
        menu = zoomMenu(QPoint(button.x + button.w / 2, button.y + button.h / 2), false, L"50%");
        EXPECT_EQ(menu.captions, (std::vector<std::wstring>{L"WindowSize", L"50%", L"200%"}));
        EXPECT_EQ(menu.checked, L"WindowSize");
        EXPECT_EQ(preview().displayZoom, 50);
        pump();
        EXPECT_FLOAT_EQ(video().imageRect.width(), 320.0f);
        preview().displayZoom = 0;

        // The volume button's steps check the volume the same way.
        auto& player = Render::RenderService::current()->player;
        const int volume = player.volume;
        player.volume = 30;
        const auto& speaker = preview().player.volumeButton.fullRect;
        menu = zoomMenu(QPoint(speaker.x + speaker.w / 2, speaker.y + speaker.h / 2), false, L"");
        EXPECT_EQ(menu.captions.size(), 11u);
        EXPECT_EQ(menu.checked, L"30%");
        player.volume = volume;

        // Each entry skipped says so, in order, every time a menu is built (three menus).
        std::vector<std::string> skipped;
        for (const auto& line : log.withType("WARN"))
            if (line.tag == "Setting::parsePreviewZoom")
                skipped.push_back(line.text);
        ASSERT_EQ(skipped.size(), 9u);
        for (size_t i = 0; i < skipped.size(); ++i) {
            const char* entry[3] = {"{abc}", "{-5}", "{1.5}"};
            EXPECT_NE(skipped[i].find(entry[i % 3]), std::string::npos) << skipped[i];
        }
    });
    fs::remove(conf);
}

// Scroll bars shown for a zoom that does not fit and hidden again at fit give their strips back to
// the picture: the mouse on the right and bottom edges (where the arrows, the track and the thumb
// stood) is on the picture, whose switches and handles may sit there.
TEST(PreviewView, HiddenScrollBarsLeaveTheirStripsToThePicture) {
    runInProgram([&] {
        ASSERT_TRUE(figureAtFit());
        const QPoint middle(video().fullRect.x + video().fullRect.w / 2, video().fullRect.y + video().fullRect.h / 2);
        zoomMenu(middle, true, L"200%");
        pump();
        ASSERT_TRUE(preview().preview.scrollBarsShown);
        const Window::Rect across = preview().preview.horizontal.fullRect;
        const Window::Rect down = preview().preview.vertical.fullRect;
        ASSERT_GT(across.w, 40);
        ASSERT_GT(down.h, 40);
        zoomMenu(middle, true, L"WindowSize");
        pump();
        ASSERT_FALSE(preview().preview.scrollBarsShown);
        // Each bar's two arrows and its middle, a few pixels in from its ends.
        const struct {
            const char* part;
            QPoint at;
        } points[] = {
            {"left arrow", {across.x + 4, across.y + across.h / 2}},
            {"bottom track", {across.x + across.w / 2, across.y + across.h / 2}},
            {"right arrow", {across.x + across.w - 5, across.y + across.h / 2}},
            {"up arrow", {down.x + down.w / 2, down.y + 4}},
            {"right track", {down.x + down.w / 2, down.y + down.h / 2}},
            {"down arrow", {down.x + down.w / 2, down.y + down.h - 5}},
        };
        for (const auto& point : points) {
            SCOPED_TRACE(point.part);
            ASSERT_TRUE(toQRect(video().fullRect).contains(point.at));
            QTest::mouseMove(mainSurface(), middle);
            pump();
            QTest::mouseMove(mainSurface(), point.at);
            pump();
            EXPECT_TRUE(video().hovered);
        }
    });
}

TEST(PreviewView, ResizeHandlesAndTheClippingSwitchSayWhatTheyDo) {
    runInProgram([&] {
        smallScene();
        auto square = addFigure(0, 0, 29);
        edit().setFocusObject(square);
        edit().setCurrentFrame(0);
        auto corners = [&] {
            return shown([&](const auto& item) { return item.kind == Anchor::KindCorner && item.object == square; });
        };
        ASSERT_TRUE(::Test::pumpUntil([&] { return preview().preview.hasBitmap() && corners().size() == 4; }, 60000));
        // The figure's own "サイズ" stands still: its corners change it.
        EXPECT_EQ(restAt(onWindow(corners()[0]->screenPoints[0])), L"サイズの変更");

        // With "サイズ" moving the corners change the zoom instead.
        {
            Edit::UpdateSection section(edit());
            section.objectEvent = true;
            auto* size = dynamic_cast<Effect::EffectItemNumber*>(findItem(*square, L"サイズ"));
            ASSERT_NE(size, nullptr);
            size->setMovement(Effect::findBuiltInMovement(L"直線移動"));
        }
        ASSERT_TRUE(::Test::pumpUntil([&] {
            const auto now = corners();
            return now.size() == 4 && !(now[0]->flags & Effect::AnchorSizeOfInput);
        }));
        EXPECT_EQ(restAt(onWindow(corners()[0]->screenPoints[0])), L"拡大率の変更");

        // The outline names the layer and the object.
        const auto outline = shown([&](const auto& item) { return item.kind == Anchor::KindOutline && item.object == square; });
        ASSERT_EQ(outline.size(), 1u);
        const QPoint inside = onWindow(outline[0]->screenPoints[0]) + QPoint(30, 30);
        EXPECT_EQ(restAt(inside), edit().getLayerName(0) + L" : " + square->effects.front()->getDisplayName());

        // A clipping object above the square: its switch, white while the view is on. A click turns
        // the view off, and the next frame's switch is grey.
        auto clip = addFigure(1, 0, 29, {0, 0, 255});
        {
            Edit::UpdateSection section(edit());
            section.objectEvent = true;
            clip->clipping = true;
        }
        auto& worker = Render::RenderService::current()->videoWorker;
        ASSERT_EQ(worker.visibleClippingObject, 1);
        auto switches = [&] {
            return shown([&](const auto& item) { return item.section == Effect::AnchorClippingView; });
        };
        ASSERT_TRUE(::Test::pumpUntil([&] { return switches().size() == 1; }));
        EXPECT_EQ(switches()[0]->object, clip);
        EXPECT_EQ(switches()[0]->image, 3);
        const auto box = switches()[0]->screenPoints;
        const QPoint onSwitch = onWindow({(box[0].x + box[1].x) / 2, (box[0].y + box[1].y) / 2});
        EXPECT_EQ(restAt(onSwitch), L"クリッピングオブジェクトの視覚化");
        QTest::mouseClick(mainSurface(), Qt::LeftButton, Qt::NoModifier, onSwitch);
        advanceClickClock();
        EXPECT_EQ(worker.visibleClippingObject, 0);
        ASSERT_TRUE(::Test::pumpUntil([&] { return switches().size() == 1 && switches()[0]->image == 4; }));
        worker.visibleClippingObject = 1;
    });
}

// The outline's tip names the object under the pointer; once playback moves the picture on, the tip
// no longer describes what is drawn under it and goes.
TEST(PreviewView, AnOutlinesTipGoesWhenPlaybackMovesThePictureOn) {
    runInProgram([&] {
        smallScene();
        auto square = addFigure(0, 0, 299);
        edit().setFocusObject(square);
        edit().setCurrentFrame(0);
        auto outline = [&] {
            return shown(
                [&](const auto& item) { return item.kind == Anchor::KindOutline && item.object == square; });
        };
        ASSERT_TRUE(
            ::Test::pumpUntil([&] { return preview().preview.hasBitmap() && outline().size() == 1; }, 60000));
        const QPoint inside = onWindow(outline()[0]->screenPoints[0]) + QPoint(30, 30);
        ASSERT_EQ(restAt(inside),
                  edit().getLayerName(0) + L" : " + square->effects.front()->getDisplayName());

        int played = 0;
        auto* events = Event::EventService::current();
        events->addListener(events->videoResultEvent, &played, [&](Render::RenderTaskType& type, int&) {
            played += type == Render::RenderTaskType::Playback;
        });
        QTest::keyClick(mainSurface(), Qt::Key_Space);
        const bool gone = ::Test::pumpUntil([] { return !Window::ToolTips::visible(); }, 20000);
        const int framesWhileShown = played;
        QTest::keyClick(mainSurface(), Qt::Key_Space);
        pump();
        events->removeListener(&played);
        EXPECT_TRUE(gone) << "still shown after " << framesWhileShown << " played frames";
        EXPECT_FALSE(scene().playing);
    });
}

// A group at (100, -50) with one member at (60, 40) and one object outside it at (-200, 0).
struct GroupScene {
    std::shared_ptr<Edit::Object> group, member, outside;
};
GroupScene groupScene() {
    GroupScene s;
    smallScene();
    {
        Edit::UpdateSection section(edit());
        section.layerRefresh = true;
        s.group = section.scene().createObject(L"グループ制御", 0, 0, 29);
        findItem(*s.group, L"X")->fromString("100");
        findItem(*s.group, L"Y")->fromString("-50");
        findItem(*s.group, L"対象レイヤー数")->fromString("1");
    }
    s.member = addFigure(1, 0, 29);
    s.outside = addFigure(2, 0, 29, {0, 160, 0});
    {
        Edit::UpdateSection section(edit());
        section.objectEvent = true;
        findItem(*s.member, L"X")->fromString("60");
        findItem(*s.member, L"Y")->fromString("40");
        findItem(*s.outside, L"X")->fromString("-200");
    }
    return s;
}

// The centre marks in the colour of "CenterGroup" (80e0ff).
std::vector<Anchor::AnchorItem*> groupCentres() {
    return shown([](const auto& item) {
        return item.kind == Anchor::KindCenterColor && std::abs(item.color[0] - 0x80 / 255.0f) < 1e-3f &&
               std::abs(item.color[1] - 0xe0 / 255.0f) < 1e-3f && item.color[2] == 1.0f;
    });
}

// Waits for the first frame rendered with object focused (null: none): the size corners on show are
// its (none at all without a focus object).
bool focusAndWait(const std::shared_ptr<Edit::Object>& object) {
    edit().setFocusObject(object);
    return ::Test::pumpUntil([&] {
        const auto corners = shown([](const auto& item) { return item.kind == Anchor::KindCorner; });
        if (!object)
            return corners.empty();
        return !corners.empty() && std::all_of(corners.begin(), corners.end(),
                                               [&](const auto* item) { return item->object == object; });
    }, 60000);
}

void checkGroupCentre(const GroupScene& s) {
    ASSERT_TRUE(::Test::pumpUntil([] { return preview().preview.hasBitmap(); }, 60000));
    ASSERT_TRUE(focusAndWait(s.member));
    const auto centres = groupCentres();
    ASSERT_EQ(centres.size(), 1u);
    // The group's origin: 100 right of and 50 above the frame's centre, at the picture's scale.
    const auto rect = video().imageRect;
    const float sx = rect.width() / 640, sy = rect.height() / 360;
    EXPECT_NEAR(centres[0]->screenPoints[0].x, rect.left + (320 + 100) * sx, 0.5f);
    EXPECT_NEAR(centres[0]->screenPoints[0].y, rect.top + (180 - 50) * sy, 0.5f);
    // Drawn: a ring of radius 4 in that colour around it, once the window has painted.
    const QPoint at = onWindow(centres[0]->screenPoints[0]);
    int best = 255 * 3;
    const bool drawn = ::Test::pumpUntil([&] {
        const QImage picture = shot();
        for (int dy = -5; dy <= 5; ++dy)
            for (int dx = -5; dx <= 5; ++dx) {
                const QColor c(picture.pixel(at + QPoint(dx, dy)));
                best = std::min(best, std::abs(c.red() - 0x80) + std::abs(c.green() - 0xe0) + std::abs(c.blue() - 0xff));
            }
        return best <= 12;
    }, 5000);
    EXPECT_TRUE(drawn) << "nearest colour off by " << best;
}

TEST(PreviewView, TheFocusedMemberOfAGroupShowsTheGroupsCentre) {
    runInProgram([&] {
        const GroupScene s = groupScene();
        edit().setCurrentFrame(0);
        checkGroupCentre(s);
        // Not for an object outside the group, nor without a focus object.
        ASSERT_TRUE(focusAndWait(s.outside));
        EXPECT_TRUE(groupCentres().empty());
        ASSERT_TRUE(focusAndWait(nullptr));
        EXPECT_TRUE(groupCentres().empty());
    });
}

// The child's part: only under the parent's display.
TEST(PreviewViewScreenshotScene, DISABLED_GroupCentre) {
    const char* folder = std::getenv("KORVEL_PREVIEW_SHOTS");
    if (!folder)
        GTEST_SKIP() << "run by PreviewViewScreenshot under a virtual display";
    runInProgram([&] {
        const GroupScene s = groupScene();
        edit().setCurrentFrame(0);
        checkGroupCentre(s);
        ::Test::pumpUntil([] { return false; }, 300);
        EXPECT_TRUE(saveScreen((fs::path(folder) / "preview_group_centre.png").string()));
    });
}

TEST(PreviewViewScreenshot, GroupCentreUnderAVirtualDisplay) {
    const fs::path shots = fs::path(KORVEL_BINARY_DIR) / "screenshots";
    fs::create_directories(shots);
    fs::remove(shots / "preview_group_centre.png");
    if (!runUnderDisplay("PreviewViewScreenshotScene.*", {{"KORVEL_PREVIEW_SHOTS", QString::fromStdString(shots.string())}}))
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    EXPECT_TRUE(fs::exists(shots / "preview_group_centre.png"));
}

} // namespace
