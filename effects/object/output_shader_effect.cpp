/*
 * Draws an object's picture or vertex list into a frame through the current shader lists'
 * constants and states. drawObject builds world times camera from the output view and takes one of
 * four paths: a plain texture copy when the image lands texel for pixel on a clear transparent
 * frame, the lit camera path, the unlit camera path into depth buffers, or the flat path. The flat
 * path is limited to the projected rectangle, where a sample-grid shader may replace the general
 * one. Non-zero blends read a copy of the frame region at slot 1. The DrawState setters skip
 * states their binding cache already records, so a state set straight on the context leaves the
 * cache stale and a later setter may skip a needed change.
 */
#include "effects/object/output_shader_effect.h"

#include "effects/object/camera_control.h"
#include "effects/object/draw_state.h"
#include "media/direct3d_service.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "media/shader_resource.h"
#include "media/vertex_list.h"
#include "platform/gpu/pass_counter.h"
#include "render/rendering_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Effect {

using Platform::Gpu::BlendState;
using Platform::Gpu::Buffer;
using Platform::Gpu::RasterizerState;
using Platform::Gpu::SamplerState;
using Platform::Gpu::ShaderResourceView;

namespace DrawState {

// Element j x 4 + k takes m[k][j], so out[1] is m[1][0]. Every projection handed to the object
// constant goes through here.
void storeTransposed(float out[16], const Matrix& m) {
    for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 4; ++k)
            out[j * 4 + k] = m.m[k][j];
}

// Copies rows as they are. drawObject stores the inverse world this way, unlike the transposed
// projection.
void storeRows(float out[16], const Matrix& m) {
    for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 4; ++k)
            out[j * 4 + k] = m.m[j][k];
}

// Sets the state only when the cache holds another one. The blend factor is null and the sample
// mask has all bits set.
void setBlendState(Resource::ShaderLists& lists, size_t entry) {
    auto& d3d = Media::Direct3DService::Get();
    auto& cache = d3d.bindingCache();
    BlendState* state = lists.blendStates[entry].createResource();
    if (cache.blendState != state) {
        d3d.context()->omSetBlendState(state, nullptr, 0xFFFFFFFFu);
        cache.blendState = state;
    }
}

void setRasterizer(Resource::ShaderLists& lists, size_t entry) {
    auto& d3d = Media::Direct3DService::Get();
    auto& cache = d3d.bindingCache();
    RasterizerState* state = lists.rasterizerStates[entry].createResource();
    if (cache.rasterizerState != state) {
        d3d.context()->rsSetState(state);
        cache.rasterizerState = state;
    }
}

// Only sampler slot 0 is set and cached.
void setSampler(SamplerState* sampler) {
    auto& d3d = Media::Direct3DService::Get();
    auto& cache = d3d.bindingCache();
    if (cache.sampler != sampler) {
        SamplerState* samplers[] = {sampler};
        d3d.context()->psSetSamplers(0, 1, samplers);
        cache.sampler = sampler;
    }
}

void bindResource(uint32_t slot, ShaderResourceView* view) {
    ShaderResourceView* views[] = {view};
    Media::Direct3DService::Get().context()->psSetShaderResources(slot, 1, views);
}

// Clears slots 0 to count - 1, capped at 16. drawLights asks for 10.
void unbindResources(uint32_t count) {
    ShaderResourceView* none[16] = {};
    Media::Direct3DService::Get().context()->psSetShaderResources(0, std::min<uint32_t>(count, 16), none);
}

// A new texture of the given size and format. Only rect is copied into it, at the same position,
// and the rest stays as created. With an empty rect or no texture the copy is returned untouched.
// The box's right and bottom are exclusive, so rect {0, 0, 10, 10} copies 100 pixels.
std::unique_ptr<Media::ResourceBuffer> copyRegion(Platform::Gpu::Texture2D& source, int32_t format, uint32_t width,
                                                  uint32_t height, const PixelRect& rect) {
    auto copy = std::make_unique<Media::ResourceBuffer>(width, height, format);
    if (!rect.empty() && copy->texture) {
        Platform::Gpu::Box box{static_cast<uint32_t>(rect.left), static_cast<uint32_t>(rect.top), 0,
                               static_cast<uint32_t>(rect.right), static_cast<uint32_t>(rect.bottom), 1};
        Media::Direct3DService::Get().context()->copySubresourceRegion(*copy->texture, box.left, box.top, source, &box);
    }
    return copy;
}

