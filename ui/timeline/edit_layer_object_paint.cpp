// Painting of the object area: one row per visible layer (background, control ranges, BPM grid, the
// end of the scene, the object bars with names and section marks, the hover and focus markers, the
// cursor frame), the rubber band, and the temporary vertical lines (playback cursor, drop or menu
// position) that are drawn over the window and taken away again without a repaint. Paint opens no
// update section: slots are read through getLayer, an empty slot past the last one.

#include "ui/timeline/edit_layer_object_control.h"

#include "edit/edit_service.h"
#include "edit/effect_manager.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "effect/effect_base.h"
#include "media/audio_buffer.h"
#include "media/resource_service.h"
#include "media/style_set.h"
#include "render/rendering_object.h"
#include "ui/timeline/edit_component.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Component {

using Brushes = Resource::StyleBrushList;

namespace {

// The gradient brush of a bar kind; the solid selected brush is the next entry.
size_t barBrush(int type) {
    switch (type) {
    case 1:
    case 3: return 35; // ObjectVideo
    case 2: return 41; // ObjectAudio
    case 4:
    case 6: return 37; // ObjectVideoFilter
    case 5: return 43; // ObjectAudioFilter
    case 7:
    case 9: return 39; // ObjectVideoEffect
    case 8: return 45; // ObjectAudioEffect
    default: return 47; // ObjectControl
    }
}

// zoom is pixels per 10000 frames, rounded to the nearest pixel. For example, zoom 25000,
// displayFrame 100 and frame 104 give (4 * 25000 + 5000) / 10000 = 10. Left of the view, integer
// division truncates toward zero.
int64_t pixelOf(const Edit::Scene& scene, int64_t frame) {
    return ((frame - scene.displayFrame) * scene.displayZoom.zoom + 5000) / 10000;
}

// The middle pixel of a frame (no rounding term).
float middlePixel(const Edit::Scene& scene, int64_t frame) {
    // Frame 104 at zoom 25000 with displayFrame 100 gives 9 * 25000 / 20000 = 11, inside the
    // frame's pixels 10 .. 12.5.
    return static_cast<float>(((frame - scene.displayFrame) * 2 + 1) * scene.displayZoom.zoom / 20000);
}

// A filter object counts as switched on when any of its effects is enabled. Other objects go by
// their first effect alone, and an object with no effects counts as off.
bool switchedOn(const Edit::Object& object) {
    if (object.effects.empty())
        return false;
    const auto& first = *object.effects[0];
    if (first.kind == Effect::KindFilter)
        return std::any_of(object.effects.begin(), object.effects.end(), [](const auto& e) { return e->disabled == 0; });
    return first.disabled == 0;
}

// A user-given name wins. Otherwise, when the first effect's name equals the filter-object literal
// and a second effect exists, the second effect names the object.
std::wstring displayName(const Edit::Object& object) {
    if (!object.name.empty())
        return object.name;
    if (object.effects.empty())
        return {};
    Effect::EffectBase* named = object.effects[0].get();
    if (std::wstring(named->name) == L"フィルタオブジェクト" && object.effects.size() >= 2)
        named = object.effects[1].get();
    return named->getDisplayName();
}

// A video-and-audio input followed by an effect of both, whose file has sound.
bool showsAudioTrack(const Edit::Object& object) {
    if (object.effects.size() < 2)
        return false;
    auto& first = *object.effects[0];
    const auto& second = *object.effects[1];
    // getTrackCount(0) must be non-zero, which stands for the file having sound.
    return first.kind == Effect::KindInput && first.media == Effect::MediaVideoAudio &&
           second.media == Effect::MediaVideoAudio && first.getTrackCount(0) != 0;
}

// Whether the object's bar carries its waveform: a switched-on audio input, or a video-and-audio input
// whose output carries sound and whose file has some.
bool hasWaveform(const Edit::Object& object) {
    if (object.effects.empty())
        return false;
    auto& first = *object.effects[0];
    if (first.kind != Effect::KindInput || first.disabled != 0)
        return false;
    if (first.media == Effect::MediaAudio)
        return true;
    if (first.media != Effect::MediaVideoAudio || object.effects.size() < 2)
        return false;
    const uint8_t carried = object.effects[1]->media;
    return (carried == Effect::MediaAudio || carried == Effect::MediaVideoAudio) && first.getTrackCount(0) != 0;
}

} // namespace

