/*
 * Places a mask image (a figure or an image file) over a picture and uses it three ways: "マスク"
 * cuts or erases the picture by it, "部分フィルタ" runs the following filters on a copy of the frame and
 * blends the result back inside or outside the mask, and "ディスプレイスメントマップ" moves, scales or turns
 * pixels by the map. placeMask is the shared step: it sizes, blurs, stretches and turns the mask
 * and returns the values each filter copies into its shader block. Each effect's preInputVideo
 * preloads the mask image that placeMask later fetches. The block structs below mirror the
 * shaders' constant layouts, and their sizes are checked.
 */
#include "effects/filter/mask_filter.h"

#include "core/file_name.h"
#include "core/singleton.h"
#include "edit/update_section.h"
#include "effect/effect_block.h"
#include "effect/effect_service.h"
#include "effects/filter/bokashi_filter.h"
#include "effects/filter/common_entries.h"
#include "effects/object/input_common.h"
#include "effects/filter/shaders/displacement_move_ps.spv.h"
#include "effects/filter/shaders/displacement_rotate_ps.spv.h"
#include "effects/filter/shaders/mask_ps.spv.h"
#include "effects/filter/shaders/part_filter_ps.spv.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "media/resource_service.h"
#include "media/shader_resource.h"
#include "render/rendering_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Effect {

using Image = EffectBase::Image;

namespace {

// Entries of the common lists (effects/filter/common_entries.h).
using Filter::Pi;
using Filter::DualFrameBlend;
using Filter::DualSourceBlend;
using Filter::MaskBlend;
using Filter::EraseBlend;
using Filter::CopyOffsetShader;
using Filter::LinearBorderSampler;

// The mask pass block: offset and inverseMaskSize map a picture pixel into the mask, and angleS
// and angleC turn it. The reserved floats pad the block to 32 bytes.
struct alignas(16) MaskConstant {
    float offset[2];
    float inverseMaskSize[2];
    float angleS, angleC;
    float reserved[2];
};
static_assert(sizeof(MaskConstant) == 32);

// The part pass block: offset places the filtered picture on the frame in whole pixels, and the
// rest places the mask as in MaskConstant.
struct alignas(16) PartConstant {
    int32_t offset[2];
    float offsetMask[2];
    float inverseMaskSize[2];
    float angleS, angleC;
};
static_assert(sizeof(PartConstant) == 32);

// len holds the strength of the chosen method and type the method's number. The reserved ints pad
// the block to 48 bytes.
struct alignas(16) DisplacementConstant {
    float offset[2];
    float len[2];
    float inverseMaskSize[2];
    float angleS, angleC;
    int32_t type;
    int32_t reserved[3];
};
static_assert(sizeof(DisplacementConstant) == 48);

Resource::ShaderLists& lists() { return Resource::ShaderLists::current(); }
using Filter::bindSampler;
using Filter::blendState;

// A nonzero filter index means the path matches the image entries of the input file filter.
bool isImageFile(const std::wstring& path) {
    return System::FileName::findFilterIndex(inputFileFilter(InputFilter::Image), path.c_str()) != 0;
}

} // namespace

// The resource service's figure list when the service exists; otherwise a fixed list of eight
// figures, built once.
const SelectSharedList* maskFigureChoices() {
    if (auto* service = System::Singleton<Resource::ResourceService>::instance())
        return service->figures.choices().get();
    static const std::shared_ptr<SelectSharedList> builtins = SelectSharedList::fromChoices(
        {{0, L"背景"}, {1, L"円"}, {2, L"四角形"}, {3, L"三角形"}, {4, L"五角形"}, {5, L"六角形"}, {6, L"星型"}, {7, L"ハート"}});
    return builtins.get();
}