// A multisampled frame, or one without a texture, is copied whole through createResourceBuffer,
// and rect is then ignored.
std::unique_ptr<Media::ResourceBuffer> copyFrame(Media::RenderBuffer& frame, const PixelRect& rect) {
    if (frame.sampleCount > 1 || !frame.texture) {
        std::unique_ptr<Media::ResourceBuffer> copy;
        frame.createResourceBuffer(copy, true);
        return copy;
    }
    return copyRegion(*frame.texture, frame.format, static_cast<uint32_t>(frame.width),
                      static_cast<uint32_t>(frame.height), rect);
}

} // namespace DrawState

using namespace DrawState;

namespace {

// The object's own list wins, else the image's centred quad. With neither it returns null, and
// callers return without drawing.
std::shared_ptr<Media::VertexList> listFor(const std::shared_ptr<Media::VertexList>& own, Media::ResourceBuffer* image) {
    if (own)
        return own;
    if (!image)
        return nullptr;
    return Media::VertexListQuadPosUvCommon::getCenteredQuad(image->width, image->height);
}

// The corners a list covers in object space: its vertices, or (no list) the centred quad of the
// image. False for a list of a kind whose vertices are not known here.
template <typename F>
bool forEachCorner(const Media::VertexList* list, uint32_t width, uint32_t height, F&& f) {
    auto visit = [&f](const auto& vertices) {
        for (const auto& v : vertices)
            f(Float3{v.x, v.y, v.z});
        return true;
    };
    if (auto* uv = dynamic_cast<const Media::VertexListTemplate<Media::XYZ_UV>*>(list))
        return visit(uv->vertices);
    if (auto* col = dynamic_cast<const Media::VertexListTemplate<Media::XYZ_COL>*>(list))
        return visit(col->vertices);
    if (auto* uvn = dynamic_cast<const Media::VertexListTemplate<Media::XYZ_UV_NORM>*>(list))
        return visit(uvn->vertices);
    if (auto* coln = dynamic_cast<const Media::VertexListTemplate<Media::XYZ_COL_NORM>*>(list))
        return visit(coln->vertices);
    // A list of any other vertex type yields false, and projectedRect then falls back to the whole
    // frame.
    if (list)
        return false;
    const float hw = static_cast<float>(width) / 2, hh = static_cast<float>(height) / 2;
    f({-hw, -hh, 0});
    f({hw, -hh, 0});
    f({hw, hh, 0});
    f({-hw, hh, 0});
    return true;
}

} // namespace

int32_t OutputShaderEffect::clampBlend(int32_t blend) { return std::clamp(blend, 0, 23); }

// The pixel box around the projected corners, grown by one pixel on each side and clamped to the
// frame. Screen y runs downward. For width 1920, a clip x of -0.5 lands at (0.5) x 0.5 x 1920 =
// 480, and the left edge becomes floor(480) - 1 = 479.
OutputShaderEffect::PixelRect OutputShaderEffect::projectedRect(const Media::VertexList* list, uint32_t imageWidth,
                                                                uint32_t imageHeight, const Matrix& matrix,
                                                                int32_t width, int32_t height) {
    PixelRect whole{0, 0, width, height};
    float minX = std::numeric_limits<float>::infinity(), minY = minX;
    float maxX = -minX, maxY = -minX;
    bool behind = false;
    const bool known = forEachCorner(list, imageWidth, imageHeight, [&](const Float3& p) {
        const auto c = matrix.transform(p);
        // The negated comparison also catches NaN. Any corner at or behind w = 1e-6 makes the box
        // unknown.
        if (!(c[3] > 1e-6f)) {
            behind = true;
            return;
        }
        const float x = (c[0] / c[3] + 1.0f) * 0.5f * static_cast<float>(width);
        const float y = (1.0f - c[1] / c[3]) * 0.5f * static_cast<float>(height);
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
    });
    // An unknown box is the whole frame, so nothing the draw touches falls outside it.
    if (!known || behind || !std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) || !std::isfinite(maxY))
        return whole;
    auto clampTo = [](float v, int32_t limit) {
        return static_cast<int32_t>(std::clamp(v, 0.0f, static_cast<float>(limit)));
    };
    return {clampTo(std::floor(minX) - 1, width), clampTo(std::floor(minY) - 1, height),
            clampTo(std::ceil(maxX) + 1, width), clampTo(std::ceil(maxY) + 1, height)};
}