// The whole area is cleared, each visible row painted, and the rubber band drawn when both of its
// extents are non-zero. The repaint covers any temporary line, so the held image is dropped and
// restoreTemporaryImage will not paste stale pixels back.
void EditLayerObjectControl::procPaint() {
    if (!paintable())
        return;
    const auto& scene = edit.currentScene();
    Window::ControlPaintScope scope(*this);
    fillRectangle(0, 0, static_cast<float>(fullRect.w), static_cast<float>(fullRect.h), brush(Brushes::Layer));
    for (int i = 0; i < owner.visibleLayerCount; ++i)
        paintObjectRow(scene.displayLayer + i);
    if (bandDx != 0 && bandDy != 0) {
        auto* dash = Resource::ResourceService::Get().strokeStyles[Resource::StrokeStyleList::Dashed].createResource();
        drawRectangle(bandLeft, bandTop, bandRight, bandBottom, brush(Brushes::BorderSelect), 2, dash);
    }
    temporaryImageHeld = false;
}

void EditLayerObjectControl::paintObjectRow(int layer) {
    const auto& scene = edit.currentScene();
    if (!paintable() || layer < scene.displayLayer || layer >= scene.displayLayer + owner.visibleLayerCount)
        return;
    // Rows sit layerHeight apart but are drawn rowHeight tall, clipped to visibleRect. The origin
    // is moved to the row's top-left, so paintRowContent draws in row coordinates 0..W by 0..H.
    const int top = fullRect.y + (layer - scene.displayLayer) * owner.layerHeight;
    const int clipTop = std::max(top, visibleRect.y);
    const int clipBottom = std::min(top + rowHeight, visibleRect.y + visibleRect.h);
    if (clipBottom <= clipTop)
        return;
    Media::RenderTarget::DrawScope scope(*this, visibleRect.x, clipTop, visibleRect.x + visibleRect.w, clipBottom, true);
    originX = fullRect.x;
    originY = top;
    paintRowContent(layer, fullRect.w, rowHeight);
    // The painted row may cover a temporary line, so the saved image is dropped here as well.
    temporaryImageHeld = false;
}

