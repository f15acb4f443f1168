/*
 * Builds the player bar: a time counter, a frame track bar, eight icon buttons and the volume and
 * zoom buttons, all children of one inner container that procMove lays out. Each handler looks up
 * the render player or the edit service when it runs and does nothing when that service is
 * missing. Frame, object, scene, view-range, range-selection and play events all lead into
 * update(). update() repaints the track and the counter only when one of its six shown values
 * changed, then recomputes the enabled buttons.
 */
#include "ui/preview/player_navigate_control.h"

#include "edit/edit_command.h"
#include "edit/edit_service.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "core/singleton.h"
#include "core/wide_format.h"
#include "media/icon_shapes.h"
#include "media/xaudio2_service.h"
#include "media/style_set.h"
#include "media/text_resources.h"
#include "render/render_service.h"
#include "ui/preview/preview_services.h"
#include "ui/preview/status_component.h"
#include "ui/preview/preview_edit_component.h"
#include "ui/timeline/edit_component.h"
#include "window/window_menu.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Component {

namespace {

using Brushes = Resource::StyleBrushList;

// Returns null when no render service is current, and every caller checks for that.
Render::MoviePlayerService* player() {
    auto* render = Render::RenderService::current();
    return render ? &render->player : nullptr;
}

Platform::TextFormat* timeFormat() {
    // The time font is looked up again on each call rather than stored.
    return Resource::ResourceService::Get().textFormats[Resource::TextFormatList::PreviewTime].get();
}

} // namespace

// ---- time counter ------------------------------------------------------------------------------

TimeCounterControl::TimeCounterControl(Window::ControlContainer& container)
    : WindowControlRenderTarget(container, 0, 0, 0, 0) {}

std::wstring TimeCounterControl::text(int frame, int rate, int scale) {
    // Seconds are frame × scale / rate, with the rate floored at 1 so that a zero rate cannot
    // divide by zero. Example: frame 90 at rate 30, scale 1 gives 3.0 seconds.
    return StatusComponent::timeText(double(frame) * double(scale) / double(std::max(rate, 1)));
}

int TimeCounterControl::preferredWidth() {
    // The width is measured on a fixed sample text. The control's layout width depends only on the
    // font, not on the frame shown.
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
    // While playing, the counter follows the play frame; otherwise it follows the edit cursor, the
    // same choice update() makes for the track.
    const std::wstring shown = text(scene.playing ? scene.playFrame : scene.cursorFrame, scene.rate, scene.scale);
    Resource::TextLayout layout(timeFormat(), shown.c_str());
    const Platform::SizeF size = layout.getSize();
    // The text is centred with integer halves of the rounded-up size, so an odd leftover pixel
    // goes to the right.
    const int x = (fullRect.w - int(std::ceil(size.width))) / 2;
    const int y = (fullRect.h - int(std::ceil(size.height))) / 2;
    drawTextLayout(layout.get(), float(x), float(y), brush(Brushes::Text), false);
}

// ---- volume and zoom buttons -------------------------------------------------------------------

VolumeButtonControl::VolumeButtonControl(Window::ControlContainer& container)
    : SliderButtonControl(container, 0, 0, 0, 0, nullptr, false, nullptr) {
    toolTipText = L"プレビュー再生の音量を変更";
    takesContextMenu = true;
    // The image is set only when the shared bitmap list is loaded; otherwise the button has no
    // bitmap.
    if (bitmaps)
        bitmap = bitmaps->get(6); // the speaker
}

int VolumeButtonControl::getValue() {
    Render::MoviePlayerService* p = player();
    // Without a player the button reports 100, so its text reads 100%.
    return p ? p->volume : 100;
}

std::wstring VolumeButtonControl::getValueText() { return std::to_wstring(getValue()) + L"%"; }

void VolumeButtonControl::setVolume(int percent) {
    Render::MoviePlayerService* p = player();
    if (!p)
        return;
    // The clamp to 0..100 applies both to the stored value and to the value given to the sound
    // output. The output is told only when the XAudio2 service exists; the player keeps the value
    // either way.
    p->volume = std::clamp(percent, 0, 100);
    if (auto* audio = System::Singleton<Media::XAudio2Service>::instance())
        audio->setVolume(p->volume);
}

// The drag reports the value it started from plus a delta. setVolume's clamp stops a long drag at
// 0 or 100.
void VolumeButtonControl::setValue(int startValue, int delta) { setVolume(startValue + delta); }

void VolumeButtonControl::procContextMenu(int, int) {
    Window::PopupMenu menu;
    const int now = getValue();
    // There are eleven radio items, 0, 10, … 100. An item is checked only on an exact match, so a
    // volume of 45 checks none of them.
    for (int v = 0; v <= 100; v += 10) {
        wchar_t text[16];
        System::formatTo(text, 16, L"%d%%", v);
        menu.setRadioCheck(menu.insertItem(text, [v] { setVolume(v); })).check(v == now);
    }
    menu.show();
}

