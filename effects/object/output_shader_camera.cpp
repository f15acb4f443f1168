// The camera path of the object drawing: objects drawn with depth, one transparent layer per pixel,
// normals and shadows, and the passes that finish a camera's range (lights, transparency, depth
// blur).
#include "effects/object/output_shader_effect.h"

#include "effects/object/draw_state.h"
#include "media/direct3d_service.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "media/shader_resource.h"
#include "media/vertex_list.h"
#include "render/rendering_object.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace Effect {

using namespace DrawState;
using Platform::Gpu::Buffer;
using Platform::Gpu::ShaderResourceView;
using Platform::Gpu::UnorderedAccessView;

namespace {

// The light pass's constant block "Constant" (912 bytes).
struct LightConstant {
    // One transposed 4x4 matrix per light slot, filled only for type 2 lights. Eight slots of 64
    // bytes take 512 bytes, which is why source starts at offset 512.
    float projection[8][16];
    Media::LightSource source[8];
    int32_t lightNum;
    float ambient[3];
};
// The asserts fix the layout the pixel shader reads. A change in field order, or in the size of
// Media::LightSource (48 bytes here, from (896 - 512) / 8), stops the build instead of handing the
// shader shifted data.
static_assert(sizeof(LightConstant) == 912);
static_assert(offsetof(LightConstant, source) == 512 && offsetof(LightConstant, lightNum) == 896);

// Caps both the lights copied into LightConstant and the shadow maps bound from slot 2 upwards, to
// match the eight-entry arrays of the block.
constexpr size_t MaxLights = 8;

// Binds the frame as render target together with the given buffers as unordered-access views, in
// the order given. The callers keep depth, transparent and transparent depth first, with the
// normal buffers after them.
void bindUnordered(Media::RenderBuffer& frame, std::initializer_list<Media::ResourceBuffer*> buffers) {
    UnorderedAccessView* views[8] = {};
    uint32_t count = 0;
    for (Media::ResourceBuffer* buffer : buffers)
        views[count++] = buffer->getUnorderedAccessView();
    Media::Direct3DService::Get().setRenderTargetAndUnorderedAccessViews(frame, count, views);
}

// A full-target quad with the common position vertex shader and the pixel shader bound by the
// caller, for passes whose targets and per-pixel buffers are bound already.
void drawBoundQuad(const Media::PixelShader& shader) {
    auto& d3d = Media::Direct3DService::Get();
    const auto& quad = d3d.quadDrawResources();
    quad.positionShader->bind();
    Media::bindPixelShader(shader);
    d3d.drawVertexBuffer(*quad.positionQuad);
}

// A range or depth of zero or less becomes 1, so the projection box never has a zero side.
LightProjection projectionOf(const Media::LightSource& light) {
    // The light stands one unit from the camera's target along its direction; the box of the
    // orthographic projection is "影の範囲" wide, high and deep.
    return {{light.pos[0], light.pos[1], light.pos[2]}, light.range > 0 ? light.range : 1,
            light.depth > 0 ? light.depth : 1};
}

} // namespace

// The three per-pixel buffers every camera draw writes. composeTransparency binds the same set
// again to lay the transparent layer over the frame.
void OutputShaderEffect::bindCameraTargets(Media::RenderBuffer& frame) {
    bindUnordered(frame, {frame.getDepthBuffer(), frame.getTransparentBuffer(), frame.getTransparentDepthBuffer()});
}

// Draws the object into the camera buffers and the two normal buffers. Only at blend 0 does it
// draw the object again, into the shadow map of each type 2 light among the first eight.
void OutputShaderEffect::drawLit(Render::RenderingObject& context, const OutputView& view, Media::RenderBuffer& frame,
                                 Media::ResourceBuffer* image, Media::VertexList& list, const Matrix& world,
                                 int32_t blend) {
    bindUnordered(frame, {frame.getDepthBuffer(), frame.getTransparentBuffer(), frame.getTransparentDepthBuffer(),
                          frame.getNormalBuffer(), frame.getNormalTransparentBuffer()});
    list.bindNormalPipeline();
    if (image)
        bindResource(0, image->getShaderResourceView());
    list.drawWithNormal();
    // Clears slot 0 (the image) and slot 1 (the frame copy drawObject binds when blend is
    // non-zero).
    unbindResources(2);
    Media::Direct3DService::Get().context()->omSetRenderTargets(0, nullptr);
    // Blended objects cast no shadow.
    if (blend != 0)
        return;
    const size_t count = std::min(frame.lights.size(), MaxLights);
    for (size_t i = 0; i < count; ++i) {
        // Lights past the end of shadowMaps are skipped, so getShadowBuffer is only asked for an
        // index that has a map.
        if (frame.lights[i].type != 2 || i >= frame.shadowMaps.size())
            continue;
        drawShadow(frame.lights[i], view, *frame.getShadowBuffer(static_cast<int32_t>(i)), image, list, world,
                   context.vertexList != nullptr);
    }
}

