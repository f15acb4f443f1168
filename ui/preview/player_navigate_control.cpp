#include "ui/preview/player_navigate_control.h"

#include "edit/edit_command.h"
#include "edit/edit_service.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "media/icon_shapes.h"
#include "media/style_set.h"
#include "media/text_resources.h"
#include "render/render_service.h"
#include "ui/preview/preview_services.h"
#include "ui/preview/status_component.h"
#include "ui/timeline/edit_component.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Component {

namespace {

using Brushes = Resource::StyleBrushList;

Render::MoviePlayerService* player() {
    auto* render = Render::RenderService::current();
    return render ? &render->player : nullptr;
}

Platform::TextFormat* timeFormat() {
    return Resource::ResourceService::Get().textFormats[Resource::TextFormatList::PreviewTime].get();
}

} // namespace

// ---- time counter ------------------------------------------------------------------------------

TimeCounterControl::TimeCounterControl(Window::ControlContainer& container)
    : WindowControlRenderTarget(container, 0, 0, 0, 0) {}

std::wstring TimeCounterControl::text(int frame, int rate, int scale) {
    return StatusComponent::timeText(double(frame) * double(scale) / double(std::max(rate, 1)));
}

int TimeCounterControl::preferredWidth() {
    Resource::TextLayout layout(timeFormat(), L"00:00:00.00");
    return int(std::ceil(layout.getSize().width)) + 2;
}

void TimeCounterControl::procPaint() {
    if (!paintable())
        return;
    Window::ControlPaintScope scope(*this);
    fillRectangle(brush(Brushes::Background));
    Edit::EditService* edit = editService();
    if (!edit)
        return;
    const Edit::Scene& scene = edit->currentScene();
    const std::wstring shown = text(scene.playing ? scene.playFrame : scene.cursorFrame, scene.rate, scene.scale);
    Resource::TextLayout layout(timeFormat(), shown.c_str());
    const Platform::SizeF size = layout.getSize();
    const int x = (fullRect.w - int(std::ceil(size.width))) / 2;
    const int y = (fullRect.h - int(std::ceil(size.height))) / 2;
    drawTextLayout(layout.get(), float(x), float(y), brush(Brushes::Text), false);
}

// ---- the bar -----------------------------------------------------------------------------------

PlayerNavigateControl::PlayerNavigateControl(Window::ControlContainer& container, int height)
    : WindowControlRenderTarget(container, 0, -height, 0, height), barHeight(height),
      children(container.owner, depth, &visibleRect, &fullRect), counter(children), track(children, 0, 0, 0, 0),
      playButton(children, 0, 0, 0, 0, &Media::IconShapes::play, true),
      stopButton(children, 0, 0, 0, 0, &Media::IconShapes::stop, true),
      previousFrameButton(children, 0, 0, &Media::IconShapes::previousFrame),
      nextFrameButton(children, 0, 0, &Media::IconShapes::nextFrame),
      previousSectionButton(children, 0, 0, 0, 0, &Media::IconShapes::previousSection, true),
      nextSectionButton(children, 0, 0, 0, 0, &Media::IconShapes::nextSection, true),
      rangeStartButton(children, 0, 0, 0, 0, &Media::IconShapes::rangeStart, true),
      rangeEndButton(children, 0, 0, 0, 0, &Media::IconShapes::rangeEnd, true) {
    playButton.toolTipText = L"プレビュー再生";
    stopButton.toolTipText = L"プレビュー停止";
    previousFrameButton.toolTipText = L"前のフレームに移動";
    nextFrameButton.toolTipText = L"次のフレームに移動";
    previousSectionButton.toolTipText = L"前のセクションに移動";
    nextSectionButton.toolTipText = L"次のセクションに移動";
    rangeStartButton.toolTipText = L"範囲選択の開始フレームに設定";
    rangeEndButton.toolTipText = L"範囲選択の終了フレームに設定";

    playButton.clickHandler = [](Control::ButtonControl&) {
        Render::MoviePlayerService* p = player();
        if (!p)
            return;
        if (p->isPlaying())
            p->stop(false);
        else
            p->play(false);
    };
    stopButton.clickHandler = [](Control::ButtonControl&) {
        if (Render::MoviePlayerService* p = player())
            p->stop(true);
    };
    auto step = [](int d) {
        return [d](Control::ButtonControl&) {
            if (Edit::EditService* edit = editService())
                edit->setCurrentFrame(edit->currentScene().cursorFrame + d);
        };
    };
    previousFrameButton.clickHandler = step(-1);
    nextFrameButton.clickHandler = step(1);
    previousSectionButton.clickHandler = [](Control::ButtonControl&) {
        if (Edit::EditService* edit = editService())
            Edit::EditCommand::moveFramePrevSection(*edit);
    };
    nextSectionButton.clickHandler = [](Control::ButtonControl&) {
        if (Edit::EditService* edit = editService())
            Edit::EditCommand::moveFrameNextSection(*edit);
    };
    rangeStartButton.clickHandler = [this](Control::ButtonControl&) { setRangeStart(); };
    rangeEndButton.clickHandler = [this](Control::ButtonControl&) { setRangeEnd(); };
    track.changeCallback = [](Control::TrackBarControl&, int position) {
        if (Edit::EditService* edit = editService())
            edit->setCurrentFrame(position);
    };

    if (auto* events = Event::EventService::current()) {
        addListener(events->frameEvent, [this](int) { update(); });
        addListener(events->objectEvent, [this](const std::shared_ptr<Edit::Object>&) { update(); });
        addListener(events->sceneEvent, [this](int) { update(); });
        addListener(events->viewRangeEvent, [this](int, int) { update(); });
        addListener(events->rangeSelectEvent, [this](int, int) { update(); });
        addListener(events->focusObjectEvent, [this](const std::shared_ptr<Edit::Object>&) { updateButtons(); });
        addListener(events->playEvent, [this](bool playing) {
            setPlayingLook(playing);
            update();
        });
    }
}