ZoomButtonControl::ZoomButtonControl(Window::ControlContainer& container)
    : BitmapButtonControl(container, 0, 0, 0, 0, nullptr, false, nullptr) {
    toolTipText = L"プレビュー表示の拡大率を変更";
    takesRightButton = true;
    takesContextMenu = true;
    if (bitmaps)
        bitmap = bitmaps->get(7); // the magnifier
}

int ZoomButtonControl::dragZoom(int start, int dy) {
    // Every 2 px of upward drag is one step of ×1.01, and dy / 2 truncates toward zero, so 1 px
    // does nothing. Example: start 100 with dy = -20 gives e = 10, and 100 × 1.01^10 ≈ 110.46
    // rounds to 110. At small zooms rounding could stall (10 × 1.01 = 10.1 → 10), so each step
    // then moves by at least 1. The result is clamped to 10..4000.
    const int e = -(dy / 2);
    int z = int(std::lround(std::pow(1.01, e) * start));
    if (z == start && e != 0)
        z = start + (e > 0 ? 1 : -1);
    return std::clamp(z, 10, 4000);
}

void ZoomButtonControl::procLeftDown(int x, int y) {
    PreviewEditComponent* preview = PreviewEditComponent::current();
    if (!preview)
        return;
    if (service)
        service->beginDrag(x, y, service->cursor(Window::WindowMouseService::MouseCursor::Program143));
    procPaint();
    // The left button zooms. The start zoom copies displayZoom, which can be 0 for fit; the first
    // drag move resolves it.
    scrolling = false;
    startZoom = preview->displayZoom;
    preview->showZoomToolTip(*this);
}

void ZoomButtonControl::procRightDown(int x, int y) {
    PreviewEditComponent* preview = PreviewEditComponent::current();
    if (!preview)
        return;
    if (service)
        service->beginDrag(x, y, service->cursor(Window::WindowMouseService::MouseCursor::SizeAll));
    procPaint();
    scrolling = true;
    // The right button scrolls. The starting positions are kept because each move sets an absolute
    // position from them.
    startScrollX = preview->preview.horizontal.visibleStart;
    startScrollY = preview->preview.vertical.visibleStart;
}

void ZoomButtonControl::procMouseDrag(int dx, int dy) {
    PreviewEditComponent* preview = PreviewEditComponent::current();
    if (!preview)
        return;
    if (scrolling) {
        // dx and dy are the totals since the press, as dragZoom's use with a fixed start shows.
        // Subtracting them from the saved starts moves the picture with the mouse, and
        // setScrollPosition clamps the result to the bars' ranges.
        preview->preview.setScrollPosition(startScrollX - dx, startScrollY - dy);
        return;
    }
    // A zoom of 0 means fit. The fit zoom's percentage is taken once and becomes the base for the
    // rest of the drag.
    if (startZoom == 0)
        startZoom = preview->getFitZoom();
    // The preview is refreshed and the tip updated on every move, because the zoom is set directly
    // rather than through a view call.
    preview->displayZoom = dragZoom(startZoom, dy);
    preview->preview.video.refresh();
    preview->showZoomToolTip(*this);
}

void ZoomButtonControl::procContextMenu(int, int) {
    PreviewEditComponent* preview = PreviewEditComponent::current();
    if (!preview)
        return;
    Window::PopupMenu menu;
    preview->preview.appendZoomMenu(menu);
    menu.show();
}