// Returns the placement as constructed (its default state) when size is under a pixel, or when the
// aspect squeezes a side to zero or less; NoImage when no mask can be had; otherwise Ready, with
// the mask and its mapping values.
MaskPlacement placeMask(Render::RenderingObject& context, const EffectItemMaskSelect& item, uint32_t width,
                        uint32_t height, const MaskValues& values) {
    MaskPlacement placement;
    const int32_t size = Filter::pixels(values.size);
    if (size < 1)
        return placement;
    // An aspect of ±100 or beyond would make one side 0 or negative, and its inverse below
    // infinite or negative, so it stops here unless the picture size replaces both sides.
    const double a = values.aspect * 0.01;
    if (!values.fitPicture && (a <= -1 || a >= 1))
        return placement;
    placement.mask = item.getMaskImage(context, size, size);
    if (!placement.mask || placement.mask->width == 0 || placement.mask->height == 0) {
        placement.state = MaskPlacement::NoImage;
        return placement;
    }
    // The longer side of the mask is scaled to size: a 200x100 mask at size 50 gives k = 0.25,
    // 50x25 pixels. k is taken before blurring, so a blurred mask of any size is scaled by the
    // same factor.
    const double k = static_cast<double>(size) / std::max(placement.mask->width, placement.mask->height);
    const int32_t blur = Filter::pixels(values.blur);
    if (blur > 0) {
        placement.mask = Filter::registry().getDefaultEffect<BokashiFilter>()->execute(placement.mask, blur, 0.0f,
                                                                                     BokashiFilter::Grow);
        if (!placement.mask) {
            placement.state = MaskPlacement::NoImage;
            return placement;
        }
    }
    // With a = 0.5 the 50x25 mask above becomes 25x25. A negative aspect narrows the height
    // instead, and fitPicture stretches the mask over the whole picture.
    double ew = placement.mask->width * k, eh = placement.mask->height * k;
    if (values.fitPicture) {
        ew = width;
        eh = height;
    } else if (a > 0) {
        ew *= 1 - a;
    } else if (a < 0) {
        eh *= 1 + a;
    }
    // The offset moves pixel coordinates so that the origin lies at the picture centre shifted by
    // x and y. For a 100x80 picture with x = 10 it is -60 across.
    placement.offset[0] = static_cast<float>(-(width * 0.5) - values.x);
    placement.offset[1] = static_cast<float>(-(height * 0.5) - values.y);
    // The shader multiplies by the inverse size rather than dividing, so a mask pixel spans ew by
    // eh picture pixels.
    placement.inverseSize[0] = static_cast<float>(1 / ew);
    placement.inverseSize[1] = static_cast<float>(1 / eh);
    const double angle = values.rotation * Pi / 180;
    placement.angleS = static_cast<float>(std::sin(angle));
    placement.angleC = static_cast<float>(std::cos(angle));
    placement.state = MaskPlacement::Ready;
    return placement;
}

// ---- "マスク" ----

MaskFilterResource::MaskFilterResource() {
    mask.loadFromMemory(Shader::Code::mask_ps);
    Media::ConstantBufferCommon::create(constants.buffer, nullptr, sizeof(MaskConstant));
}

MaskFilter::MaskFilter() : CentreAnchorFilter(Name, KindFilter, MediaVideo) {
    category = L"クリッピング";
    filterObject = 1;
    position = &group;
}

std::shared_ptr<EffectBase> MaskFilter::create() { return makeEffect<MaskFilter>(); }

void MaskFilter::preInputVideo(Render::RenderingObject& context) { shape.preloadMaskImage(context); }

// The mask needs both an image and a size: without an image the picture passes unchanged. With no
// placement, only an inverted mask keeps the picture, and a plain one leaves an empty picture of
// the same size.
Image MaskFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image)
        return image;
    MaskValues values{x.getValue(context),      y.getValue(context),      rotation.getValue(context),
                      size.getValue(context),   aspect.getValue(context), blur.getValue(context),
                      fitPicture.value != 0};
    const MaskPlacement placement = placeMask(context, shape, image->width, image->height, values);
    if (placement.state == MaskPlacement::NoImage)
        return image;
    if (placement.state == MaskPlacement::Empty) {
        if (invert.value)
            return image;
        return Filter::makeImage(image->width, image->height);
    }
    MaskConstant block{};
    std::copy(placement.offset, placement.offset + 2, block.offset);
    std::copy(placement.inverseSize, placement.inverseSize + 2, block.inverseMaskSize);
    block.angleS = placement.angleS;
    block.angleC = placement.angleC;
    auto& resource = common();
    Filter::uploadConstants(resource.constants, &block);
    bindSampler(LinearBorderSampler);
    // The input may be handed out again (a cached picture): the mask goes over a copy.
    Image out = Filter::copyImage(image);
    // The mask keeps the picture where it covers it (MaskBlend); inverted, it erases the picture
    // there (EraseBlend).
    resource.mask.draw(*out, *placement.mask, resource.constants.buffer.get(),
                       blendState(invert.value ? EraseBlend : MaskBlend));
    return out;
}

bool MaskFilter::acceptsFile(Edit::Object&, const std::wstring& path) { return isImageFile(path); }

// ---- "部分フィルタ" ----

PartEffectResource::PartEffectResource() {
    part.loadFromMemory(Shader::Code::part_filter_ps);
    Media::ConstantBufferCommon::create(constants.buffer, nullptr, sizeof(PartConstant));
}

PartEffect::PartEffect() : CentreAnchorFilter(Name, KindControl, MediaVideo) {
    category = L"画面効果";
    position = &group;
}