void EditLayerObjectControl::paintRowContent(int layer, int W, int H) {
    const auto& scene = edit.currentScene();
    const auto& slot = scene.getLayer(layer);
    const bool hidden = slot.layer->hide;
    const int headerHover = owner.layerHeader.hoverLayer;
    // Background order: a hovered header row first, then the cursor layer, then a hidden layer,
    // then the plain brush.
    size_t background = Brushes::Layer;
    if (layer == headerHover)
        background = Brushes::LayerHover;
    else if (layer == scene.cursorLayer)
        background = Brushes::LayerSelect;
    else if (hidden)
        background = Brushes::LayerDisable;
    fillRectangle(0, 0, static_cast<float>(W), static_cast<float>(H), brush(background));

    // The last frame the width can show, plus one, capped at INT32_MAX / 2. For example, W 800,
    // zoom 10000 and displayFrame 0 give 801.
    const int64_t lastVisible = scene.displayFrame + static_cast<int64_t>(W) * 10000 / std::max(1, scene.displayZoom.zoom) + 1;
    const int lastVisibleFrame = static_cast<int>(std::min<int64_t>(lastVisible, INT32_MAX / 2));
    if (owner.displayLayerRange != 0) {
        // Each control range is filled with a framed left and right edge. Its end is cut at the
        // last visible frame, and the bottom edge is drawn only on the range's last layer.
        edit.currentScene().forEachControlRange(layer, scene.displayFrame, lastVisibleFrame, [&](int start, int end, bool lastLayer) {
            const int a = static_cast<int>(pixelOf(scene, start));
            const int b = static_cast<int>(pixelOf(scene, std::min<int64_t>(lastVisibleFrame, static_cast<int64_t>(end) + 1)));
            fillRectangle(static_cast<float>(a), 0, static_cast<float>(b), static_cast<float>(H), brush(Brushes::LayerRange));
            drawLine(a + 1, 0, a + 1, H, brush(Brushes::LayerRangeFrame), 2);
            drawLine(b - 1, 0, b - 1, H, brush(Brushes::LayerRangeFrame), 2);
            if (lastLayer)
                drawLine(a + 2, H - 1, b - 2, H - 1, brush(Brushes::LayerRangeFrame), 2);
        });
    }
    if (owner.tempoGrid != 0)
        drawGridLines(W, H);
    // e is the pixel just after the scene's last frame. From there to the right edge the row is
    // shaded, and a guide line marks e when it is not left of pixel -1.
    const int64_t e = pixelOf(scene, static_cast<int64_t>(scene.lastFrame) + 1);
    if (W >= e) {
        const float left = static_cast<float>(std::max<int64_t>(e, -1));
        fillRectangle(left, 0, static_cast<float>(W), static_cast<float>(H),
                      brush(layer == scene.cursorLayer ? Brushes::LayerSelect : Brushes::LayerDisable));
        if (e >= -1)
            drawLine(static_cast<int>(e), 1, static_cast<int>(e), H, brush(Brushes::GuideLine), 1);
    }
    drawLine(-1, 0, W + 1, 0, brush(Brushes::Border), 1);

    // last holds the right edge of a bar that was widened to one pixel. A bar starting before it
    // is cut to start there, and a bar ending at or before it is skipped. For example, at zoom
    // 1000, objects at 0..3 and 4..8 both round to pixel 0. The first becomes 0..1 and the second,
    // ending at 1, is skipped.
    int64_t last = -100000;
    // Starts at the first object ending at or after the first shown frame. Stops at the first one
    // starting past the last visible frame.
    for (auto it = slot.lowerBoundEnd(scene.displayFrame); it != slot.objects.end() && (*it)->start <= lastVisibleFrame; ++it) {
        const auto& object = *it;
        if (object->layer != layer)
            continue;
        int64_t a = pixelOf(scene, object->start), b = pixelOf(scene, static_cast<int64_t>(object->end) + 1);
        if (a < last) {
            if (b <= last)
                continue;
            a = last;
        }
        if (b == a) {
            b = a + 1;
            last = b;
        }
        // Far off the row the pixel numbers only need to stay outside it.
        a = std::clamp<int64_t>(a, -100000, W + 100000);
        b = std::clamp<int64_t>(b, -100000, W + 100000);
        drawObjectBar(object, static_cast<int>(a), static_cast<int>(b), W, H, hidden);
    }

    // Hover marker.
    if (const auto& hovered = hoverMarker.object; hovered && hovered->layer == layer && hovered->end >= scene.displayFrame &&
                                                  hovered->start <= lastVisibleFrame) {
        const int a = static_cast<int>(pixelOf(scene, hovered->start));
        const int b = static_cast<int>(pixelOf(scene, static_cast<int64_t>(hovered->end) + 1));
        const int b2 = b == a ? b + 1 : b;
        // A selected hovered object shows the edge being trimmed, the start in mode 2 and the end
        // in mode 3. An unselected one gets the hover outline.
        if (hovered->selected) {
            if (mode == 2)
                drawLine(a, 6, a, H, brush(Brushes::BorderSelect), 2);
            else if (mode == 3)
                drawLine(std::max(a, b - 1), 6, std::max(a, b - 1), H, brush(Brushes::BorderSelect), 2);
        } else {
            drawRectangle(a, 6, b2, H, brush(Brushes::ObjectHover), 2);
        }
        // In region 3 the hovered section point gets its mark, but only on bars wider than 3
        // pixels. In mode 4 a selected object also shows a line through the point.
        if (hoverMarker.region == 3 && hoverMarker.section >= 1) {
            const float s = middlePixel(scene, hovered->getSectionStart(hoverMarker.section));
            if (b2 - a > 3)
                drawSectionMark(s, a, b2, Brushes::BorderSelect);
            if (mode == 4 && hovered->selected)
                drawLine(static_cast<int>(s), 6, static_cast<int>(s), H, brush(Brushes::BorderSelect), 2);
        }
    }
    // Focus marker.
    if (const auto& focused = focusMarker.object; focused && focused->layer == layer && !focused->selected &&
                                                  focused->end >= scene.displayFrame && focused->start <= lastVisibleFrame) {
        const int64_t a = pixelOf(scene, focused->start), b = pixelOf(scene, static_cast<int64_t>(focused->end) + 1);
        // The half-pixel offsets put the dotted 1.2-wide outline on pixel centres. Five points
        // close the rectangle back at its start.
        const float right = static_cast<float>(b + (b == a ? 1 : 0)) - 0.5f;
        const float points[] = {static_cast<float>(a) + 0.5f, 6.5f, right, 6.5f, right, H - 0.5f,
                                static_cast<float>(a) + 0.5f, H - 0.5f, static_cast<float>(a) + 0.5f, 6.5f};
        auto* dotted = Resource::ResourceService::Get().strokeStyles[Resource::StrokeStyleList::Dotted].createResource();
        drawPath(points, 5, brush(Brushes::BorderSelect), 1.2f, dotted);
    }
    // Cursor frame.
    if (scene.cursorFrame >= scene.displayFrame && scene.cursorFrame <= lastVisibleFrame) {
        const int a = static_cast<int>(pixelOf(scene, scene.cursorFrame));
        const int b = static_cast<int>(pixelOf(scene, static_cast<int64_t>(scene.cursorFrame) + 1));
        // A cursor frame narrower than 2 pixels is a line. A wider one is filled.
        if (b - a < 2)
            drawLine(a, 1, a, H, brush(Brushes::FrameCursor), 1);
        else
            fillRectangle(static_cast<float>(a), 1, static_cast<float>(b), static_cast<float>(H), brush(Brushes::FrameCursorWide));
    }
}

