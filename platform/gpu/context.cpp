/*
 * Emulates a Direct3D-style immediate context over OpenGL direct state access. The setters only
 * record state; viewports are the one exception and apply at once. draw and dispatch then turn the
 * recorded state into GL calls: they link and cache programs per shader pair, attach targets to
 * one framebuffer, reapply blend and rasterizer state when it is marked dirty, upload constant
 * buffers whose version changed, and bind textures, samplers and images. Copies, clears and reads
 * go through scratch framebuffers and detach the texture afterwards. A8 mask targets are R8
 * textures, so the blend, clear and write-mask code moves alpha into red.
 */
#include "platform/gpu/context.h"
#include "platform/gpu/device.h"
#include "platform/gpu/pass_counter.h"
#include "platform/gpu/texture_read.h"

#include "platform/system/log_hook.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <optional>

namespace Platform::Gpu {
namespace {

// A one-to-one mapping. The final return covers only values outside the enum.
GLenum glBlend(Blend blend) {
    switch (blend) {
    case Blend::Zero: return GL_ZERO;
    case Blend::One: return GL_ONE;
    case Blend::SrcColor: return GL_SRC_COLOR;
    case Blend::InvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case Blend::SrcAlpha: return GL_SRC_ALPHA;
    case Blend::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case Blend::DestAlpha: return GL_DST_ALPHA;
    case Blend::InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case Blend::DestColor: return GL_DST_COLOR;
    case Blend::InvDestColor: return GL_ONE_MINUS_DST_COLOR;
    case Blend::SrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
    case Blend::BlendFactor: return GL_CONSTANT_COLOR;
    case Blend::InvBlendFactor: return GL_ONE_MINUS_CONSTANT_COLOR;
    case Blend::Src1Color: return GL_SRC1_COLOR;
    case Blend::InvSrc1Color: return GL_ONE_MINUS_SRC1_COLOR;
    case Blend::Src1Alpha: return GL_SRC1_ALPHA;
    case Blend::InvSrc1Alpha: return GL_ONE_MINUS_SRC1_ALPHA;
    }
    return GL_ONE;
}

// In an alpha factor slot the colour factors mean their alpha.
GLenum glBlendAlpha(Blend blend) {
    switch (blend) {
    case Blend::SrcColor: return GL_SRC_ALPHA;
    case Blend::InvSrcColor: return GL_ONE_MINUS_SRC_ALPHA;
    case Blend::DestColor: return GL_DST_ALPHA;
    case Blend::InvDestColor: return GL_ONE_MINUS_DST_ALPHA;
    case Blend::Src1Color: return GL_SRC1_ALPHA;
    case Blend::InvSrc1Color: return GL_ONE_MINUS_SRC1_ALPHA;
    case Blend::BlendFactor: return GL_CONSTANT_ALPHA;
    case Blend::InvBlendFactor: return GL_ONE_MINUS_CONSTANT_ALPHA;
    // Zero, One, the alpha factors and SrcAlphaSat mean the same in either slot, so they take the
    // colour mapping.
    default: return glBlend(blend);
    }
}

// A8 targets hold the mask alpha in the red channel of an R8 texture, and GL blends red with the
// colour factors and equation (its destination alpha reads as 1). Red therefore takes the state's
// alpha half, which is all a real A8 target blends: source alpha factors stay, and the target's
// alpha is its red.
GLenum glBlendMask(Blend blend) {
    // Example: SrcColor and SrcAlpha both become GL_SRC_ALPHA, and DestAlpha becomes GL_DST_COLOR
    // because the target's alpha is its red.
    switch (blend) {
    case Blend::Zero: return GL_ZERO;
    case Blend::One: return GL_ONE;
    case Blend::SrcColor:
    case Blend::SrcAlpha: return GL_SRC_ALPHA;
    case Blend::InvSrcColor:
    case Blend::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case Blend::DestColor:
    case Blend::DestAlpha: return GL_DST_COLOR;
    case Blend::InvDestColor:
    case Blend::InvDestAlpha: return GL_ONE_MINUS_DST_COLOR;
    case Blend::SrcAlphaSat: return GL_ONE;  // min(As, 1 - Ad) only applies to colour; alpha takes 1
    case Blend::BlendFactor: return GL_CONSTANT_ALPHA;
    case Blend::InvBlendFactor: return GL_ONE_MINUS_CONSTANT_ALPHA;
    case Blend::Src1Color:
    case Blend::Src1Alpha: return GL_SRC1_ALPHA;
    case Blend::InvSrc1Color:
    case Blend::InvSrc1Alpha: return GL_ONE_MINUS_SRC1_ALPHA;
    }
    return GL_ONE;
}

GLenum glOp(BlendOp op) {
    switch (op) {
    case BlendOp::Add: return GL_FUNC_ADD;
    case BlendOp::Subtract: return GL_FUNC_SUBTRACT;
    case BlendOp::RevSubtract: return GL_FUNC_REVERSE_SUBTRACT;
    case BlendOp::Min: return GL_MIN;
    case BlendOp::Max: return GL_MAX;
    }
    return GL_FUNC_ADD;
}

GLenum glTopology(Topology topology) {
    switch (topology) {
    case Topology::PointList: return GL_POINTS;
    case Topology::LineList: return GL_LINES;
    case Topology::LineStrip: return GL_LINE_STRIP;
    case Topology::TriangleList: return GL_TRIANGLES;
    case Topology::TriangleStrip: return GL_TRIANGLE_STRIP;
    // Any other topology draws as triangles.
    default: return GL_TRIANGLES;
    }
}

// Copies count values into slots starting at slot and drops entries past N; a null values array
// clears the range. Example: N 16, slot 14, count 4 sets slots 14 and 15 only.
template <typename T, size_t N>
void assign(std::array<Held<T>, N>& slots, uint32_t slot, uint32_t count, T* const* values) {
    for (uint32_t i = 0; i < count && slot + i < N; ++i)
        slots[slot + i] = values ? values[i] : nullptr;
}

// Copies one member of a constant buffer (HLSL layout in `data`) into its uniform.
void uploadLeaf(GLuint program, GLint location, const ConstantLeaf& leaf, const uint8_t* data, uint32_t size) {
    // glGetUniformLocation gives -1 for a name that is not an active uniform of the program, so
    // such a leaf uploads nothing.
    if (location < 0)
        return;
    const uint8_t* at = data + leaf.offset;
    if (leaf.columns <= 1) {
        // A vector leaf of rows four-byte components is skipped whole if it would read past size.
        if (leaf.offset + leaf.rows * 4 > size)
            return;
        const GLint n = static_cast<GLint>(leaf.rows);
        if (leaf.componentType == ComponentFloat32) {
            const auto* v = reinterpret_cast<const GLfloat*>(at);
            // Only the vector width is chosen here. A leaf with more than 4 rows takes the
            // 4-component call.
            if (n == 1) glProgramUniform1fv(program, location, 1, v);
            else if (n == 2) glProgramUniform2fv(program, location, 1, v);
            else if (n == 3) glProgramUniform3fv(program, location, 1, v);
            else glProgramUniform4fv(program, location, 1, v);
        } else if (leaf.componentType == ComponentSint32) {
            const auto* v = reinterpret_cast<const GLint*>(at);
            if (n == 1) glProgramUniform1iv(program, location, 1, v);
            else if (n == 2) glProgramUniform2iv(program, location, 1, v);
            else if (n == 3) glProgramUniform3iv(program, location, 1, v);
            else glProgramUniform4iv(program, location, 1, v);
        } else {
            const auto* v = reinterpret_cast<const GLuint*>(at);
            if (n == 1) glProgramUniform1uiv(program, location, 1, v);
            else if (n == 2) glProgramUniform2uiv(program, location, 1, v);
            else if (n == 3) glProgramUniform3uiv(program, location, 1, v);
            else glProgramUniform4uiv(program, location, 1, v);
        }
        return;
    }
    // Matrix: gather element (r, c) into GL's column-major order.
    const uint32_t rows = leaf.rows, columns = leaf.columns;
    const uint32_t extent = (leaf.rowMajor ? rows : columns) * leaf.matrixStride;
    // The span of the major vectors is compared against size plus one stride, so the last vector
    // may run short. The per-element check below then skips any element past size, and that
    // element stays 0.
    if (leaf.offset + extent > size + leaf.matrixStride)
        return;
    float packed[16] = {};
    for (uint32_t c = 0; c < columns; ++c)
        for (uint32_t r = 0; r < rows; ++r) {
            // Example with stride 16: element (r 1, c 2) is at byte 1*16 + 2*4 = 24 when row-major
            // and at 2*16 + 1*4 = 36 when column-major. packed[c*rows + r] is GL's column-major
            // order either way.
            const uint32_t byte = leaf.rowMajor ? r * leaf.matrixStride + c * 4 : c * leaf.matrixStride + r * 4;
            if (leaf.offset + byte + 4 <= size)
                std::memcpy(&packed[c * rows + r], at + byte, 4);
        }
    // columns*10 + rows matches GL's CxR naming: 3 columns and 2 rows give 32, which is Matrix3x2.
    // Any other shape uploads nothing.
    switch (columns * 10 + rows) {
    case 22: glProgramUniformMatrix2fv(program, location, 1, GL_FALSE, packed); break;
    case 33: glProgramUniformMatrix3fv(program, location, 1, GL_FALSE, packed); break;
    case 44: glProgramUniformMatrix4fv(program, location, 1, GL_FALSE, packed); break;
    case 23: glProgramUniformMatrix2x3fv(program, location, 1, GL_FALSE, packed); break;
    case 32: glProgramUniformMatrix3x2fv(program, location, 1, GL_FALSE, packed); break;
    case 24: glProgramUniformMatrix2x4fv(program, location, 1, GL_FALSE, packed); break;
    case 42: glProgramUniformMatrix4x2fv(program, location, 1, GL_FALSE, packed); break;
    case 34: glProgramUniformMatrix3x4fv(program, location, 1, GL_FALSE, packed); break;
    case 43: glProgramUniformMatrix4x3fv(program, location, 1, GL_FALSE, packed); break;
    default: break;
    }
}

} // namespace

namespace {
// Shared by every context. Relaxed ordering is enough because the counters are only added to and
// read, and no other data depends on them.
std::atomic<bool> g_passCounting{false};
std::atomic<uint64_t> g_passPixels{0};
std::atomic<uint64_t> g_processorPassPixels{0};

// The samples the draw issued between begin and end wrote, waiting for them.
class SampleQuery {
public:
    // Counting starts at construction, so the query is built just before the draw and end() is
    // called right after it. Only one GL_SAMPLES_PASSED query may be active at a time.
    SampleQuery() {
        glCreateQueries(GL_SAMPLES_PASSED, 1, &name_);
        glBeginQuery(GL_SAMPLES_PASSED, name_);
    }
    ~SampleQuery() { glDeleteQueries(1, &name_); }
    SampleQuery(const SampleQuery&) = delete;
    SampleQuery& operator=(const SampleQuery&) = delete;
    uint64_t end() {
        glEndQuery(GL_SAMPLES_PASSED);
        GLuint64 samples = 0;
        // GL_QUERY_RESULT waits until the draw has finished on the GPU, so counting stalls every
        // counted draw.
        glGetQueryObjectui64v(name_, GL_QUERY_RESULT, &samples);
        return samples;
    }

private:
    GLuint name_ = 0;
};
} // namespace

void setPassCounting(bool on) { g_passCounting.store(on, std::memory_order_relaxed); }
bool passCounting() { return g_passCounting.load(std::memory_order_relaxed); }
uint64_t passPixels() { return g_passPixels.load(std::memory_order_relaxed); }
// Callers outside draw and dispatch add their own pixels, but only while counting is on.
void countPassPixels(uint64_t pixels) {
    if (passCounting())
        g_passPixels.fetch_add(pixels, std::memory_order_relaxed);
}
uint64_t processorPassPixels() { return g_processorPassPixels.load(std::memory_order_relaxed); }
void countProcessorPassPixels(uint64_t pixels) {
    if (passCounting())
        g_processorPassPixels.fetch_add(pixels, std::memory_order_relaxed);
}

// The empty vertex array serves draws without an input layout. The single framebuffer_ carries the
// render targets from draw to draw.
Context::Context(void* eglContext) : eglContext_(eglContext) {
    glCreateVertexArrays(1, &emptyVertexArray_);
    glCreateFramebuffers(1, &framebuffer_);
}

Context::~Context() {
    for (auto& [key, vao] : vertexArrays_)
        glDeleteVertexArrays(1, &vao);
    for (auto& [key, program] : programs_)
        glDeleteProgram(program.name);
    glDeleteVertexArrays(1, &emptyVertexArray_);
    glDeleteFramebuffers(1, &framebuffer_);
    // Scratch framebuffers are made on first use. A zero name in the array is ignored by
    // glDeleteFramebuffers.
    glDeleteFramebuffers(2, scratch_);
}

// ---- state setters ----

void Context::omSetRenderTargets(uint32_t count, RenderTargetView* const* views) {
    omSetRenderTargetsAndUnorderedAccessViews(count, views, 0, 0, nullptr);
}

void Context::omSetRenderTargetsAndUnorderedAccessViews(uint32_t count, RenderTargetView* const* views, uint32_t firstUav,
                                                        uint32_t uavCount, UnorderedAccessView* const* uavs) {
    // Every slot is cleared first, so views past count from an earlier call are released. At most
    // 8 targets and 8 pixel UAV slots are kept.
    renderTargets_.fill(Held<RenderTargetView>());
    psUavs_.fill(Held<UnorderedAccessView>());
    for (uint32_t i = 0; i < count && i < 8; ++i)
        renderTargets_[i] = views ? views[i] : nullptr;
    renderTargetCount_ = std::min<uint32_t>(count, 8);
    for (uint32_t i = 0; i < uavCount && firstUav + i < 8; ++i)
        psUavs_[firstUav + i] = uavs ? uavs[i] : nullptr;
    framebufferDirty_ = true;
    // With nothing bound, the attachments are dropped now rather than at the next draw, which may
    // come much later.
    if (count == 0 && uavCount == 0) {
        // Nothing stays attached, so no framebuffer of this context keeps a texture alive.
        for (uint32_t i = 0; i < 8; ++i)
            if (attached_[i]) {
                glNamedFramebufferTexture(framebuffer_, GL_COLOR_ATTACHMENT0 + i, 0, 0);
                attached_[i] = 0;
            }
        framebufferDirty_ = false;
        ++counters_.framebufferChanges;
    }
}

void Context::omSetBlendState(const BlendState* state, const float* factor, uint32_t) {
    blend_ = state;
    const float defaults[4] = {1, 1, 1, 1};
    // A null factor means {1, 1, 1, 1}. The sample-mask argument is ignored.
    std::memcpy(blendFactor_, factor ? factor : defaults, sizeof(blendFactor_));
    blendDirty_ = true;
}

void Context::rsSetState(const RasterizerState* state) {
    rasterizer_ = state;
    rasterizerDirty_ = true;
}

void Context::rsSetViewports(uint32_t count, const Viewport* viewports) {
    // Only the first viewport is used, and a count of 0 reapplies the stored one. Unlike other
    // state, it reaches GL at once.
    if (count > 0)
        viewport_ = viewports[0];
    glViewport(static_cast<GLint>(viewport_.topLeftX), static_cast<GLint>(viewport_.topLeftY),
               static_cast<GLsizei>(viewport_.width), static_cast<GLsizei>(viewport_.height));
    glDepthRangef(viewport_.minDepth, viewport_.maxDepth);
}

void Context::iaSetPrimitiveTopology(Topology topology) { topology_ = topology; }
void Context::iaSetInputLayout(const InputLayout* layout) { inputLayout_ = layout; }

void Context::iaSetVertexBuffers(uint32_t slot, uint32_t count, Buffer* const* buffers, const uint32_t* strides,
                                 const uint32_t* offsets) {
    // Only binding slot 0 is kept. Another slot or a zero count leaves the previous buffer in
    // place.
    if (slot != 0 || count == 0)
        return;
    vertexBuffer_ = buffers ? buffers[0] : nullptr;
    vertexStride_ = strides ? strides[0] : 0;
    vertexOffset_ = offsets ? offsets[0] : 0;
}

void Context::vsSetShader(const ShaderModule* shader) { vs_ = shader; }
void Context::psSetShader(const ShaderModule* shader) { ps_ = shader; }
void Context::csSetShader(const ShaderModule* shader) { cs_ = shader; }

// Stage index 0 is vertex, 1 is pixel and 2 is compute. draw and dispatch read stages_ with the
// same indices.
void Context::vsSetConstantBuffers(uint32_t slot, uint32_t count, Buffer* const* buffers) { assign(stages_[0].buffers, slot, count, buffers); }
void Context::psSetConstantBuffers(uint32_t slot, uint32_t count, Buffer* const* buffers) { assign(stages_[1].buffers, slot, count, buffers); }
void Context::csSetConstantBuffers(uint32_t slot, uint32_t count, Buffer* const* buffers) { assign(stages_[2].buffers, slot, count, buffers); }
void Context::vsSetShaderResources(uint32_t slot, uint32_t count, ShaderResourceView* const* views) { assign(stages_[0].views, slot, count, views); }
void Context::psSetShaderResources(uint32_t slot, uint32_t count, ShaderResourceView* const* views) { assign(stages_[1].views, slot, count, views); }
void Context::csSetShaderResources(uint32_t slot, uint32_t count, ShaderResourceView* const* views) { assign(stages_[2].views, slot, count, views); }
void Context::vsSetSamplers(uint32_t slot, uint32_t count, SamplerState* const* samplers) { assign(stages_[0].samplers, slot, count, samplers); }
void Context::psSetSamplers(uint32_t slot, uint32_t count, SamplerState* const* samplers) { assign(stages_[1].samplers, slot, count, samplers); }
void Context::csSetSamplers(uint32_t slot, uint32_t count, SamplerState* const* samplers) { assign(stages_[2].samplers, slot, count, samplers); }
void Context::csSetUnorderedAccessViews(uint32_t slot, uint32_t count, UnorderedAccessView* const* views) { assign(csUavs_, slot, count, views); }

// ---- programs ----

void Context::dropRetired() {
    // retiredSince gives the serials listed after retiredSeen_ and moves end past them, so each
    // retired serial is handled once per context.
    size_t end = 0;
    const auto retired = retiredSince(retiredSeen_, end);
    retiredSeen_ = end;
    for (uint64_t serial : retired) {
        for (auto it = programs_.begin(); it != programs_.end();) {
            // A program is deleted when either of its two shaders has retired.
            if (std::get<0>(it->first) == serial || std::get<1>(it->first) == serial) {
                glDeleteProgram(it->second.name);
                it = programs_.erase(it);
            } else {
                ++it;
            }
        }
        // Vertex arrays are keyed by input layout serial.
        if (auto it = vertexArrays_.find(serial); it != vertexArrays_.end()) {
            glDeleteVertexArrays(1, &it->second);
            vertexArrays_.erase(it);
        }
    }
}

Context::Program& Context::program(const ShaderModule* first, const ShaderModule* second, bool maskTarget) {
    dropRetired();
    // The mask variant applies only to a pixel shader that has one, drawn into an A8 target. The
    // flag is part of the key, so both versions can stay cached.
    const bool variant = maskTarget && second && second->stage() == Stage::Pixel && second->hasMaskVariant();
    // An absent shader keys as serial 0.
    const auto key = std::make_tuple(first ? first->serial() : 0, second ? second->serial() : 0, variant);
    auto it = programs_.find(key);
    if (it != programs_.end())
        return it->second;
    Program program;
    program.name = glCreateProgram();
    if (first)
        glAttachShader(program.name, first->glShader());
    if (second)
        glAttachShader(program.name, variant ? second->glMaskShader() : second->glShader());
    glLinkProgram(program.name);
    GLint status = GL_FALSE;
    glGetProgramiv(program.name, GL_LINK_STATUS, &status);
    // A failed link is logged and the program is still cached, so the log appears once per shader
    // pair.
    if (status != GL_TRUE) {
        GLint length = 0;
        glGetProgramiv(program.name, GL_INFO_LOG_LENGTH, &length);
        std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
        glGetProgramInfoLog(program.name, length, nullptr, log.data());
        Platform::logError("Platform::Gpu::Context::program", "program link failed: %s", log.c_str());
    }
    const ShaderModule* modules[2] = {first, second};
    for (int m = 0; m < 2; ++m) {
        if (!modules[m])
            continue;
        for (const auto& block : modules[m]->constantBlocks()) {
            // Locations are looked up once per link, in the module's block and leaf order.
            // bindStageResources indexes leafLocations[m][block][leaf] by those same lists.
            std::vector<int32_t> locations;
            for (const auto& leaf : block.leaves)
                locations.push_back(glGetUniformLocation(program.name, leaf.uniformName.c_str()));
            program.leafLocations[m].push_back(std::move(locations));
            // The stamp starts at {0, 0}, so the first draw uploads any bound buffer whose stamp
            // differs from it.
            program.uploaded[m].push_back({0, 0});
        }
    }
    return programs_.emplace(key, std::move(program)).first->second;
}

void Context::bindStageResources(const ShaderModule& module, StageState& state, Program& program, int index) {
    for (const auto& unit : module.textureUnits()) {
        // An out-of-range slot, or an empty one, binds texture 0 to the unit.
        ShaderResourceView* view = unit.textureSlot < state.views.size() ? state.views[unit.textureSlot] : nullptr;
        glBindTextureUnit(unit.unit, view ? view->texture().name() : 0);
        // A negative samplerSlot marks a texture with no sampler, and the unit gets sampler 0.
        SamplerState* sampler = unit.samplerSlot >= 0 && unit.samplerSlot < static_cast<int>(MaxSlots) ? state.samplers[unit.samplerSlot] : nullptr;
        glBindSampler(unit.unit, sampler ? sampler->name() : 0);
    }
    const auto& blocks = module.constantBlocks();
    for (size_t i = 0; i < blocks.size(); ++i) {
        Buffer* buffer = blocks[i].slot < MaxSlots ? state.buffers[blocks[i].slot] : nullptr;
        if (!buffer)
            continue;
        auto& uploaded = program.uploaded[index][i];
        // The (serial, version) pair changes when another buffer is bound or updateSubresource
        // bumps the version. Uniforms belong to the program, so each program keeps its own stamps
        // and an unchanged buffer is not uploaded again.
        const auto stamp = std::make_pair(buffer->serial(), buffer->version());
        if (uploaded == stamp)
            continue;
        const auto& leaves = blocks[i].leaves;
        for (size_t l = 0; l < leaves.size(); ++l)
            uploadLeaf(program.name, program.leafLocations[index][i][l], leaves[l], buffer->shadow(), buffer->size());
        uploaded = stamp;
    }
}

// ---- draw ----

void Context::applyFramebuffer(const ShaderModule* ps) {
    // wanted holds the texture serial for each attachment, or 0 for none.
    std::array<uint64_t, 8> wanted{};
    std::array<Texture2D*, 8> textures{};
    for (uint32_t i = 0; i < 8; ++i) {
        // A render target wins the slot. A pixel UAV fills it only when the pixel shader lists
        // that index among its attachment inputs.
        if (renderTargets_[i])
            textures[i] = &renderTargets_[i]->texture();
        else if (psUavs_[i] && ps && std::find(ps->attachmentInputs().begin(), ps->attachmentInputs().end(), i) != ps->attachmentInputs().end())
            textures[i] = &psUavs_[i]->texture();
        wanted[i] = textures[i] ? textures[i]->serial() : 0;
    }
    // A target attached before rows were left on it for later gets them now, before it is drawn on.
    for (Texture2D* texture : textures)
        if (texture)
            texture->name();
    // Nothing is rebound when the same serials are attached and no target was set since the last
    // apply.
    if (!framebufferDirty_ && wanted == attached_)
        return;
    GLenum drawBuffers[8];
    uint32_t last = 0;
    for (uint32_t i = 0; i < 8; ++i) {
        if (wanted[i] != attached_[i])
            glNamedFramebufferTexture(framebuffer_, GL_COLOR_ATTACHMENT0 + i, textures[i] ? textures[i]->name() : 0, 0);
        // Gaps get GL_NONE, and last is one past the highest attachment used. Targets 0 and 2 give
        // last 3 with buffers {0, NONE, 2}.
        drawBuffers[i] = textures[i] ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
        if (textures[i])
            last = i + 1;
    }
    attached_ = wanted;
    if (last == 0) {
        // Image-only passes: the framebuffer has no attachment and takes the viewport's size.
        glNamedFramebufferParameteri(framebuffer_, GL_FRAMEBUFFER_DEFAULT_WIDTH, std::max(1, static_cast<GLint>(viewport_.width)));
        glNamedFramebufferParameteri(framebuffer_, GL_FRAMEBUFFER_DEFAULT_HEIGHT, std::max(1, static_cast<GLint>(viewport_.height)));
    }
    // At least one draw-buffer entry is always passed, even when nothing is attached.
    glNamedFramebufferDrawBuffers(framebuffer_, std::max<uint32_t>(last, 1), drawBuffers);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
    framebufferDirty_ = false;
    ++counters_.framebufferChanges;
}

// Bit i is set when render target i is A8.
uint32_t Context::maskTargets() const {
    uint32_t mask = 0;
    for (uint32_t i = 0; i < 8; ++i)
        if (renderTargets_[i] && renderTargets_[i]->texture().desc().format == Dxgi::A8_UNORM)
            mask |= 1u << i;
    return mask;
}

void Context::applyStates() {
    const uint32_t masks = maskTargets();
    // A change in which targets are A8 changes their factors, so blending is reapplied even with
    // the same state object.
    if (masks != appliedMaskTargets_)
        blendDirty_ = true;
    if (blendDirty_) {
        const BlendDesc defaults{};
        const BlendDesc& desc = blend_ ? blend_->desc() : defaults;
        for (GLuint i = 0; i < 8; ++i) {
            // Attachments past the first are the per-pixel buffers (or plain extra targets): the
            // first description applies unless blending is independent, and never to fetch buffers.
            const auto& rt = desc.independentBlendEnable ? desc.renderTarget[i] : desc.renderTarget[0];
            // A pixel UAV on an attachment past the first is a fetch buffer. It is never blended
            // and all its channels are written.
            const bool fetchBuffer = i > 0 && psUavs_[i] != nullptr;
            const bool maskTarget = !fetchBuffer && (masks >> i & 1u);
            if (rt.blendEnable && maskTarget) {
                const GLenum src = glBlendMask(rt.srcBlendAlpha), dst = glBlendMask(rt.destBlendAlpha);
                glEnablei(GL_BLEND, i);
                glBlendFuncSeparatei(i, src, dst, src, dst);
                // Both equations take the alpha operation, since red stands for the mask's alpha.
                glBlendEquationSeparatei(i, glOp(rt.blendOpAlpha), glOp(rt.blendOpAlpha));
            } else if (rt.blendEnable && !fetchBuffer) {
                glEnablei(GL_BLEND, i);
                glBlendFuncSeparatei(i, glBlend(rt.srcBlend), glBlend(rt.destBlend), glBlendAlpha(rt.srcBlendAlpha),
                                     glBlendAlpha(rt.destBlendAlpha));
                glBlendEquationSeparatei(i, glOp(rt.blendOp), glOp(rt.blendOpAlpha));
            } else {
                glDisablei(GL_BLEND, i);
            }
            uint8_t mask = fetchBuffer ? 0x0F : rt.renderTargetWriteMask;
            if (maskTarget)
                mask = (mask & 0x08) ? 0x0F : 0x00;  // the alpha bit decides for the one channel
            // Bits 0 to 3 are red, green, blue and alpha, so 0x0F writes every channel.
            glColorMaski(i, mask & 1, (mask >> 1) & 1, (mask >> 2) & 1, (mask >> 3) & 1);
        }
        glBlendColor(blendFactor_[0], blendFactor_[1], blendFactor_[2], blendFactor_[3]);
        if (desc.alphaToCoverageEnable)
            glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
        else
            glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
        appliedBlend_ = blend_;
        appliedMaskTargets_ = masks;
        blendDirty_ = false;
        ++counters_.blendChanges;
    }
    if (rasterizerDirty_) {
        const RasterizerDesc defaults{};
        const RasterizerDesc& desc = rasterizer_ ? rasterizer_->desc() : defaults;
        if (desc.cullMode == CullMode::None) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            glCullFace(desc.cullMode == CullMode::Front ? GL_FRONT : GL_BACK);
        }
        // The Direct3D flag names which winding counts as front, and GL's front face takes it
        // directly.
        glFrontFace(desc.frontCounterClockwise ? GL_CCW : GL_CW);
        glPolygonMode(GL_FRONT_AND_BACK, desc.fillMode == FillMode::Wireframe ? GL_LINE : GL_FILL);
        // With depth clipping off, depth is clamped instead.
        if (desc.depthClipEnable)
            glDisable(GL_DEPTH_CLAMP);
        else
            glEnable(GL_DEPTH_CLAMP);
        if (desc.scissorEnable)
            glEnable(GL_SCISSOR_TEST);
        else
            glDisable(GL_SCISSOR_TEST);
        // Either flag turns multisampling on.
        if (desc.multisampleEnable || desc.antialiasedLineEnable)
            glEnable(GL_MULTISAMPLE);
        else
            glDisable(GL_MULTISAMPLE);
        appliedRasterizer_ = rasterizer_;
        rasterizerDirty_ = false;
        ++counters_.rasterizerChanges;
    }
}