std::shared_ptr<EffectBase> PartEffect::create() { return makeEffect<PartEffect>(); }

void PartEffect::preInputVideo(Render::RenderingObject& context) { shape.preloadMaskImage(context); }

// Position and centre are zeroed, so the anchor point and the mask offsets refer to the frame
// centre.
OutputView& PartEffect::getOutputView(OutputView& view, Render::RenderingObject&) {
    view.position = {};
    view.centre = {};
    return view;
}

bool PartEffect::acceptsFile(Edit::Object&, const std::wstring& path) { return isImageFile(path); }

void PartEffect::drawAnchors(Render::RenderingObject& context, const std::shared_ptr<EffectBase>& entry, int, int) {
    if (wholeFrame())
        return;
    // The point lies relative to the frame centre: the view it goes through is this effect's own
    // (getOutputView).
    drawCentreAnchors(*this, context, entry, group);
}

// Copies the frame, runs the filter objects after this effect over the copy, and writes the result
// back through the mask. Nothing changes without a target, a copy or a filtered result.
void PartEffect::controlVideo(Render::RenderingObject& context) {
    Media::RenderBuffer* frame = context.outputView.target;
    if (!frame)
        return;
    // The following filters work in the frame's screen space.
    context.outputView.cameraObject.reset();
    context.outputView.groupObject.reset();
    std::unique_ptr<Media::ResourceBuffer> copy;
    frame->createResourceBuffer(copy, true);
    if (!copy)
        return;
    context.collectFilterObjects(MediaVideo);
    // The filters may hand back a picture larger than the frame.
    const Image filtered = context.filterVideo(Image(std::move(copy)));
    if (!filtered)
        return;
    const int32_t frameW = static_cast<int32_t>(frame->width), frameH = static_cast<int32_t>(frame->height);
    // dx and dy place the filtered picture's centre on the frame's, corrected by the object's
    // centre shift. A 120-pixel result on a 100-pixel frame gives dx = 10 plus cx - ox.
    const int32_t dx = static_cast<int32_t>(
        std::round((static_cast<double>(filtered->width) - frameW) * 0.5 + context.cx() - context.ox()));
    const int32_t dy = static_cast<int32_t>(
        std::round((static_cast<double>(filtered->height) - frameH) * 0.5 + context.cy() - context.oy()));

    bool whole = false;
    MaskPlacement placement;
    // On the whole frame an inverted mask covers nothing, so the frame stays as it was. Likewise,
    // no placement leaves the frame unchanged unless inverted, and then the whole frame takes the
    // filtered picture.
    if (wholeFrame()) {
        if (invert.value)
            return;
        whole = true;
    } else {
        MaskValues values{x.getValue(context),    y.getValue(context),      rotation.getValue(context),
                          size.getValue(context), aspect.getValue(context), blur.getValue(context),
                          false};
        placement = placeMask(context, shape, static_cast<uint32_t>(frameW), static_cast<uint32_t>(frameH), values);
        if (placement.state == MaskPlacement::NoImage)
            return;
        if (placement.state == MaskPlacement::Empty) {
            if (!invert.value)
                return;
            whole = true;
        }
    }
    if (whole) {
        // The copy pass reads its offset from the common block and draws with no blend state, so
        // the filtered picture replaces every frame pixel.
        const int32_t block[4] = {dx, dy, 0, 0};
        std::memcpy(Filter::commonConstants(), block, sizeof(block));
        lists().shaders.pixelShaders[CopyOffsetShader].draw(*frame, *filtered, Filter::uploadCommonConstants(),
                                                            nullptr);
        return;
    }
    PartConstant block{};
    block.offset[0] = dx;
    block.offset[1] = dy;
    std::copy(placement.offset, placement.offset + 2, block.offsetMask);
    std::copy(placement.inverseSize, placement.inverseSize + 2, block.inverseMaskSize);
    block.angleS = placement.angleS;
    block.angleC = placement.angleC;
    auto& resource = common();
    Filter::uploadConstants(resource.constants, &block);
    bindSampler(LinearBorderSampler);
    // The part pass draws over the whole frame and reads the filtered picture and the mask side by
    // side. The dual blends choose between frame and filtered pixel inside or outside the mask.
    const Platform::Gpu::Rect area{0, 0, frameW, frameH};
    resource.part.drawArea(*frame, area, filtered->getShaderResourceView(), placement.mask->getShaderResourceView(),
                           resource.constants.buffer.get(), blendState(invert.value ? DualFrameBlend : DualSourceBlend));
}

// ---- "ディスプレイスメントマップ" ----