void EditLayerObjectControl::drawObjectBar(const std::shared_ptr<Edit::Object>& object, int a, int b, int W, int H,
                                           bool hidden) {
    const size_t kind = barBrush(Edit::EffectManager::getObjectType(*object));
    // Selected bars use the solid brush that follows their kind's gradient brush.
    if (object->selected)
        fillRectangle(static_cast<float>(a), 6, static_cast<float>(b), static_cast<float>(H), brush(kind + 1));
    else
        fillGradientRectangle(a, 6, b, H, brush(kind));
    // The audio strip covers about the lower half of an unselected bar, and the clipping strip
    // about the lower quarter.
    if (!object->selected && showsAudioTrack(*object))
        fillVerticalGradientRectangle(a, (H + 5) / 2 + 1, b, H, brush(Brushes::ObjectAudioFade));
    if (!object->selected && object->clipping)
        fillVerticalGradientRectangle(a, (3 * H + 15) / 4 + 1, b, H, brush(Brushes::ClippingObjectFade));
    // Bars 5 pixels wide or narrower get no waveform, name or section marks.
    if (b - a <= 5)
        return;
    const auto& scene = edit.currentScene();
    bool nameHidden = false;
    if (owner.displayWaveform != 0 && !hidden && hasWaveform(*object))
        nameHidden = drawWaveform(object, a, b, W, H);
    // With displayObjectNameFromHead set and the bar's start scrolled off to the left (a + 4 <=
    // 1), the name is pinned at pixel 1.
    const int x = owner.displayObjectNameFromHead != 0 && a + 4 <= 1 ? 1 : a + 4;
    if (b - x > 0 && !nameHidden) {
        const std::wstring name = displayName(*object);
        auto& format = Resource::ResourceService::Get().textFormats[Resource::TextFormatList::LayerObject];
        Resource::TextLayout text(format.get(), name.c_str());
        const size_t textBrush = !hidden && switchedOn(*object) ? Brushes::Text : Brushes::TextDisable;
        // The name is cut at the bar's right end (the row's scope cuts the rest).
        const int savedX = originX, savedY = originY;
        const int left = Media::RenderTarget::x, top = Media::RenderTarget::y;
        // The clip runs from the render target's current left edge to whichever comes first, its
        // right edge or the bar's end. The origin is put back inside and after the scope, so the
        // text and the section marks use row coordinates.
        const int right = std::min(left + width, savedX + b);
        if (right > left) {
            Media::RenderTarget::DrawScope clip(*this, left, top, right, top + height, true);
            originX = savedX;
            originY = savedY;
            drawTextLayout(text.get(), static_cast<float>(x), static_cast<float>(nameOffset), brush(textBrush), false);
        }
        originX = savedX;
        originY = savedY;
    }
    for (int k = 1; k <= object->getBoundaryCount(); ++k)
        drawSectionMark(middlePixel(scene, static_cast<int64_t>(object->start) + object->boundaries[k - 1]), a, b,
                        Brushes::ObjectSection);
}