void Context::draw(uint32_t vertexCount, uint32_t startVertex) {
    if (!vs_ || vertexCount == 0)
        return;
    // Only target 0 decides whether the pixel shader's mask variant is linked.
    Program& linked = program(vs_, ps_, renderTargets_[0] && renderTargets_[0]->texture().desc().format == Dxgi::A8_UNORM);
    glUseProgram(linked.name);
    ++counters_.programBinds;
    // applyFramebuffer also calls name() on each attached texture, so rows left pending on a
    // target are written before the draw lands on it.
    applyFramebuffer(ps_);
    applyStates();
    for (uint32_t i = 0; i < renderTargetCount_; ++i)
        if (RenderTargetView* target = renderTargets_[i])
            target->texture().noteWrite();
    // Vertex uniforms go in upload slot 0 of the program, pixel uniforms in slot 1.
    bindStageResources(*vs_, stages_[0], linked, 0);
    if (ps_) {
        bindStageResources(*ps_, stages_[1], linked, 1);
        for (const auto& image : ps_->images()) {
            UnorderedAccessView* view = image.slot < 8 ? psUavs_[image.slot] : nullptr;
            if (view) {
                view->texture().noteWrite();
                // Each image binds at the unit equal to its slot, read-write, in the texture's
                // internal format.
                glBindImageTexture(image.slot, view->texture().name(), 0, GL_FALSE, 0, GL_READ_WRITE,
                                   view->texture().info().internalFormat);
            }
        }
    }
    GLuint vao = emptyVertexArray_;
    if (inputLayout_) {
        // Vertex arrays are cached per input layout. The buffer is attached at each draw because
        // it is not part of the key.
        auto it = vertexArrays_.find(inputLayout_->serial());
        if (it == vertexArrays_.end()) {
            glCreateVertexArrays(1, &vao);
            for (const auto& a : inputLayout_->attributes()) {
                glEnableVertexArrayAttrib(vao, a.location);
                // Float attributes are fed unnormalised. Other types go through the integer format
                // and stay integers in the shader.
                if (a.glType == GL_FLOAT)
                    glVertexArrayAttribFormat(vao, a.location, static_cast<GLint>(a.components), GL_FLOAT, GL_FALSE, a.offset);
                else
                    glVertexArrayAttribIFormat(vao, a.location, static_cast<GLint>(a.components), a.glType, a.offset);
                glVertexArrayAttribBinding(vao, a.location, 0);
            }
            vertexArrays_.emplace(inputLayout_->serial(), vao);
        } else {
            vao = it->second;
        }
        glVertexArrayVertexBuffer(vao, 0, vertexBuffer_ ? vertexBuffer_->name() : 0, vertexOffset_,
                                  static_cast<GLsizei>(vertexStride_));
    }
    glBindVertexArray(vao);
    std::optional<SampleQuery> query;
    if (passCounting())
        query.emplace();
    glDrawArrays(glTopology(topology_), static_cast<GLint>(startVertex), static_cast<GLsizei>(vertexCount));
    if (query) {
        g_passPixels.fetch_add(query->end(), std::memory_order_relaxed);
    }
    if (vao != emptyVertexArray_)
        glVertexArrayVertexBuffer(vao, 0, 0, 0, 16);  // the array never keeps a buffer alive
    if (ps_ && !ps_->images().empty())
        glMemoryBarrier(GL_ALL_BARRIER_BITS);
    ++counters_.draws;
}

