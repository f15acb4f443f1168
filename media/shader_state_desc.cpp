/*
 * Turns a state index into a full pipeline description. Each of the three kinds has a constant row
 * table holding the fields that vary, and each builder checks the index, copies the row in and
 * fills every other field with a fixed value. Blend rows set only render target 0; rasterizer rows
 * give fill and cull; sampler rows give filter, address modes and one border value.
 */
#include "media/shader_state_desc.h"

#include <stdexcept>

namespace Shader {

using namespace Platform::Gpu;

namespace {

struct BlendRow {
    bool enable;
    Blend src, dest;
    BlendOp op;
    Blend srcAlpha, destAlpha;
    BlendOp opAlpha;
};

// Render target 0 of each blend state; the other targets stay zero (off, nothing written).
constexpr BlendRow BlendRows[BlendStateCount] = {
    /*  0 premultiplied over  */ {true, Blend::One, Blend::InvSrcAlpha, BlendOp::Add, Blend::One, Blend::InvSrcAlpha, BlendOp::Add},
    /*  1 premultiplied under */ {true, Blend::InvDestAlpha, Blend::One, BlendOp::Add, Blend::InvDestAlpha, Blend::One, BlendOp::Add},
    /*  2 straight over       */ {true, Blend::SrcAlpha, Blend::InvSrcAlpha, BlendOp::Add, Blend::One, Blend::InvSrcAlpha, BlendOp::Add},
    /*  3 inside, alpha kept  */ {true, Blend::DestAlpha, Blend::InvSrcAlpha, BlendOp::Add, Blend::Zero, Blend::One, BlendOp::Add},
    /*  4 replace             */ {false, Blend::One, Blend::One, BlendOp::Add, Blend::One, Blend::One, BlendOp::Add},
    /*  5 dual-source, s1 = d */ {true, Blend::InvSrc1Alpha, Blend::Src1Alpha, BlendOp::Add, Blend::InvSrc1Alpha, Blend::Src1Alpha, BlendOp::Add},
    /*  6 dual-source, s1 = s */ {true, Blend::Src1Alpha, Blend::InvSrc1Alpha, BlendOp::Add, Blend::Src1Alpha, Blend::InvSrc1Alpha, BlendOp::Add},
    /*  7 dual-source, only s */ {true, Blend::InvSrc1Alpha, Blend::Zero, BlendOp::Add, Blend::InvSrc1Alpha, Blend::Zero, BlendOp::Add},
    /*  8 mask the target     */ {true, Blend::Zero, Blend::SrcAlpha, BlendOp::Add, Blend::Zero, Blend::SrcAlpha, BlendOp::Add},
    /*  9 erase from target   */ {true, Blend::Zero, Blend::InvSrcAlpha, BlendOp::Add, Blend::Zero, Blend::InvSrcAlpha, BlendOp::Add},
    /* 10 mask, alpha = s     */ {true, Blend::Zero, Blend::SrcAlpha, BlendOp::Add, Blend::One, Blend::Zero, BlendOp::Add},
    /* 11 multiply            */ {true, Blend::Zero, Blend::SrcColor, BlendOp::Add, Blend::Zero, Blend::One, BlendOp::Add},
    /* 12 add, alpha over     */ {true, Blend::One, Blend::One, BlendOp::Add, Blend::One, Blend::InvSrcAlpha, BlendOp::Add},
    /* 13 add, alpha under    */ {true, Blend::One, Blend::One, BlendOp::Add, Blend::InvDestAlpha, Blend::One, BlendOp::Add},
    /* 14 add by factor       */ {true, Blend::BlendFactor, Blend::One, BlendOp::Add, Blend::BlendFactor, Blend::InvSrcAlpha, BlendOp::Add},
    /* 15 source inside       */ {true, Blend::DestAlpha, Blend::Zero, BlendOp::Add, Blend::DestAlpha, Blend::Zero, BlendOp::Add},
    /* 16 maximum             */ {true, Blend::One, Blend::One, BlendOp::Max, Blend::One, Blend::One, BlendOp::Max},
    /* 17 mask, alpha kept    */ {true, Blend::Zero, Blend::SrcAlpha, BlendOp::Add, Blend::Zero, Blend::One, BlendOp::Add},
    /* 18 add                 */ {true, Blend::One, Blend::One, BlendOp::Add, Blend::One, Blend::One, BlendOp::Add},
    /* 19 add inside          */ {true, Blend::DestAlpha, Blend::One, BlendOp::Add, Blend::Zero, Blend::One, BlendOp::Add},
    /* 20 mix by factor       */ {true, Blend::BlendFactor, Blend::InvBlendFactor, BlendOp::Add, Blend::BlendFactor, Blend::InvBlendFactor, BlendOp::Add},
    /* 21 mix by 1 - factor   */ {true, Blend::InvBlendFactor, Blend::BlendFactor, BlendOp::Add, Blend::InvBlendFactor, Blend::BlendFactor, BlendOp::Add},
};

struct RasterizerRow {
    FillMode fill;
    CullMode cull;
};

// Index 0 draws every triangle filled, 1 drops back faces and 2 draws edges only; which face
// counts as back follows frontCounterClockwise, set below.
constexpr RasterizerRow RasterizerRows[RasterizerStateCount] = {
    {FillMode::Solid, CullMode::None},
    {FillMode::Solid, CullMode::Back},
    {FillMode::Wireframe, CullMode::None},
};

struct SamplerRow {
    Filter filter;
    AddressMode u, v, w;
    float border;
};

// The last field fills all four border components, so rows 0, 4 and 5 give transparent black and
// row 7 gives opaque white; the border only shows on axes with Border addressing, e.g. row 4
// mirrors u but borders v and w.
constexpr SamplerRow SamplerRows[SamplerStateCount] = {
    {Filter::MinMagMipLinear, AddressMode::Border, AddressMode::Border, AddressMode::Border, 0},
    {Filter::MinMagMipLinear, AddressMode::Clamp, AddressMode::Clamp, AddressMode::Clamp, 0},
    {Filter::MinMagMipLinear, AddressMode::Wrap, AddressMode::Wrap, AddressMode::Wrap, 0},
    {Filter::MinMagMipLinear, AddressMode::Mirror, AddressMode::Mirror, AddressMode::Mirror, 0},
    {Filter::MinMagMipLinear, AddressMode::Mirror, AddressMode::Border, AddressMode::Border, 0},
    {Filter::MinMagMipPoint, AddressMode::Border, AddressMode::Border, AddressMode::Border, 0},
    {Filter::MinMagMipPoint, AddressMode::Clamp, AddressMode::Clamp, AddressMode::Clamp, 0},
    {Filter::MinMagMipLinear, AddressMode::Border, AddressMode::Border, AddressMode::Border, 1},
};

// Rejects index >= count, e.g. blendStateDesc(22) throws std::out_of_range before any table is
// read.
void checkIndex(size_t index, size_t count) {
    if (index >= count)
        throw std::out_of_range("state list index");
}

} // namespace

BlendDesc blendStateDesc(size_t index) {
    checkIndex(index, BlendStateCount);
    const BlendRow& row = BlendRows[index];
    BlendDesc desc;
    // With independent blending off, target 0's settings apply to every bound target as in
    // Direct3D, so zeroing the other targets below only gives the description defined contents.
    desc.alphaToCoverageEnable = false;
    desc.independentBlendEnable = false;
    for (auto& target : desc.renderTarget)
        target = RenderTargetBlendDesc{false, Blend(0), Blend(0), BlendOp(0), Blend(0), Blend(0), BlendOp(0), 0};
    RenderTargetBlendDesc& target = desc.renderTarget[0];
    // Row 4 disables blending, so its factors go unused and the source replaces the target.
    target.blendEnable = row.enable;
    target.srcBlend = row.src;
    target.destBlend = row.dest;
    target.blendOp = row.op;
    target.srcBlendAlpha = row.srcAlpha;
    target.destBlendAlpha = row.destAlpha;
    target.blendOpAlpha = row.opAlpha;
    // All four channels (red, green, blue and alpha) are written.
    target.renderTargetWriteMask = 0x0F;
    return desc;
}

RasterizerDesc rasterizerStateDesc(size_t index) {
    checkIndex(index, RasterizerStateCount);
    RasterizerDesc desc;
    desc.fillMode = RasterizerRows[index].fill;
    desc.cullMode = RasterizerRows[index].cull;
    // Clockwise triangles are front faces, so row 1 culls counter-clockwise ones; depth clipping
    // stays on and the scissor test stays off for every row.
    desc.frontCounterClockwise = false;
    desc.depthBias = 0;
    desc.depthBiasClamp = 0;
    desc.slopeScaledDepthBias = 0;
    desc.depthClipEnable = true;
    desc.scissorEnable = false;
    desc.multisampleEnable = false;
    desc.antialiasedLineEnable = false;
    return desc;
}

SamplerDesc samplerStateDesc(size_t index) {
    checkIndex(index, SamplerStateCount);
    const SamplerRow& row = SamplerRows[index];
    SamplerDesc desc;
    desc.filter = row.filter;
    desc.addressU = row.u;
    desc.addressV = row.v;
    desc.addressW = row.w;
    desc.mipLODBias = 0;
    desc.maxAnisotropy = 0;
    // Every row uses a linear or point filter, never a comparison one, so this function is not
    // consulted.
    desc.comparisonFunc = ComparisonFunc::Always;
    for (float& c : desc.borderColor)
        c = row.border;
    // With both LOD limits at 0, sampling stays on the top mip level whatever the filter's mip
    // part says.
    desc.minLOD = 0;
    desc.maxLOD = 0;
    return desc;
}

} // namespace Shader