// Per-pixel low and high values are cached per object. They are rebuilt only when the object,
// waveform source, first frame, zoom, pixel range, start, end, shift or absolute setting changes.
// Columns without data hold NaN and are not drawn. The return value tells the bar whether to skip
// the name.
bool EditLayerObjectControl::drawWaveform(const std::shared_ptr<Edit::Object>& object, int a, int b, int W, int H) {
    auto& scene = edit.currentScene();
    Effect::EffectBase& input = *object->effects[0];
    const auto waveform = input.getWaveform();
    const int left = std::max(a, 0);
    const int end = std::min(W, b) - 1;
    if (!waveform || left >= end)
        return false;
    const bool nameHidden = owner.hideObjectNameWaveform != 0 || hoverMarker.object == object;
    // During the start trim of one object the picture stays with the media while the start moves.
    const int shift = mode == 2 && object->selected && scene.selection.size() == 1 ? object->start - span.minStart : 0;
    const bool absolute = owner.displayAbsoluteWaveform != 0;

    auto& columns = waveformColumns[object.get()];
    const bool fresh = columns.object.lock() == object && columns.source == waveform.get() &&
                       columns.firstFrame == scene.displayFrame && columns.zoom == scene.displayZoom.zoom &&
                       columns.left == left && columns.right == end && columns.start == object->start &&
                       columns.end == object->end && columns.shift == shift && columns.absolute == absolute;
    if (!fresh) {
        columns = {};
        columns.object = object;
        columns.source = waveform.get();
        columns.firstFrame = scene.displayFrame;
        columns.zoom = scene.displayZoom.zoom;
        columns.left = left;
        columns.right = end;
        columns.start = object->start;
        columns.end = object->end;
        columns.shift = shift;
        columns.absolute = absolute;
        const auto* bytes = static_cast<const uint8_t*>(waveform->data.data);
        const int64_t entries = bytes ? waveform->pairCount : 0;
        const double zoom = std::max(1, scene.displayZoom.zoom);
        // g is the frame under the left pixel and step is the number of frames per pixel. The
        // probe is placed on each frame so the input can report a waveform position, used as an
        // entry index.
        double g = scene.displayFrame + left * 10000.0 / zoom + shift;
        const double step = (scene.displayFrame + end * 10000.0 / zoom + shift - g) / (end - left);
        Render::RenderingObject probe;
        probe.scene = &scene;
        probe.layer = object->layer;
        probe.setObject(object);
        auto positionAt = [&](double frame) {
            probe.frame = static_cast<int32_t>(std::clamp(std::floor(frame), -1e9, 1e9));
            probe.time = frame;
            probe.updateSectionPosition();
            return input.getWaveformPosition(probe);
        };
        // Each entry is a pair of bytes, low then high. Indices past the data read as 128.
        const auto entry = [&](int64_t i, int side) { return i < entries ? float(bytes[i * 2 + side]) : 128.0f; };
        double p = positionAt(g);
        const float none = std::nanf("");
        columns.low.assign(static_cast<size_t>(end - left), none);
        columns.high.assign(static_cast<size_t>(end - left), none);
        for (int x = left; x < end; ++x) {
            g += step;
            const double q = positionAt(g);
            const double previous = p;
            p = q;
            // Columns whose positions are not finite, exceed 1e15 in magnitude or fall outside the
            // entries stay NaN.
            if (!std::isfinite(previous) || !std::isfinite(q) || std::fabs(previous) > 1e15 || std::fabs(q) > 1e15)
                continue;
            const int64_t e = static_cast<int64_t>(previous), f = static_cast<int64_t>(q);
            if (e < 0 || e >= entries || f < 0 || f >= entries)
                continue;
            float lo, hi;
            // Less than one entry per column: interpolate between the entries on either side of
            // the fraction. Otherwise take the lowest low and the highest high of 4 samples across
            // the column.
            if (std::fabs(previous - q) < 1) {
                const float t = static_cast<float>(previous - e);
                lo = entry(e, 0) + (entry(e + 1, 0) - entry(e, 0)) * t;
                hi = entry(e, 1) + (entry(e + 1, 1) - entry(e, 1)) * t;
            } else {
                lo = 255;
                hi = 0;
                for (int k = 0; k < 4; ++k) {
                    const int64_t i = e + std::llround(k * static_cast<double>(f - e) / 4);
                    lo = std::min(lo, entry(i, 0));
                    hi = std::max(hi, entry(i, 1));
                }
            }
            // Absolute mode draws from the bottom, up to twice the larger distance from 128. For
            // example, lo 100 and hi 170 give 2 * 42 = 84.
            if (absolute) {
                hi = 2 * std::max(std::fabs(hi - 128), std::fabs(lo - 128));
                lo = 0;
            }
            columns.low[static_cast<size_t>(x - left)] = lo;
            columns.high[static_cast<size_t>(x - left)] = hi;
        }
    }
    // Values 0..255 map onto the bar's H - 6 pixels below its top strip. 255 reaches about y 6.
    const float t = (H - 6) / 256.0f;
    const auto* colour = brush(nameHidden ? Brushes::ObjectWaveform0 : Brushes::ObjectWaveform1);
    for (int x = left; x < end; ++x) {
        const float lo = columns.low[static_cast<size_t>(x - left)], hi = columns.high[static_cast<size_t>(x - left)];
        if (std::isnan(lo))
            continue;
        fillRectangle(x + 0.5f, H - t * hi, x + 1.5f, H - t * lo, colour);
    }
    return nameHidden;
}