void Context::dispatch(uint32_t x, uint32_t y, uint32_t z) {
    if (!cs_)
        return;
    // The compute shader is the program's only module, so its uniforms use upload slot 0.
    Program& linked = program(cs_, nullptr);
    glUseProgram(linked.name);
    bindStageResources(*cs_, stages_[2], linked, 0);
    for (const auto& image : cs_->images()) {
        UnorderedAccessView* view = image.slot < 8 ? csUavs_[image.slot] : nullptr;
        if (view) {
            view->texture().noteWrite();
            glBindImageTexture(image.slot, view->texture().name(), 0, GL_FALSE, 0, GL_READ_WRITE,
                               view->texture().info().internalFormat);
        }
        else
            glBindImageTexture(image.slot, 0, 0, GL_FALSE, 0, GL_READ_WRITE, GL_RGBA16F);
    }
    glDispatchCompute(x, y, z);
    // Every dispatch is fenced, so any later use sees its writes.
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    if (passCounting()) {
        // A dispatch counts the pixels of the images it may write, not its invocations: a
        // running-sum invocation walks a stretch of a line. Which pixels a shader stores is not
        // known here; the engine's compute shaders write one pixel or one line's stretch per
        // invocation, so an image counts whole, or one line (its longer side) per invocation where
        // there are fewer (a single-pixel dispatch). Exact for passes that fill their target.
        GLint local[3] = {1, 1, 1};
        glGetProgramiv(linked.name, GL_COMPUTE_WORK_GROUP_SIZE, local);
        // Invocations are groups times the local size. Example: a 1×1×1 dispatch with local size
        // 1×1×1 on a 256×64 image counts min(16384, 1*256) = 256. A dispatch of 16×8 groups with
        // local size 16×8 on the same image counts the whole 16384.
        const uint64_t invocations = uint64_t(x) * y * z * uint64_t(local[0]) * uint64_t(local[1]) * uint64_t(local[2]);
        uint64_t pixels = 0;
        for (const auto& image : cs_->images()) {
            const UnorderedAccessView* view = image.slot < 8 ? csUavs_[image.slot] : nullptr;
            // Images that are unbound or not marked written add nothing.
            if (!view || !image.written)
                continue;
            const TextureDesc& desc = view->texture().desc();
            const uint64_t longer = std::max(desc.width, desc.height);
            pixels += std::min(uint64_t(desc.width) * desc.height, invocations * longer);
        }
        g_passPixels.fetch_add(pixels, std::memory_order_relaxed);
    }
}