// Picks a grid shader when the image is drawn without perspective: 1 near one texel per pixel, 2
// for about one to three texels per pixel, and 0 for the general shader. Unequal w across the
// corners, or a singular mapping, also gives 0. For a 100x100 image at its own size, ax = by = 100
// and det = 10000, so spanU = 100 / 10000 x 100 = 1, giving 1. At half size (50 pixels), spanU =
// 50 / 2500 x 100 = 2, giving 2.
int OutputShaderEffect::sampleGrid(const Matrix& matrix, uint32_t imageWidth, uint32_t imageHeight, int32_t width,
                                   int32_t height) {
    if (imageWidth == 0 || imageHeight == 0)
        return 0;
    const float hw = static_cast<float>(imageWidth) / 2, hh = static_cast<float>(imageHeight) / 2;
    // The corners at texture coordinates (0, 0), (1, 0), (0, 1) and (1, 1) of the centred quad.
    const std::array<float, 4> c[4] = {matrix.transform({-hw, -hh, 0}), matrix.transform({hw, -hh, 0}),
                                       matrix.transform({-hw, hh, 0}), matrix.transform({hw, hh, 0})};
    const float w = c[0][3];
    if (!(w > 1e-6f) || c[1][3] != w || c[2][3] != w || c[3][3] != w)
        return 0;
    double x[3], y[3];
    for (int i = 0; i < 3; ++i) {
        x[i] = (static_cast<double>(c[i][0]) / w + 1.0) * 0.5 * width;
        y[i] = (1.0 - static_cast<double>(c[i][1]) / w) * 0.5 * height;
    }
    // Pixels per unit of u (a) and of v (b); the pixel-to-texture derivatives are their inverse.
    const double ax = x[1] - x[0], ay = y[1] - y[0], bx = x[2] - x[0], by = y[2] - y[0];
    const double det = ax * by - bx * ay;
    if (!std::isfinite(det) || std::abs(det) < 1e-12)
        return 0;
    const double spanU = (std::abs(by) + std::abs(bx)) / std::abs(det) * imageWidth;
    const double spanV = (std::abs(ay) + std::abs(ax)) / std::abs(det) * imageHeight;
    // A margin of about 1 % on each side of the sampler's bounds, far beyond the driver's rounding
    // of the derivatives.
    if (spanU <= 1.04 && spanV <= 1.04)
        return 1;
    if (spanU >= 1.06 && spanV >= 1.06 && spanU <= 2.97 && spanV <= 2.97)
        return 2;
    return 0;
}

// True only when the image lands unscaled and unrotated, with its top-left corner on a whole pixel
// within Tolerance. left and top then get that corner. Example: a 100x50 image whose corner lands
// at x 910.0003 passes with left 910, while 910.01 fails.
bool OutputShaderEffect::texelForPixel(const Matrix& matrix, uint32_t imageWidth, uint32_t imageHeight, int32_t width,
                                       int32_t height, int32_t& left, int32_t& top) {
    if (imageWidth == 0 || imageHeight == 0)
        return false;
    const float hw = static_cast<float>(imageWidth) / 2, hh = static_cast<float>(imageHeight) / 2;
    const std::array<float, 4> c[4] = {matrix.transform({-hw, -hh, 0}), matrix.transform({hw, -hh, 0}),
                                       matrix.transform({-hw, hh, 0}), matrix.transform({hw, hh, 0})};
    const float w = c[0][3];
    if (!(w > 1e-6f) || c[1][3] != w || c[2][3] != w || c[3][3] != w)
        return false;
    double x[3], y[3];
    for (int i = 0; i < 3; ++i) {
        x[i] = (static_cast<double>(c[i][0]) / w + 1.0) * 0.5 * width;
        y[i] = (1.0 - static_cast<double>(c[i][1]) / w) * 0.5 * height;
    }
    // Far below what moves an edge across a pixel centre, and about the weight the driver's
    // interpolated coordinates already give a neighbouring texel.
    constexpr double Tolerance = 1.0 / 1024;
    auto near = [](double a, double b) { return std::abs(a - b) <= Tolerance; };
    const double l = std::round(x[0]), t = std::round(y[0]);
    if (!near(x[1] - x[0], imageWidth) || !near(y[2] - y[0], imageHeight) || !near(y[1] - y[0], 0) ||
        !near(x[2] - x[0], 0) || !near(x[0], l) || !near(y[0], t))
        return false;
    // Keeps the rounded corner well inside int32_t before the casts.
    constexpr double Limit = 1 << 30;
    if (!(std::abs(l) < Limit && std::abs(t) < Limit))
        return false;
    left = static_cast<int32_t>(l);
    top = static_cast<int32_t>(t);
    return true;
}