void ZoomButtonControl::procCaptureLost() {
    BitmapButtonControl::procCaptureLost();
    // Repaints after the base class has handled the capture loss, as both press handlers repaint
    // when they begin a drag.
    procPaint();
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
      rangeEndButton(children, 0, 0, 0, 0, &Media::IconShapes::rangeEnd, true), volumeButton(children),
      zoomButton(children) {
    takesContextMenu = true;
    playButton.toolTipText = L"プレビュー再生";
    stopButton.toolTipText = L"プレビュー停止";
    previousFrameButton.toolTipText = L"前のフレームに移動";
    nextFrameButton.toolTipText = L"次のフレームに移動";
    previousSectionButton.toolTipText = L"前のセクションに移動";
    nextSectionButton.toolTipText = L"次のセクションに移動";
    rangeStartButton.toolTipText = L"範囲選択の開始フレームに設定";
    rangeEndButton.toolTipText = L"範囲選択の終了フレームに設定";

    // The button toggles play and pause. The icon is not swapped here; it changes when the play
    // event reaches setPlayingLook.
    playButton.clickHandler = [](Control::ButtonControl&) {
        Render::MoviePlayerService* p = player();
        if (!p)
            return;
        if (p->isPlaying())
            p->stop(false);
        else
            p->play(false);
    };
    // stop(true) is the full stop. stop(false), which the play button and the menu's pause item
    // use, is the pause.
    stopButton.clickHandler = [](Control::ButtonControl&) {
        if (Render::MoviePlayerService* p = player())
            p->stop(true);
    };
    // step builds a handler that moves the cursor by d frames. The target frame goes to
    // setCurrentFrame unclamped.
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
    // The track position is used directly as a frame number.
    track.changeCallback = [](Control::TrackBarControl&, int position) {
        if (Edit::EditService* edit = editService())
            edit->setCurrentFrame(position);
    };

    // Listeners are added only if an event service exists during construction. Without one the bar
    // never refreshes itself.
    if (auto* events = Event::EventService::current()) {
        addListener(events->frameEvent, [this](int) { update(); });
        addListener(events->objectEvent, [this](const std::shared_ptr<Edit::Object>&) { update(); });
        addListener(events->sceneEvent, [this](int) { update(); });
        addListener(events->viewRangeEvent, [this](int, int) { update(); });
        addListener(events->rangeSelectEvent, [this](int, int) { update(); });
        // A focus change affects only the section buttons, so it skips the track and counter
        // refresh.
        addListener(events->focusObjectEvent, [this](const std::shared_ptr<Edit::Object>&) { updateButtons(); });
        // A play change swaps the icon and also refreshes, because the position source and the
        // highlighted range both depend on the play state.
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
    // Worked for H = 30: the track stops 230 px from the right edge. The eight buttons start 224
    // px from the right, 24 px apart and 18 px wide, so the last one ends 38 px from the edge. The
    // volume button sits 26 px and the zoom button 10 px from the right, each 10 px wide with 10
    // px insets at top and bottom.
    for (int k = 0; k < 8; ++k)
        buttons[k]->setPlacement(-(10 * H - 82) - 6 + k * (H - 6), 6, std::max(H - 12, 1), -6);
    volumeButton.setPlacement(-(2 * H - 34), 10, std::max(H - 20, 1), -10);
    zoomButton.setPlacement(-(2 * H - 34) + H - 14, 10, std::max(H - 20, 1), -10);
    // The children are laid out again only after every placement has been set.
    children.updateChildLayout();
}

void PlayerNavigateControl::procContextMenu(int, int) {
    Render::MoviePlayerService* p = player();
    Edit::EditService* edit = editService();
    if (!p || !edit)
        return;
    // The play state is read once when the menu is built, and every enabled flag follows that
    // reading.
    const bool playing = p->isPlaying();
    Window::PopupMenu menu;
    menu.insertItem(L"再生", [p] { p->play(false); }).enable(!playing);
    menu.insertItem(L"一時停止", [p] { p->stop(false); }).enable(playing);
    menu.insertItem(L"停止", [p] { p->stop(true); }).enable(playing);
    menu.insertSeparator();
    menu.insertItem(L"再生バッファの最大まで取得して再生", [p] { p->play(true); }).enable(!playing);
    menu.insertSeparator();
    menu.insertItem(L"指定時間に移動", [edit] { Edit::EditCommand::moveFrameByDialog(*edit); });
    const Edit::Scene& scene = edit->currentScene();
    // This item is enabled only when both ends of the frame range are 0 or more, and it passes -1
    // for both ends.
    menu.insertItem(L"フレーム範囲選択を解除", [] {
        if (EditComponent* timeline = EditComponent::current())
            timeline->selectFrameRange(-1, -1);
    }).enable(scene.rangeStart >= 0 && scene.rangeEnd >= 0);
    menu.show();
}

void PlayerNavigateControl::procPaint() {
    if (!paintable())
        return;
    {
        // This scope closes before the children paint, since each child opens its own paint scope.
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
    // While playing, both ends of the visible-range highlight are 0.
    const int first = scene.playing ? 0 : scene.displayFrame;
    const int firstEnd = scene.playing ? 0 : scene.displayFrame + scene.visibleFrames;
    const std::array<int, 6> shown = {L, position, first, firstEnd, scene.rangeStart, scene.rangeEnd};
    // The initial shown_ has -2 for the range ends, which differs from the -1 of an unset range,
    // so the first call with a scene goes on to set the track.
    if (shown == shown_)
        return;
    shown_ = shown;
    track.position = position;
    track.setRange(L);
    track.setHighlightRange(first, firstEnd);
    track.setHighlightRange2(scene.rangeStart, scene.rangeEnd);
    track.procPaint();
    counter.procPaint();
    // The buttons depend on the cursor and the last frame, which are among the shown values. A
    // focus change alone is handled by its own listener.
    updateButtons();
}

void PlayerNavigateControl::updateButtons() {
    Edit::EditService* edit = editService();
    if (!edit)
        return;
    const Edit::Scene& scene = edit->currentScene();
    const int c = scene.cursorFrame;
    const Edit::Object* focus = scene.focusObject.get();
    // set repaints a button only when its state actually changes. Previous frame is off at frame 0
    // and next frame at the last frame. The section buttons need a focus object and a cursor
    // strictly after its start or before its end.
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
