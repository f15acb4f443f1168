#pragma once
// Object drawing: an object's picture mapped onto its quads (or its own vertex list), transformed by
// its world and camera matrices, sampled with footprint filtering, blended with the frame under one
// of the blend modes and written into a frame or a picture. Every effect that draws an object or a
// picture into a frame uses these operations: the output effects, the camera control (which also
// runs the camera passes at the end of its range), and the filters and scripts that draw objects.
//
// Blend modes: 0 to 12 from the "合成モード" choice list, 20 to 23 from scripts only (see
// media/shaders/blend_modes.hlsli). A mode other than 0 reads a copy of the frame (made per draw,
// covering only the object's rectangle); modes 20 and up replace the covered pixels with their
// composed result.
//
// Camera path: an output view with a camera object draws with depth and one transparent layer per
// pixel into the frame's camera buffers; with lights registered on the frame it also writes normals
// and (blend 0) casts shadows. The camera control finishes its range with drawLights,
// composeTransparency and drawDepthBlur.
//
// The class holds no state of its own: it reaches the Direct3D service and the shader and state
// lists of the render resource service at draw time (so effects are made without a GPU, e.g. by the
// registry in tools and tests), rewrites the whole constant block it uses for every draw, sets the
// states it needs (only when they differ from the thread's last ones) and unbinds what it bound.
// Threads: draws run on the video object worker ("RenderObjectWorkerVideo"); the object constant
// block, the aligned blocks and the light block are single shared objects written and used in one
// go, which relies on that single drawing thread.

#include "effect/output_view.h"
#include "effects/object/draw_state.h"

#include <array>
#include <memory>

namespace Media {
struct LightSource;
class ConstantBufferCommon;
class RenderBuffer;
class ResourceBuffer;
class VertexList;
} // namespace Media
namespace Render {
class RenderingObject;
}
namespace Resource {
class ShaderLists;
}

namespace Effect {

class OutputShaderEffect {
public:
    // The context's object with its composed output view into frame; nothing when the view's alpha
    // is 0 or less. image may be null when the context has a vertex list of its own (coloured
    // geometry); with neither nothing is drawn.
    void drawObject(Render::RenderingObject& context, Media::RenderBuffer& frame, Media::ResourceBuffer* image);
    // An image with an explicit state (position .. culling of the view) into a picture, without
    // camera, centred on the state's position; blend modes 20 to 23 keep their number.
    void drawWithState(const OutputView& state, Media::ResourceBuffer& target, Media::ResourceBuffer& image,
                       const std::shared_ptr<Media::VertexList>& vertexList = nullptr);
    // The same for coloured geometry, which needs no image: image may be null when vertexList is
    // given; with neither nothing is drawn.
    void drawWithState(const OutputView& state, Media::ResourceBuffer& target, Media::ResourceBuffer* image,
                       const std::shared_ptr<Media::VertexList>& vertexList);
    // An image with the context's output view transform, opaque, blend 0, into a picture.
    void drawImage(Render::RenderingObject& context, Media::ResourceBuffer& target, Media::ResourceBuffer& image);
    // An image with an explicit state and the plain projection into a frame, blend 0; without
    // keepBlending the image replaces the frame pixels it covers.
    void drawImageWithView(const OutputView& state, Media::RenderBuffer& frame, Media::ResourceBuffer& image,
                           bool keepBlending);
    // The image copied into the frame pixel for pixel: its centre at the context's own position
    // minus its centre offset, rounded; alpha and blend mode from the composed view.
    void drawAligned(Render::RenderingObject& context, Media::RenderBuffer& frame, Media::ResourceBuffer& image);
    // Binds image (if any) at texture0, draws the list with the pipeline already bound and unbinds
    // the textures and the targets.
    void drawVertexList(Media::ResourceBuffer* image, Media::VertexList& list);

