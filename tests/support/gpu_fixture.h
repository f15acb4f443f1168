#pragma once
// A GPU test fixture: the Direct3D service on Mesa's software driver with a test configuration
// (BT.601 and BT.709 tables, or the caller's rows) and the program's own shader lists, which give the
// service its quad draws and common full-screen passes, so uploads and read-backs run the product's
// shaders. Plus image comparison with a tolerance fit for half floats.

#include "media/direct3d_service.h"
#include "media/image_buffer.h"
#include "media/shader_resource.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Test {

// The configuration the fixture starts the service with.
Media::Direct3DConfig gpuTestConfig();

class GpuFixture : public ::testing::Test {
public:
    GpuFixture();
    ~GpuFixture() override;

protected:
    void SetUp() override;
    void TearDown() override;
    // Override to change the configuration before the service starts.
    virtual Media::Direct3DConfig config() { return gpuTestConfig(); }

    std::unique_ptr<Media::Direct3DService> service;
    // The program's shader lists (at most one set exists: a test that makes a render resource service,
    // which holds its own, releases these first).
    std::unique_ptr<Resource::ShaderLists> lists;
};

// Converts IEEE half floats.
float halfToFloat(uint16_t half);
// Reads a pixel-format (R16G16B16A16_FLOAT) texture as floats, four per pixel.
std::vector<float> readHalfTexture(Platform::Gpu::Texture2D& texture);

// Tolerance of a half float around `expected` (relative 2^-10, at least 2^-14 absolute).
double halfTolerance(double expected);
// Compares float pixels; reports the first few differing values.
::testing::AssertionResult pixelsNear(const std::vector<float>& actual, const std::vector<float>& expected,
                                      double extraTolerance = 0.0);

} // namespace Test
