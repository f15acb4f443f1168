#include "tests/media/common_shaders.h"

#include "media/shader_state_desc.h"
#include "media/shaders/compute0_cs.spv.h"
#include "media/shaders/compute1_cs.spv.h"
#include "media/shaders/compute2_cs.spv.h"
#include "media/shaders/object0_ps.spv.h"
#include "media/shaders/object0_vs.spv.h"
#include "media/shaders/object10_ps.spv.h"
#include "media/shaders/object11_ps.spv.h"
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

#include <array>
#include <stdexcept>
#include <string>

namespace GpuTest {

using namespace Platform::Gpu;

namespace {

std::shared_ptr<ShaderModule> load(Stage stage, const Bytecode& code) {
    std::shared_ptr<ShaderModule> module;
    std::string error;
    if (ShaderModule::create(stage, code.data, code.size, module, &error) < 0)
        throw std::runtime_error("shader module: " + error);
    return module;
}

std::shared_ptr<InputLayout> layoutOf(const ShaderModule& shader, std::vector<InputElementDesc> elements) {
    std::shared_ptr<InputLayout> layout;
    if (InputLayout::create(elements, shader, layout) < 0)
        throw std::runtime_error("input layout");
    return layout;
}

// The common shaders loaded straight from their embedded code.
class EmbeddedShaders : public CommonShaders {
public:
    EmbeddedShaders() {
        const Bytecode* screenCode[26] = {&Shader::Code::screen_00_transform_ps, &Shader::Code::screen_01_transform_clamped_ps, &Shader::Code::screen_02_copy_ps, &Shader::Code::screen_03_fill_ps, &Shader::Code::screen_04_white_ps, &Shader::Code::screen_05_offset_copy_ps, &Shader::Code::screen_06_offset_copy_clamped_ps, &Shader::Code::screen_07_dual_source_ps, &Shader::Code::screen_08_color_by_alpha_ps, &Shader::Code::screen_09_opacity_ps, &Shader::Code::screen_10_aligned_ps, &Shader::Code::screen_11_sample_ps, &Shader::Code::screen_12_premultiply_ps, &Shader::Code::screen_13_unpremultiply_ps, &Shader::Code::screen_14_opaque_ps, &Shader::Code::screen_15_clamp_to_alpha_ps, &Shader::Code::screen_16_saturate_ps, &Shader::Code::screen_17_reduce_x_ps, &Shader::Code::screen_18_reduce_y_ps, &Shader::Code::screen_19_resize_ps, &Shader::Code::screen_20_threshold_ps, &Shader::Code::screen_21_exponent_ps, &Shader::Code::screen_22_logarithm_ps, &Shader::Code::screen_23_transition_ps, &Shader::Code::screen_24_blend_frame_ps, &Shader::Code::screen_25_blend_frame_aligned_ps};
        for (int i = 0; i < 26; ++i)
            screen_[i] = load(Stage::Pixel, *screenCode[i]);
        const Bytecode* objectPixelCode[12] = {&Shader::Code::object0_ps, &Shader::Code::object1_ps, &Shader::Code::object2_ps, &Shader::Code::object3_ps, &Shader::Code::object4_ps, &Shader::Code::object5_ps, &Shader::Code::object6_ps, &Shader::Code::object7_ps, &Shader::Code::object8_ps, &Shader::Code::object9_ps, &Shader::Code::object10_ps, &Shader::Code::object11_ps};
        for (int i = 0; i < 12; ++i)
            objectPixel_[i] = load(Stage::Pixel, *objectPixelCode[i]);
        const Bytecode* objectVertexCode[9] = {&Shader::Code::object0_vs, &Shader::Code::object1_vs, &Shader::Code::object2_vs, &Shader::Code::object3_vs, &Shader::Code::object4_vs, &Shader::Code::object5_vs, &Shader::Code::object6_vs, &Shader::Code::object7_vs, &Shader::Code::object8_vs};
        for (int i = 0; i < 9; ++i)
            objectVertex_[i] = load(Stage::Vertex, *objectVertexCode[i]);
        const Bytecode* computeCode[3] = {&Shader::Code::compute0_cs, &Shader::Code::compute1_cs, &Shader::Code::compute2_cs};
        for (int i = 0; i < 3; ++i)
            compute_[i] = load(Stage::Compute, *computeCode[i]);

        const InputElementDesc position{"POSITION", 0, Dxgi::R32G32B32_FLOAT};
        const InputElementDesc normal{"NORMAL", 0, Dxgi::R32G32B32_FLOAT};
        const InputElementDesc texuv{"TEXUV", 0, Dxgi::R32G32_FLOAT};
        const InputElementDesc alpha{"COLOR", 0, Dxgi::R32_FLOAT};
        const InputElementDesc color{"COLOR", 0, Dxgi::R32G32B32A32_FLOAT};
        for (int i : {0, 1, 7})
            objectLayout_[i] = layoutOf(*objectVertex_[i], {position, texuv, alpha});
        objectLayout_[2] = layoutOf(*objectVertex_[2], {position, normal, texuv, alpha});
        for (int i : {3, 4, 8})
            objectLayout_[i] = layoutOf(*objectVertex_[i], {position, color});
        objectLayout_[5] = layoutOf(*objectVertex_[5], {position, normal, color});
        objectLayout_[6] = layoutOf(*objectVertex_[6], {position, normal, {"TEXCOORD", 0, Dxgi::R32G32_FLOAT}, alpha});

        positionVs_ = load(Stage::Vertex, Shader::Code::quad_position_vs);
        texturedVs_ = load(Stage::Vertex, Shader::Code::quad_texcoord_vs);
        positionLayout_ = layoutOf(*positionVs_, {position});
        texturedLayout_ = layoutOf(*texturedVs_, {position, {"TEXCOORD", 0, Dxgi::R32G32_FLOAT}});
        const float positions[4][3] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0}};
        const float textured[4][7] = {{-1, -1, 0, 0, 1, 1, 0}, {1, -1, 0, 1, 1, 1, 0}, {-1, 1, 0, 0, 0, 1, 0}, {1, 1, 0, 1, 0, 1, 0}};
        Buffer::create(sizeof(positions), BindVertexBuffer, positions, positionVb_);
        Buffer::create(sizeof(textured), BindVertexBuffer, textured, texturedVb_);