// ---- copies and clears ----

uint32_t Context::scratchFramebuffer(int which) {
    // Made on first use. Index 0 is the read side, 1 is the draw side for clears and resolves, and
    // 2 serves clearToZero alone.
    if (!scratch_[which])
        glCreateFramebuffers(1, &scratch_[which]);
    return scratch_[which];
}

namespace {
std::atomic<uint64_t> g_readSpanLimit{uint64_t(std::numeric_limits<GLsizei>::max())};
} // namespace

uint64_t readSpanLimit() { return g_readSpanLimit.load(std::memory_order_relaxed); }
void setReadSpanLimit(uint64_t bytes) {
    // Clamped to the largest GLsizei, so every span fits the bufSize argument of a read.
    g_readSpanLimit.store(std::min<uint64_t>(bytes, uint64_t(std::numeric_limits<GLsizei>::max())),
                          std::memory_order_relaxed);
}

// Writes height rows of texels at (x, y) from memory pitch bytes apart, and returns false on zero
// height or a pitch shorter than a row. Example: with 4-byte texels, a pitch of 1024 sets row
// length 256 and uploads in one call, while a pitch of 1026 goes row by row.
bool uploadRows(GLuint name, const FormatInfo& info, uint32_t texels, uint32_t height, uint64_t pitch,
                const void* rows, uint32_t x, uint32_t y) {
    const uint64_t rowBytes = uint64_t(texels) * info.texelBytes;
    if (height == 0 || pitch < rowBytes)
        return false;
    // The driver's row stride is a GLint; a pitch beyond it, or of no whole number of texels, goes row
    // by row.
    const bool strided = pitch % info.texelBytes == 0 && pitch <= uint64_t(std::numeric_limits<GLint>::max());
    // Alignment 1 lets rows start exactly where the pitch puts them.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, strided ? static_cast<GLint>(pitch / info.texelBytes) : 0);
    if (strided) {
        glTextureSubImage2D(name, 0, static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(texels),
                            static_cast<GLsizei>(height), info.transferFormat, info.transferType, rows);
    } else {
        const auto* bytes = static_cast<const uint8_t*>(rows);
        for (uint64_t row = 0; row < height; ++row)
            glTextureSubImage2D(name, 0, static_cast<GLint>(x), static_cast<GLint>(y + row), static_cast<GLsizei>(texels),
                                1, info.transferFormat, info.transferType, bytes + row * pitch);
    }
    // The row length is reset so later uploads elsewhere read packed rows.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return true;
}