void EditLayerObjectControl::drawSectionMark(float x, int left, int right, size_t brushIndex) {
    const float points[] = {std::max(static_cast<float>(left), x - 4), 2, std::min(x + 5, static_cast<float>(right)), 2,
                            x + 0.5f, 6};
    fillPath(points, brush(brushIndex));
}

void EditLayerObjectControl::drawGridLines(int W, int H) {
    const auto& scene = edit.currentScene();
    const double rate = scene.rate, scale = scene.scale, tempo = scene.tempoBpm;
    // Values a file could not hold never reach here (the scene reader clamps them); the checks keep a
    // scene changed in memory from producing NaN frames.
    if (!std::isfinite(tempo) || !std::isfinite(scene.tempoOffset) || !(rate * 60 > 0) || !(scale * tempo > 0))
        return;
    // Frames per beat. For example, rate 30, scale 1 and tempo 120 give 15. origin is the tempo
    // offset in frames.
    const double beatFrames = rate * 60 / (scale * tempo);
    const double origin = rate * scene.tempoOffset / scale;
    auto pixelSpan = [&](double spacing) {
        if (!std::isfinite(spacing) || std::fabs(origin + spacing) > 2e9)
            return int64_t{0};
        return pixelOf(scene, static_cast<int64_t>(origin + spacing)) - pixelOf(scene, static_cast<int64_t>(origin));
    };
    double spacing = beatFrames;
    bool beatGrid = true;
    // Beats closer than 6 pixels give way to bar lines every tempoBeat beats, all drawn as bars.
    // With tempoBeat below 2, or bars still closer than 6 pixels, no grid is drawn. pixelSpan
    // returns 0 for spacings too large to convert, which counts as too close.
    if (pixelSpan(spacing) < 6) {
        beatGrid = false;
        spacing = scene.tempoBeat * beatFrames;
        if (scene.tempoBeat < 2 || pixelSpan(spacing) < 6)
            return;
    }
    const int64_t lastVisible = scene.displayFrame + static_cast<int64_t>(W) * 10000 / std::max(1, scene.displayZoom.zoom) + 1;
    const int64_t first = static_cast<int64_t>((scene.displayFrame - origin) / spacing);
    const int64_t last = static_cast<int64_t>((lastVisible - origin) / spacing);
    auto* dash = Resource::ResourceService::Get().strokeStyles[Resource::StrokeStyleList::Dashed].createResource();
    for (int64_t i = first; i <= last; ++i) {
        const int x = static_cast<int>(pixelOf(scene, static_cast<int64_t>(i * spacing + origin)));
        // On the beat grid, every tempoBeat-th line takes the border brush as a bar line.
        const bool bar = !beatGrid || (scene.tempoBeat != 0 && i % scene.tempoBeat == 0);
        drawLine(x, 1, x, H, brush(bar ? Brushes::Border : Brushes::GuideLine), 1, dash);
    }
}