// Writes depth into the shadow map through an unordered-access view with no render target. The
// world matrix is carried through the light's view-projection, which sits at vertex constant slot
// 1. The viewport is set to the map's size and is not put back here.
void OutputShaderEffect::drawShadow(const Media::LightSource& light, const OutputView& view,
                                    Media::ResourceBuffer& shadowMap, Media::ResourceBuffer* image,
                                    Media::VertexList& list, const Matrix& world, bool ownList) {
    auto& lists = Resource::ShaderLists::current();
    auto& shaders = lists.shaders;
    storeTransposed(shaders.lightProjectionData.lightProjection,
                    world * OutputView::getLightViewProjectionMatrix(view, projectionOf(light)));
    shaders.updateLightProjection();
    auto& d3d = Media::Direct3DService::Get();
    auto* context = d3d.context();
    Buffer* buffers[] = {shaders.lightProjection.buffer.get()};
    context->vsSetConstantBuffers(1, 1, buffers);
    // The view's own sampler, else sampler entry 1 for an object with its own vertex list and
    // entry 0 for the image quad, as setDrawStates picks.
    setSampler(view.sampler ? view.sampler : lists.samplerStates[ownList ? 1 : 0].createResource());
    setBlendState(lists, BlendReplace);
    setRasterizer(lists, 0);
    list.bindShadowPipeline();
    if (image)
        bindResource(0, image->getShaderResourceView());
    UnorderedAccessView* views[] = {shadowMap.getUnorderedAccessView()};
    context->omSetRenderTargetsAndUnorderedAccessViews(0, nullptr, 0, 1, views);
    const Platform::Gpu::Viewport viewport{0, 0, static_cast<float>(shadowMap.width),
                                           static_cast<float>(shadowMap.height), 0, 1};
    context->rsSetViewports(1, &viewport);
    list.draw();
    unbindResources(1);
    context->omSetRenderTargets(0, nullptr);
}

// Fills the light block and binds the shadow maps from slot 2. It then draws one full-frame quad
// twice with multiply blending: over the frame, reading the opaque normal and depth buffers, and
// over the transparent layer, reading its own normal and depth.
void OutputShaderEffect::drawLights(const OutputView& cameraView, Media::RenderBuffer& frame,
                                    const std::array<Float3, 4>& rays, Media::ConstantBufferCommon& lightConstants) {
    auto& lists = Resource::ShaderLists::current();
    auto& d3d = Media::Direct3DService::Get();
    auto* context = d3d.context();
    const float w = static_cast<float>(frame.width), h = static_cast<float>(frame.height);
    // Maps a pixel to world space: x x 2 / w - 1 and y x -2 / h + 1 give clip coordinates, then
    // the inverse camera matrix applies. For w = 1920, pixel x 0 gives -1, 960 gives 0 and 1920
    // gives 1. Pixel y 0 gives +1.
    const Matrix pixelToWorld = Matrix::scaling(2 / w, -2 / h, 1) * Matrix::translation(-1, 1, 0) *
                                OutputView::getCameraMatrix(cameraView).inverse();
    // Appended after each light's view-projection, so the stored matrices end with y negated.
    Matrix flipY = Matrix::identity();
    flipY.m[1][1] = -1;

    LightConstant block{};
    const size_t count = std::min(frame.lights.size(), MaxLights);
    // The product of every light's col[3], added to all three ambient channels. Two lights with
    // col[3] of 0.5 and 0.4 add 0.2. With no lights the product stays 1.
    float h1 = 1;
    for (size_t i = 0; i < count; ++i) {
        const Media::LightSource& light = frame.lights[i];
        block.source[i] = light;
        h1 *= light.col[3];
        if (light.type == 0) {
            block.ambient[0] += light.col[0];
            block.ambient[1] += light.col[1];
            block.ambient[2] += light.col[2];
        } else if (light.type == 2) {
            storeTransposed(block.projection[i],
                            pixelToWorld * OutputView::getLightViewProjectionMatrix(cameraView, projectionOf(light)) *
                                flipY);
        }
    }
    for (float& a : block.ambient)
        a += h1;
    // The count capped at eight, never the full size of frame.lights.
    block.lightNum = static_cast<int32_t>(count);
    context->updateSubresource(*lightConstants.buffer, &block);
    Buffer* buffers[] = {lightConstants.buffer.get()};
    context->psSetConstantBuffers(0, 1, buffers);

    // Shadow map i goes to pixel slot 2 + i. Slots 0 and 1 are left for the normal and depth
    // buffers bound below.
    for (size_t i = 0; i < count; ++i)
        if (frame.lights[i].type == 2 && i < frame.shadowMaps.size())
            bindResource(static_cast<uint32_t>(2 + i), frame.getShadowBuffer(static_cast<int32_t>(i))->getShaderResourceView());
    setSampler(lists.samplerStates[7].createResource());
    setRasterizer(lists, 0);
    setBlendState(lists, BlendMultiplyColour);

    // The quad's corners carry the rays: (-1, 1) top-left, (1, 1) top-right, (-1, -1) bottom-left,
    // (1, -1) bottom-right, as a strip.
    const Media::ObjectPipelines* pipelines = Media::objectPipelines();
    Media::VertexBufferCommon& quad = *pipelines->quad40;
    // rays is read as top-left, top-right, bottom-right, bottom-left, hence indices 3 then 2 for
    // the strip's last two corners. Each vertex carries its ray in the three floats after its
    // position.
    const Float3 strip[4][2] = {{{-1, 1, 0}, rays[0]}, {{1, 1, 0}, rays[1]}, {{-1, -1, 0}, rays[3]}, {{1, -1, 0}, rays[2]}};
    Media::XYZ_UV_NORM vertices[4];
    for (int i = 0; i < 4; ++i)
        vertices[i] = {strip[i][0].x, strip[i][0].y, 0, strip[i][1].x, strip[i][1].y, strip[i][1].z, 0, 0, 1, 0};
    // quad40 is shared and is rewritten with this frame's rays on every call.
    quad.vertices.resize(sizeof(vertices));
    std::memcpy(quad.vertices.data(), vertices, sizeof(vertices));
    quad.vertexCount = 4;
    quad.stride = sizeof(Media::XYZ_UV_NORM);
    quad.topology = Platform::Gpu::Topology::TriangleStrip;
    quad.update();
    Media::bindObjectPipeline(6, 3);

    d3d.setRenderTarget(frame);
    bindResource(0, frame.getNormalBuffer()->getShaderResourceView());
    bindResource(1, frame.getDepthBuffer()->getShaderResourceView());
    d3d.drawVertexBuffer(quad);
    context->omSetRenderTargets(0, nullptr);

    d3d.setRenderTarget(*frame.getTransparentBuffer());
    bindResource(0, frame.getNormalTransparentBuffer()->getShaderResourceView());
    bindResource(1, frame.getTransparentDepthBuffer()->getShaderResourceView());
    d3d.drawVertexBuffer(quad);
    // Ten slots: normal, depth and the eight possible shadow maps.
    unbindResources(static_cast<uint32_t>(2 + MaxLights));
    context->omSetRenderTargets(0, nullptr);
}

