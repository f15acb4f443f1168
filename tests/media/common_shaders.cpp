/*
 * Backs the CommonShaders interface with one ListedShaders object per process, which starts a
 * Direct3D service on the test configuration and then builds the shader lists. Each accessor just
 * indexes those lists. get creates the object on its first call and returns the same one after
 * that. Once release destroys it, the next get builds a fresh service and fresh lists.
 */
#include "tests/media/common_shaders.h"

#include "media/direct3d_service.h"
#include "media/shader_resource.h"
#include "tests/support/gpu_fixture.h"

#include <memory>

namespace GpuTest {

using namespace Platform::Gpu;

namespace {

// The program's own lists on a Direct3D service with the test configuration.
class ListedShaders : public CommonShaders {
public:
    ListedShaders() : service_(Test::gpuTestConfig()) {}

    // .at throws std::out_of_range for an entry outside its list, and this holds for every shader
    // and layout accessor here.
    const ShaderModule& screen(int entry) override { return *lists_.shaders.pixelShaders.at(size_t(entry)).shader; }
    const ShaderModule& objectPixel(int index) override {
        return *lists_.shaders.objectPixelShaders.at(size_t(index)).shader;
    }
    const ShaderModule& objectVertex(int index) override {
        return *lists_.shaders.objectVertexShaders.at(size_t(index)).shader;
    }
    const InputLayout& objectLayout(int index) override {
        return *lists_.shaders.objectVertexShaders.at(size_t(index)).inputLayout;
    }
    const ShaderModule& compute(int index) override { return *lists_.shaders.computeShaders.at(size_t(index)).shader; }
    QuadPipeline positionQuad() override {
        auto& list = lists_.shaders;
        return {list.positionVertexShader.shader.get(), list.positionVertexShader.inputLayout.get(),
                list.positionQuad.buffer.get(), list.positionQuad.stride};
    }
    QuadPipeline texturedQuad() override {
        auto& list = lists_.shaders;
        return {list.texturedVertexShader.shader.get(), list.texturedVertexShader.inputLayout.get(),
                list.texturedQuad.buffer.get(), list.texturedQuad.stride};
    }
    // The state accessors index with [] and return what createResource gives for that list entry
    // on each call.
    const BlendState* blend(int index) override { return lists_.blendStates[size_t(index)].createResource(); }
    SamplerState* sampler(int index) override { return lists_.samplerStates[size_t(index)].createResource(); }
    const RasterizerState* rasterizer(int index) override {
        return lists_.rasterizerStates[size_t(index)].createResource();
    }

private:
    // Declared before lists_, so the service is constructed first and destroyed last, and it
    // exists for the whole life of the lists.
    Media::Direct3DService service_;
    Resource::ShaderLists lists_;
};

} // namespace

namespace {
std::unique_ptr<ListedShaders> g_shaders;
} // namespace

CommonShaders& CommonShaders::get() {
    if (!g_shaders)
        g_shaders = std::make_unique<ListedShaders>();
    return *g_shaders;
}

void CommonShaders::release() { g_shaders.reset(); }

} // namespace GpuTest
