/*
 * Shows the rendered frame and lets the user edit through anchors drawn over it. PreviewControl
 * owns the frame bitmap and two scroll bars, and through placeImage decides where the picture sits
 * for the zoom and scroll. PreviewVideoControl paints the picture, draws the projected anchors and
 * turns mouse and key input into anchor events sent to the effects. update() is the entry point
 * for each new frame: it takes the frame's anchor list and refreshes. A drag runs startDrag, then
 * dragStep for each move or nudge, then endDrag, with one undo step open for its whole length.
 */
#include "ui/preview/preview_control.h"

#include "core/exception.h"
#include "core/log.h"
#include "core/singleton.h"
#include "core/ui_metrics.h"
#include "edit/edit_service.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "edit/undo_service.h"
#include "media/image_buffer.h"
#include "media/style_config.h"
#include "media/style_set.h"
#include "platform/draw/bitmap.h"
#include "platform/draw/brush.h"
#include "platform/draw/draw_target.h"
#include "platform/draw/stroke_style.h"
#include "platform/window/input.h"
#include "ui/preview/preview_services.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace Component {

namespace {

// These flag bits are tested against AnchorItem::flags and AnchorEvent::flags. AllSections is the
// section value compared throughout. Ctrl-click refuses sections above it, drawing dashes every
// other section, and only anchors at exactly this value move a whole object or show the selection
// colour.
constexpr uint32_t FlagObjectAnchor = Effect::AnchorPosition;
constexpr uint32_t FlagNotDrawn = 0x8000000;
constexpr uint32_t FlagHiddenStillHit = Effect::AnchorHidden;
constexpr uint32_t FlagFreeAxes = 0x40000000;
constexpr int32_t AllSections = Effect::AnchorAllPoints;

// An anchor that moves its whole object: the object's position anchor, not one of its size or axis
// handles (they carry the position flag too, but a drag of them resizes or moves along one axis).
bool movesWholeObject(const Anchor::AnchorItem& item) {
    return (item.flags & FlagObjectAnchor) && !(item.flags & (Anchor::FlagCorner | Effect::AnchorAxisHandle)) &&
           item.section == AllSections && item.object && item.effect;
}

} // namespace

// Splits a comma-separated list and drops spaces and tabs. Non-ASCII characters become '?', so
// they fail the parse. An entry is kept only if the whole entry is an integer of 0 or more; "100,
// 50,abc" gives {100, 50} and one warning. A trailing comma makes an empty entry that is warned
// about, and a wholly empty text gives an empty list with no warning. Parsing stops with a warning
// once MaxPreviewZoomSteps values are held and text remains.
std::vector<int> parsePreviewZoom(const std::wstring& text) {
    std::vector<int> steps;
    size_t start = 0;
    while (start <= text.size()) {
        if (steps.size() == MaxPreviewZoomSteps) {
            System::Log::warn("Component::parsePreviewZoom", L"PreviewZoom has more than %d steps; the rest are left out.",
                              static_cast<int>(MaxPreviewZoomSteps));
            break;
        }
        size_t end = text.find(L',', start);
        if (end == std::wstring::npos)
            end = text.size();
        std::string entry;
        for (size_t i = start; i < end; ++i)
            if (text[i] != L' ' && text[i] != L'\t')
                entry.push_back(text[i] < 128 ? char(text[i]) : '?');
        int value = 0;
        // ptr must reach the end of the entry, so a value such as "12x" is rejected instead of
        // read as 12.
        auto [ptr, ec] = std::from_chars(entry.data(), entry.data() + entry.size(), value);
        if (!entry.empty() && ec == std::errc() && ptr == entry.data() + entry.size() && value >= 0)
            steps.push_back(value);
        else if (!text.empty())
            System::Log::warn("Component::parsePreviewZoom", L"PreviewZoom entry skipped (not an integer of 0 or more). {%ls}",
                              text.substr(start, end - start).c_str());
        start = end + 1;
    }
    return steps;
}

