#pragma once
// The immediate context of one thread: the pipeline state of the Direct3D model (render targets,
// viewport, shaders, states, resources per stage and slot) kept here and applied to the thread's GL
// context at each draw, dispatch or copy. Vertex arrays, framebuffers and linked programs are GL
// per-context objects and live in this object's caches.
//
// Threads: a Context belongs to the thread that Device::context() made it for; never call it from
// another thread. Bound objects made through their create() functions are kept alive while bound.

#include "platform/gpu/resource_pool.h"
#include "platform/gpu/resources.h"
#include "platform/gpu/shader.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace Platform::Gpu {

struct Viewport {
    float topLeftX = 0, topLeftY = 0, width = 0, height = 0, minDepth = 0, maxDepth = 1;
};

struct Box {
    uint32_t left = 0, top = 0, front = 0, right = 0, bottom = 0, back = 1;
};

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The most bytes one GL read-back spans (INT32_MAX: GL counts them in a GLsizei). Tests lower it to
// read small textures in bands; any thread, process-wide.
uint64_t readSpanLimit();
void setReadSpanLimit(uint64_t bytes);
// Writes rows `pitch` bytes apart into a texture's level 0 (texels wide, height high); false, writing
// nothing, when the pitch is shorter than a row.
bool uploadRows(uint32_t name, const FormatInfo& info, uint32_t texels, uint32_t height, uint64_t pitch,
                const void* rows, uint32_t x = 0, uint32_t y = 0);

class Context {
public:
    explicit Context(void* eglContext);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // Output merger. The views are bound in slot order; an empty list unbinds every target.
    void omSetRenderTargets(uint32_t count, RenderTargetView* const* views);
    // The render target plus per-pixel buffers from slot `firstUav` on (colour attachments read
    // through framebuffer fetch, or image units when the shader declares plain RWTexture2D).
    void omSetRenderTargetsAndUnorderedAccessViews(uint32_t count, RenderTargetView* const* views, uint32_t firstUav,
                                                   uint32_t uavCount, UnorderedAccessView* const* uavs);
    void omSetBlendState(const BlendState* state, const float* factor, uint32_t sampleMask);
    void rsSetState(const RasterizerState* state);
    void rsSetViewports(uint32_t count, const Viewport* viewports);

    // Input assembler.
    void iaSetPrimitiveTopology(Topology topology);
    void iaSetInputLayout(const InputLayout* layout);
    void iaSetVertexBuffers(uint32_t slot, uint32_t count, Buffer* const* buffers, const uint32_t* strides,
                            const uint32_t* offsets);

    // Shaders and their resources per stage.
    void vsSetShader(const ShaderModule* shader);
    void psSetShader(const ShaderModule* shader);
    void csSetShader(const ShaderModule* shader);
    void vsSetConstantBuffers(uint32_t slot, uint32_t count, Buffer* const* buffers);
    void psSetConstantBuffers(uint32_t slot, uint32_t count, Buffer* const* buffers);
    void csSetConstantBuffers(uint32_t slot, uint32_t count, Buffer* const* buffers);
    void vsSetShaderResources(uint32_t slot, uint32_t count, ShaderResourceView* const* views);
    void psSetShaderResources(uint32_t slot, uint32_t count, ShaderResourceView* const* views);
    void csSetShaderResources(uint32_t slot, uint32_t count, ShaderResourceView* const* views);
    void vsSetSamplers(uint32_t slot, uint32_t count, SamplerState* const* samplers);
    void psSetSamplers(uint32_t slot, uint32_t count, SamplerState* const* samplers);
    void csSetSamplers(uint32_t slot, uint32_t count, SamplerState* const* samplers);
    void csSetUnorderedAccessViews(uint32_t slot, uint32_t count, UnorderedAccessView* const* views);

    void draw(uint32_t vertexCount, uint32_t startVertex);
    // Dispatches and waits for the writes to be visible to every later GL use (glMemoryBarrier).
    void dispatch(uint32_t x, uint32_t y, uint32_t z);

