/*
 * Loads pixel, compute and vertex shaders from compiled code or HLSL source, then binds and draws
 * them through the Direct3D service's context. Compiling yields SPIR-V words that loadFromMemory
 * turns into a ShaderModule. A pixel shader then picks a full-screen quad draw from its reflected
 * inputs, and a vertex shader builds its input layout from its reflection. Binds check the
 * service's binding cache by shader object and module serial, so a shader reloaded in place is
 * bound again. Each draw overload binds its constants where given, its target and up to two
 * sources, draws, then unbinds the sources and the targets.
 */
#include "media/shader.h"

#include "core/exception.h"
#include "core/log.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "media/vertex_buffer.h"

#include <cctype>
#include <cstring>

namespace Media {

using namespace Platform::Gpu;

namespace {

// Compares the prefix's length only, ASCII case-folded byte by byte: "sv_position0" matches
// "SV_Position", and a text shorter than the prefix never matches.
bool startsWithNoCase(const std::string& text, const char* prefix) {
    const size_t n = std::strlen(prefix);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != std::toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// The full-screen quad draws shared by the pixel shaders whose inputs fit them.
void quadDraw(PixelShader* shader, BlendState* blend, const float* factor, bool textured) {
    Direct3DService& d3d = shader->Direct3D;
    const QuadDrawResources& quad = d3d.quadDrawResources();
    const VertexShader* vs = textured ? quad.texturedShader : quad.positionShader;
    const VertexBufferCommon* vb = textured ? quad.texturedQuad : quad.positionQuad;
    // Throws before any pipeline state changes when the chosen quad shader, the quad vertex
    // buffer, the rasterizer or the default blend is missing.
    if (!vs || !vb || !quad.rasterizer || !quad.defaultBlend)
        throw System::makeException("Media::PixelShader::draw", "full-screen quad resources not set.");
    Context* context = d3d.context();
    auto& cache = d3d.bindingCache();
    RasterizerState* rasterizer = quad.rasterizer();
    // The rasterizer is set only when the cache shows a different one bound, which avoids a
    // redundant state call per pass.
    if (cache.rasterizerState != rasterizer) {
        context->rsSetState(rasterizer);
        cache.rasterizerState = rasterizer;
    }
    // A null blend falls back to the quad's default blend state.
    BlendState* state = blend ? blend : quad.defaultBlend();
    // A blend factor forces the call even with the same state bound, because the cache records the
    // state but not the factor; the sample mask always enables every bit.
    if (cache.blendState != state || factor) {
        context->omSetBlendState(state, factor, 0xFFFFFFFFu);
        cache.blendState = state;
    }
    // Both stages are bound through the cache checks, so consecutive passes with the same shaders
    // issue no shader calls.
    vs->bind();
    bindPixelShader(*shader);
    d3d.drawVertexBuffer(*vb);
}

} // namespace

// ---- ShaderCompile ----

std::vector<uint32_t> ShaderCompile::compileFromMemory(const char* sourceName, const char* source, const char* entryPoint,
                                                       const char* target) {
    std::vector<uint32_t> spirv;
    std::string messages;
    // A failure with an empty message log becomes an HRESULT error (E_Fail, "D3DCompile");
    // otherwise the compiler's messages are carried in the exception.
    if (!compileHlsl(sourceName, source, entryPoint, target, spirv, messages)) {
        if (messages.empty())
            throw System::makeHresultException("D3DCompile", "Media::ShaderCompile::compileFromMemory", E_Fail);
        throw System::makeException("Media::ShaderCompile::compileFromMemory", "D3DCompile() failed", messages.c_str());
    }
    return spirv;
}

Reflection ShaderCompile::getShaderReflection(const void* code, size_t size) {
    Reflection reflection;
    // Any result other than S_Ok throws with that result, so callers always get a filled
    // reflection.
    const HResult result = reflect(code, size, reflection);
    if (result != S_Ok)
        throw System::makeHresultException("D3DReflect", "Media::ShaderCompile::getShaderReflection", result);
    return reflection;
}

// ---- PixelShader ----

PixelShader::PixelShader() = default;
PixelShader::~PixelShader() {
    drawFunction_ = nullptr;
    shader.reset();
}

void PixelShader::loadFromMemory(const void* code, size_t size) {
    // The old module is released first, so a failed load leaves the shader without a module.
    shader.reset();
    std::shared_ptr<ShaderModule> module;
    std::string error;
    const HResult result = ShaderModule::create(Stage::Pixel, code, size, module, &error);
    if (result != S_Ok) {
        System::Log::error("Media::PixelShader::loadFromMemory", "%s", error.c_str());
        // The creation error text is logged before the HRESULT exception is thrown, since the
        // exception carries only the code.
        throw System::makeHresultException("Direct3D.device->CreatePixelShader", "Media::PixelShader::loadFromMemory", result);
    }
    shader = std::move(module);
    // The draw function is chosen from the same code after the module is stored; a reflection
    // failure throws with the module already set.
    setupDrawFunction(code, size);
}

void PixelShader::loadFromSource(const char* sourceName, const char* source, const char* entryPoint) {
    const auto spirv = compileFromMemory(sourceName, source, entryPoint, "ps_5_0");
    // The compiler returns 32-bit words, so the byte size is four times the count: 300 words give
    // 1200 bytes.
    loadFromMemory(spirv.data(), spirv.size() * 4);
}

void PixelShader::setupDrawFunction(const void* code, size_t size) {
    const Reflection reflection = getShaderReflection(code, size);
    const auto isPosition = [](const SignatureParameter& p) {
        return startsWithNoCase(p.semanticName, "SV_Position") && p.componentType == ComponentFloat32;
    };
    // The compiler drops inputs a shader never reads, so a pass that ignores its position keeps
    // no input at all: it is still a position quad pass.
    std::vector<SignatureParameter> inputs = reflection.inputs;
    // Only the first reflected input is tested as the position, and only a 32-bit float
    // SV_Position counts.
    const bool hasPosition = !inputs.empty() && isPosition(inputs[0]);
    if (hasPosition)
        inputs.erase(inputs.begin());
    // With the position removed, no inputs selects the position quad, and one float TEXCOORD
    // selects the textured quad. For example {SV_Position, TEXCOORD0} is textured, while
    // {SV_Position, COLOR} assigns no draw function here.
    if (inputs.empty()) {
        drawFunction_ = [](PixelShader* s, BlendState* b, const float* f) { quadDraw(s, b, f, false); };
    } else if (inputs.size() == 1 && startsWithNoCase(inputs[0].semanticName, "TEXCOORD") &&
               inputs[0].componentType == ComponentFloat32) {
        drawFunction_ = [](PixelShader* s, BlendState* b, const float* f) { quadDraw(s, b, f, true); };
    }
}

void PixelShader::drawPass(ConstantBuffer* constants, ShaderResourceView* source0, ShaderResourceView* source1,
                           BlendState* blend, const float* blendFactor) {
    Context* context = Direct3D.context();
    // Only the sources given are bound, into slots 0 and 1; a null source leaves that slot as it
    // was.
    if (source0) {
        ShaderResourceView* views[] = {source0};
        context->psSetShaderResources(0, 1, views);
    }
    if (source1) {
        ShaderResourceView* views[] = {source1};
        context->psSetShaderResources(1, 1, views);
    }
    // drawFunction_ is called unchecked here; every caller checks it first with requireDraw.
    drawFunction_(this, blend, blendFactor);
    // Bound sources are reset to null after the draw, so a later pass can make the same texture
    // its target while it is not still bound as a source.
    ShaderResourceView* none[] = {nullptr};
    if (source0)
        context->psSetShaderResources(0, 1, none);
    if (source1)
        context->psSetShaderResources(1, 1, none);
    // Render targets are unbound after every pass, so each draw call must set its own target
    // again.
    context->omSetRenderTargets(0, nullptr);
    (void)constants;
}

namespace {

void requireDraw(bool has) {
    if (!has)
        throw System::makeException("Media::PixelShader::draw", "pixel shader has no draw function.");
}

void bindConstants(Direct3DService& d3d, Buffer* constants) {
    // Null constants leave whatever buffer slot 0 of the pixel stage already holds.
    if (constants) {
        Buffer* buffers[] = {constants};
        d3d.context()->psSetConstantBuffers(0, 1, buffers);
    }
}

} // namespace

void PixelShader::draw(ResourceBuffer& target, ConstantBuffer* constants, BlendState* blend) {
    requireDraw(hasDrawFunction());
    // Constants go to slot 0 of the pixel stage before the target is set; drawPass ignores its
    // constants argument.
    bindConstants(Direct3D, constants);
    Direct3D.setRenderTarget(target);
    drawPass(constants, nullptr, nullptr, blend, nullptr);
}

void PixelShader::draw(ResourceBuffer& target, ResourceBuffer& source, ConstantBuffer* constants, BlendState* blend) {
    requireDraw(hasDrawFunction());
    bindConstants(Direct3D, constants);
    Direct3D.setRenderTarget(target);
    drawPass(constants, source.getShaderResourceView(), nullptr, blend, nullptr);
}

void PixelShader::draw(RenderBuffer& target, ResourceBuffer& source, ConstantBuffer* constants, BlendState* blend) {
    requireDraw(hasDrawFunction());
    bindConstants(Direct3D, constants);
    Direct3D.setRenderTarget(target);
    drawPass(constants, source.getShaderResourceView(), nullptr, blend, nullptr);
}

// The blend-factor overloads bind no constants, so the shader reads whatever buffer slot 0 already
// has.
void PixelShader::draw(RenderBuffer& target, ResourceBuffer& source, const float* blendFactor, BlendState* blend) {
    requireDraw(hasDrawFunction());
    Direct3D.setRenderTarget(target);
    drawPass(nullptr, source.getShaderResourceView(), nullptr, blend, blendFactor);
}

void PixelShader::draw(ResourceBuffer& target, ShaderResourceView* source, const float* blendFactor, BlendState* blend) {
    requireDraw(hasDrawFunction());
    Direct3D.setRenderTarget(target);
    drawPass(nullptr, source, nullptr, blend, blendFactor);
}

// Draws with whatever target, sources and constants the caller bound beforehand, then unbinds only
// the targets; no source slots are cleared.
void PixelShader::drawBound(BlendState* blend) {
    requireDraw(hasDrawFunction());
    drawFunction_(this, blend, nullptr);
    Direct3D.context()->omSetRenderTargets(0, nullptr);
}

void PixelShader::draw(ResourceBuffer& target, ResourceBuffer& source, BlendState* blend) {
    requireDraw(hasDrawFunction());
    Direct3D.setRenderTarget(target);
    drawPass(nullptr, source.getShaderResourceView(), nullptr, blend, nullptr);
}

void PixelShader::draw(RenderBuffer& target, ResourceBuffer& source) {
    requireDraw(hasDrawFunction());
    Direct3D.setRenderTarget(target);
    drawPass(nullptr, source.getShaderResourceView(), nullptr, nullptr, nullptr);
}

// Two-source overloads fill slots 0 and 1, matching the shader's two texture registers in that
// order.
void PixelShader::draw(ResourceBuffer& target, ResourceBuffer& source0, ResourceBuffer& source1, BlendState* blend) {
    requireDraw(hasDrawFunction());
    Direct3D.setRenderTarget(target);
    drawPass(nullptr, source0.getShaderResourceView(), source1.getShaderResourceView(), blend, nullptr);
}

void PixelShader::draw(RenderBuffer& target, ResourceBuffer& source0, ResourceBuffer& source1, BlendState* blend) {
    requireDraw(hasDrawFunction());
    Direct3D.setRenderTarget(target);
    drawPass(nullptr, source0.getShaderResourceView(), source1.getShaderResourceView(), blend, nullptr);
}

void PixelShader::draw(RenderBuffer& target, ShaderResourceView* source, BlendState* blend) {
    requireDraw(hasDrawFunction());
    Direct3D.setRenderTarget(target);
    drawPass(nullptr, source, nullptr, blend, nullptr);
}

void PixelShader::draw(RenderBuffer& target, ShaderResourceView* source0, ShaderResourceView* source1, BlendState* blend) {
    requireDraw(hasDrawFunction());
    Direct3D.setRenderTarget(target);
    drawPass(nullptr, source0, source1, blend, nullptr);
}

void PixelShader::draw(ResourceBuffer& target, RenderBuffer& source) {
    requireDraw(hasDrawFunction());
    Direct3D.setRenderTarget(target);
    drawPass(nullptr, source.createShaderResourceView(), nullptr, nullptr, nullptr);
}

void PixelShader::draw(RenderBuffer& target, ShaderResourceView* source, ConstantBuffer* constants, BlendState* blend) {
    requireDraw(hasDrawFunction());
    bindConstants(Direct3D, constants);
    Direct3D.setRenderTarget(target);
    drawPass(constants, source, nullptr, blend, nullptr);
}

void PixelShader::drawArea(RenderBuffer& target, const Platform::Gpu::Rect& area, ShaderResourceView* source0,
                           ShaderResourceView* source1, ConstantBuffer* constants, BlendState* blend) {
    requireDraw(hasDrawFunction());
    // An empty or inverted area, such as left 10 and right 10, returns before anything is bound.
    if (area.left >= area.right || area.top >= area.bottom)
        return;
    bindConstants(Direct3D, constants);
    // The RenderBuffer form passes the area to setRenderTarget too; the ResourceBuffer form below
    // limits drawing by the viewport alone.
    Direct3D.setRenderTarget(target, area);
    // The viewport maps the quad onto the area: left 100, top 50, right 300, bottom 150 gives
    // origin (100, 50), size 200 by 100, depth 0 to 1.
    const Viewport viewport{static_cast<float>(area.left), static_cast<float>(area.top),
                            static_cast<float>(area.right - area.left), static_cast<float>(area.bottom - area.top), 0, 1};
    Direct3D.context()->rsSetViewports(1, &viewport);
    drawPass(constants, source0, source1, blend, nullptr);
}

void PixelShader::drawArea(ResourceBuffer& target, const Platform::Gpu::Rect& area, ShaderResourceView* source0,
                           ShaderResourceView* source1, ConstantBuffer* constants, BlendState* blend) {
    requireDraw(hasDrawFunction());
    if (area.left >= area.right || area.top >= area.bottom)
        return;
    bindConstants(Direct3D, constants);
    Direct3D.setRenderTarget(target);
    const Viewport viewport{static_cast<float>(area.left), static_cast<float>(area.top),
                            static_cast<float>(area.right - area.left), static_cast<float>(area.bottom - area.top), 0, 1};
    Direct3D.context()->rsSetViewports(1, &viewport);
    drawPass(constants, source0, source1, blend, nullptr);
}

void bindPixelShader(const PixelShader& shader) {
    auto& cache = shader.Direct3D.bindingCache();
    // A shader with no module compares as serial 0. Checking both pointer and serial rebinds a
    // shader object that loaded a new module.
    const uint64_t module = shader.shader ? shader.shader->serial() : 0;
    if (cache.pixelShader != &shader || cache.pixelModule != module) {
        shader.Direct3D.context()->psSetShader(shader.shader.get());
        cache.pixelShader = &shader;
        cache.pixelModule = module;
    }
}

// ---- ComputeShader ----

void ComputeShader::loadFromMemory(const void* code, size_t size) {
    shader.reset();
    std::shared_ptr<ShaderModule> module;
    std::string error;
    const HResult result = ShaderModule::create(Stage::Compute, code, size, module, &error);
    if (result != S_Ok) {
        System::Log::error("Media::ComputeShader::loadFromMemory", "%s", error.c_str());
        throw System::makeHresultException("Direct3D.device->CreateComputeShader", "Media::ComputeShader::loadFromMemory",
                                           result);
    }
    shader = std::move(module);
}

void ComputeShader::loadFromSource(const char* sourceName, const char* source, const char* entryPoint) {
    const auto spirv = compileFromMemory(sourceName, source, entryPoint, "cs_5_0");
    loadFromMemory(spirv.data(), spirv.size() * 4);
}

void ComputeShader::dispatch(uint32_t x, uint32_t y, uint32_t z) {
    auto& cache = Direct3D.bindingCache();
    Context* context = Direct3D.context();
    const uint64_t module = shader ? shader->serial() : 0;
    if (cache.computeShader != this || cache.computeModule != module) {
        // When no module is loaded, the null pointer is bound as the compute shader.
        context->csSetShader(shader.get());
        cache.computeShader = this;
        cache.computeModule = module;
    }
    // The dispatch counts x, y and z are thread groups, issued on every call even when the shader
    // was already bound.
    context->dispatch(x, y, z);
}

// ---- VertexShader ----

void VertexShader::loadFromMemory(const void* code, size_t size) {
    shader.reset();
    std::shared_ptr<ShaderModule> module;
    std::string error;
    const HResult result = ShaderModule::create(Stage::Vertex, code, size, module, &error);
    if (result != S_Ok) {
        System::Log::error("Media::VertexShader::loadFromMemory", "%s", error.c_str());
        throw System::makeHresultException("Direct3D.device->CreateVertexShader", "Media::VertexShader::loadFromMemory",
                                           result);
    }
    shader = std::move(module);
    createInputLayout(code, size);
}

void VertexShader::createInputLayout(const void* code, size_t size) {
    const Reflection reflection = ShaderCompile::getShaderReflection(code, size);
    elements.clear();
    // Built-in inputs are skipped because no vertex buffer feeds them; every other input becomes
    // one layout element.
    for (const auto& input : reflection.inputs) {
        if (input.builtIn)
            continue;
        const int type = input.componentType;
        const auto pick = [&](Format u, Format s, Format f) {
            return type == ComponentUint32 ? u : type == ComponentSint32 ? s : type == ComponentFloat32 ? f : Dxgi::UNKNOWN;
        };
        Format format = Dxgi::UNKNOWN;
        const uint32_t mask = input.mask;
        // The component mask sets the width: 1 gives one component, up to 3 two, up to 7 three, up
        // to 15 four. POSITION and NORMAL stay at three even with a fourth, so a float mask-15
        // COLOR gives R32G32B32A32_FLOAT but a float mask-15 POSITION gives R32G32B32_FLOAT. Other
        // component types give UNKNOWN.
        if (mask == 1)
            format = pick(Dxgi::R32_UINT, Dxgi::R32_SINT, Dxgi::R32_FLOAT);
        else if (mask <= 3)
            format = pick(Dxgi::R32G32_UINT, Dxgi::R32G32_SINT, Dxgi::R32G32_FLOAT);
        else if (mask <= 7 || (mask <= 15 && (startsWithNoCase(input.semanticName, "POSITION") ||
                                              startsWithNoCase(input.semanticName, "NORMAL"))))
            format = pick(Dxgi::R32G32B32_UINT, Dxgi::R32G32B32_SINT, Dxgi::R32G32B32_FLOAT);
        else if (mask <= 15)
            format = pick(Dxgi::R32G32B32A32_UINT, Dxgi::R32G32B32A32_SINT, Dxgi::R32G32B32A32_FLOAT);
        // Every element uses slot 0 and is aligned after the previous one, so the vertex data must
        // interleave the inputs in reflection order.
        elements.push_back({input.semanticName, input.semanticIndex, format, 0, AppendAlignedElement});
    }
    // The old layout is released before the new one is created, so a failure leaves the shader
    // with no input layout.
    inputLayout.reset();
    const HResult result = InputLayout::create(elements, *shader, inputLayout);
    if (result != S_Ok)
        throw System::makeHresultException("Direct3D.device->CreateInputLayout", "Media::VertexShader::createInputLayout",
                                           result);
}

void VertexShader::bind() const {
    auto& cache = Direct3D.bindingCache();
    const uint64_t module = shader ? shader->serial() : 0;
    // Shader and input layout are set together and only on a cache miss, since both come from the
    // same module.
    if (cache.vertexShader != this || cache.vertexModule != module) {
        Context* context = Direct3D.context();
        context->vsSetShader(shader.get());
        context->iaSetInputLayout(inputLayout.get());
        cache.vertexShader = this;
        cache.vertexModule = module;
    }
}

} // namespace Media