ImagePlacement placeImage(int w, int h, int W, int H, int zoom, int scrollX, int scrollY) {
    ImagePlacement p;
    if (w <= 0 || h <= 0)
        return p;
    // A zoom of 0 or less fits the image inside W×H, keeping its aspect, centred, with no scroll
    // bars. Example: 1920×1080 into 800×600 compares 1,152,000 with 864,000 and takes the first
    // branch, so s = 450 and the rectangle is 0..800 × 75..525.
    if (zoom <= 0) {
        // Unsigned 32-bit products, as the sizes are.
        if (uint32_t(w) * uint32_t(H) > uint32_t(h) * uint32_t(W)) {
            const int s = int(uint32_t(h) * uint32_t(W) / uint32_t(w));
            p.rect = {0, float((H - s) / 2), float(W), float((H - s) / 2 + s)};
        } else {
            const int s = int(uint32_t(w) * uint32_t(H) / uint32_t(h));
            p.rect = {float((W - s) / 2), 0, float((W - s) / 2 + s), float(H)};
        }
        return p;
    }
    // With a set zoom the image is scaled by zoom % and centred. If either side overflows, both
    // ranges are set, and each overflowing axis takes its offset from the scroll position.
    // Example: width 1920 at 50 % gives sw = 960; with W = 800, left = -80, so the bars show,
    // rangeX = 960 and left = -scrollX.
    const float sw = float(w) * float(zoom) * 0.01f, sh = float(h) * float(zoom) * 0.01f;
    int left = (W - int(sw)) / 2, top = (H - int(sh)) / 2;
    if (left < 0 || top < 0) {
        p.scrollBars = true;
        p.rangeX = int(std::lround(sw));
        p.rangeY = int(std::lround(sh));
        if (left < 0)
            left = -scrollX;
        if (top < 0)
            top = -scrollY;
    }
    p.rect = {float(left), float(top), float(left) + sw, float(top) + sh};
    return p;
}

// ---- the video control ----

PreviewVideoControl::PreviewVideoControl(PreviewControl& o, Window::ControlContainer& container)
    : WindowControlRenderTarget(container, 0, 0, 0, 0), owner(o) {
    takesRightButton = true;
}

PreviewVideoControl::~PreviewVideoControl() = default;

const Platform::Brush* PreviewVideoControl::styleBrush(const char* key) {
    // Brushes are found by a linear search by key. On a miss the brush takes the first colour of
    // the style entry, or opaque white, and is cached for the control's life, the fallback
    // included.
    for (auto& [name, brush] : brushes_)
        if (name == key)
            return brush.get();
    Platform::ColorF colour{1, 1, 1, 1};
    try {
        const auto colours = Resource::parseColorList(Media::StyleConfig::readText("Color", key));
        if (!colours.empty())
            colour = colours[0];
    } catch (const std::exception&) {
    }
    brushes_.emplace_back(key, Platform::Ref<Platform::Brush>(Platform::Brush::createSolid(colour)));
    return brushes_.back().second.get();
}

const Platform::StrokeStyle* PreviewVideoControl::dashStyle() {
    if (!dash_) {
        Platform::StrokeStyle::Properties properties;
        properties.dashStyle = Platform::StrokeStyle::Dash::Dash;
        dash_.reset(Platform::StrokeStyle::create(properties));
    }
    return dash_.get();
}

void PreviewVideoControl::refresh() {
    // refresh always projects again for the current rectangle and width. procPaint projects again
    // only when the rectangle has moved.
    projectAnchors(owner.getImageRect(), fullRect.w);
    procPaint();
}

void PreviewVideoControl::procPaint() {
    if (!paintable())
        return;
    const ImageRect rect = owner.getImageRect();
    Window::ControlPaintScope scope(*this);
    fillRectangle(styleBrush("OutsideDisplay"));
    if (owner.bitmap && owner.bitmap->width() > 0 && owner.bitmap->height() > 0) {
        // At 100 % or more the pixels are drawn nearest-neighbour. Below that, including fit
        // (stored as 0), they are drawn with linear interpolation.
        const auto mode = *owner.zoom >= 100 ? Platform::DrawTarget::Interpolation::NearestNeighbor
                                             : Platform::DrawTarget::Interpolation::Linear;
        target->drawBitmap(*owner.bitmap,
                           {rect.left + float(originX), rect.top + float(originY), rect.right + float(originX),
                            rect.bottom + float(originY)},
                           1.0f, mode);
    }
    // The anchors are projected again only when the image rectangle differs from imageRect, for
    // example after a resize or a scroll.
    if (!(rect == imageRect))
        projectAnchors(rect, fullRect.w);
    drawAnchors();
}