// Lays the transparent layer over the frame with over blending, reading the buffers
// bindCameraTargets binds.
void OutputShaderEffect::composeTransparency(Media::RenderBuffer& frame) {
    // Nothing was drawn through the camera: no layer to compose.
    if (!frame.transparentBuffer && !frame.depthBuffer)
        return;
    auto& lists = Resource::ShaderLists::current();
    bindCameraTargets(frame);
    setBlendState(lists, BlendOver);
    setRasterizer(lists, 0);
    drawBoundQuad(lists.shaders.objectPixelShaders[4]);
    Media::Direct3DService::Get().context()->omSetRenderTargets(0, nullptr);
}

// The first constant is the focus point's w over z after the camera matrix, times 51.2 (0 when z
// is 0). The second is amount x 8, so 0.5 gives 4. A first pass turns depth, transparent depth and
// the transparent layer into one value per pixel. A second pass rewrites the frame from a copy of
// it and those values.
void OutputShaderEffect::drawDepthBlur(const OutputView& cameraView, Media::RenderBuffer& frame,
                                       const Float3& focusPoint, float amount) {
    auto& lists = Resource::ShaderLists::current();
    auto& shaders = lists.shaders;
    auto& d3d = Media::Direct3DService::Get();
    auto* context = d3d.context();
    const auto focus = OutputView::getCameraMatrix(cameraView).transform(focusPoint);
    const float block[4] = {focus[2] != 0 ? 51.2f * focus[3] / focus[2] : 0.0f, amount * 8, 0, 0};
    std::memcpy(shaders.smallConstantData.bytes, block, sizeof(block));
    shaders.updateSmallConstant();

    // A new single-channel float buffer of the frame's size on each call, kept only for the second
    // pass.
    Media::ResourceBuffer level(static_cast<uint32_t>(frame.width), static_cast<uint32_t>(frame.height),
                                Platform::Gpu::Dxgi::R32_FLOAT);
    ShaderResourceView* inputs[] = {frame.getDepthBuffer()->getShaderResourceView(),
                                    frame.getTransparentDepthBuffer()->getShaderResourceView(),
                                    frame.getTransparentBuffer()->getShaderResourceView()};
    context->psSetShaderResources(0, 3, inputs);
    shaders.objectPixelShaders[5].draw(level, shaders.smallConstant.buffer.get(),
                                       lists.blendStates[BlendReplace].createResource());
    unbindResources(3);

    std::unique_ptr<Media::ResourceBuffer> copy;
    // A copy, because the second pass writes the frame while it reads the frame's earlier pixels.
    frame.createResourceBuffer(copy, true);
    setSampler(lists.samplerStates[1].createResource());
    shaders.objectPixelShaders[6].draw(frame, *copy, level, lists.blendStates[BlendReplace].createResource());
}

} // namespace Effect