// Clips the image's landing rectangle to the frame. The box is in image coordinates. With left
// -10, a 100-pixel-wide image and a 1920-pixel frame, l = 0 and r = 90, so the box runs from 10 to
// 100 and lands at frame x 0.
void OutputShaderEffect::copyLanded(Media::RenderBuffer& frame, Media::ResourceBuffer& image, int32_t left, int32_t top,
                                    const PixelRect& reported) {
    // Before the copy: a frame keeping its old pixels copies them out on the report.
    frame.markDrawn({reported.left, reported.top, reported.right, reported.bottom});
    const int64_t l = std::max<int64_t>(left, 0), t = std::max<int64_t>(top, 0);
    const int64_t r = std::min<int64_t>(int64_t(left) + image.width, frame.width);
    const int64_t b = std::min<int64_t>(int64_t(top) + image.height, frame.height);
    if (l >= r || t >= b)
        return;
    const Platform::Gpu::Box box{static_cast<uint32_t>(l - left), static_cast<uint32_t>(t - top), 0,
                                 static_cast<uint32_t>(r - left), static_cast<uint32_t>(b - top), 1};
    auto* gpu = Media::Direct3DService::Get().context();
    // Rows the processor made (the blur's result) go up from there: quicker than the driver's copy
    // between textures (4.0 against 5.5 ms a 1920x1080 frame in the export).
    Platform::Gpu::Texture2D* rows = image.processorRows();
    // The staging rows are used only when they match the image's size and the frame's internal
    // format. Otherwise the texture-to-texture copy runs.
    if (rows && rows->desc().width == image.width && rows->desc().height == image.height &&
        rows->info().internalFormat == frame.texture->info().internalFormat)
        gpu->updateSubresourceRegion(*frame.texture, static_cast<uint32_t>(l), static_cast<uint32_t>(t),
                                     box.right - box.left, box.bottom - box.top,
                                     rows->stagingData() + uint64_t(box.top) * rows->rowPitch() +
                                         uint64_t(box.left) * rows->info().texelBytes,
                                     rows->rowPitch());
    else
        gpu->copySubresourceRegion(*frame.texture, static_cast<uint32_t>(l), static_cast<uint32_t>(t), *image.texture,
                                   &box);
    // Counts the copied pixels, (r - l) x (b - t), as a pass would.
    Platform::Gpu::countPassPixels(static_cast<uint64_t>(r - l) * static_cast<uint64_t>(b - t));
}

// Only orientation 3 under a camera object turns the world matrix. Any other case returns the
// plain transform.
Matrix OutputShaderEffect::orientedWorld(const OutputView& view) {
    Matrix world = OutputView::getTransformMatrix(view);
    if (view.orientation != 3)
        return world;
    const auto* camera = CameraControl::find(view.cameraObject.get());
    if (!camera)
        return world;
    const Float3 eye = camera->eyePosition();
    // The object turns so that its front faces the viewer: the inverse of a viewer's rotation
    // looking along the eye position's direction.
    Matrix look = Matrix::lookTo({0, 0, 0}, eye, {0, 1, 0});
    return look.inverse() * world;
}

// The view's sampler, or entry 1 for an object with its own vertex list and 0 for the image quad.
// Blending is over, and the rasterizer is entry 1 with culling and 0 without.
void OutputShaderEffect::setDrawStates(Resource::ShaderLists& lists, SamplerState* sampler, bool culling,
                                       bool hasVertexList) {
    setSampler(sampler ? sampler : lists.samplerStates[hasVertexList ? 1 : 0].createResource());
    setBlendState(lists, BlendOver);
    setRasterizer(lists, culling ? 1 : 0);
}