void PreviewVideoControl::drawAnchors() {
    if (displayed.empty())
        return;
    // Items flagged as not drawn or hidden, and items with no screen points, are skipped. The rest
    // are stably sorted by kind, so items of the same kind keep list order and later kinds draw on
    // top.
    std::vector<Anchor::AnchorItem*> order;
    for (auto& item : displayed.items)
        if (!(item->flags & (FlagNotDrawn | FlagHiddenStillHit)) && !item->screenPoints.empty())
            order.push_back(item.get());
    std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->kind < b->kind; });
    Edit::EditService* edit = editService();
    // When this setting is nonzero and an anchor is hovered, only anchors with the hovered key and
    // button anchors are drawn. The anchors of selected objects are drawn anyway, since that check
    // comes first.
    const bool hideOthers = edit && edit->mouseHoverHideOtherAnchor != 0;
    const Platform::Brush* edge = styleBrush("AnchorEdge");
    const float ox = float(originX), oy = float(originY);
    auto at = [&](const Anchor::Point2& p) { return Platform::PointF{p.x + ox, p.y + oy}; };
    auto selected = [&](const Anchor::AnchorItem& item) {
        if (!edit || !item.object)
            return false;
        const auto& selection = edit->currentScene().selection;
        return std::any_of(selection.begin(), selection.end(), [&](const auto& o) { return o == item.object; });
    };
    // Most shapes are drawn twice: first in the edge brush 0.6 px wider, then in the colour, which
    // gives them an outline. width applies to corners, points and outlines. dashed applies to the
    // point kinds and to outlines and coloured polylines. hovered swaps an object's icon for a
    // rectangle and fills a corner.
    auto draw = [&](Anchor::AnchorItem& item, const Platform::Brush* colour, float width, bool dashed, bool hovered) {
        const auto& p = item.screenPoints;
        const Platform::StrokeStyle* style = dashed ? dashStyle() : nullptr;
        switch (item.kind) {
        case Anchor::KindObject: {
            const Platform::RectF box{p[0].x + ox, p[0].y + oy, p[1].x + ox, p[1].y + oy};
            // An image index outside 0..4 throws here rather than reading past the icon table.
            if (item.image < 0 || item.image > 4)
                throw System::makeException("Anchor::AnchorItem::getImageBitmap", "invalid anchor image");
            // The window's icons by image: grey, green and white camera, white and grey clipping.
            static constexpr size_t Icons[5] = {2, 0, 1, 10, 11};
            // When the anchor is hovered or no bitmap list is loaded, a two-tone rectangle takes
            // the icon's place.
            Platform::Bitmap* icon = hovered || !bitmaps ? nullptr : bitmaps->get(Icons[item.image]);
            if (icon) {
                target->drawBitmap(*icon, box, 1.0f, Platform::DrawTarget::Interpolation::Linear);
            } else {
                target->drawRectangle(box, *edge, 2.8f);
                target->drawRectangle(box, *colour, 2.2f);
            }
            break;
        }
        case Anchor::KindGroupCenter:
            // The 2.8 px pass uses the edge brush and the 2.2 px pass the colour, giving the
            // crosshair and its 4 px ring an outline.
            for (float w : {2.8f, 2.2f}) {
                const Platform::Brush& b = w > 2.5f ? *edge : *colour;
                target->drawLine({p[0].x - 8 + ox, p[0].y + oy}, {p[0].x + 8 + ox, p[0].y + oy}, b, w);
                target->drawLine({p[0].x + ox, p[0].y - 8 + oy}, {p[0].x + ox, p[0].y + 8 + oy}, b, w);
                target->drawEllipse(at(p[0]), 4, 4, b, w);
            }
            break;
        case Anchor::KindCenterColor: {
            // The item's own RGBA brush is made for each draw and released when the scope ends.
            Platform::Ref<Platform::Brush> own(Platform::Brush::createSolid(
                {item.color[0], item.color[1], item.color[2], item.color[3]}));
            target->drawEllipse(at(p[0]), 4, 4, *edge, 2.8f);
            target->drawEllipse(at(p[0]), 4, 4, *own, 2.2f);
            break;
        }
        case Anchor::KindSegment:
            target->drawLine(at(p[0]), at(p[1]), *edge, 2.8f);
            target->fillEllipse(at(p[1]), 5.3f, 5.3f, *edge);
            target->drawLine(at(p[0]), at(p[1]), *colour, 2.2f);
            target->fillEllipse(at(p[1]), 5, 5, *colour);
            break;
        case Anchor::KindCorner: {
            const Platform::RectF box{p[0].x - 6 + ox, p[0].y - 6 + oy, p[0].x + 6 + ox, p[0].y + 6 + oy};
            if (hovered) {
                target->fillRectangle(box, *colour);
            } else {
                target->drawRectangle(box, *edge, width + 0.6f);
                target->drawRectangle(box, *colour, width);
            }
            break;
        }
        case Anchor::KindControlPoint:
        case Anchor::KindClipPoint:
        case Anchor::KindPoint: {
            // The radii are 20 px for control points, 10 px for clip points and 36 px for plain
            // points.
            const float r = item.kind == Anchor::KindControlPoint ? 20.0f : item.kind == Anchor::KindClipPoint ? 10.0f : 36.0f;
            target->drawEllipse(at(p[0]), r, r, *edge, width + 0.6f);
            target->drawEllipse(at(p[0]), r, r, *colour, width, style);
            break;
        }
        case Anchor::KindOutline:
        case Anchor::KindPolylineColor:
        case Anchor::KindPolyline: {
            const bool closed = item.kind == Anchor::KindOutline;
            Platform::Ref<Platform::Brush> own;
            const Platform::Brush* stroke = colour;
            float w = width;
            if (item.kind == Anchor::KindPolylineColor) {
                own.reset(Platform::Brush::createSolid({item.color[0], item.color[1], item.color[2], item.color[3]}));
                stroke = own.get();
            } else if (item.kind == Anchor::KindPolyline) {
                stroke = styleBrush("AnchorLine");
                w = 2.2f;
                style = nullptr;
            }
            const size_t n = p.size();
            // An open line draws n - 1 segments; an outline adds the closing segment from the last
            // point back to the first through the modulo. Example: n = 4 draws 0-1, 1-2 and 2-3,
            // plus 3-0 when closed. Plain polylines always use the AnchorLine colour at 2.2 px
            // with no dashes.
            for (size_t i = 0; i + (closed ? 0 : 1) < n; ++i)
                target->drawLine(at(p[i]), at(p[(i + 1) % n]), *edge, w + 0.6f);
            for (size_t i = 0; i + (closed ? 0 : 1) < n; ++i)
                target->drawLine(at(p[i]), at(p[(i + 1) % n]), *stroke, w, style);
            break;
        }
        case Anchor::KindDot:
            target->fillEllipse(at(p[0]), 3.3f, 3.3f, *edge);
            target->fillEllipse(at(p[0]), 3, 3, *colour);
            break;
        case Anchor::KindGridLine:
            target->drawLine(at(p[0]), at(p[1]), *styleBrush("GridLine"), 1);
            break;
        default:
            break;
        }
    };
    for (Anchor::AnchorItem* item : order) {
        // Whole-object anchors of selected objects are drawn in the selection colour, before the
        // hide-others test and in its place.
        if ((item->flags & FlagObjectAnchor) && item->section == AllSections && selected(*item)) {
            draw(*item, styleBrush("AnchorSelect"), 2.2f, false, false);
            continue;
        }
        if (hideOthers && hover.item && item->key != hover.item->key && !(item->flags & Anchor::FlagButton))
            continue;
        const char* key = "Anchor";
        if (item->kind == Anchor::KindSegment)
            key = item->flags & 4 ? "HandleX" : item->flags & 8 ? "HandleY" : item->flags & 0x10 ? "HandleZ" : "Anchor";
        else if (item->kind == Anchor::KindPoint || item->kind == Anchor::KindOutline)
            key = Anchor::sectionColourKey(*item);
        // Any section other than AllSections draws dashed.
        draw(*item, styleBrush(key), 1.2f, item->section != AllSections, false);
    }
    // The hovered anchor is drawn last, so it sits on top, at 2.2 px in a hover colour. It may
    // already have been drawn once in the loop.
    if (hover.item && !(hover.item->flags & (FlagNotDrawn | FlagHiddenStillHit)) && !hover.item->screenPoints.empty()) {
        const char* key = "AnchorHover";
        if (hover.item->kind == Anchor::KindSegment && (hover.item->flags & 0x1c))
            key = hover.item->flags & 4 ? "HandleXHover" : hover.item->flags & 8 ? "HandleYHover" : "HandleZHover";
        else if ((hover.item->flags & FlagObjectAnchor) && hover.item->section == AllSections && selected(*hover.item))
            key = "AnchorSelect";
        draw(*hover.item, styleBrush(key), 2.2f, false, true);
    }
}