namespace {

// Reads rows 0 .. height of a texture's level 0 into memory `pitch` bytes apart. GL takes the span of
// one read as a GLsizei and a pack row length as a GLint, and the driver's row stride (row length x
// texel bytes) is 32-bit too: the rows go in bands whose span fits, one row at a time when the pitch
// itself does not. Everything is counted in 64 bits. False when a row cannot be read at all.
bool readRows(GLuint name, const FormatInfo& info, uint32_t texels, uint32_t height, uint64_t pitch, uint8_t* out,
              uint32_t firstRow = 0) {
    const uint64_t rowBytes = uint64_t(texels) * info.texelBytes;
    const uint64_t limit = readSpanLimit();
    // A single row longer than the limit cannot be read in any band.
    if (height == 0 || pitch < rowBytes || rowBytes > limit)
        return false;
    // The row length counts whole texels; any other pitch goes row by row.
    const bool strided = pitch % info.texelBytes == 0 && pitch <= limit;
    // A band is the most rows whose span, pitch*(rows-1) + rowBytes, stays within the limit.
    // Example: limit 1000, rowBytes 100 and pitch 128 give 1 + 900/128 = 8 rows, with span 7*128 +
    // 100 = 996.
    const uint64_t band = strided ? 1 + (limit - rowBytes) / pitch : 1;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, strided ? static_cast<GLint>(pitch / info.texelBytes) : 0);
    for (uint64_t y = 0; y < height; y += band) {
        const uint64_t rows = std::min<uint64_t>(band, height - y);
        const uint64_t span = pitch * (rows - 1) + rowBytes;  // at most limit
        // Reading starts at row firstRow + y but writes at out + y*pitch, so the destination's
        // first row holds texture row firstRow.
        glGetTextureSubImage(name, 0, 0, static_cast<GLint>(firstRow + y), 0, static_cast<GLsizei>(texels),
                             static_cast<GLsizei>(rows), 1, info.transferFormat, info.transferType,
                             static_cast<GLsizei>(span), out + y * pitch);
    }
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    return true;
}

} // namespace

