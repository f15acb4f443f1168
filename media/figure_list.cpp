/*
 * Builds a list of figures (eight built-in outlines, then the ".svg" files found in a folder) and
 * draws any entry either into a QImage or into a GPU resource buffer. load must run before the
 * other members, because it fills entries_ first and only then the shared choice list that find
 * searches. Both drawing paths share the same steps. A background takes the scene's size, and SVG
 * entries go to the SVG renderer. A rectangle that the stroke covers completely is filled
 * directly, and every other built-in is drawn by drawOutline inside a draw scope.
 */
#include "media/figure_list.h"

#include "core/file.h"
#include "core/file_name.h"
#include "media/direct3d_service.h"
#include "media/render_target_direct3d.h"
#include "media/resource_buffer.h"
#include "media/svg_document.h"
#include "media/text_resources.h"
#include "platform/picture_limits.h"

#include <algorithm>

namespace Resource {

// The choice list is shared so that other holders keep it alive, and it stays empty until load.
FigureList::FigureList() : choices_(std::make_shared<Effect::SelectSharedList>()) {}

void FigureList::load(const std::vector<PathData>& paths, const std::wstring& folder) {
    struct Builtin {
        const wchar_t* name;
        int path;
        int kind;
    };
    static const Builtin builtins[] = {
        {L"背景", PathSquare, Figure::Background},  {L"円", PathCircle, Figure::Circle},
        {L"四角形", PathSquare, Figure::Rectangle}, {L"三角形", PathTriangle, Figure::Shape},
        {L"五角形", PathPentagon, Figure::Shape},   {L"六角形", PathHexagon, Figure::Shape},
        {L"星型", PathStar, Figure::Shape},         {L"ハート", PathHeart, Figure::Shape},
    };
    // paths.at throws std::out_of_range if paths has fewer elements than a built-in's path index
    // needs.
    for (const Builtin& b : builtins)
        entries_.push_back({b.name, &paths.at(b.path), L"", b.kind});

    // No folder: the built-in figures alone.
    for (const auto& entry : folder.empty() ? std::vector<System::File::Entry>{}
                                            : System::File::findFiles(folder + L"/*.svg"))
        entries_.push_back({System::FileName::getStem(entry.path), nullptr, entry.path, Figure::Shape});

    // The names are final now: the choice list may point to them.
    for (size_t i = 0; i < entries_.size(); ++i)
        choices_->add(static_cast<int32_t>(i), entries_[i].name.c_str());
}

int FigureList::find(const std::wstring& name) const {
    // key is returned only when the lookup succeeds, so an unknown name gives -1.
    int32_t key = -1;
    return choices_->find(name, key) ? key : -1;
}

QImage FigureList::createFigureImage(int index, int sceneWidth, int sceneHeight, int width, int height,
                                     const Platform::ColorF& color, float lineWidth,
                                     bool roundCorners) const {
    // A negative index fails the first test, so the cast to size_t never sees a negative value.
    if (index < 0 || static_cast<size_t>(index) >= entries_.size())
        return {};
    return drawFigureImage(entries_[index], sceneWidth, sceneHeight, width, height, color, lineWidth,
                           roundCorners);
}

bool FigureList::fillsWholeBox(const Figure& figure, int width, int height, float lineWidth) {
    // The stroke reaches the middle when it is half a side or more, so the whole box is covered.
    // For example, width 10 and line width 5 give 2 * 5 >= 10. Only the background and rectangle
    // kinds qualify, since their outline is the box itself.
    return (figure.kind == Figure::Background || figure.kind == Figure::Rectangle) &&
           (2 * lineWidth >= width || 2 * lineWidth >= height);
}

void FigureList::drawOutline(const Figure& figure, Media::RenderTargetDirect3D& target, int width, int height,
                             const Platform::ColorF& color, float lineWidth, bool roundCorners) {
    Platform::Ref<Platform::Brush> brush(ColorBrush::create(&target.target(), color));
    // For a circle of width 100, W becomes 99 and o becomes 0.5, so the path spans 0.5 .. 99.5.
    float W = static_cast<float>(width), H = static_cast<float>(height), o = 0;
    if (figure.kind == Figure::Circle) {
        // The outline sits on pixel centres.
        W -= 1;
        H -= 1;
        o = 0.5f;
    }
    // A ratio of zero or less means the shape has no stroke form, and it is filled below.
    const float t = figure.path->innerRatio;
    if (t > 0) {
        float m = std::min(t * W, t * H);
        // The stroke is used only when round corners are asked for or when the inset leaves room
        // for two line widths. Otherwise a thick line would close the shape, and it is filled
        // instead.
        if (roundCorners || m > 2 * lineWidth) {
            // The inset keeps the stroke's outer edge on the figure's own outline.
            float w = lineWidth > m ? m : lineWidth;
            // Example: t = 0.5, W = H = 100 and line width 10 give m = 50, w = 10 and i = 20. The
            // path is then built at o + 10 with a size of 80.
            float i = w / t;
            Platform::Ref<Platform::PathGeometry> geometry(
                figure.path->createPathGeometry(o + i / 2, o + i / 2, W - i, H - i));
            // A null style leaves the target's default joins.
            Platform::Ref<Platform::StrokeStyle> round(roundCorners ? StrokeStyleList::roundStyle()
                                                                    : nullptr);
            target.target().drawGeometry(*geometry, *brush, w, round.get());
            return;
        }
    }
    Platform::Ref<Platform::PathGeometry> geometry(figure.path->createPathGeometry(o, o, W, H));
    target.target().fillGeometry(*geometry, *brush);
}

QImage FigureList::drawFigureImage(const Figure& figure, int sceneWidth, int sceneHeight, int width,
                                   int height, const Platform::ColorF& color, float lineWidth,
                                   bool roundCorners, QImage::Format format) {
    if (figure.kind == Figure::Background) {
        width = sceneWidth;
        height = sceneHeight;
    }
    // Negative sides are clamped to 0 rather than being converted to huge unsigned values.
    if (!Platform::pictureFits(uint64_t(std::max(width, 0)), uint64_t(std::max(height, 0))))
        return {};
    // Only SVG entries have no built-in path.
    if (!figure.path)
        return Media::SvgDocument::renderFile(figure.file, width, height, color);
    QImage image(width, height, format);
    if (fillsWholeBox(figure, width, height, lineWidth)) {
        image.fill(Platform::toQColor(color)); // a filled rectangle needs no drawing
        return image;
    }
    // A new QImage holds uninitialised pixels, so it is cleared before any drawing.
    image.fill(Qt::transparent);
    Media::RenderTargetDirect3D target(&image);
    Media::RenderTargetDirect3D::DrawScope scope(target);
    drawOutline(figure, target, width, height, color, lineWidth, roundCorners);
    // The scope is ended before the image is returned, so the drawing is finished into the image.
    scope.end();
    return image;
}

std::unique_ptr<Media::ResourceBuffer> FigureList::drawFigure(const Figure& figure, int sceneWidth,
                                                              int sceneHeight, int width, int height,
                                                              const Platform::ColorF& color, float lineWidth,
                                                              bool roundCorners, int32_t format) {
    if (figure.kind == Figure::Background) {
        width = sceneWidth;
        height = sceneHeight;
    }
    // Sides that are zero or negative are rejected before the casts to uint32_t below.
    if (width <= 0 || height <= 0)
        return nullptr;
    if (!figure.path)
        return Media::SvgDocument::createResourceBuffer(figure.file, width, height, color, format);
    // A format of 0 selects the pipeline's pixel format.
    if (format == 0)
        format = Media::Direct3DService::Get().pixelFormat;
    auto buffer = std::make_unique<Media::ResourceBuffer>(static_cast<uint32_t>(width),
                                                          static_cast<uint32_t>(height), format);
    // The picture's sides are clamped; the drawing follows them.
    width = static_cast<int>(buffer->width);
    height = static_cast<int>(buffer->height);
    if (fillsWholeBox(figure, width, height, lineWidth)) {
        // Pictures hold premultiplied colour.
        const float fill[4] = {color.r * color.a, color.g * color.a, color.b * color.a, color.a};
        buffer->clear(fill);
        return buffer;
    }
    const float transparent[4] = {0, 0, 0, 0};
    buffer->clear(transparent);
    // The surface draws into the buffer's pixels and is released when this function returns.
    std::unique_ptr<Media::RenderTargetDirect3D> surface = buffer->getSurface();
    Media::RenderTargetDirect3D::DrawScope scope(*surface);
    drawOutline(figure, *surface, width, height, color, lineWidth, roundCorners);
    scope.end();
    return buffer;
}

std::unique_ptr<Media::ResourceBuffer>
FigureList::createFigureBuffer(int index, int sceneWidth, int sceneHeight, int width, int height,
                               const Platform::ColorF& color, float lineWidth, bool roundCorners) const {
    if (index < 0 || static_cast<size_t>(index) >= entries_.size())
        return nullptr;
    return drawFigure(entries_[index], sceneWidth, sceneHeight, width, height, color, lineWidth, roundCorners,
                      0);
}

std::unique_ptr<Media::ResourceBuffer>
FigureList::createFigureMask(int index, int sceneWidth, int sceneHeight, int width, int height) const {
    if (index < 0 || static_cast<size_t>(index) >= entries_.size())
        return nullptr;
    // A line width of 65536 makes fillsWholeBox true for backgrounds and rectangles. For the other
    // shapes, the stroke test fails unless the inset exceeds 131072 pixels, so each built-in is
    // filled solid.
    return drawFigure(entries_[index], sceneWidth, sceneHeight, width, height, {0, 0, 0, 1}, 65536, false,
                      Media::Direct3DService::Get().maskFormat);
}

} // namespace Resource