void PreviewVideoControl::procMouseMove(int x, int y) {
    Edit::EditService* edit = editService();
    const Edit::Object* focus = edit ? edit->currentScene().focusObject.get() : nullptr;
    // The control repaints only when the hover changes. Mouse tracking is requested only while
    // something is hovered, so that procMouseLeave can clear it.
    if (setHoverAnchor(hitTest(float(x), float(y), focus))) {
        procPaint();
        if (hover.item)
            trackMouseEvent();
    }
}

void PreviewVideoControl::procMouseLeave() {
    if (!hover.item)
        return;
    clearHoverAnchor();
    procPaint();
}

// Wraps one anchor event in an update section aimed at the object and returns the effect's answer.
// It returns false when there is no effect or no edit service.
bool PreviewVideoControl::send(Anchor::AnchorEvent& event, const std::shared_ptr<Edit::Object>& object) {
    Edit::EditService* edit = editService();
    if (!event.effect || !edit)
        return false;
    Edit::UpdateSection section(*edit);
    section.objectEvent = true;
    section.settingValues = true;
    section.targetObject = object;
    return event.effect->anchorEvent(event);
}

void PreviewVideoControl::procLeftDown(int x, int y) {
    // A second press during a drag is ignored.
    if (dragMode != 0)
        return;
    Anchor::AnchorItem* item = hover.item;
    if (!item) {
        // With nothing hovered yet, for example a press with no earlier move, the press point is
        // hit-tested first.
        procMouseMove(x, y);
        item = hover.item;
    }
    // With Ctrl held, an anchor whose section is above AllSections is dropped. An anchor of part
    // of a section is replaced by the whole-section candidate of the same object and effect, or
    // dropped if there is none. A dropped anchor falls through to the double-click handling.
    if (item && Platform::isKeyDown(Platform::VK_CONTROL)) {
        if (item->section > AllSections) {
            item = nullptr;
        } else if (item->section != AllSections) {
            Anchor::AnchorItem* whole = nullptr;
            for (Anchor::AnchorItem* c : candidates)
                if (c->object == item->object && c->effect == item->effect && c->section == AllSections) {
                    whole = c;
                    break;
                }
            item = whole;
        }
    }
    if (item) {
        startDrag(x, y, 1, item);
        return;
    }
    // A double click on empty picture focuses the camera control's object.
    auto* mouse = Window::WindowMouseService::current();
    Edit::EditService* edit = editService();
    if (!mouse || !mouse->doubleClick || !edit)
        return;
    // The first camera-view anchor that has an object supplies the focus.
    for (auto& candidate : displayed.items)
        if (candidate->kind == Anchor::KindCameraView && candidate->object) {
            edit->setFocusObject(candidate->object);
            return;
        }
}