void Context::readTexture(Texture2D& texture, void* destination, uint32_t pitch) {
    const auto& info = texture.info();
    // The width is counted in texels, as a format may pack several pixels into one texel.
    const uint32_t texels = texelWidth(info, texture.desc().width);
    const uint32_t height = texture.desc().height;
    if (height == 0)
        return;
    if (!readRows(texture.name(), info, texels, height, pitch, static_cast<uint8_t*>(destination)))
        Platform::logError("Platform::Gpu::Context::readTexture", "%u x %u texture not read into rows %u bytes apart",
                           texture.desc().width, height, pitch);
}

bool readTextureRows(Texture2D& texture, uint32_t firstRow, uint32_t rows, void* destination, uint32_t pitch) {
    const auto& info = texture.info();
    const uint32_t height = texture.desc().height;
    // Multisampled textures are refused. The row range is tested as rows > height - firstRow so
    // the sum cannot overflow.
    if (texture.desc().sampleCount > 1 || firstRow > height || rows > height - firstRow)
        return false;
    if (rows == 0)
        return true;
    return readRows(texture.name(), info, texelWidth(info, texture.desc().width), rows, pitch,
                    static_cast<uint8_t*>(destination), firstRow);
}

// Reads through a framebuffer instead of from the texture, for single-sample formats of one pixel
// per texel. Rows are not banded here, so the whole span must fit the limit.
bool Context::readTargetRows(Texture2D& texture, uint32_t firstRow, uint32_t rows, void* destination, uint32_t pitch) {
    const auto& info = texture.info();
    const auto& desc = texture.desc();
    if (desc.sampleCount > 1 || info.pixelsPerTexel != 1 || firstRow > desc.height || rows > desc.height - firstRow)
        return false;
    if (rows == 0)
        return true;
    const uint64_t rowBytes = uint64_t(desc.width) * info.texelBytes;
    if (pitch < rowBytes || pitch % info.texelBytes != 0 || uint64_t(pitch) * (rows - 1) + rowBytes > readSpanLimit())
        return false;
    const GLuint framebuffer = scratchFramebuffer(0);
    glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, texture.name(), 0);
    glNamedFramebufferReadBuffer(framebuffer, GL_COLOR_ATTACHMENT0);
    // A texture that cannot be attached as a complete framebuffer reads nothing and returns false.
    const bool complete = glCheckNamedFramebufferStatus(framebuffer, GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(pitch / info.texelBytes));
        glReadnPixels(0, static_cast<GLint>(firstRow), static_cast<GLsizei>(desc.width), static_cast<GLsizei>(rows),
                      info.transferFormat, info.transferType,
                      static_cast<GLsizei>(uint64_t(pitch) * (rows - 1) + rowBytes), destination);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    }
    // Left attached, the texture's storage would outlive its deletion by another context.
    glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, 0, 0);
    return complete;
}