        for (size_t i = 0; i < Shader::BlendStateCount; ++i)
            BlendState::create(Shader::blendStateDesc(i), blend_[i]);
        for (size_t i = 0; i < Shader::SamplerStateCount; ++i)
            SamplerState::create(Shader::samplerStateDesc(i), sampler_[i]);
        for (size_t i = 0; i < Shader::RasterizerStateCount; ++i)
            RasterizerState::create(Shader::rasterizerStateDesc(i), rasterizer_[i]);
    }

    const ShaderModule& screen(int entry) override { return *screen_.at(entry); }
    const ShaderModule& objectPixel(int index) override { return *objectPixel_.at(index); }
    const ShaderModule& objectVertex(int index) override { return *objectVertex_.at(index); }
    const InputLayout& objectLayout(int index) override { return *objectLayout_.at(index); }
    const ShaderModule& compute(int index) override { return *compute_.at(index); }
    QuadPipeline positionQuad() override { return {positionVs_.get(), positionLayout_.get(), positionVb_.get(), 12}; }
    QuadPipeline texturedQuad() override { return {texturedVs_.get(), texturedLayout_.get(), texturedVb_.get(), 28}; }
    const BlendState* blend(int index) override { return blend_.at(index).get(); }
    SamplerState* sampler(int index) override { return sampler_.at(index).get(); }
    const RasterizerState* rasterizer(int index) override { return rasterizer_.at(index).get(); }

private:
    std::array<std::shared_ptr<ShaderModule>, 26> screen_;
    std::array<std::shared_ptr<ShaderModule>, 12> objectPixel_;
    std::array<std::shared_ptr<ShaderModule>, 9> objectVertex_;
    std::array<std::shared_ptr<InputLayout>, 9> objectLayout_;
    std::array<std::shared_ptr<ShaderModule>, 3> compute_;
    std::shared_ptr<ShaderModule> positionVs_, texturedVs_;
    std::shared_ptr<InputLayout> positionLayout_, texturedLayout_;
    std::shared_ptr<Buffer> positionVb_, texturedVb_;
    std::array<std::shared_ptr<BlendState>, Shader::BlendStateCount> blend_;
    std::array<std::shared_ptr<SamplerState>, Shader::SamplerStateCount> sampler_;
    std::array<std::shared_ptr<RasterizerState>, Shader::RasterizerStateCount> rasterizer_;
};

} // namespace

CommonShaders& CommonShaders::get() {
    static EmbeddedShaders shaders;
    return shaders;
}

} // namespace GpuTest