void PreviewVideoControl::procRightDown(int x, int y) {
    // The right button orbits through the first camera-view anchor; without one it does nothing.
    for (auto& item : displayed.items)
        if (item->kind == Anchor::KindCameraView) {
            startDrag(x, y, 2, item.get());
            return;
        }
}

void PreviewVideoControl::startDrag(int x, int y, int mode, Anchor::AnchorItem* item) {
    Edit::EditService* edit = editService();
    auto* undo = System::Singleton<Undo::UndoService>::instance();
    // Nothing starts while a drag is already running or when the item has no effect.
    if (dragMode != 0 || !edit || !item->effect)
        return;
    Anchor::AnchorEvent event = makeEvent(*item, mode == 2 ? Anchor::AnchorEvent::OrbitDrag : Anchor::AnchorEvent::Drag);
    if (mode == 1 && (item->flags & Anchor::FlagClickOnly)) {
        // A button (the clipping view, the camera's view mode) runs an edit command, which opens
        // its own transaction: it is sent outside one.
        event.type = Anchor::AnchorEvent::Click;
        event.effect->anchorEvent(event);
        return;
    }
    auto* mouse = Window::WindowMouseService::current();
    const bool doubleClick = mouse && mouse->doubleClick;
    if (mode == 1) {
        // Without Ctrl, the object is focused on a single click when singleClickFocusAnchorObject
        // is set, and on a double click when it is not; the != acts as an exclusive or.
        if (!Platform::isKeyDown(Platform::VK_CONTROL) && item->object &&
            (edit->singleClickFocusAnchorObject != 0) != doubleClick)
            edit->setFocusObject(item->object);
        // A double click first offers the effect a cursor request. If the effect accepts it, no
        // click is sent and no drag starts.
        if (doubleClick) {
            Anchor::AnchorEvent request = makeEvent(*item, Anchor::AnchorEvent::CursorRequest);
            if (send(request, item->object))
                return;
        }
        // An object's anchor also goes through click selection, with group selection decided by
        // the setting.
        if ((item->flags & FlagObjectAnchor) && item->object)
            edit->clickSelectObject(*this, item->object, edit->clickAnchorObjectSelectGroup != 0);
        // The click is sent, and the selection updated, before the drag state exists, each in its
        // own update section.
        Anchor::AnchorEvent click = makeEvent(*item, Anchor::AnchorEvent::Click);
        send(click, item->object);
    }
    if (mouse)
        mouse->beginDrag(x, y, mouse->cursor(Window::WindowMouseService::MouseCursor::SizeAll));
    dragEvents.clear();
    // An object's anchor dragged while objects are selected moves every selected object, each by
    // its own anchor; the pressed one takes part only when its object is among them.
    if (mode == 1 && movesWholeObject(*item))
        for (Anchor::AnchorItem* c : candidates)
            if (movesWholeObject(*c) && c->object->selected &&
                std::none_of(dragEvents.begin(), dragEvents.end(),
                             [c](const DragEvent& d) { return d.event.effect == c->effect; }))
                dragEvents.push_back({makeEvent(*c, Anchor::AnchorEvent::Drag), c->object, 0, 0});
    // together is true when the group move collected at least one event, with one event per effect
    // thanks to the duplicate check. Otherwise the pressed anchor drags alone.
    const bool together = !dragEvents.empty();
    if (!together)
        dragEvents.push_back({event, item->object, 0, 0});
    dragMode = mode;
    // The raw totals and each event's last values start at 0, so the first move's delta is the
    // whole offset.
    rawX = rawY = 0;
    // The undo step opened here stays open until endDrag commits it. The dragged effects are
    // pushed before the first dragStep changes them.
    if (undo) {
        undo->beginStep();
        undo->stepOpen = true;
        for (const DragEvent& drag : dragEvents)
            undo->pushEffectUpdate(drag.event.effect);
        // A size handle of an output that changes the input's "サイズ" edits the object's first effect.
        if (!together && (item->flags & Effect::AnchorSizeOfInput) && item->effect->kind == Effect::KindOutput &&
            item->object && !item->object->effects.empty() && item->object->effects.front() != item->effect)
            undo->pushEffectUpdate(item->object->effects.front());
    }
}

