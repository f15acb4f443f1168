#pragma once
// The common shaders and fixed states as the GPU tests use them: shader modules, the quad vertex
// side, and state objects by list index. Loaded once per test process.

#include "tests/media/gpu_pass.h"

#include <gtest/gtest.h>

namespace GpuTest {

class CommonShaders {
public:
    // Made on first use; released by the fixtures below while the thread's GL context still
    // exists (it goes before static objects at exit).
    static CommonShaders& get();
    static void release();

    virtual ~CommonShaders() = default;
    virtual const Platform::Gpu::ShaderModule& screen(int entry) = 0;       // table A
    virtual const Platform::Gpu::ShaderModule& objectPixel(int index) = 0;  // ps0 .. ps13
    virtual const Platform::Gpu::ShaderModule& objectVertex(int index) = 0; // vs0 .. vs8
    virtual const Platform::Gpu::InputLayout& objectLayout(int index) = 0;  // layout of vs index
    virtual const Platform::Gpu::ShaderModule& compute(int index) = 0;      // cs0 .. cs2
    virtual QuadPipeline positionQuad() = 0;
    virtual QuadPipeline texturedQuad() = 0;
    virtual const Platform::Gpu::BlendState* blend(int index) = 0;
    virtual Platform::Gpu::SamplerState* sampler(int index) = 0;
    virtual const Platform::Gpu::RasterizerState* rasterizer(int index) = 0;
};

// Fixtures of the tests that use the common shaders: they release them after each test.
class ShaderTest : public ::testing::Test {
protected:
    void TearDown() override { CommonShaders::release(); }
};

template <typename T>
class ShaderTestWithParam : public ::testing::TestWithParam<T> {
protected:
    void TearDown() override { CommonShaders::release(); }
};

} // namespace GpuTest