// Must follow filling objectConstantData. The same buffer goes to constant slot 0 of both the
// vertex and the pixel stage.
void OutputShaderEffect::uploadObjectConstants(Resource::ShaderLists& lists) {
    lists.shaders.updateObjectConstant();
    Buffer* buffers[] = {lists.shaders.objectConstant.buffer.get()};
    auto* context = Media::Direct3DService::Get().context();
    context->vsSetConstantBuffers(0, 1, buffers);
    context->psSetConstantBuffers(0, 1, buffers);
}

// Clears slots 0 and 1 and unbinds the targets afterwards, so the next draw starts with no frame
// copy and no target bound.
void OutputShaderEffect::drawVertexList(Media::ResourceBuffer* image, Media::VertexList& list) {
    if (image)
        bindResource(0, image->getShaderResourceView());
    list.draw();
    auto* context = Media::Direct3DService::Get().context();
    ShaderResourceView* none[] = {nullptr, nullptr};
    context->psSetShaderResources(0, 2, none);
    context->omSetRenderTargets(0, nullptr);
}

// Nothing is drawn when alpha is zero, negative or NaN, or when there is neither a vertex list nor
// an image.
void OutputShaderEffect::drawObject(Render::RenderingObject& context, Media::RenderBuffer& frame,
                                    Media::ResourceBuffer* image) {
    OutputView view = context.getOutputView();
    if (!(view.alpha > 0))
        return;
    const auto list = listFor(context.vertexList, image);
    if (!list)
        return;
    auto& lists = Resource::ShaderLists::current();
    // The plain projection belongs to the frame drawn into.
    view.target = &frame;
    view.targetWidth = frame.width;
    view.targetHeight = frame.height;
    // Lighting needs both a camera and at least one light in the frame.
    const bool lit = view.cameraObject && !frame.lights.empty();

    Matrix world = OutputView::getTransformMatrix(view);
    // An oriented object sets fixedSize. drawAnchors reads it to show a point anchor instead of an
    // outline.
    if (view.cameraObject && view.orientation != 0) {
        world = orientedWorld(view);
        context.fixedSize = true;
    }
    const Matrix projection = world * OutputView::getCameraMatrix(view);
    // Over a transparent frame at blend 0 and opacity 1 the draw writes the picture's own pixels
    // where it lands texel for pixel: a copy writes them without the shader's pass (the draw's
    // filtered sample at an interpolated coordinate carries up to about 1e-4 of a neighbour).
    int32_t left = 0, top = 0;
    // Every condition must hold: an unblended, fully opaque draw of the plain image quad with no
    // camera, the same format, textures of the image's stated size, a clear transparent frame, and
    // a texel-for-pixel landing.
    if (directCopies && !lit && !view.cameraObject && clampBlend(view.blend) == 0 && view.alpha == 1.0f && image &&
        !context.vertexList && image->texture && frame.texture && image->format == frame.format &&
        image->texture->desc().width == image->width && image->texture->desc().height == image->height &&
        frame.clearAndTransparent() &&
        texelForPixel(projection, image->width, image->height, frame.width, frame.height, left, top)) {
        copyLanded(frame, *image, left, top,
                   projectedRect(list.get(), image->width, image->height, projection, frame.width, frame.height));
        return;
    }
    Shader::ObjectConstant& constant = lists.shaders.objectConstantData;
    // The constant is filled in full before uploadObjectConstants, which sends it to both stages.
    storeTransposed(constant.projection, projection);
    constant.blend = clampBlend(view.blend);
    constant.alpha = view.alpha;
    if (lit) {
        storeRows(constant.normalWorld, world.inverse());
        constant.shine = view.shine;
    }
    const int32_t blend = constant.blend;
    uploadObjectConstants(lists);
    setDrawStates(lists, view.sampler, view.culling, context.vertexList != nullptr);

    // The flat draw stays inside it: it is reported as what this draw touched.
    const PixelRect rect = projectedRect(list.get(), image ? image->width : 0, image ? image->height : 0, projection,
                                         frame.width, frame.height);
    std::unique_ptr<Media::ResourceBuffer> frameCopy;
    // Blend modes read the frame region under the draw from slot 1. Blends of 20 and above switch
    // to replace blending, so the shader's output replaces the pixel instead of being laid over
    // it.
    if (blend != 0) {
        frameCopy = copyFrame(frame, rect);
        bindResource(1, frameCopy->getShaderResourceView());
        if (blend >= 20)
            setBlendState(lists, BlendReplace);
    }
    if (lit) {
        drawLit(context, view, frame, image, *list, world, blend);
    } else if (view.cameraObject) {
        bindCameraTargets(frame);
        list->bindDepthPipeline();
        drawVertexList(image, *list);
    } else {
        // The flat draw's target is limited to rect, the same box reported for frameCopy.
        Media::Direct3DService::Get().setRenderTarget(frame, {rect.left, rect.top, rect.right, rect.bottom});
        // The general shader's footprint loop and blend branches cost the software driver several
        // times the samples themselves at every pixel, taken or not.
        const int grid = gridShaders && blend == 0 && image && !context.vertexList
                             ? sampleGrid(projection, image->width, image->height, frame.width, frame.height)
                             : 0;
        // Pipeline 12 for grid 1 and 13 for grid 2. Otherwise the list's own flat pipeline is
        // used.
        if (grid != 0)
            Media::bindObjectPipeline(0, grid == 1 ? 12 : 13);
        else
            list->bindFlatPipeline();
        drawVertexList(image, *list);
    }
}

