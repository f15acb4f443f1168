#pragma once
// The figures that figure objects, figure and mask items, the bokeh filter and scripts draw: eight
// built-in shapes, then the SVG files of "%Figure%" in sorted order. Filled once at start-up on the
// UI thread and constant afterwards; drawing may run on any thread (each call makes its own picture,
// under the 2-D service's lock).

#include "media/select_shared_list.h"
#include "media/path_data.h"
#include "platform/draw/draw_types.h"

#include <QImage>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Media {
class RenderTargetDirect3D;
class ResourceBuffer;
} // namespace Media

namespace Resource {

struct Figure {
    enum Kind { Shape = 0, Background = 1, Rectangle = 2, Circle = 3 };
    std::wstring name;
    const PathData* path = nullptr; // built-in outline; null for an SVG file
    std::wstring file;              // full path of the SVG file; empty for a built-in shape
    int kind = Shape;
};

class FigureList {
public:
    FigureList();

    // Appends the built-ins (pointing into paths, which must outlive the list) and the "*.svg" files
    // of the folder (path variables expanded; a missing or empty folder name gives none) in name
    // order, then fills the choice list.
    void load(const std::vector<PathData>& paths, const std::wstring& folder);
    // The entries would point into a vector gone at the end of the statement.
    void load(std::vector<PathData>&& paths, const std::wstring& folder) = delete;

    const std::vector<Figure>& entries() const { return entries_; }
    const std::shared_ptr<Effect::SelectSharedList>& choices() const { return choices_; }
    // Index of a name (the lower index when names repeat); -1 when unknown.
    int find(const std::wstring& name) const;

    // Draws one figure into a new premultiplied RGBA8888 image of width × height (the background
    // kind takes the scene's size instead): filled, or as an outline of the line width whose outer
    // edge stays on the figure's outline, with round joins when asked. A null image when a side is 0,
    // the size passes the largest picture (platform/picture_limits.h) or an SVG file cannot be drawn.
    static QImage drawFigureImage(const Figure& figure, int sceneWidth, int sceneHeight, int width,
                                  int height, const Platform::ColorF& color, float lineWidth,
                                  bool roundCorners,
                                  QImage::Format format = QImage::Format_RGBA8888_Premultiplied);
    // The same by index; a null image for an index outside the list.
    QImage createFigureImage(int index, int sceneWidth, int sceneHeight, int width, int height,
                             const Platform::ColorF& color, float lineWidth, bool roundCorners) const;

    // GPU pictures of figures, owned by the caller; null where the image forms give a null image.
    // The format 0 means the pipeline's pixel format.
    static std::unique_ptr<Media::ResourceBuffer> drawFigure(const Figure& figure, int sceneWidth,
                                                             int sceneHeight, int width, int height,
                                                             const Platform::ColorF& color, float lineWidth,
                                                             bool roundCorners, int32_t format);
    std::unique_ptr<Media::ResourceBuffer> createFigureBuffer(int index, int sceneWidth, int sceneHeight,
                                                              int width, int height,
                                                              const Platform::ColorF& color, float lineWidth,
                                                              bool roundCorners) const;
    // The figure filled in opaque black in the mask format (coverage in alpha).
    std::unique_ptr<Media::ResourceBuffer> createFigureMask(int index, int sceneWidth, int sceneHeight,
                                                            int width, int height) const;

private:
    // Draws a built-in outline into a target of width × height (already cleared).
    static void drawOutline(const Figure& figure, Media::RenderTargetDirect3D& target, int width, int height,
                            const Platform::ColorF& color, float lineWidth, bool roundCorners);
    static bool fillsWholeBox(const Figure& figure, int width, int height, float lineWidth);

    std::vector<Figure> entries_;
    std::shared_ptr<Effect::SelectSharedList> choices_;
};

} // namespace Resource