bool readTargetRows(Texture2D& texture, uint32_t firstRow, uint32_t rows, void* destination, uint32_t pitch) {
    // The free function forwards to the device's context.
    return Device::get().context().readTargetRows(texture, firstRow, rows, destination, pitch);
}

// Reads with another format's transfer format and type. The texture's width serves as the texel
// count because both formats have one pixel per texel.
bool readTextureAs(Texture2D& texture, Format format, void* destination, uint32_t pitch) {
    const FormatInfo* as = findFormat(format);
    const auto& info = texture.info();
    if (!as || as->pixelsPerTexel != 1 || info.pixelsPerTexel != 1 || texture.desc().sampleCount > 1)
        return false;
    const uint32_t height = texture.desc().height;
    // A texture of zero height succeeds with nothing read.
    if (height == 0)
        return true;
    if (!readRows(texture.name(), *as, texture.desc().width, height, pitch, static_cast<uint8_t*>(destination))) {
        Platform::logError("Platform::Gpu::readTextureAs", "%u x %u texture not read into rows %u bytes apart",
                           texture.desc().width, height, pitch);
        return false;
    }
    return true;
}

void Context::copyResource(Texture2D& destination, Texture2D& source) {
    destination.noteWrite();
    const auto& d = destination.desc();
    const auto& s = source.desc();
    if (d.width != s.width || d.height != s.height)
        return;
    // A staging destination is a read back into CPU memory rather than a GPU copy. It needs a
    // single-sample source with the same internal format.
    if (d.staging) {
        if (s.sampleCount > 1 || destination.info().internalFormat != source.info().internalFormat)
            return;
        // The source's texel layout with the staging format's transfer (e.g. BGRA order for 87).
        if (!readRows(source.name(), destination.info(), texelWidth(destination.info(), d.width), d.height,
                      destination.rowPitch(), destination.stagingData()))
            Platform::logError("Platform::Gpu::Context::copyResource", "%u x %u texture not read back", d.width,
                               d.height);
        return;
    }
    // A staging source, or a mismatch in sample counts, copies nothing.
    if (s.staging)
        return;
    if (d.sampleCount != s.sampleCount)
        return;
    // A copy from another texture with the same format replaces the whole destination, so its
    // pending rows or clear are dropped instead of applied first.
    if (&destination != &source && destination.info().internalFormat == source.info().internalFormat)
        destination.dropPending();  // overwritten whole
    glCopyImageSubData(source.name(), source.target(), 0, 0, 0, 0, destination.name(), destination.target(), 0, 0, 0, 0,
                       static_cast<GLsizei>(texelWidth(source.info(), s.width)), static_cast<GLsizei>(s.height), 1);
}

void Context::copySubresourceRegion(Texture2D& destination, uint32_t x, uint32_t y, Texture2D& source, const Box* box) {
    destination.noteWrite();
    // A null box means the whole source.
    Box full{0, 0, 0, source.desc().width, source.desc().height, 1};
    const Box& b = box ? *box : full;
    // An empty box, or one reaching past the source, copies nothing. The destination rectangle
    // must fit as well.
    if (b.right <= b.left || b.bottom <= b.top || b.right > source.desc().width || b.bottom > source.desc().height)
        return;
    const uint32_t w = b.right - b.left, h = b.bottom - b.top;
    if (x + w > destination.desc().width || y + h > destination.desc().height)
        return;
    // Pending content is dropped only when the copy covers the whole destination with the same
    // sample count and format.
    if (&destination != &source && x == 0 && y == 0 && w == destination.desc().width &&
        h == destination.desc().height && destination.desc().sampleCount == source.desc().sampleCount &&
        destination.info().internalFormat == source.info().internalFormat)
        destination.dropPending();  // overwritten whole
    glCopyImageSubData(source.name(), source.target(), 0, static_cast<GLint>(b.left), static_cast<GLint>(b.top), 0,
                       destination.name(), destination.target(), 0, static_cast<GLint>(x), static_cast<GLint>(y), 0,
                       static_cast<GLsizei>(w), static_cast<GLsizei>(h), 1);
}