void PreviewVideoControl::procMouseDrag(int x, int y) {
    if (dragMode == 0)
        return;
    // rawX and rawY are the totals since the press, not the change since the last move.
    rawX = x;
    rawY = y;
    dragStep();
}

void PreviewVideoControl::dragStep() {
    int lockedX = rawX, lockedY = rawY;
    // Shift keeps only the larger axis, with ties going to x. Example: raw (30, -10) becomes (30,
    // 0).
    if (Platform::isKeyDown(Platform::VK_SHIFT)) {
        if (std::abs(lockedX) >= std::abs(lockedY))
            lockedY = 0;
        else
            lockedX = 0;
    }
    Edit::EditService* edit = editService();
    if (!edit)
        return;
    Edit::UpdateSection section(*edit);
    section.objectEvent = true;
    section.settingValues = true;
    // targetObject is set only when a single event is being dragged.
    if (dragEvents.size() == 1)
        section.targetObject = dragEvents.front().object;
    for (DragEvent& drag : dragEvents) {
        // Events with the free-axes flag ignore the Shift lock. Each event turns the total into a
        // delta from its own last value. Example: totals of 10 and then 14 give moveX 10 and then
        // 4; switching the lock from x to y takes x back to 0, which gives -14.
        const bool free = (drag.event.flags & FlagFreeAxes) != 0;
        const int px = free ? rawX : lockedX, py = free ? rawY : lockedY;
        drag.event.moveX = float(px - drag.lastX);
        drag.event.moveY = float(py - drag.lastY);
        drag.lastX = px;
        drag.lastY = py;
        drag.event.shift = Platform::isKeyDown(Platform::VK_SHIFT);
        drag.event.control = Platform::isKeyDown(Platform::VK_CONTROL);
        if (drag.event.effect)
            drag.event.effect->anchorEvent(drag.event);
    }
}

