/*
 * Checks the shared blend-state list in two ways. A parameterized GPU test draws one row of fixed
 * source pixels onto a row of target pixels with each state. It then compares every result with
 * the CPU reference from blendStateResult, within half-float tolerance. A plain test reads each
 * state's description and checks that only render target 0 is set up. States 5 to 7 are drawn with
 * the dual-source screen entry and the second picture bound, so their formulas can use that
 * picture's alpha. The parameter list holds every state once with one shared factor, plus four
 * extra factor cases.
 */
#include "media/shader_state_desc.h"
#include "tests/media/common_shaders.h"
#include "tests/media/gpu_pass.h"
#include "tests/media/shader_reference.h"

#include <gtest/gtest.h>

namespace {

using GpuTest::Rgba;

// Source, second source (its alpha weighs the dual-source states) and target pixels, all exact in
// half floats; they cover transparent and opaque pixels, values above 1 and equal alphas.
const std::vector<Rgba> Sources = {
    {0.5f, 0.25f, 0.75f, 0.5f}, {1, 0, 0.5f, 1},        {0, 0, 0, 0},           {0.25f, 0.125f, 0.5f, 0.25f},
    {0.75f, 1, 0.25f, 0.75f},   {1.5f, 0.5f, 0.25f, 1}, {0.125f, 0.25f, 0.375f, 0.875f}, {0.5f, 0.5f, 0.5f, 0},
};
// Pixels pair up by index across Sources, Seconds and Targets, and the picture width is taken from
// Sources, so all three vectors must keep the same length.
const std::vector<Rgba> Seconds = {
    {0.5f, 0, 0, 0.25f}, {0, 1, 0, 1},     {0, 0, 1, 0},       {1, 1, 1, 0.5f},
    {0, 0, 0, 0.75f},    {0.5f, 0.5f, 0.5f, 0.125f}, {1, 0, 1, 1}, {0.25f, 0.25f, 0.25f, 0.625f},
};
const std::vector<Rgba> Targets = {
    {0.25f, 0.5f, 0.125f, 0.5f}, {0, 1, 0.5f, 1},           {0.5f, 0.25f, 0.75f, 0.75f}, {1, 1, 1, 1},
    {0, 0, 0, 0},                {0.25f, 0.75f, 0.5f, 0.5f}, {0.625f, 0.125f, 0.25f, 0.25f}, {0.375f, 0.5f, 0.75f, 0.875f},
};

// One test parameter: the index of a blend state and the constant blend factor handed to the pass
// with it.
struct BlendCase {
    int index;
    Rgba factor;
};

// Lets gtest print a failing parameter as its state and factor instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const BlendCase& c) {
    return out << "state " << c.index << " factor " << c.factor;
}

class BlendStateFormula : public GpuTest::ShaderTestWithParam<BlendCase> {};

// Each state, applied by the GPU to the table of pixels, gives what its formula says.
TEST_P(BlendStateFormula, MatchesFormulaOnPixelTable) {
    const BlendCase& param = GetParam();
    auto& shaders = GpuTest::CommonShaders::get();
    const uint32_t width = static_cast<uint32_t>(Sources.size());
    GpuTest::Picture source = GpuTest::makePicture(width, 1, Sources);
    GpuTest::Picture second = GpuTest::makePicture(width, 1, Seconds);
    GpuTest::Picture target = GpuTest::makePicture(width, 1, Targets);

    // States 5, 6 and 7 read a second source, so they get screen entry 7 with both pictures bound.
    // Every other state draws the single source through entry 2.
    const bool dualSource = param.index >= 5 && param.index <= 7;
    GpuTest::Pass pass;
    pass.quad = shaders.positionQuad();
    pass.pixelShader = &shaders.screen(dualSource ? 7 : 2);
    pass.sources = dualSource ? std::vector<const GpuTest::Picture*>{&source, &second}
                              : std::vector<const GpuTest::Picture*>{&source};
    pass.blend = shaders.blend(param.index);
    // The factor is passed as a pointer to its first component. param is a reference to the test
    // parameter, so the pointer stays valid through drawPass.
    pass.blendFactor = &param.factor.r;
    pass.rasterizer = shaders.rasterizer(0);
    GpuTest::drawPass(pass, target);

    const std::vector<Rgba> result = GpuTest::readPicture(target);
    for (size_t i = 0; i < Sources.size(); ++i) {
        // The reference is computed per pixel from the same three inputs and factor. nearHalf then
        // allows for the target being stored in half floats.
        const Rgba expected = GpuTest::blendStateResult(param.index, Sources[i], Seconds[i], Targets[i], param.factor);
        EXPECT_TRUE(GpuTest::nearHalf(expected, result[i]))
            << "pixel " << i << ": expected " << expected << ", got " << result[i];
    }
}

// Yields BlendStateCount cases with the factor (0.25, 0.5, 0.75, 0.375), then four more: state 14
// with all ones, states 20 and 21 with all ones, and state 20 with all zeros.
std::vector<BlendCase> allStates() {
    std::vector<BlendCase> cases;
    for (int i = 0; i < static_cast<int>(Shader::BlendStateCount); ++i)
        cases.push_back({i, {0.25f, 0.5f, 0.75f, 0.375f}});
    // With a factor of 1 the mix states keep the source (20) or the target (21).
    cases.push_back({14, {1, 1, 1, 1}});
    cases.push_back({20, {1, 1, 1, 1}});
    cases.push_back({21, {1, 1, 1, 1}});
    cases.push_back({20, {0, 0, 0, 0}});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AllStates, BlendStateFormula, ::testing::ValuesIn(allStates()));

// Render targets other than the first never blend and never receive colour from these states.
TEST(BlendStateDesc, OnlyFirstTargetIsDescribed) {
    for (size_t i = 0; i < Shader::BlendStateCount; ++i) {
        const auto desc = Shader::blendStateDesc(i);
        EXPECT_FALSE(desc.alphaToCoverageEnable);
        EXPECT_FALSE(desc.independentBlendEnable);
        EXPECT_EQ(desc.renderTarget[0].renderTargetWriteMask, 0x0F) << i;
        // Blending on target 0 is expected on for every state except 4, and its write mask must
        // cover all four channels.
        EXPECT_EQ(desc.renderTarget[0].blendEnable, i != 4) << i;
        // Slots 1 to 7 of the eight targets must stay unblended with a write mask of 0, since
        // independent blending is off.
        for (int t = 1; t < 8; ++t) {
            EXPECT_FALSE(desc.renderTarget[t].blendEnable) << i;
            EXPECT_EQ(desc.renderTarget[t].renderTargetWriteMask, 0) << i;
        }
    }
    // One past the last valid index must throw out_of_range rather than return a description.
    EXPECT_THROW(Shader::blendStateDesc(Shader::BlendStateCount), std::out_of_range);
}

} // namespace