DisplacementFilterResource::DisplacementFilterResource() {
    move.loadFromMemory(Shader::Code::displacement_move_ps);
    rotate.loadFromMemory(Shader::Code::displacement_rotate_ps);
    Media::ConstantBufferCommon::create(constants.buffer, nullptr, sizeof(DisplacementConstant));
}

DisplacementFilter::DisplacementFilter()
    : CentreAnchorFilter(Name, KindFilter, MediaVideo),
      method(items, L"変形方法", 0,
             SelectSharedList::fromChoices({{0, L"移動変形"}, {1, L"拡大変形"}, {2, L"回転変形"}})) {
    category = L"変形";
    filterObject = 1;
    position = &group;
    // notify makes a change of method reach notifyEvent, and updateItemState leaves editable only
    // the items of the selected method.
    method.notify = 1;
}

std::shared_ptr<EffectBase> DisplacementFilter::create() { return makeEffect<DisplacementFilter>(); }

void DisplacementFilter::preInputVideo(Render::RenderingObject& context) { map.preloadMaskImage(context); }

void DisplacementFilter::updateItemState() {
    moveX.editable = moveY.editable = method.selected == 0 ? 1 : 0;
    zoom.editable = zoomAspect.editable = method.selected == 1 ? 1 : 0;
    turn.editable = method.selected == 2 ? 1 : 0;
}

bool DisplacementFilter::acceptsFile(Edit::Object&, const std::wstring& path) { return isImageFile(path); }

// Any item change marks the section for a settings rebuild and its time window. The event is never
// reported as handled.
bool DisplacementFilter::notifyEvent(EffectEvent& event) {
    if (event.kind == EffectEvent::ItemChanged && event.section) {
        event.section->settingRebuild = true;
        event.section->timeWindow = true;
    }
    return false;
}

Image DisplacementFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image)
        return image;
    MaskValues values{x.getValue(context),    y.getValue(context),      rotation.getValue(context),
                      size.getValue(context), aspect.getValue(context), blur.getValue(context),
                      fitPicture.value != 0};
    const MaskPlacement placement = placeMask(context, map, image->width, image->height, values);
    // Unlike the mask, an absent or empty map leaves the picture unchanged in every case.
    if (placement.state != MaskPlacement::Ready)
        return image;
    DisplacementConstant block{};
    std::copy(placement.offset, placement.offset + 2, block.offset);
    std::copy(placement.inverseSize, placement.inverseSize + 2, block.inverseMaskSize);
    block.angleS = placement.angleS;
    block.angleC = placement.angleC;
    block.type = method.selected;
    auto& resource = common();
    Media::PixelShader* shader = &resource.move;
    switch (method.selected) {
    case 0:
        // Moving: the shader receives twice the entered distances.
        block.len[0] = static_cast<float>(2 * moveX.getValue(context));
        block.len[1] = static_cast<float>(2 * moveY.getValue(context));
        break;
    case 1: {
        // Scaling: the aspect shrinks one axis as in placeMask. f gives 0 at no zoom, -1 for g = 1
        // (2/2 - 2), and 1 for g = -0.5 (-2 × -0.5), running continuously through 0.
        const double u = zoom.getValue(context) * 0.01, a = zoomAspect.getValue(context) * 0.01;
        const double gx = a > 0 ? u * (1 - a) : u, gy = a < 0 ? u * (1 + a) : u;
        auto f = [](double g) { return g > 0 ? 2 / (g + 1) - 2 : -2 * g; };
        block.len[0] = static_cast<float>(f(gx));
        block.len[1] = static_cast<float>(f(gy));
        break;
    }
    case 2:
        // Turning uses only len[0] and swaps in the rotate pass.
        block.len[0] = static_cast<float>(turn.getValue(context) * 0.01 * -12.566370614359172);
        shader = &resource.rotate;
        break;
    // A selection outside the three methods leaves the picture unchanged.
    default:
        return image;
    }
    Filter::uploadConstants(resource.constants, &block);
    bindSampler(LinearBorderSampler);
    auto out = std::make_shared<Media::ResourceBuffer>(image->width, image->height,
                                                       Media::Direct3DService::Get().pixelFormat,
                                                       Platform::Gpu::TextureContents::Undefined);
    // draw is handed no block, so the displacement block is bound to pixel shader slot 0 first.
    Platform::Gpu::Buffer* constants[] = {resource.constants.buffer.get()};
    Media::Direct3DService::Get().context()->psSetConstantBuffers(0, 1, constants);
    // The picture is drawn into a new buffer of the same size, sampled by the map through the
    // border sampler.
    shader->draw(*out, *image, *placement.mask, nullptr);
    return out;
}

} // namespace Effect
