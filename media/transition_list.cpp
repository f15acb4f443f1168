/*
 * Makes transition masks on the GPU for a progress value and lists the transitions on offer. The
 * built-in entries either fill a figure path, grown from the centre with progress, or clip an
 * opaque mask to a clock sector or a moving straight edge through the hooks in transitionCores;
 * entries loaded from PNG files turn the image's brightness into a moving threshold in a pixel
 * shader. TransitionList::load fills entries_ first and only then lets the choice list point to
 * their names, so entries_ must stay unchanged while that list is in use. builtinChoices lists
 * only the built-in names, keyed by their order.
 */
#include "media/transition_list.h"

#include "core/file.h"
#include "core/file_name.h"
#include "core/log.h"
#include "core/singleton.h"
#include "media/direct3d_service.h"
#include "media/image_buffer.h"
#include "media/image_service.h"
#include "media/render_target_direct3d.h"
#include "media/resource_buffer.h"
#include "media/shader_resource.h"
#include "media/text_resources.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Resource {

namespace {

// Index of the transition pixel shader in the shader list and of the sampler state used for it.
constexpr size_t TransitionShader = 23;
constexpr size_t ClampSampler = 1;

// path indexes the paths given to load, scale is the figure's size at progress 1 relative to the
// frame, kind the Transition kind.
struct Builtin {
    const wchar_t* name;
    int path;
    float scale;
    int kind;
};
// The circle grown by √2 passes through the frame's corners; the diamond grown by 2 covers it.
constexpr Builtin Builtins[] = {
    {L"ワイプ(円)", PathCircle, 1.4142135f, Transition::Figure},
    {L"ワイプ(四角)", PathDiamond, 2.0f, Transition::Figure},
    {L"ワイプ(時計)", PathSquare, 1.0f, Transition::Clock},
    {L"ワイプ(横)", PathSquare, 1.0f, Transition::Horizontal},
    {L"ワイプ(縦)", PathSquare, 1.0f, Transition::Vertical},
    {L"ワイプ(星型)", PathStar, 3.0f, Transition::Figure},
    {L"ワイプ(ハート)", PathHeart, 2.2f, Transition::Figure},
};

// The texture's contents start undefined, so each new mask is cleared to the given colour before
// anything else uses it.
std::shared_ptr<Media::ResourceBuffer> newMask(uint32_t width, uint32_t height, const float (&colour)[4]) {
    auto mask = std::make_shared<Media::ResourceBuffer>(width, height, Media::Direct3DService::Get().pixelFormat,
                                                        Platform::Gpu::TextureContents::Undefined);
    mask->clear(colour);
    return mask;
}

std::shared_ptr<Media::ImageBuffer> readImage(const std::wstring& path) {
    // When the readImage hook is set it replaces the image service; otherwise a missing service or
    // a failed load gives null, a failed load also logging a warning.
    auto& hook = transitionCores().readImage;
    if (hook)
        return hook(path);
    auto* images = System::Singleton<Media::ImageService>::instance();
    if (!images)
        return nullptr;
    try {
        return images->loadFromFile(path.c_str());
    } catch (const std::exception& e) {
        System::Log::warn("Resource::Transition::createImageMask", "%s", e.what());
        return nullptr;
    }
}

} // namespace

TransitionCores& transitionCores() {
    static TransitionCores cores;
    return cores;
}

std::shared_ptr<Media::ResourceBuffer> Transition::createMask(uint32_t width, uint32_t height, float progress,
                                                              int32_t blur, bool keepAspect) const {
    // An empty size gives no mask; an entry without a path is an image entry.
    if (width == 0 || height == 0)
        return nullptr;
    if (!path)
        return createImageMask(width, height, progress, blur, keepAspect);
    if (kind == Figure)
        return createFigureMask(width, height, progress, blur, keepAspect);
    const float opaque[4] = {0, 0, 0, 1};
    auto mask = newMask(width, height, opaque);
    auto& cores = transitionCores();
    const float w = static_cast<float>(mask->width), h = static_cast<float>(mask->height);
    switch (kind) {
    case Clock:
        // Keeps the sector from twelve o'clock clockwise through progress × 360°.
        cores.angleClip(*mask, 90.0f, (1.0f - progress) * -360.0f, 0.0f, 0.0f, blur, false);
        break;
    case Horizontal:
        // The edge moves by (progress − 0.5) × width: for a 1920-wide mask it is at −960 at
        // progress 0, −480 at 0.25 and +960 at 1. Vertical does the same with the height.
        cores.lineClip(*mask, -90.0f, 0, (progress - 0.5f) * w, 0.0f, blur);
        break;
    case Vertical:
        cores.lineClip(*mask, 0.0f, 0, 0.0f, (progress - 0.5f) * h, blur);
        break;
    // Any other kind returns the mask fully opaque.
    default:
        break;
    }
    return mask;
}