bool PreviewVideoControl::procDragKey(int vk) {
    if (dragMode == 0)
        return false;
    switch (vk) {
    // Four key codes nudge the raw total by 1 px and then go through dragStep like a mouse move.
    // Any other code not listed returns false, meaning not handled.
    case 37: --rawX; break;
    case 38: --rawY; break;
    case 39: ++rawX; break;
    case 40: ++rawY; break;
    // These codes do not move the drag. A copy of each dragged event goes to its effect as a Key
    // event with the code, inside one update section.
    case 98: case 100: case 102: case 104: case 106: case 107: case 109: case 111: {
        Edit::EditService* edit = editService();
        if (!edit)
            return true;
        Edit::UpdateSection section(*edit);
        section.objectEvent = true;
        section.settingValues = true;
        for (DragEvent& drag : dragEvents) {
            Anchor::AnchorEvent event = drag.event;
            event.type = Anchor::AnchorEvent::Key;
            event.key = vk;
            if (event.effect)
                event.effect->anchorEvent(event);
        }
        return true;
    }
    default:
        return false;
    }
    dragStep();
    return true;
}

void PreviewVideoControl::endDrag() {
    // endDrag runs only once per drag, because dragMode is cleared. It commits the undo step that
    // startDrag opened.
    if (dragMode == 0)
        return;
    dragEvents.clear();
    dragMode = 0;
    if (auto* undo = System::Singleton<Undo::UndoService>::instance())
        undo->commitStep();
}

void PreviewVideoControl::procEndDrag() { endDrag(); }

void PreviewVideoControl::procKeyUp() {
    // Both key up and capture loss end the drag and then reset the click selection.
    endDrag();
    if (Edit::EditService* edit = editService())
        edit->resetSelectionOnClick(*this);
}

void PreviewVideoControl::procCaptureLost() {
    endDrag();
    if (Edit::EditService* edit = editService())
        edit->resetSelectionOnClick(*this);
}

// ---- the preview control ----

PreviewControl::PreviewControl(Window::ControlContainer& container, int* z)
    : zoom(z), video(*this, container), horizontal(container, 0, 0, -1, 1), vertical(container, 0, 0, 1, -1) {
    // Each bar's change goes through setScrollPosition, together with the other bar's current
    // start.
    horizontal.changeCallback = [this](Control::ScrollBarControl&, int start) {
        setScrollPosition(start, vertical.visibleStart);
    };
    vertical.changeCallback = [this](Control::ScrollBarControl&, int start) {
        setScrollPosition(horizontal.visibleStart, start);
    };
}

PreviewControl::~PreviewControl() = default;

void PreviewControl::place(int right, int bottom) {
    areaRight = right;
    areaBottom = bottom;
    placeChildren();
}

void PreviewControl::placeChildren() {
    // Space for a bar, ScrollBarSize but at least 1 px, is reserved only while the bars show. The
    // video keeps areaRight and areaBottom free at the right and bottom edges.
    const int bar = scrollBarsShown ? std::max(Setting::ScrollBarSize, 1) : 0;
    video.setPlacement(0, 0, -(areaRight + bar), -(areaBottom + bar));
    if (scrollBarsShown) {
        horizontal.setPlacement(0, -(areaBottom + bar), -(areaRight + bar), bar);
        vertical.setPlacement(-(areaRight + bar), 0, bar, -(areaBottom + bar));
    } else {
        // Hidden bars keep an empty placement (not just an empty rectangle): the container lays its
        // children out again from their placements, and a bar back at its old place would take the
        // mouse over the picture's right and bottom edges. Their arrows and thumb shrink with them.
        for (Control::ScrollBarControl* bar : {&horizontal, &vertical}) {
            bar->setPlacement(-1, -1, -1, -1);
            bar->procMove();
        }
    }
}