void PlayerNavigateControl::setPlayingLook(bool playing) {
    playButton.icon = playing ? &Media::IconShapes::pause : &Media::IconShapes::play;
    playButton.toolTipText = playing ? L"プレビュー一時停止" : L"プレビュー再生";
    playButton.procPaint();
}

void PlayerNavigateControl::procMove() {
    const int H = barHeight;
    const int counterWidth = counter.preferredWidth();
    // Placement rules of the container: negative x counts from the right edge, w <= 0 reaches to
    // that many pixels from it. The inner row is inset 6 pixels on both sides.
    counter.setPlacement(6, 0, counterWidth, 0);
    track.setPlacement(6 + counterWidth + 8, 0, -(10 * H - 76) - 6, 0);
    Control::ButtonControl* buttons[] = {&playButton,         &stopButton,          &previousFrameButton,
                                         &nextFrameButton,    &previousSectionButton, &nextSectionButton,
                                         &rangeStartButton,   &rangeEndButton};
    for (int k = 0; k < 8; ++k)
        buttons[k]->setPlacement(-(10 * H - 82) - 6 + k * (H - 6), 6, std::max(H - 12, 1), -6);
    children.updateChildLayout();
}

void PlayerNavigateControl::procPaint() {
    if (!paintable())
        return;
    {
        Window::ControlPaintScope scope(*this);
        fillRectangle(brush(Brushes::Background));
    }
    for (Window::WindowControl* child : children.children)
        child->procPaint();
}

void PlayerNavigateControl::update() {
    Edit::EditService* edit = editService();
    if (!edit)
        return;
    const Edit::Scene& scene = edit->currentScene();
    const int L = scene.lastFrame;
    const int position = scene.playing ? scene.playFrame : scene.cursorFrame;
    const int first = scene.playing ? 0 : scene.displayFrame;
    const int firstEnd = scene.playing ? 0 : scene.displayFrame + scene.visibleFrames;
    const std::array<int, 6> shown = {L, position, first, firstEnd, scene.rangeStart, scene.rangeEnd};
    if (shown == shown_)
        return;
    shown_ = shown;
    track.position = position;
    track.setRange(L);
    track.setHighlightRange(first, firstEnd);
    track.setHighlightRange2(scene.rangeStart, scene.rangeEnd);
    track.procPaint();
    counter.procPaint();
    updateButtons();
}

void PlayerNavigateControl::updateButtons() {
    Edit::EditService* edit = editService();
    if (!edit)
        return;
    const Edit::Scene& scene = edit->currentScene();
    const int c = scene.cursorFrame;
    const Edit::Object* focus = scene.focusObject.get();
    auto set = [](Control::ButtonControl& button, bool on) {
        if (button.enabled == on)
            return;
        button.enabled = on;
        button.procPaint();
    };
    set(previousFrameButton, c != 0);
    set(nextFrameButton, c != scene.lastFrame);
    set(previousSectionButton, focus && c > focus->start);
    set(nextSectionButton, focus && c < focus->end);
}

void PlayerNavigateControl::setRangeStart() {
    Edit::EditService* edit = editService();
    if (!edit)
        return;
    if (EditComponent* timeline = EditComponent::current())
        timeline->selectFrameRange(edit->currentScene().cursorFrame, -1);
}

void PlayerNavigateControl::setRangeEnd() {
    Edit::EditService* edit = editService();
    if (!edit)
        return;
    if (EditComponent* timeline = EditComponent::current())
        timeline->selectFrameRange(-1, edit->currentScene().cursorFrame);
}

} // namespace Component