// ---- temporary lines -------------------------------------------------------------------------------

void EditLayerObjectControl::restoreTemporaryImage() {
    // The saved pixels are pasted back only when an image is held. The flag is cleared either way.
    if (temporaryImageHeld)
        temporaryImage.popImage();
    temporaryImageHeld = false;
}

void EditLayerObjectControl::drawPlayerCursor() {
    const auto& scene = edit.currentScene();
    if (!paintable())
        return;
    const int64_t lastVisible = scene.displayFrame + static_cast<int64_t>(fullRect.w) * 10000 / std::max(1, scene.displayZoom.zoom) + 1;
    const int f = scene.playFrame;
    if (f < scene.displayFrame || f > lastVisible)
        return;
    const int a = static_cast<int>(pixelOf(scene, f)), b = static_cast<int>(pixelOf(scene, static_cast<int64_t>(f) + 1));
    Window::ControlPaintScope scope(*this);
    // The strip under the cursor, b - a + 1 pixels wide, is saved before drawing so
    // restoreTemporaryImage can put it back without a repaint.
    temporaryImage.pushImage(*this, &fullRect.x, &fullRect.y, a, b - a + 1, fullRect.h);
    temporaryImageHeld = true;
    if (b - a < 2)
        drawLine(a, 1, a, fullRect.h, brush(Brushes::PlayerCursor), 1);
    else
        fillRectangle(static_cast<float>(a), 1, static_cast<float>(b), static_cast<float>(fullRect.h), brush(Brushes::PlayerCursor));
}

void EditLayerObjectControl::drawTemporaryCursor(int frame) {
    // Any held line is taken away first, so at most one temporary line is shown.
    restoreTemporaryImage();
    const auto& scene = edit.currentScene();
    if (!paintable())
        return;
    const int64_t lastVisible = scene.displayFrame + static_cast<int64_t>(fullRect.w) * 10000 / std::max(1, scene.displayZoom.zoom) + 1;
    if (frame < scene.displayFrame || frame > lastVisible)
        return;
    const int64_t p = pixelOf(scene, frame);
    // The line sits halfway across the frame's pixel span, and only that one-pixel column is
    // saved.
    const int x = static_cast<int>(p + (pixelOf(scene, static_cast<int64_t>(frame) + 1) - p) / 2);
    Window::ControlPaintScope scope(*this);
    temporaryImage.pushImage(*this, &fullRect.x, &fullRect.y, x, 1, fullRect.h);
    temporaryImageHeld = true;
    drawLine(x, 1, x, fullRect.h, brush(Brushes::GuideLine), 1);
}

} // namespace Component
