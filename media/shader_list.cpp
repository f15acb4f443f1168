/*
 * Owns the program's shared shaders and its quad and constant buffers. Embedded SPIR-V is
 * translated into pixel, vertex and compute shaders on a loader thread started when the device
 * prepares, or inline by the device's first user if the device comes up first. The constructor
 * registers two Direct3DService callbacks that capture `this`: the device-up one joins the loader,
 * rethrows any load error, then creates the buffers. loaderMutex_ and loadStarted_ ensure a single
 * load. The destructor cancels both callbacks before joining the loader.
 */
#include "media/shader_list.h"

#include <exception>
#include <utility>

#include "media/shaders/compute0_cs.spv.h"
#include "media/shaders/compute1_cs.spv.h"
#include "media/shaders/compute2_cs.spv.h"
#include "media/shaders/object0_ps.spv.h"
#include "media/shaders/object0_vs.spv.h"
#include "media/shaders/object10_ps.spv.h"
#include "media/shaders/object11_ps.spv.h"
#include "media/shaders/object12_ps.spv.h"
#include "media/shaders/object13_ps.spv.h"
#include "media/shaders/object1_ps.spv.h"
#include "media/shaders/object1_vs.spv.h"
#include "media/shaders/object2_ps.spv.h"
#include "media/shaders/object2_vs.spv.h"
#include "media/shaders/object3_ps.spv.h"
#include "media/shaders/object3_vs.spv.h"
#include "media/shaders/object4_ps.spv.h"
#include "media/shaders/object4_vs.spv.h"
#include "media/shaders/object5_ps.spv.h"
#include "media/shaders/object5_vs.spv.h"
#include "media/shaders/object6_ps.spv.h"
#include "media/shaders/object6_vs.spv.h"
#include "media/shaders/object7_ps.spv.h"
#include "media/shaders/object7_vs.spv.h"
#include "media/shaders/object8_ps.spv.h"
#include "media/shaders/object8_vs.spv.h"
#include "media/shaders/object9_ps.spv.h"
#include "media/shaders/quad_position_vs.spv.h"
#include "media/shaders/quad_texcoord_vs.spv.h"
#include "media/shaders/screen_00_transform_ps.spv.h"
#include "media/shaders/screen_01_transform_clamped_ps.spv.h"
#include "media/shaders/screen_02_copy_ps.spv.h"
#include "media/shaders/screen_03_fill_ps.spv.h"
#include "media/shaders/screen_04_white_ps.spv.h"
#include "media/shaders/screen_05_offset_copy_ps.spv.h"
#include "media/shaders/screen_06_offset_copy_clamped_ps.spv.h"
#include "media/shaders/screen_07_dual_source_ps.spv.h"
#include "media/shaders/screen_08_color_by_alpha_ps.spv.h"
#include "media/shaders/screen_09_opacity_ps.spv.h"
#include "media/shaders/screen_10_aligned_ps.spv.h"
#include "media/shaders/screen_11_sample_ps.spv.h"
#include "media/shaders/screen_12_premultiply_ps.spv.h"
#include "media/shaders/screen_13_unpremultiply_ps.spv.h"
#include "media/shaders/screen_14_opaque_ps.spv.h"
#include "media/shaders/screen_15_clamp_to_alpha_ps.spv.h"
#include "media/shaders/screen_16_saturate_ps.spv.h"
#include "media/shaders/screen_17_reduce_x_ps.spv.h"
#include "media/shaders/screen_18_reduce_y_ps.spv.h"
#include "media/shaders/screen_19_resize_ps.spv.h"
#include "media/shaders/screen_20_threshold_ps.spv.h"
#include "media/shaders/screen_21_exponent_ps.spv.h"
#include "media/shaders/screen_22_logarithm_ps.spv.h"
#include "media/shaders/screen_23_transition_ps.spv.h"
#include "media/shaders/screen_24_blend_frame_ps.spv.h"
#include "media/shaders/screen_25_blend_frame_aligned_ps.spv.h"

