#pragma once
// Shader objects of the program: pixel shaders drawn as full-screen passes, compute shaders
// dispatched over a texture, vertex shaders with the input layout their signature asks for. Each is
// made empty, loaded once (from embedded SPIR-V or from HLSL text), then only read.
//
// Threads: loading may happen on any thread; binding goes through the calling thread's context and
// binding cache (Direct3DService). A pixel shader's draw function is chosen when it loads.

#include "media/direct3d_service.h"
#include "platform/gpu/bytecode.h"
#include "platform/gpu/shader.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Media {

class RenderBuffer;
class ResourceBuffer;

class ShaderBase {
public:
    ShaderBase() : Direct3D(Direct3DService::Get()) {}
    virtual ~ShaderBase() = default;
    ShaderBase(const ShaderBase&) = delete;
    ShaderBase& operator=(const ShaderBase&) = delete;

    Direct3DService& Direct3D;
    // The compiled stage; null until loaded.
    std::shared_ptr<Platform::Gpu::ShaderModule> shader;
};

class ShaderCompile {
public:
    // Compiles HLSL text; throws "D3DCompile() failed" with the compiler's messages as note.
    static std::vector<uint32_t> compileFromMemory(const char* sourceName, const char* source, const char* entryPoint,
                                                   const char* target);
    // Reflects SPIR-V; throws "D3DReflect" with E_INVALIDARG for bytes that are no shader.
    static Platform::Gpu::Reflection getShaderReflection(const void* code, size_t size);
};

class PixelShader : public ShaderBase, public ShaderCompile {
public:
    using DrawFunction = std::function<void(PixelShader*, Platform::Gpu::BlendState*, const float*)>;

    PixelShader();
    ~PixelShader() override;

    void loadFromMemory(const void* code, size_t size);
    void loadFromMemory(const Platform::Gpu::Bytecode& code) { loadFromMemory(code.data, code.size); }
    void loadFromSource(const char* sourceName, const char* source, const char* entryPoint);
    // Chooses the draw function from the input signature (semantics compared case-insensitively):
    // only SV_Position (float), or no input read at all -> position quad; SV_Position and TEXCOORD
    // (float) -> textured quad; anything else keeps the current one (for a new shader: none, and the
    // draw family throws).
    void setupDrawFunction(const void* code, size_t size);
    bool hasDrawFunction() const { return static_cast<bool>(drawFunction_); }

    using ConstantBuffer = Platform::Gpu::Buffer;
    using BlendState = Platform::Gpu::BlendState;
    using ShaderResourceView = Platform::Gpu::ShaderResourceView;

    // The draw family: constant buffer (pixel slot 0), target with a full viewport, sources at pixel
    // slots 0 and 1, one quad, then the sources and the target are unbound again (the constant
    // buffer stays bound). Throws when the shader has no draw function.
    void draw(ResourceBuffer& target, ConstantBuffer* constants, BlendState* blend);
    void draw(ResourceBuffer& target, ResourceBuffer& source, ConstantBuffer* constants, BlendState* blend);
    void draw(RenderBuffer& target, ResourceBuffer& source, ConstantBuffer* constants, BlendState* blend);
    void draw(RenderBuffer& target, ResourceBuffer& source, const float* blendFactor, BlendState* blend);
    void draw(ResourceBuffer& target, ShaderResourceView* source, const float* blendFactor, BlendState* blend);
    void draw(ResourceBuffer& target, ResourceBuffer& source, BlendState* blend);
    void draw(RenderBuffer& target, ResourceBuffer& source);
    void draw(ResourceBuffer& target, ResourceBuffer& source0, ResourceBuffer& source1, BlendState* blend);
    void draw(RenderBuffer& target, ResourceBuffer& source0, ResourceBuffer& source1, BlendState* blend);
    void draw(RenderBuffer& target, ShaderResourceView* source, BlendState* blend);
    void draw(RenderBuffer& target, ShaderResourceView* source0, ShaderResourceView* source1, BlendState* blend);
    void draw(ResourceBuffer& target, RenderBuffer& source);
    // A render buffer target with a constant buffer and no source (the YUV output pass needs one).
    void draw(RenderBuffer& target, ShaderResourceView* source, ConstantBuffer* constants, BlendState* blend);
    // One pass over the rectangle `area` of the target only (pixels outside keep their values; the
    // shader still sees target pixel positions), with up to two sources and constants.
    void drawArea(RenderBuffer& target, const Platform::Gpu::Rect& area, ShaderResourceView* source0,
                  ShaderResourceView* source1, ConstantBuffer* constants, BlendState* blend);
    void drawArea(ResourceBuffer& target, const Platform::Gpu::Rect& area, ShaderResourceView* source0,
                  ShaderResourceView* source1, ConstantBuffer* constants, BlendState* blend);

    // One full-target pass onto the render target and with the textures the caller bound; the target
    // is unbound afterwards, the textures are the caller's to unbind.
    void drawBound(BlendState* blend);

private:
    void drawPass(ConstantBuffer* constants, ShaderResourceView* source0, ShaderResourceView* source1,
                  BlendState* blend, const float* blendFactor);
    DrawFunction drawFunction_;
};

class ComputeShader : public ShaderBase, public ShaderCompile {
public:
    void loadFromMemory(const void* code, size_t size);
    void loadFromMemory(const Platform::Gpu::Bytecode& code) { loadFromMemory(code.data, code.size); }
    void loadFromSource(const char* sourceName, const char* source, const char* entryPoint);
    // Binds this shader unless it is the thread's current one, then dispatches (writes are visible
    // to every later use when it returns).
    void dispatch(uint32_t x, uint32_t y, uint32_t z);
};

class VertexShader {
public:
    VertexShader() : Direct3D(Direct3DService::Get()) {}
    VertexShader(const VertexShader&) = delete;
    VertexShader& operator=(const VertexShader&) = delete;

    void loadFromMemory(const void* code, size_t size);
    void loadFromMemory(const Platform::Gpu::Bytecode& code) { loadFromMemory(code.data, code.size); }
    // One element per input parameter: R32[G32[B32[A32]]] by component mask and type; POSITION and
    // NORMAL inputs of four components read three floats.
    void createInputLayout(const void* code, size_t size);
    // Binds shader and layout unless this is the thread's current vertex shader.
    void bind() const;

    Direct3DService& Direct3D;
    std::shared_ptr<Platform::Gpu::ShaderModule> shader;
    std::shared_ptr<Platform::Gpu::InputLayout> inputLayout;
    std::vector<Platform::Gpu::InputElementDesc> elements;
};

// Binds a pixel shader unless it is the thread's current one.
void bindPixelShader(const PixelShader& shader);

} // namespace Media