    // ---- camera path (output_shader_camera.cpp) ----
    // The frame as render target with the depth, transparent and transparent-depth buffers as
    // per-pixel buffers 1 to 3, full viewport.
    void bindCameraTargets(Media::RenderBuffer& frame);
    // The light pass over the normal and depth buffers (frame, then the transparent layer).
    // rays: unit vectors from the frame corners' world points towards the eye, in the order
    // top-left, top-right, bottom-right, bottom-left; cameraMatrix: the camera's V·T·P.
    // cameraView: a view whose camera object is the camera (its matrices and target point).
    // lightConstants: the 912-byte constant buffer of the light pass (the camera keeps one).
    void drawLights(const OutputView& cameraView, Media::RenderBuffer& frame, const std::array<Float3, 4>& rays,
                    Media::ConstantBufferCommon& lightConstants);
    // The transparent layer over the frame where it lies in front of the opaque depth.
    void composeTransparency(Media::RenderBuffer& frame);
    // Blurs the frame by distance from focusPoint (world space) with strength amount (> 0).
    void drawDepthBlur(const OutputView& cameraView, Media::RenderBuffer& frame, const Float3& focusPoint, float amount);

    // Blend mode as drawObject stores it: limited to 0..23.
    static int32_t clampBlend(int32_t blend);
    // The frame rectangle the points (x, y, z, 1) × matrix cover after the perspective division,
    // one pixel wider on each side and cut to the frame; the whole frame when any point lies at or
    // behind the eye. left >= right: nothing.
    using PixelRect = DrawState::PixelRect;
    static PixelRect projectedRect(const Media::VertexList* list, uint32_t imageWidth, uint32_t imageHeight,
                                   const Matrix& matrix, int32_t width, int32_t height);
    // The grid the footprint sampler takes at every pixel of the centred quad of an imageWidth x
    // imageHeight picture under matrix into a width x height frame, where that is the same for all
    // its pixels: 1 (one sample) when no pixel spans more than 1.04 texels along either axis of
    // the texture, 2 (two by two) when every pixel spans 1.06 to 2.97 along both (the sampler's
    // own bounds are 1.05 and 3); 0 otherwise, or with perspective across the quad (w differing
    // between its corners).
    static int sampleGrid(const Matrix& matrix, uint32_t imageWidth, uint32_t imageHeight, int32_t width,
                          int32_t height);
    // drawObject draws such a picture at blend 0 through the pixel shader of its grid (the same
    // samples and product without the unused branches); off, through the general one. Tests turn
    // it off to compare the two.
    static inline bool gridShaders = true;
    // Whether the centred quad of an imageWidth x imageHeight picture under matrix lands texel for
    // pixel on a width x height frame: at its own size, unturned and unmirrored, no perspective
    // across it, its top-left corner on a whole pixel (each within 1/1024 of a pixel). left and top:
    // that corner in the frame, which may lie outside it.
    static bool texelForPixel(const Matrix& matrix, uint32_t imageWidth, uint32_t imageHeight, int32_t width,
                              int32_t height, int32_t& left, int32_t& top);
    // drawObject copies such a picture into the frame instead of drawing it where the draw would only
    // copy it: blend 0, opacity 1, no camera or own vertex list, the frame still holding its
    // transparent clear. Tests turn it off to compare with the draw.
    static inline bool directCopies = true;

protected:
    // The world matrix of drawObject for a view: its transform, turned toward the camera eye for
    // orientation 3.
    static Matrix orientedWorld(const OutputView& view);

private:
    struct DrawSetup;
    void setDrawStates(Resource::ShaderLists& lists, Platform::Gpu::SamplerState* samplerOverride, bool culling,
                       bool hasVertexList);
    void uploadObjectConstants(Resource::ShaderLists& lists);
    // The part of image that lies in the frame, its top-left corner at (left, top), copied there;
    // reported as drawn over `reported` as the draw would be.
    static void copyLanded(Media::RenderBuffer& frame, Media::ResourceBuffer& image, int32_t left, int32_t top,
                           const PixelRect& reported);
    void drawLit(Render::RenderingObject& context, const OutputView& view, Media::RenderBuffer& frame,
                 Media::ResourceBuffer* image, Media::VertexList& list, const Matrix& world, int32_t blend);
    void drawShadow(const Media::LightSource& light, const OutputView& view, Media::ResourceBuffer& shadowMap,
                    Media::ResourceBuffer* image, Media::VertexList& list, const Matrix& world, bool ownList);
};

} // namespace Effect
