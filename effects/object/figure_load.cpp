/*
 * Draws the figure input's picture. pictureSize derives width and height from size and aspect.
 * inputVideo then either renders an SVG file given directly or asks the figure list for the
 * figure, keeping the last list picture in kept_ under every value it was drawn from. notifyEvent
 * takes dropped files and falls back to a list figure when a chosen file cannot be loaded. A
 * process-wide counter counts each picture actually drawn.
 */
#include "effects/object/figure_load.h"

#include "core/file_name.h"
#include "core/singleton.h"
#include "edit/scene.h"
#include "effect/effect_block.h"
#include "effects/object/input_common.h"
#include "media/figure_list.h"
#include "media/resource_buffer.h"
#include "media/resource_service.h"
#include "media/svg_document.h"
#include "render/rendering_object.h"

#include <atomic>
#include <cmath>

namespace Effect {

namespace {

// The resource service's list; an empty one without the service (a registry made by a tool or a
// test), so the class still registers under its own order.
const Resource::FigureList* serviceFigures() {
    if (auto* service = System::Singleton<Resource::ResourceService>::instance())
        return &service->figures;
    // A function-local static, so the returned pointer stays valid for the whole process.
    static const Resource::FigureList none;
    return &none;
}

// Only a count read through picturesDrawn; relaxed order suffices because no other data is
// published with it.
std::atomic<uint64_t> g_picturesDrawn{0};

} // namespace

uint64_t FigureLoad::picturesDrawn() { return g_picturesDrawn.load(std::memory_order_relaxed); }

FigureLoad::FigureLoad(const Resource::FigureList* figures)
    : EffectBase(Name, KindInput, MediaVideo),
      figure(items, L"図形の種類", nullptr, 13, figures ? figures : serviceFigures()),
      figures_(figure.owner) {
    figure.notify = 1;
}

// For s = 100, r = 25: width = 100 · 0.75 = 75 and height stays 100; for r = -40 the height
// becomes 60 and the width stays 100.
void FigureLoad::pictureSize(float s, float r, float& width, float& height) {
    width = height = s;
    if (r > 0)
        width = s * ((100 - r) * 0.01f);
    else if (r < 0)
        height = s * ((r + 100) * 0.01f);
}

EffectBase::Image FigureLoad::inputVideo(Render::RenderingObject& context) {
    float w = 0, h = 0;
    pictureSize(static_cast<float>(size.getValue(context)), static_cast<float>(aspect.getValue(context)), w, h);
    // Size 0 or an aspect of ±100 gives a side below one pixel, so no picture is made.
    if (w < 1 || h < 1)
        return {};
    // Rounded up, so a 74.5-pixel side becomes 75 pixels.
    const int width = static_cast<int>(std::ceil(w));
    const int height = static_cast<int>(std::ceil(h));
    const auto rgba = inputColor(color, context);
    const Platform::ColorF colour{rgba.r, rgba.g, rgba.b, rgba.a};
    // Without a scene, the picture's own size stands in for the scene size.
    const int sceneWidth = context.scene ? context.scene->width : width;
    const int sceneHeight = context.scene ? context.scene->height : height;
    const float line = static_cast<float>(lineWidth.getValue(context));
    if (figure.index < 0) {
        // A file given directly is read anew: it may change on disk.
        g_picturesDrawn.fetch_add(1, std::memory_order_relaxed);
        return Media::SvgDocument::createResourceBuffer(figure.path, width, height, colour, 0);
    }
    // The key holds every value passed to createFigureBuffer; a change in any of them, such as the
    // colour or the line width, misses the kept picture.
    const Drawn drawn{figure.index, width, height, sceneWidth, sceneHeight, {rgba.r, rgba.g, rgba.b, rgba.a},
                      line, roundCorners.value != 0};
    if (auto picture = kept_.find(drawn))
        return picture;
    g_picturesDrawn.fetch_add(1, std::memory_order_relaxed);
    Image picture = figures_->createFigureBuffer(figure.index, sceneWidth, sceneHeight, width, height, colour, line,
                                                 roundCorners.value != 0);
    kept_.keep(drawn, picture.get());
    return picture;
}

const wchar_t* FigureLoad::getDisplayName() { return figure.getDisplayName(); }

bool FigureLoad::notifyEvent(EffectEvent& event) {
    if (event.kind == EffectEvent::FileGiven) {
        if (!event.path.empty())
            figure.setFilePath(event.path.c_str());
        return true;
    }
    if (event.kind != EffectEvent::ItemChanged || event.item != &figure)
        return false;
    if (figure.index >= 0 || Media::SvgDocument::canLoadFile(figure.path))
        return true;
    // The file cannot be drawn: back to "円", or the list's first figure.
    figure.path.clear();
    const auto& entries = figure.list->entries;
    // Entry 1 when it exists or the list is empty; otherwise the lowest key, since the entries are
    // walked from begin().
    figure.index = entries.count(1) || entries.empty() ? 1 : entries.begin()->first;
    postUnsupportedFile();
    return false;
}

bool FigureLoad::acceptsFile(Edit::Object&, const std::wstring& path) {
    // Only an extension returned by getExtension as exactly "svg" is accepted.
    return System::FileName::getExtension(path.c_str()) == L"svg";
}

std::shared_ptr<EffectBase> FigureLoad::create() { return makeEffect<FigureLoad>(figures_); }

} // namespace Effect