void OutputShaderEffect::drawWithState(const OutputView& state, Media::ResourceBuffer& target,
                                       Media::ResourceBuffer& image, const std::shared_ptr<Media::VertexList>& vertexList) {
    drawWithState(state, target, &image, vertexList);
}

// Draws into a resource buffer rather than a frame, with the projection taken from the state's
// position and the target's size. The frame copy always comes from the target's texture through
// copyRegion.
void OutputShaderEffect::drawWithState(const OutputView& state, Media::ResourceBuffer& target,
                                       Media::ResourceBuffer* image, const std::shared_ptr<Media::VertexList>& vertexList) {
    const auto list = listFor(vertexList, image);
    if (!list)
        return;
    auto& lists = Resource::ShaderLists::current();
    const Matrix projection = OutputView::getObjectMatrix(state) *
                              OutputView::getProjectionMatrix(state.position.x, state.position.y,
                                                              static_cast<int32_t>(target.width),
                                                              static_cast<int32_t>(target.height));
    Shader::ObjectConstant& constant = lists.shaders.objectConstantData;
    storeTransposed(constant.projection, projection);
    constant.blend = state.blend;
    constant.alpha = state.alpha;
    const int32_t blend = state.blend;
    uploadObjectConstants(lists);
    setDrawStates(lists, state.sampler, state.culling, vertexList != nullptr);
    std::unique_ptr<Media::ResourceBuffer> copy;
    if (blend != 0) {
        const PixelRect rect = projectedRect(list.get(), image ? image->width : 0, image ? image->height : 0, projection,
                                             static_cast<int32_t>(target.width), static_cast<int32_t>(target.height));
        copy = copyRegion(*target.texture, target.format, target.width, target.height, rect);
        bindResource(1, copy->getShaderResourceView());
        if (blend >= 20)
            setBlendState(lists, BlendReplace);
    }
    Media::Direct3DService::Get().setRenderTarget(target);
    list->bindFlatPipeline();
    drawVertexList(image, *list);
}

// A view without a target size takes the target's. The draw is always unblended at alpha 1 without
// culling. The list is never null here, since an image is given.
void OutputShaderEffect::drawImage(Render::RenderingObject& context, Media::ResourceBuffer& target,
                                   Media::ResourceBuffer& image) {
    auto& lists = Resource::ShaderLists::current();
    OutputView view = context.getOutputView();
    if (view.targetWidth <= 0 || view.targetHeight <= 0) {
        view.targetWidth = static_cast<int32_t>(target.width);
        view.targetHeight = static_cast<int32_t>(target.height);
    }
    Shader::ObjectConstant& constant = lists.shaders.objectConstantData;
    storeTransposed(constant.projection, OutputView::getTransformMatrix(view) * OutputView::getCameraMatrix(view));
    constant.alpha = 1;
    constant.blend = 0;
    uploadObjectConstants(lists);
    setDrawStates(lists, view.sampler, false, context.vertexList != nullptr);
    const auto list = listFor(context.vertexList, &image);
    Media::Direct3DService::Get().setRenderTarget(target);
    list->bindFlatPipeline();
    drawVertexList(&image, *list);
}