    // Copies and clears. copyResource into a staging texture reads the rows back at once.
    void copyResource(Texture2D& destination, Texture2D& source);
    void copySubresourceRegion(Texture2D& destination, uint32_t x, uint32_t y, Texture2D& source, const Box* box);
    void resolveSubresource(Texture2D& destination, Texture2D& source);
    // Constant or vertex buffer contents (whole buffer), or texture rows `pitch` bytes apart.
    void updateSubresource(Buffer& buffer, const void* data);
    void updateSubresource(Texture2D& texture, const void* data, uint32_t pitch);
    // The staging texture's rows (same size and format) become the texture's pixels; they go up on
    // the texture's first GL use (Texture2D::name), so a caller that only reads the rows never
    // uploads them. The rows must not change while the texture holds them.
    void updateSubresourceLater(Texture2D& texture, std::shared_ptr<Texture2D> rows);
    // Rows `pitch` bytes apart written into the rectangle of w x h texels at (x, y); nothing where
    // the rectangle leaves the texture.
    void updateSubresourceRegion(Texture2D& texture, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                                 const void* data, uint64_t pitch);
    void clearRenderTargetView(RenderTargetView& view, const float rgba[4]);
    // A clear of every texel to zero (transparent black) left to the texture's first GL use
    // (Texture2D::name): a texture overwritten whole before that (a whole upload, copy or clear)
    // is never cleared. Single-sampled textures; others are cleared at once.
    void clearRenderTargetViewLater(RenderTargetView& view);
    // Every texel of level 0 of a single-sampled texture to zero, whatever the blend, mask and
    // scissor state (they are left as they were): the clear a texture left for later makes.
    void clearToZero(uint32_t name);
    void clearView(RenderTargetView& view, const float rgba[4], const Rect* rects, uint32_t count);
    void clearUnorderedAccessViewFloat(UnorderedAccessView& view, const float values[4]);
    // Reads a (single-sampled) texture's rows straight into memory, `pitch` bytes apart (any pitch
    // of at least one row; the bytes between rows are left as they are).
    // Rows that one GL read cannot hold (its span passes INT32_MAX bytes) are read in bands; a row
    // that cannot be read at all is logged and left as it is.
    void readTexture(Texture2D& texture, void* destination, uint32_t pitch);
    // readTargetRows (texture_read.h) on this context; the texture is attached for the read only.
    bool readTargetRows(Texture2D& texture, uint32_t firstRow, uint32_t rows, void* destination, uint32_t pitch);
    void flush();
    void finish();

    // What is bound now (for callers' checks and tests).
    RenderTargetView* renderTarget(uint32_t slot) const { return renderTargets_[slot]; }
    ShaderResourceView* psShaderResource(uint32_t slot) const { return stages_[1].views[slot]; }
    Buffer* psConstantBuffer(uint32_t slot) const { return stages_[1].buffers[slot]; }
    // Counters of the state changes sent to GL (tests check that caches avoid redundant binding).
    struct Counters {
        uint64_t draws = 0, programBinds = 0, blendChanges = 0, rasterizerChanges = 0, framebufferChanges = 0;
    };
    const Counters& counters() const { return counters_; }
    void* eglContext() const { return eglContext_; }
    // This thread's reusable textures and buffers.
    ResourcePool& pool() { return pool_; }

private:
    struct StageState {
        std::array<Held<ShaderResourceView>, 32> views{};
        std::array<Held<SamplerState>, MaxSlots> samplers{};
        std::array<Held<Buffer>, MaxSlots> buffers{};
    };
    struct Program {
        uint32_t name = 0;
        std::vector<std::vector<int32_t>> leafLocations[2];  // per stage module (vs or cs, ps), per block
        std::vector<std::pair<uint64_t, uint64_t>> uploaded[2];  // buffer serial, version
    };

    // `maskTarget`: link the pixel stage's A8 variant (ShaderModule::glMaskShader).
    Program& program(const ShaderModule* first, const ShaderModule* second, bool maskTarget = false);
    // Bit i set: render target i is an A8 texture (mask alpha held in red).
    uint32_t maskTargets() const;
    // Drops the programs and vertex arrays of destroyed modules and layouts.
    void dropRetired();
    size_t retiredSeen_ = 0;
    void applyFramebuffer(const ShaderModule* ps);
    void applyStates();
    void bindStageResources(const ShaderModule& module, StageState& state, Program& program, int index);
    uint32_t scratchFramebuffer(int which);

    void* eglContext_;
    // First member: it goes last, after the bindings below have given their objects back.
    ResourcePool pool_;
    Counters counters_;
    std::array<Held<RenderTargetView>, 8> renderTargets_{};
    std::array<Held<UnorderedAccessView>, 8> psUavs_{};
    uint32_t renderTargetCount_ = 0;
    Viewport viewport_;
    Held<const BlendState> blend_;
    float blendFactor_[4] = {1, 1, 1, 1};
    Held<const RasterizerState> rasterizer_;
    Topology topology_ = Topology::TriangleList;
    Held<const InputLayout> inputLayout_;
    Held<Buffer> vertexBuffer_;
    uint32_t vertexStride_ = 0, vertexOffset_ = 0;
    Held<const ShaderModule> vs_;
    Held<const ShaderModule> ps_;
    Held<const ShaderModule> cs_;
    StageState stages_[3];  // vertex, pixel, compute
    std::array<Held<UnorderedAccessView>, 8> csUavs_{};

    // GL state last applied.
    uint32_t framebuffer_ = 0;
    std::array<uint64_t, 8> attached_{};
    bool framebufferDirty_ = true;
    const BlendState* appliedBlend_ = nullptr;
    uint32_t appliedMaskTargets_ = 0;
    bool blendDirty_ = true;
    const RasterizerState* appliedRasterizer_ = nullptr;
    bool rasterizerDirty_ = true;
    uint32_t scratch_[3] = {0, 0, 0};
    uint32_t emptyVertexArray_ = 0;
    std::unordered_map<uint64_t, uint32_t> vertexArrays_;             // input layout serial -> VAO
    std::map<std::tuple<uint64_t, uint64_t, bool>, Program> programs_;  // module serials, A8 variant -> program
public:
    size_t programCount() const { return programs_.size(); }
};

} // namespace Platform::Gpu