std::shared_ptr<Media::ResourceBuffer> Transition::createFigureMask(uint32_t width, uint32_t height, float progress,
                                                                    int32_t blur, bool keepAspect) const {
    const float transparent[4] = {0, 0, 0, 0};
    auto mask = newMask(width, height, transparent);
    const float w = static_cast<float>(mask->width), h = static_cast<float>(mask->height);
    // The figure grows linearly with progress; keepAspect uses the longer side for both axes. E.g.
    // 1920 × 1080 at progress 0.5 with scale √2 gives 1357.6 × 1357.6, or 1357.6 × 763.7 without
    // keepAspect.
    float sizeX = progress * scale * w, sizeY = progress * scale * h;
    if (keepAspect)
        sizeX = sizeY = progress * scale * std::max(w, h);
    // At progress 0 or below nothing is drawn and the mask stays transparent. The figure's box is
    // centred: the 1357.6-wide box above starts (1920 − 1357.6) / 2 = 281.2 from the left.
    if (sizeX > 0 && sizeY > 0) {
        std::unique_ptr<Media::RenderTargetDirect3D> surface = mask->getSurface();
        // The scope brackets the drawing on the mask's surface; scope.end closes it before the
        // mask is blurred or returned.
        Media::RenderTargetDirect3D::DrawScope scope(*surface);
        Platform::Ref<Platform::Brush> white(ColorBrush::create(&surface->target(), {1, 1, 1, 1}));
        Platform::Ref<Platform::PathGeometry> geometry(
            path->createPathGeometry((w - sizeX) / 2, (h - sizeY) / 2, sizeX, sizeY));
        surface->target().fillGeometry(*geometry, *white);
        scope.end();
    }
    // Only a positive blur gives a blurred copy; otherwise the sharp mask is returned.
    if (blur <= 0)
        return mask;
    return transitionCores().blur(mask, blur);
}

std::shared_ptr<Media::ResourceBuffer> Transition::createImageMask(uint32_t width, uint32_t height, float progress,
                                                                   int32_t blur, bool keepAspect) const {
    std::shared_ptr<Media::ImageBuffer> image = readImage(file);
    // A missing image or one with no pixels gives no mask.
    if (!image || image->width <= 0 || image->height <= 0)
        return nullptr;
    const int32_t yuv[2] = {0, 0};
    Media::ResourceBuffer source(*image, yuv);
    auto mask = std::make_shared<Media::ResourceBuffer>(width, height, Media::Direct3DService::Get().pixelFormat,
                                                        Platform::Gpu::TextureContents::Undefined);

    // The brightness window [l - h, l + h] moves from above every value (nothing shown) at progress 0
    // to below every value (all shown) at 1.
    const float half = static_cast<float>(blur + 16) / 384.0f;
    // E.g. blur 0: half = 16/384 ≈ 0.042. At progress 0 level is 1.042, a window of [1, 1.083]; at
    // 1 level is −0.042, a window of [−0.083, 0]. A larger blur widens the window: blur 176 gives
    // half = 0.5.
    const float level = 1.0f - (2.0f * half + 1.0f) * progress + half;
    float block[4] = {level - half, level + half, 1.0f, 1.0f};
    if (keepAspect) {
        // The image keeps its proportions and is cropped to fill the frame.
        const double r = (static_cast<double>(height) * image->width) / (static_cast<double>(width) * image->height);
        if (r >= 1)
            block[2] = static_cast<float>(1.0 / r);
        else
            block[3] = static_cast<float>(r);
    }
    auto& lists = ShaderLists::current();
    // The four floats go into the shader's small constant buffer and are uploaded before the draw.
    std::memcpy(lists.shaders.smallConstantData.bytes, block, sizeof(block));
    lists.shaders.updateSmallConstant();
    auto& d3d = Media::Direct3DService::Get();
    auto* sampler = lists.samplerStates[ClampSampler].createResource();
    // Sampler slot 0 is only rebound when the cached binding differs; the cache is updated so the
    // next draw with the same sampler skips the call.
    if (d3d.bindingCache().sampler != sampler) {
        Platform::Gpu::SamplerState* samplers[] = {sampler};
        d3d.context()->psSetSamplers(0, 1, samplers);
        d3d.bindingCache().sampler = sampler;
    }
    // The shader writes the mask from the source picture, which is local and released at return.
    lists.shaders.pixelShaders[TransitionShader].draw(*mask, source, lists.shaders.smallConstant.buffer.get(),
                                                      nullptr);
    return mask;
}

TransitionList::TransitionList() : choices_(std::make_shared<Effect::SelectSharedList>()) {}

void TransitionList::load(const std::vector<PathData>& paths, const std::wstring& folder) {
    // Built-ins come first, so their indices 0 to 6 match the keys of builtinChoices; paths.at
    // throws when paths holds too few entries for a built-in's index. Image entries follow, named
    // by file stem, with no path and scale 1.
    for (const Builtin& b : Builtins)
        entries_.push_back({b.name, &paths.at(static_cast<size_t>(b.path)), b.scale, L"", b.kind});
    for (const auto& entry : System::File::findFiles(folder + L"/*.png"))
        entries_.push_back({System::FileName::getStem(entry.path), nullptr, 1.0f, entry.path, Transition::Figure});
    // The names are final now: the choice list may point to them.
    for (size_t i = 0; i < entries_.size(); ++i)
        choices_->add(static_cast<int32_t>(i), entries_[i].name.c_str());
}

const std::shared_ptr<Effect::SelectSharedList>& TransitionList::builtinChoices() {
    // Made once, at the first call, and shared by every caller.
    static const std::shared_ptr<Effect::SelectSharedList> list = [] {
        auto names = std::make_shared<Effect::SelectSharedList>();
        int32_t key = 0;
        for (const Builtin& b : Builtins)
            names->add(key++, b.name);
        return names;
    }();
    return list;
}

} // namespace Resource
