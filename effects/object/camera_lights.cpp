/*
 * Implements the camera-control effects. The directional and ambient lights each build a
 * Media::LightSource from their items and append it to the target frame in preInputVideo. The
 * bloom post-processes the camera frame in controlVideo: it keeps the pixels past a white
 * threshold in a scratch buffer, blurs that buffer repeatedly in place with the shared box-sum
 * shaders, and after each of the later blurs blends it onto the frame. The material and
 * camera-option filters only write fields of the context's output view and pass the image through
 * unchanged.
 */
#include "effects/object/camera_lights.h"

#include "core/choice_lists.h"
#include "edit/update_section.h"
#include "effect/effect_block.h"
#include "effects/object/draw_state.h"
#include "effects/object/shaders/bloom_horizontal_ps.spv.h"
#include "effects/object/shaders/bloom_vertical_ps.spv.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "media/shader_resource.h"
#include "render/rendering_object.h"

#include <cmath>
#include <cstring>

namespace Effect {

namespace {

constexpr const wchar_t* Category = L"カメラ制御";
constexpr float DegreeToRadian = 0.017453292f;

// Built once on the first call; the same list is handed to every CameraOption.
std::shared_ptr<SelectSharedList> orientationList() {
    static const auto list = SelectSharedList::fromChoices(System::Table::objectOrientationChoices());
    return list;
}

// Without a target frame the light is dropped. Each light also pushes an empty shadow-map entry,
// so lights and shadowMaps grow in step.
void registerLight(Render::RenderingObject& context, const Media::LightSource& light) {
    Media::RenderBuffer* frame = context.outputView.target;
    if (!frame)
        return;
    frame->lights.push_back(light);
    frame->shadowMaps.emplace_back();
}

} // namespace

// ---- 並行光源(カメラ制御) ----

CameraLight::CameraLight() : EffectBase(Name, KindFilter, MediaCamera) {
    category = Category;
    shadow.notify = 1;
}

// Angles are in degrees, and latitude and longitude turn the opposite way from tilt. With all
// three zero the result is (0, 0, -1). A zero-length result comes back as the zero vector instead
// of being divided by zero.
Float3 CameraLight::direction(double latitude, double longitude, double tilt) {
    const float a = -static_cast<float>(latitude) * DegreeToRadian;
    const float b = -static_cast<float>(longitude) * DegreeToRadian;
    const float c = static_cast<float>(tilt) * DegreeToRadian;
    const Matrix turn = Matrix::rotationX(a) * Matrix::rotationY(b) * Matrix::rotationZ(c);
    const auto v = turn.transform({0, 0, -1});
    // transform() adds the translation row, which is zero here; w stays 1.
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length == 0)
        return {0, 0, 0};
    return {v[0] / length, v[1] / length, v[2] / length};
}

// Brightness is a percentage k: at 50 the colour is halved and col[3] is 0.5, and from 100 upwards
// col[3] is 0. Type 2 marks a light with shadow and type 1 one without. pos carries the direction,
// and range and depth both take the shadow range.
Media::LightSource CameraLight::lightRecord(Render::RenderingObject& context) const {
    const float k = static_cast<float>(brightness.getValue(context) / 100.0);
    const auto rgb = color.getColorF(&context);
    const Float3 d = direction(latitude.getValue(context), longitude.getValue(context), tilt.getValue(context));
    Media::LightSource light{};
    light.type = shadow.value ? 2 : 1;
    light.pos[0] = d.x, light.pos[1] = d.y, light.pos[2] = d.z;
    light.col[0] = rgb.r * k, light.col[1] = rgb.g * k, light.col[2] = rgb.b * k;
    light.col[3] = std::max(1 - k, 0.0f);
    light.range = static_cast<float>(shadowRange.value);
    light.depth = static_cast<float>(shadowRange.value);
    return light;
}

void CameraLight::preInputVideo(Render::RenderingObject& context) { registerLight(context, lightRecord(context)); }

// Only item changes are claimed. They flag the section to rebuild its settings and to refresh its
// time, colour and text windows.
bool CameraLight::notifyEvent(EffectEvent& event) {
    if (event.kind != EffectEvent::ItemChanged)
        return false;
    if (event.section) {
        event.section->settingRebuild = true;
        event.section->timeWindow = true;
        event.section->colorWindow = true;
        event.section->textWindow = true;
    }
    return true;
}

// The shadow range control is shown only while the shadow check is on.
void CameraLight::updateItemState() { shadowRange.showControl = shadow.value ? 1 : 0; }

std::shared_ptr<EffectBase> CameraLight::create() { return makeEffect<CameraLight>(); }

// ---- 環境光(カメラ制御) ----

CameraLightAmbient::CameraLightAmbient() : EffectBase(Name, KindFilter, MediaCamera) { category = Category; }

// Type 0 with no direction; col[3] stays 0 whatever the brightness.
Media::LightSource CameraLightAmbient::lightRecord(Render::RenderingObject& context) const {
    const float k = static_cast<float>(brightness.getValue(context) / 100.0);
    const auto rgb = color.getColorF(&context);
    Media::LightSource light{};
    light.type = 0;
    light.col[0] = rgb.r * k, light.col[1] = rgb.g * k, light.col[2] = rgb.b * k;
    light.col[3] = 0;
    return light;
}

