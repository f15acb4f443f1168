/*
 * Implements the four keying filters declared in key_filter.h: each resource constructor loads its
 * shaders and sizes its constant buffer to the block struct, and each filterVideo fills a block,
 * uploads it and runs its passes. "クロマキー" first draws a difference map with createDiffMap, then
 * composites the input and the map with the same block bound at pixel slot 0. "カラーキー" draws a mask
 * in the mask format and multiplies a copy of the input by it. "ルミナンスキー" runs one pass on the
 * common 16-byte block. "特定色域変換" takes its map from the registered "クロマキー" prototype, then uploads
 * and binds its own block.
 */
#include "effects/filter/key_filter.h"

#include "effect/effect_block.h"
#include "effect/effect_service.h"
#include "effects/filter/common_entries.h"
#include "effects/filter/shaders/chroma_diff_ps.spv.h"
#include "effects/filter/shaders/chroma_key_erode_ps.spv.h"
#include "effects/filter/shaders/chroma_key_ps.spv.h"
#include "effects/filter/shaders/color_change_erode_ps.spv.h"
#include "effects/filter/shaders/color_change_ps.spv.h"
#include "effects/filter/shaders/color_key_erode_ps.spv.h"
#include "effects/filter/shaders/color_key_mask_ps.spv.h"
#include "effects/filter/shaders/luminance_key_ps.spv.h"
#include "media/resource_buffer.h"
#include "media/shader_resource.h"
#include "render/rendering_object.h"

#include <algorithm>
#include <cmath>

namespace Effect {

using Image = EffectBase::Image;

namespace {

// Entries of the common lists (effects/filter/common_entries.h).
using Filter::CopyShader;
using Filter::ScaleBlend;

// Six floats, one int and three floats come to 40 bytes; reserved pads the block to 48, a multiple
// of the 16 bytes a Direct3D constant buffer size must be.
struct ChromaKeyConstant {
    float keyH, keyS, lenH, lenS, keyU, keyV;
    int32_t range;
    float divie, correct, transparent;
    float reserved[2];
};
static_assert(sizeof(ChromaKeyConstant) == 48);

// Three floats, an int, three floats and a float fill exactly 32 bytes, so no padding is needed.
struct ColorKeyConstant {
    float key[3];
    int32_t range;
    float len[3];
    float divie;
};
static_assert(sizeof(ColorKeyConstant) == 32);

// Nine 4-byte fields make 36 bytes; reserved[3] brings the block to 48.
struct ColorChangeConstant {
    float afterY, afterU, afterV, beforeY, beforeU, beforeV;
    int32_t range;
    float divie, correct;
    float reserved[3];
};
static_assert(sizeof(ColorChangeConstant) == 48);

struct Yuv {
    float y, u, v;
};
// BT.601-style luma and colour differences. White (1, 1, 1) gives y 1, u -0.169 - 0.331 + 0.5 = 0
// and v 0.5 - 0.419 - 0.081 = 0, so any grey has zero chroma. That is why the chroma key floors
// keyS and sets keyH to 0.
Yuv yuvOf(float r, float g, float b) {
    return {0.299f * r + 0.587f * g + 0.114f * b, -0.169f * r - 0.331f * g + 0.5f * b,
            0.5f * r - 0.419f * g - 0.081f * b};
}

// The key colour of an item read from its own bytes (never lent by "拡張色設定").
EffectItemColor::ColorF ownColor(const EffectItemColor& item) {
    // Each 0..255 byte becomes 0..1 (255 gives 1.0); alpha is always 1.
    return {item.red / 255.0f, item.green / 255.0f, item.blue / 255.0f, 1.0f};
}

// The reciprocal of the pixel count of a (2r + 1)² window: range 0 gives 1, range 1 gives 1/9 and
// range 8 gives 1/289.
float divieOf(int32_t range) {
    return 1.0f / static_cast<float>((2 * range + 1) * (2 * range + 1));
}

} // namespace

// ---- クロマキー ------------------------------------------------------------------------------------

ChromaKeyFilterResource::ChromaKeyFilterResource() {
    difference.loadFromMemory(Shader::Code::chroma_diff_ps);
    composite.loadFromMemory(Shader::Code::chroma_key_ps);
    compositeEroded.loadFromMemory(Shader::Code::chroma_key_erode_ps);
    Media::ConstantBufferCommon::create(constants.buffer, nullptr, sizeof(ChromaKeyConstant));
}

ChromaKeyFilter::ChromaKeyFilter() : CommonResourceEffect(Name, KindFilter, MediaVideo) {
    category = Filter::KeyCategory;
    filterObject = 0;
}

std::shared_ptr<EffectBase> ChromaKeyFilter::create() {
    return makeEffect<ChromaKeyFilter>();
}

Image ChromaKeyFilter::createDiffMap(const EffectItemColor::ColorF& keyColor, float hue, float saturation,
                                     int32_t range, bool correct, bool transparent, const Image& image) {
    const Yuv k = yuvOf(keyColor.r, keyColor.g, keyColor.b);
    ChromaKeyConstant block{};
    // A grey has no hue to speak of: hue 0, as in the difference pass.
    block.keyH =
        k.u * k.u + k.v * k.v > 1e-12f ? static_cast<float>(std::atan2(k.v, k.u) / 3.141592653589793) : 0.0f;
    // A grey key has no hue: a floor keeps the chroma ratio finite.
    block.keyS = std::max(std::sqrt(k.u * k.u + k.v * k.v), 0.001f);
    // The ranges come in 1/256: the default hue 16 gives 0.0625. The saturation range is relative
    // to the key's chroma, so the default 96 gives 0.375 × keyS.
    block.lenH = hue / 256.0f;
    block.lenS = saturation / 256.0f * block.keyS;
    block.keyU = k.u;
    block.keyV = k.v;
    block.range = range;
    block.divie = divieOf(range);
    block.correct = correct ? 1.0f : 0.0f;
    block.transparent = transparent ? 0.0f : 1.0f;
    // The first call builds the shared shaders. The block is uploaded right before the pass
    // because the buffer is shared by every instance of the class.
    auto& resource = common();
    Filter::uploadConstants(resource.constants, &block);
    // The map is a new picture of the input's size; the input is only read.
    auto map = Filter::makeImage(image->width, image->height);
    Filter::pixelPass(resource.difference, *map, image.get(), resource.constants.buffer.get());
    return map;
}

Image ChromaKeyFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    // With no picture or no key colour set, the input passes through unchanged.
    if (!image || key.unset)
        return image;
    // The boundary is rounded and kept within 0..8, so 1.4 becomes 1 and 0 selects the composite
    // without erosion.
    const int32_t range = std::clamp(Filter::pixels(boundary.getValue(context)), 0, 8);
    Image map = createDiffMap(ownColor(key), static_cast<float>(hueRange.getValue(context)),
                              static_cast<float>(saturationRange.getValue(context)), range,
                              colorCorrect.value != 0, transparentCorrect.value != 0, image);
    auto& resource = common();
    Platform::Gpu::Buffer* constants[] = {resource.constants.buffer.get()};
    // draw takes no constant buffer, so the block is bound here by hand. It still holds the values
    // createDiffMap uploaded, because nothing is uploaded in between.
    Media::Direct3DService::Get().context()->psSetConstantBuffers(0, 1, constants);
    auto output = Filter::makeImage(image->width, image->height);
    (range < 1 ? resource.composite : resource.compositeEroded).draw(*output, *image, *map, nullptr);
    return output;
}