namespace Shader {

namespace {

using Platform::Gpu::Bytecode;

// Embedded code of each entry, in list order.
const Bytecode* const PixelShaderCode[ShaderList::PixelShaderCount] = {
    &Code::screen_00_transform_ps,
    &Code::screen_01_transform_clamped_ps,
    &Code::screen_02_copy_ps,
    &Code::screen_03_fill_ps,
    &Code::screen_04_white_ps,
    &Code::screen_05_offset_copy_ps,
    &Code::screen_06_offset_copy_clamped_ps,
    &Code::screen_07_dual_source_ps,
    &Code::screen_08_color_by_alpha_ps,
    &Code::screen_09_opacity_ps,
    &Code::screen_10_aligned_ps,
    &Code::screen_11_sample_ps,
    &Code::screen_12_premultiply_ps,
    &Code::screen_13_unpremultiply_ps,
    &Code::screen_14_opaque_ps,
    &Code::screen_15_clamp_to_alpha_ps,
    &Code::screen_16_saturate_ps,
    &Code::screen_17_reduce_x_ps,
    &Code::screen_18_reduce_y_ps,
    &Code::screen_19_resize_ps,
    &Code::screen_20_threshold_ps,
    &Code::screen_21_exponent_ps,
    &Code::screen_22_logarithm_ps,
    &Code::screen_23_transition_ps,
    &Code::screen_24_blend_frame_ps,
    &Code::screen_25_blend_frame_aligned_ps,
};

// Indexed in step with objectPixelShaders by loadShaders, so its order fixes which slot gets which
// code.
const Bytecode* const ObjectPixelShaderCode[ShaderList::ObjectPixelShaderCount] = {
    &Code::object0_ps,
    &Code::object1_ps,
    &Code::object2_ps,
    &Code::object3_ps,
    &Code::object4_ps,
    &Code::object5_ps,
    &Code::object6_ps,
    &Code::object7_ps,
    &Code::object8_ps,
    &Code::object9_ps,
    &Code::object10_ps,
    &Code::object11_ps,
    &Code::object12_ps,
    &Code::object13_ps,
};

// Indexed in step with objectVertexShaders by loadShaders.
const Bytecode* const ObjectVertexShaderCode[ShaderList::ObjectVertexShaderCount] = {
    &Code::object0_vs,
    &Code::object1_vs,
    &Code::object2_vs,
    &Code::object3_vs,
    &Code::object4_vs,
    &Code::object5_vs,
    &Code::object6_vs,
    &Code::object7_vs,
    &Code::object8_vs,
};

// Indexed in step with computeShaders by loadShaders.
const Bytecode* const ComputeShaderCode[ShaderList::ComputeShaderCount] = {
    &Code::compute0_cs,
    &Code::compute1_cs,
    &Code::compute2_cs,
};

// The full-screen quad as a strip: bottom left, bottom right, top left, top right.
const float PositionQuadVertices[4][3] = {
    {-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0},
};

// The same with texture coordinates, row 0 of the texture at the top of the target.
const float TexturedQuadVertices[4][7] = {
    {-1, -1, 0, 0, 1, 1, 0},
    {1, -1, 0, 1, 1, 1, 0},
    {-1, 1, 0, 0, 0, 1, 0},
    {1, 1, 0, 1, 0, 1, 0},
};

} // namespace

ShaderList::ShaderList()
    : singleQuad28(4, 28, Platform::Gpu::Topology::TriangleStrip),
      singleQuad40(4, 40, Platform::Gpu::Topology::TriangleStrip) {
    // The shaders are translated on a thread of their own once the device's thread starts (before,
    // it would compete with the window's start), the buffers made when the device is up; the first
    // GPU user waits for both (at once when the device is up now).
    try {
        // The returned handle is kept so the callback can be cancelled, since it captures `this`.
        devicePrepare_ = Media::Direct3DService::whenDevicePrepares([this] { startLoading(); });
        // Per the note above, this runs at once if the device is already up, so loading and buffer
        // creation can happen inside the constructor.
        deviceUse_ = Media::Direct3DService::Get().whenDeviceUp([this] {
            finishLoading();
            createBuffers();
        });
    } catch (...) {
        // The object is never constructed if this is reached, so the prepare callback is withdrawn
        // and any loader thread it started is joined before rethrowing, because both refer to
        // `this`.
        Media::Direct3DService::cancelDevicePrepare(devicePrepare_);
        if (loader_.joinable())
            loader_.join();
        throw;
    }
}

// Loads in a fixed order: screen pixel shaders, the two quad vertex shaders, object pixel, object
// vertex, then compute. The first load that throws stops the rest, and earlier shaders stay
// loaded.
void ShaderList::loadShaders() {
    for (size_t i = 0; i < PixelShaderCount; ++i)
        pixelShaders[i].loadFromMemory(*PixelShaderCode[i]);
    positionVertexShader.loadFromMemory(Code::quad_position_vs);
    texturedVertexShader.loadFromMemory(Code::quad_texcoord_vs);
    for (size_t i = 0; i < ObjectPixelShaderCount; ++i)
        objectPixelShaders[i].loadFromMemory(*ObjectPixelShaderCode[i]);
    for (size_t i = 0; i < ObjectVertexShaderCount; ++i)
        objectVertexShaders[i].loadFromMemory(*ObjectVertexShaderCode[i]);
    for (size_t i = 0; i < ComputeShaderCount; ++i)
        computeShaders[i].loadFromMemory(*ComputeShaderCode[i]);
}

// The lock and flag turn repeat calls into no-ops and keep this from racing with finishLoading on
// the device's first-use thread.
void ShaderList::startLoading() {
    std::lock_guard lock(loaderMutex_);
    if (loadStarted_)
        return;
    loadStarted_ = true;
    loader_ = std::thread([this] {
        // Nothing may escape the thread function, since that would call std::terminate. The error
        // is stored instead and rethrown by finishLoading.
        try {
            loadShaders();
        } catch (...) {
            loadError_ = std::current_exception();
        }
    });
}

void ShaderList::finishLoading() {
    // Holding the lock during the join keeps startLoading from starting a thread at the same
    // moment.
    std::lock_guard lock(loaderMutex_);
    if (!loadStarted_) {
        // The device came up before its thread was started: translated here, by its first user.
        Media::Direct3DService::cancelDevicePrepare(devicePrepare_);
        loadStarted_ = true;
        // Runs inline on the first user's thread, so an exception reaches the device-up caller
        // directly.
        loadShaders();
        return;
    }
    if (loader_.joinable())
        loader_.join();
    if (loadError_)
        std::rethrow_exception(std::exchange(loadError_, nullptr));
}

ShaderList::~ShaderList() {
    // Both callbacks are withdrawn first so neither can run against a list being destroyed. A zero
    // deviceUse_ means none was registered, and a null instance means the service is already gone.
    Media::Direct3DService::cancelDevicePrepare(devicePrepare_);
    if (deviceUse_ != 0)
        if (auto* direct3D = Media::Direct3DService::instance())
            direct3D->cancelDeviceUse(deviceUse_);
    // Locking waits for a startLoading in progress to finish assigning loader_ before it is
    // joined.
    std::lock_guard lock(loaderMutex_);
    if (loader_.joinable())
        loader_.join();
}

void ShaderList::createBuffers() {
    // Strides come from the row sizes: 3 floats, or 12 bytes, here and 7 floats, or 28 bytes, for
    // the textured quad. Four strip vertices form the triangles (0,1,2) and (1,2,3), which cover
    // the target.
    Media::VertexBufferCommon::create(positionQuad, PositionQuadVertices, 4, sizeof(PositionQuadVertices[0]));
    positionQuad.topology = Platform::Gpu::Topology::TriangleStrip;
    Media::VertexBufferCommon::create(texturedQuad, TexturedQuadVertices, 4, sizeof(TexturedQuadVertices[0]));
    texturedQuad.topology = Platform::Gpu::Topology::TriangleStrip;
    // Constant buffers start without data and are sized to their structs. Their contents come only
    // from the update calls below.
    Media::ConstantBufferCommon::create(smallConstant.buffer, nullptr, sizeof(SmallConstant));
    Media::ConstantBufferCommon::create(objectConstant.buffer, nullptr, sizeof(ObjectConstant));
    Media::ConstantBufferCommon::create(lightProjection.buffer, nullptr, sizeof(LightProjectionConstant));
    // Another thread's context may draw with them next.
    Platform::Gpu::Device::get().context().flush();
}

void ShaderList::updateSmallConstant() {
    // The whole buffer is overwritten from smallConstantData through the calling thread's context,
    // which requires createBuffers to have run.
    Media::Direct3DService::Get().context()->updateSubresource(*smallConstant.buffer, &smallConstantData);
}

void ShaderList::updateObjectConstant() {
    Media::Direct3DService::Get().context()->updateSubresource(*objectConstant.buffer, &objectConstantData);
}

void ShaderList::updateLightProjection() {
    Media::Direct3DService::Get().context()->updateSubresource(*lightProjection.buffer, &lightProjectionData);
}

} // namespace Shader