void CameraLightAmbient::preInputVideo(Render::RenderingObject& context) {
    registerLight(context, lightRecord(context));
}

std::shared_ptr<EffectBase> CameraLightAmbient::create() { return makeEffect<CameraLightAmbient>(); }

// ---- ライトブルーム(カメラ制御) ----

CameraLightBloomResource::CameraLightBloomResource() {
    horizontal.loadFromMemory(Shader::Code::bloom_horizontal_ps);
    vertical.loadFromMemory(Shader::Code::bloom_vertical_ps);
    // The 16 bytes hold the blur block: one int range, one float divive and two floats of padding.
    Media::ConstantBufferCommon::create(constants.buffer, nullptr, 16);
}

CameraLightBloom::CameraLightBloom() : CommonResourceEffect(Name, KindFilter, MediaCamera) { category = Category; }

// For r = 400 this gives {25, 25, 50, 100, 200}. Below 16 the first two radii are 0, and their
// blurs are skipped.
std::array<int32_t, 5> CameraLightBloom::radii(int32_t r) { return {r / 16, r / 16, r / 8, r / 4, r / 2}; }

void CameraLightBloom::controlVideo(Render::RenderingObject& context) {
    Media::RenderBuffer* frame = context.outputView.target;
    if (!frame)
        return;
    // Nothing is drawn when the strength, or the spread in pixels, is zero or negative.
    const float k = static_cast<float>(strength.getValue(context) / 100.0);
    const int32_t r = Filter::pixels(spread.getValue(context));
    if (k <= 0 || r <= 0)
        return;
    auto& lists = Resource::ShaderLists::current();
    auto& shaders = lists.shaders;
    auto& d3d = Media::Direct3DService::Get();
    CommonResource& resource = common();
    const auto width = static_cast<uint32_t>(frame->width), height = static_cast<uint32_t>(frame->height);

    // Only light above full white survives the bright pass.
    Media::ResourceBuffer bright(width, height);
    const float threshold[4] = {1, 1, 1, 0};
    std::memcpy(shaders.smallConstantData.bytes, threshold, sizeof(threshold));
    shaders.updateSmallConstant();
    Platform::Gpu::Buffer* small[] = {shaders.smallConstant.buffer.get()};
    d3d.context()->psSetConstantBuffers(0, 1, small);
    shaders.pixelShaders[20].draw(bright, *frame);

    Media::ResourceBuffer temporary(width, height);
    // Weight of each blend back onto the frame: spread 400 at strength 100 gives 400 * 1 / 800 =
    // 0.5.
    const float s = static_cast<float>(r) * k / 800.0f;
    const float factor[4] = {s, s, s, s};
    auto* add = lists.blendStates[14].createResource();
    // One blur of radius n runs horizontally from bright into temporary, then vertically back into
    // bright, each pass averaging 2n + 1 pixels; n = 25 divides by 51.
    auto blur = [&](int32_t n) {
        if (n == 0)
            return;
        struct {
            int32_t range;
            float divive;
            float reserved[2];
        } block{n, 1.0f / static_cast<float>(2 * n + 1), {0, 0}};
        Filter::uploadConstants(resource.constants, &block);
        Filter::pixelPass(resource.horizontal, temporary, &bright, resource.constants.buffer.get());
        Filter::pixelPass(resource.vertical, bright, &temporary, resource.constants.buffer.get());
    };
    const auto steps = radii(r);
    // The first blur only softens bright. Each later blur widens it further, because it works on
    // the already blurred buffer, and is followed by a blend of bright onto the frame with factor
    // and blend state 14, four times in all.
    blur(steps[0]);
    for (size_t i = 1; i < steps.size(); ++i) {
        blur(steps[i]);
        shaders.pixelShaders[2].draw(*frame, bright, factor, add);
    }
}

std::shared_ptr<EffectBase> CameraLightBloom::create() { return makeEffect<CameraLightBloom>(); }

// ---- 材質設定, カメラ制御オプション ----

MaterialSetting::MaterialSetting() : EffectBase(Name, KindFilter, MediaVideo) { category = Category; }

EffectBase::Image MaterialSetting::filterVideo(Render::RenderingObject& context, const Image& image) {
    // Gloss 70 sets a shine of 0.7; the image passes through unchanged.
    context.outputView.shine = static_cast<float>(gloss.getValue(context) / 100.0);
    return image;
}

std::shared_ptr<EffectBase> MaterialSetting::create() { return makeEffect<MaterialSetting>(); }

CameraOption::CameraOption()
    : EffectBase(Name, KindFilter, MediaVideo),
      orientation(items, L"オブジェクトの向き", 0, orientationList()) {
    category = Category;
}

EffectBase::Image CameraOption::filterVideo(Render::RenderingObject& context, const Image& image) {
    // Back-face culling follows the check, and orientation takes the selected index of the list.
    context.outputView.culling = hideBack.value != 0;
    context.outputView.orientation = orientation.selected;
    return image;
}

std::shared_ptr<EffectBase> CameraOption::create() { return makeEffect<CameraOption>(); }

} // namespace Effect