// ---- カラーキー ------------------------------------------------------------------------------------

ColorKeyFilterResource::ColorKeyFilterResource() {
    mask.loadFromMemory(Shader::Code::color_key_mask_ps);
    erode.loadFromMemory(Shader::Code::color_key_erode_ps);
    Media::ConstantBufferCommon::create(constants.buffer, nullptr, sizeof(ColorKeyConstant));
}

ColorKeyFilter::ColorKeyFilter() : CommonResourceEffect(Name, KindFilter, MediaVideo) {
    category = Filter::KeyCategory;
    filterObject = 0;
}

std::shared_ptr<EffectBase> ColorKeyFilter::create() {
    return makeEffect<ColorKeyFilter>();
}

Image ColorKeyFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image || key.unset)
        return image;
    // The color key allows a larger erosion radius, 0..80, than the chroma key.
    const int32_t range = std::clamp(Filter::pixels(boundary.getValue(context)), 0, 80);
    const auto c = ownColor(key);
    const Yuv k = yuvOf(c.r, c.g, c.b);
    ColorKeyConstant block{};
    block.key[0] = k.y, block.key[1] = k.u, block.key[2] = k.v;
    block.range = range;
    // The ranges are in 1/4096: the default 400 gives about 0.0977. U and V share the chroma
    // range.
    block.len[0] = static_cast<float>(luminanceRange.getValue(context)) / 4096.0f;
    block.len[1] = block.len[2] = static_cast<float>(chromaRange.getValue(context)) / 4096.0f;
    block.divie = divieOf(range);
    auto& resource = common();
    Filter::uploadConstants(resource.constants, &block);
    auto& d3d = Media::Direct3DService::Get();
    // The mask uses the service's mask format, not the pipeline's picture format that makeImage
    // uses.
    auto keyMask = std::make_shared<Media::ResourceBuffer>(image->width, image->height, d3d.maskFormat);
    Filter::pixelPass(resource.mask, *keyMask, image.get(), resource.constants.buffer.get());
    // The picture handed in may be shared: the mask multiplies a copy.
    Image output = Filter::copyImage(image);
    // With range 0 the common copy shader passes the mask through as it is; otherwise the erode
    // shader reads range and divie from the same uploaded block.
    Media::PixelShader& shader = range < 1 ? Filter::commonPass(CopyShader) : resource.erode;
    // ScaleBlend makes the pass scale the copy's existing pixels by the mask rather than replace
    // them.
    Filter::pixelPass(shader, *output, keyMask.get(), resource.constants.buffer.get(),
                      Filter::blendState(ScaleBlend));
    return output;
}