void Context::resolveSubresource(Texture2D& destination, Texture2D& source) {
    destination.noteWrite();
    // Source and destination sit on the read and draw scratch framebuffers. The blit between them
    // resolves the source's samples into the destination.
    const GLuint read = scratchFramebuffer(0), drawFb = scratchFramebuffer(1);
    glNamedFramebufferTexture(read, GL_COLOR_ATTACHMENT0, source.name(), 0);
    glNamedFramebufferTexture(drawFb, GL_COLOR_ATTACHMENT0, destination.name(), 0);
    glNamedFramebufferReadBuffer(read, GL_COLOR_ATTACHMENT0);
    glNamedFramebufferDrawBuffer(drawFb, GL_COLOR_ATTACHMENT0);
    // Only the area both textures share is blitted.
    const GLint w = static_cast<GLint>(std::min(source.desc().width, destination.desc().width));
    const GLint h = static_cast<GLint>(std::min(source.desc().height, destination.desc().height));
    // Blits ignore the blend and mask state except the colour mask: open it for the resolve.
    glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBlitNamedFramebuffer(read, drawFb, 0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glNamedFramebufferTexture(read, GL_COLOR_ATTACHMENT0, 0, 0);
    glNamedFramebufferTexture(drawFb, GL_COLOR_ATTACHMENT0, 0, 0);
    // The colour mask of attachment 0 was opened, so the next draw reapplies the blend state and
    // its masks.
    blendDirty_ = true;
}

void Context::updateSubresource(Buffer& buffer, const void* data) {
    if (!data)
        return;
    // The shadow copy is kept in step, because constant-buffer uniforms are uploaded from it. A
    // buffer without a shadow skips this.
    if (!buffer.shadow_.empty())
        std::memcpy(buffer.shadow_.data(), data, buffer.size_);
    glNamedBufferSubData(buffer.name(), 0, buffer.size(), data);
    // The version bump makes bindStageResources upload this buffer again for every program.
    buffer.version_.fetch_add(1, std::memory_order_acq_rel);
}

void Context::updateSubresource(Texture2D& texture, const void* data, uint32_t pitch) {
    texture.noteWrite();
    if (!data || texture.desc().staging || texture.desc().sampleCount > 1)
        return;
    // Pending rows are dropped first, so they cannot later be applied over the new data.
    texture.dropPending();  // overwritten whole
    const auto& info = texture.info();
    if (!uploadRows(texture.name(), info, texelWidth(info, texture.desc().width), texture.desc().height, pitch, data))
        Platform::logError("Platform::Gpu::Context::updateSubresource", "%u x %u texture not written from rows %u bytes apart",
                           texture.desc().width, texture.desc().height, pitch);
}

void Context::updateSubresourceLater(Texture2D& texture, std::shared_ptr<Texture2D> rows) {
    const TextureDesc& d = texture.desc();
    // Deferral needs a staging texture of the same size and format. Anything else is written at
    // once, and null rows lead to a null data pointer, which writes nothing.
    if (!rows || !rows->desc().staging || d.staging || d.sampleCount > 1 || rows->desc().width != d.width ||
        rows->desc().height != d.height || rows->info().internalFormat != texture.info().internalFormat) {
        updateSubresource(texture, rows ? rows->stagingData() : nullptr, rows ? rows->rowPitch() : 0);
        return;
    }
    texture.noteWrite();
    // The shared_ptr keeps the rows alive until the texture applies or drops them.
    texture.setPending(std::move(rows));
}

void Context::updateSubresourceRegion(Texture2D& texture, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                                      const void* data, uint64_t pitch) {
    texture.noteWrite();
    const auto& d = texture.desc();
    // Bounds are tested as w > width - x and h > height - y, so the sums cannot overflow.
    if (!data || d.staging || d.sampleCount > 1 || texture.info().pixelsPerTexel != 1 || x > d.width ||
        w > d.width - x || y > d.height || h > d.height - y)
        return;
    if (x == 0 && y == 0 && w == d.width && h == d.height)
        texture.dropPending();  // overwritten whole
    if (!uploadRows(texture.name(), texture.info(), w, h, pitch, data, x, y))
        Platform::logError("Platform::Gpu::Context::updateSubresourceRegion",
                           "%u x %u texels at %u, %u not written from rows %llu bytes apart", w, h, x, y,
                           static_cast<unsigned long long>(pitch));
}

namespace {

// Clears through a framebuffer (works for every renderable texture, multisampled ones included).
// Clears level 0 of the texture `name` (within rect when given) through framebuffer, every channel
// written; leaves the colour mask open and the scissor test off.
void clearName(GLuint framebuffer, GLuint name, const float value[4], const Rect* rect) {
    glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, name, 0);
    glNamedFramebufferDrawBuffer(framebuffer, GL_COLOR_ATTACHMENT0);
    glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (rect) {
        glEnable(GL_SCISSOR_TEST);
        // glScissor takes the left, top, width and height of the rectangle.
        glScissor(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    }
    glClearNamedFramebufferfv(framebuffer, GL_COLOR, 0, value);
    if (rect)
        glDisable(GL_SCISSOR_TEST);
    glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, 0, 0);
}

void clearTexture(GLuint framebuffer, Texture2D& texture, const float rgba[4], const Rect* rect) {
    float value[4] = {rgba[0], rgba[1], rgba[2], rgba[3]};
    if (texture.desc().format == Dxgi::A8_UNORM)
        value[0] = rgba[3];  // the mask's alpha lives in red
    clearName(framebuffer, texture.name(), value, rect);
}

} // namespace

void Context::clearRenderTargetView(RenderTargetView& view, const float rgba[4]) {
    view.texture().noteWrite();
    // A clear overwrites everything, so pending content is dropped. clearName left the mask open
    // and the scissor off, so both states are marked dirty.
    view.texture().dropPending();  // overwritten whole
    clearTexture(scratchFramebuffer(1), view.texture(), rgba, nullptr);
    blendDirty_ = rasterizerDirty_ = true;
}

void Context::clearRenderTargetViewLater(RenderTargetView& view) {
    Texture2D& texture = view.texture();
    // Multisampled and staging textures are cleared to zero at once. Others only record a pending
    // clear.
    if (texture.desc().sampleCount > 1 || texture.desc().staging) {
        const float zero[4] = {0, 0, 0, 0};
        clearRenderTargetView(view, zero);
        return;
    }
    texture.noteWrite();
    texture.setPendingClear();
}

void Context::clearToZero(uint32_t name) {
    // Called inside other calls (a draw's attachments, a copy's ends): the state they set stays.
    GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    // Attachment 0's write mask and the scissor test are saved and restored, so the caller's state
    // survives the clear.
    glGetBooleani_v(GL_COLOR_WRITEMASK, 0, mask);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    if (scissor)
        glDisable(GL_SCISSOR_TEST);
    const float zero[4] = {0, 0, 0, 0};
    // Uses a scratch framebuffer of its own, apart from the two that copies, reads and clears use.
    clearName(scratchFramebuffer(2), name, zero, nullptr);
    glColorMaski(0, mask[0], mask[1], mask[2], mask[3]);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
}

void Context::clearView(RenderTargetView& view, const float rgba[4], const Rect* rects, uint32_t count) {
    view.texture().noteWrite();
    for (uint32_t i = 0; i < count; ++i) {
        // Each rectangle is clipped to the texture, and one left empty is skipped. Example: {-5,
        // 0, 20, 10} on a 16-wide texture becomes {0, 0, 16, 10}.
        Rect r = rects[i];
        r.left = std::max(r.left, 0);
        r.top = std::max(r.top, 0);
        r.right = std::min<int32_t>(r.right, static_cast<int32_t>(view.texture().desc().width));
        r.bottom = std::min<int32_t>(r.bottom, static_cast<int32_t>(view.texture().desc().height));
        if (r.left < r.right && r.top < r.bottom)
            clearTexture(scratchFramebuffer(1), view.texture(), rgba, &r);
    }
    blendDirty_ = rasterizerDirty_ = true;
}

void Context::clearUnorderedAccessViewFloat(UnorderedAccessView& view, const float values[4]) {
    view.texture().noteWrite();
    float value[4] = {values[0], values[1], values[2], values[3]};
    if (view.texture().desc().format == Dxgi::A8_UNORM)
        value[0] = values[3];  // the mask's alpha lives in red
    // Clears the whole of level 0 directly, with no framebuffer. GL converts the float RGBA value
    // to the texture's format.
    glClearTexImage(view.texture().name(), 0, GL_RGBA, GL_FLOAT, value);
}

void Context::flush() { glFlush(); }
// finish blocks until all submitted work has completed; flush only submits it.
void Context::finish() { glFinish(); }

} // namespace Platform::Gpu