Anchor::AnchorControl::ImageRect PreviewControl::getImageRect() {
    // Without a bitmap the bars are hidden and the rectangle is empty.
    if (!bitmap) {
        hideScrollBars();
        return {};
    }
    const int bar = std::max(Setting::ScrollBarSize, 1);
    // The area is the video control's rectangle with the bars hidden.
    const int W = video.fullRect.w + (scrollBarsShown ? bar : 0);
    const int H = video.fullRect.h + (scrollBarsShown ? bar : 0);
    ImagePlacement p = placeImage(bitmap->width(), bitmap->height(), W, H, *zoom, horizontal.visibleStart,
                                  vertical.visibleStart);
    if (!p.scrollBars) {
        hideScrollBars();
        return p.rect;
    }
    showScrollBars(p.rangeX, p.rangeY);
    p = placeImage(bitmap->width(), bitmap->height(), video.fullRect.w, video.fullRect.h, *zoom,
                   horizontal.visibleStart, vertical.visibleStart);
    return p.rect;
}

void PreviewControl::showScrollBars(int rangeX, int rangeY) {
    // When the bars already show with the same ranges nothing changes, which keeps the scroll
    // position.
    if (scrollBarsShown && horizontal.rangeMax == std::max(rangeX, 0) && vertical.rangeMax == std::max(rangeY, 0))
        return;
    // The view centre keeps its place as a fraction of the range; the first showing centres at
    // 0.5. Example: range 0..959 with 100..899 visible gives a centre of (100 + 899 + 1) / 2 =
    // 500, and fx = 500 / 960 ≈ 0.52.
    float fx = 0.5f, fy = 0.5f;
    if (scrollBarsShown) {
        fx = ((horizontal.visibleStart + horizontal.visibleEnd + 1) / 2.0f - horizontal.rangeMin) /
             float(horizontal.rangeMax - horizontal.rangeMin + 1);
        fy = ((vertical.visibleStart + vertical.visibleEnd + 1) / 2.0f - vertical.rangeMin) /
             float(vertical.rangeMax - vertical.rangeMin + 1);
    } else {
        scrollBarsShown = true;
        placeChildren();
        if (video.container)
            video.container->updateChildLayout();
    }
    horizontal.rangeMin = 0;
    horizontal.rangeMax = std::max(rangeX, 0);
    vertical.rangeMin = 0;
    vertical.rangeMax = std::max(rangeY, 0);
    // The visible length is set to the video size before the ratio moves the view.
    horizontal.setPosition(0, video.fullRect.w);
    vertical.setPosition(0, video.fullRect.h);
    horizontal.setPositionRatio(fx);
    vertical.setPositionRatio(fy);
    horizontal.procPaint();
    vertical.procPaint();
}

void PreviewControl::hideScrollBars() {
    if (!scrollBarsShown)
        return;
    scrollBarsShown = false;
    placeChildren();
    if (video.container)
        video.container->updateChildLayout();
}

void PreviewControl::setScrollPosition(int x, int y) {
    bool changed = false;
    // For each bar whose start changes, the start is clamped to rangeMin..rangeMax - length with
    // the length kept. The video repaints once if either bar moved. Example: range 0..960 with
    // length 800 allows starts up to 160.
    for (auto [bar, start] : {std::pair{&horizontal, x}, std::pair{&vertical, y}}) {
        if (bar->visibleStart == start)
            continue;
        const int length = bar->visibleEnd - bar->visibleStart;
        const int clamped = std::clamp(start, bar->rangeMin, std::max(bar->rangeMin, bar->rangeMax - length));
        bar->setPosition(clamped, clamped + length);
        bar->procPaint();
        changed = true;
    }
    if (changed)
        video.procPaint();
}

void PreviewControl::update(const Media::ImageBuffer& image, Anchor::AnchorList* anchors) {
    Platform::Bitmap* made = nullptr;
    // The frame becomes a bitmap for the video's render target, and reset releases the previous
    // one.
    image.createRenderTargetBitmap(made, video.target, 3);
    bitmap.reset(made);
    if (anchors) {
        // The swap takes the new anchors, and the caller's list, now holding the old ones, is
        // cleared.
        video.displayed.swap(*anchors);
        anchors->clear();
    }
    video.refresh();
}

} // namespace Component