// ---- ルミナンスキー --------------------------------------------------------------------------------

LuminanceKeyFilterResource::LuminanceKeyFilterResource() {
    key.loadFromMemory(Shader::Code::luminance_key_ps);
}

std::shared_ptr<SelectSharedList> LuminanceKeyFilter::modeList() {
    // The list is built once and shared by every instance; the selected index becomes the shader's
    // type field.
    static const auto list = SelectSharedList::fromChoices({{0, L"暗い部分を透過"},
                                                            {1, L"明るい部分を透過"},
                                                            {2, L"明暗部分を透過"},
                                                            {3, L"明暗部分を透過(補間無し)"},
                                                            {4, L"基準部分を透過"},
                                                            {5, L"基準部分を透過(補間無し)"}});
    return list;
}

LuminanceKeyFilter::LuminanceKeyFilter() : CommonResourceEffect(Name, KindFilter, MediaVideo) {
    category = Filter::KeyCategory;
    filterObject = 0;
}

std::shared_ptr<EffectBase> LuminanceKeyFilter::create() {
    return makeEffect<LuminanceKeyFilter>();
}

Image LuminanceKeyFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image)
        return image;
    // The block is 12 bytes; commonBlock zero-fills the rest of the common 16-byte block before
    // uploading it.
    const struct {
        int32_t type;
        float offset, range;
    } block{mode.selected, static_cast<float>(base.getValue(context)) / 4096.0f,
            static_cast<float>(range.getValue(context)) / 4096.0f};
    auto* constants = Filter::commonBlock(&block, sizeof(block));
    auto output = Filter::makeImage(image->width, image->height);
    Filter::pixelPass(common().key, *output, image.get(), constants);
    return output;
}

// ---- 特定色域変換 ----------------------------------------------------------------------------------

ColorChangeFilterResource::ColorChangeFilterResource() {
    convert.loadFromMemory(Shader::Code::color_change_ps);
    convertEroded.loadFromMemory(Shader::Code::color_change_erode_ps);
    Media::ConstantBufferCommon::create(constants.buffer, nullptr, sizeof(ColorChangeConstant));
}

ColorChangeFilter::ColorChangeFilter() : CommonResourceEffect(Name, KindFilter, MediaVideo) {
    category = L"色調整";
    // Unlike the three key filters, this one is marked as usable on a filter object.
    filterObject = 1;
}

std::shared_ptr<EffectBase> ColorChangeFilter::create() {
    return makeEffect<ColorChangeFilter>();
}

Image ColorChangeFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    // Either colour left unset makes the filter a no-op.
    if (!image || before.unset || after.unset)
        return image;
    const int32_t range = std::clamp(Filter::pixels(boundary.getValue(context)), 0, 8);
    // getColorF reads the colours through the context, whereas the key filters use ownColor and
    // read the item's own bytes.
    const auto from = before.getColorF(&context), to = after.getColorF(&context);
    // registry() throws when no registry exists. createDiffMap then uploads into the prototype's
    // constant buffer and uses its shaders, not this class's.
    auto& chromaKey = *Filter::registry().getDefaultEffect<ChromaKeyFilter>();
    // Spill and transparency correction are always off here; only the region map is used.
    Image map = chromaKey.createDiffMap(from, static_cast<float>(hueRange.getValue(context)),
                                        static_cast<float>(saturationRange.getValue(context)), range, false,
                                        false, image);
    const Yuv b = yuvOf(from.r, from.g, from.b), a = yuvOf(to.r, to.g, to.b);
    ColorChangeConstant block{};
    block.afterY = a.y, block.afterU = a.u, block.afterV = a.v;
    // The before colour's luma is floored at 0.001, so a black before colour sends 0.001 instead
    // of 0.
    block.beforeY = std::max(b.y, 0.001f);
    block.beforeU = b.u, block.beforeV = b.v;
    block.range = range;
    block.divie = divieOf(range);
    block.correct = colorCorrect.value ? 1.0f : 0.0f;
    auto& resource = common();
    Filter::uploadConstants(resource.constants, &block);
    Platform::Gpu::Buffer* constants[] = {resource.constants.buffer.get()};
    // The convert shaders get their block the same way as the chroma key composite; this upload
    // replaces nothing the map still needs, since the map is already drawn.
    Media::Direct3DService::Get().context()->psSetConstantBuffers(0, 1, constants);
    auto output = Filter::makeImage(image->width, image->height);
    (range < 1 ? resource.convert : resource.convertEroded).draw(*output, *image, *map, nullptr);
    return output;
}

} // namespace Effect