// Without keepBlending the image's pixels, alpha included, replace the frame's pixels instead of
// being laid over them.
void OutputShaderEffect::drawImageWithView(const OutputView& state, Media::RenderBuffer& frame,
                                           Media::ResourceBuffer& image, bool keepBlending) {
    auto& lists = Resource::ShaderLists::current();
    Shader::ObjectConstant& constant = lists.shaders.objectConstantData;
    storeTransposed(constant.projection,
                    OutputView::getObjectMatrix(state) *
                        OutputView::getProjectionMatrix(state.position.x, state.position.y, frame.width, frame.height));
    constant.blend = 0;
    constant.alpha = state.alpha;
    uploadObjectConstants(lists);
    setDrawStates(lists, state.sampler, false, false);
    if (!keepBlending)
        setBlendState(lists, BlendReplace);
    const auto list = listFor(nullptr, &image);
    Media::Direct3DService::Get().setRenderTarget(frame);
    list->bindFlatPipeline();
    drawVertexList(&image, *list);
}

void OutputShaderEffect::drawAligned(Render::RenderingObject& context, Media::RenderBuffer& frame,
                                     Media::ResourceBuffer& image) {
    const OutputView view = context.getOutputView();
    auto& lists = Resource::ShaderLists::current();
    auto& shaders = lists.shaders;
    // The offset that centres the image on the frame, shifted by cx - ox and cy - oy and rounded.
    // A 200x100 image on a 1920x1080 frame with no shift gives offsetX = round((200 - 1920) x 0.5)
    // = -860, so the area runs from x 860 to 1060.
    const double offsetX = std::round((static_cast<double>(image.width) - frame.width) * 0.5 + context.cx() - context.ox());
    const double offsetY = std::round((static_cast<double>(image.height) - frame.height) * 0.5 + context.cy() - context.oy());
    // Only the frame pixels the image lands on: elsewhere the pass would leave the frame as it is.
    auto clampTo = [](double v, int32_t limit) { return static_cast<int32_t>(std::clamp(v, 0.0, double(limit))); };
    const Platform::Gpu::Rect area{clampTo(-offsetX, frame.width), clampTo(-offsetY, frame.height),
                                   clampTo(image.width - offsetX, frame.width),
                                   clampTo(image.height - offsetY, frame.height)};
    // An image entirely off the frame draws nothing.
    if (area.left >= area.right || area.top >= area.bottom)
        return;
    const int32_t offset[2] = {static_cast<int32_t>(offsetX), static_cast<int32_t>(offsetY)};
    uint8_t* block = shaders.smallConstantData.bytes;
    std::memset(block, 0, sizeof(shaders.smallConstantData.bytes));
    BlendState* over = lists.blendStates[BlendOver].createResource();
    // Blend 0 passes alpha at byte 0 and the offset at byte 4 to pixel shader 10. Other blends
    // pass blend, alpha and the offset at bytes 0, 4 and 8 to pixel shader 25, together with a
    // copy of the area's frame pixels.
    if (view.blend == 0) {
        std::memcpy(block, &view.alpha, 4);
        std::memcpy(block + 4, offset, 8);
        shaders.updateSmallConstant();
        shaders.pixelShaders[10].drawArea(frame, area, image.getShaderResourceView(), nullptr,
                                          shaders.smallConstant.buffer.get(), over);
        return;
    }
    const DrawState::PixelRect rect{area.left, area.top, area.right, area.bottom};
    const auto copy = copyFrame(frame, rect);
    std::memcpy(block, &view.blend, 4);
    std::memcpy(block + 4, &view.alpha, 4);
    std::memcpy(block + 8, offset, 8);
    shaders.updateSmallConstant();
    shaders.pixelShaders[25].drawArea(frame, area, image.getShaderResourceView(), copy->getShaderResourceView(),
                                      shaders.smallConstant.buffer.get(), over);
}

} // namespace Effect
