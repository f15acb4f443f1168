#pragma once
// The GPU side of the input tests: the Direct3D service on Mesa's software driver with the common
// passes, the 2-D service for figures and text, pictures read back as float pixels, and PNG dumps
// for looking at them (written when KORVEL_TEST_FRAMES names a folder).

#include "media/direct2d_service.h"
#include "media/resource_buffer.h"
#include "tests/support/gpu_fixture.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace InputTest {

// A picture as premultiplied float pixels, rows top first.
struct Pixels {
    uint32_t width = 0, height = 0;
    std::vector<std::array<float, 4>> data;

    const std::array<float, 4>& at(uint32_t x, uint32_t y) const { return data[size_t(y) * width + x]; }
    // Pixels whose alpha exceeds the threshold.
    int covered(float threshold = 0.5f) const;
};

Pixels readPicture(Media::ResourceBuffer& picture);
// Writes straight 8-bit colour into $KORVEL_TEST_FRAMES/name.png when that is set.
void dumpPicture(const Pixels& pixels, const std::string& name);

class GpuInputTest : public ::Test::GpuFixture {
protected:
    void SetUp() override;
    void TearDown() override;
    std::unique_ptr<Media::Direct2DService> direct2D;
};

} // namespace InputTest
