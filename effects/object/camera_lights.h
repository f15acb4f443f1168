#pragma once
// The effects of the category "カメラ制御" that feed a camera's drawing: the directional and ambient
// lights and the light bloom (camera filters, run from the camera's chain at its setup and finish),
// and the material and camera options (video filters on the objects in a camera's range that set
// the shine, culling and orientation of their output view).
//
// The lights append their records to the light list of the frame being rendered (a new frame
// starts with an empty list; the cameras of one frame share it), each with an empty shadow-map slot.
// Threads: preInputVideo and controlVideo on the render workers within one camera's setup and
// finish; notifyEvent and updateItemState on the UI thread inside an edit.

#include "effect/builtin_names.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effect/output_view.h"
#include "effects/filter/filter_effect.h"
#include "media/direct3d_service.h"
#include "media/shader.h"

namespace Media {
struct LightSource;
}

namespace Effect {

class CameraLight : public EffectBase {
public:
    static constexpr const wchar_t* Name = BuiltinName::CameraLight;
    CameraLight();

    void preInputVideo(Render::RenderingObject& context) override;
    bool notifyEvent(EffectEvent& event) override;
    void updateItemState() override;
    std::shared_ptr<EffectBase> create() override;
    // The record this light registers at the context's time.
    Media::LightSource lightRecord(Render::RenderingObject& context) const;
    // (0, 0, -1) turned by Rx(-latitude), Ry(-longitude), Rz(tilt), normalised.
    static Float3 direction(double latitude, double longitude, double tilt);

    EffectItemNumber latitude{items, L"緯度", 0, -3600, 3600, 0.01};
    EffectItemNumber longitude{items, L"経度", 0, -3600, 3600, 0.01};
    EffectItemNumber tilt{items, L"傾き", 0, -3600, 3600, 0.01};
    EffectItemNumber brightness{items, L"明るさ", 50, 0, 200, 0.01};
    EffectItemColor color{items, L"色", 0xFFFFFF};
    EffectItemCheck shadow{items, L"影を付ける", true};
    EffectItemInteger shadowRange{items, L"影の範囲", 20000, 1000, 100000};
};

class CameraLightAmbient : public EffectBase {
public:
    static constexpr const wchar_t* Name = BuiltinName::CameraLightAmbient;
    CameraLightAmbient();

    void preInputVideo(Render::RenderingObject& context) override;
    std::shared_ptr<EffectBase> create() override;
    Media::LightSource lightRecord(Render::RenderingObject& context) const;

    EffectItemNumber brightness{items, L"明るさ", 50, 0, 200, 0.01};
    EffectItemColor color{items, L"色", 0xFFFFFF};
};

// The bloom's box sums along x and along y, with the block {range int, divive float}.
struct CameraLightBloomResource {
    CameraLightBloomResource();
    Media::PixelShader horizontal;
    Media::PixelShader vertical;
    Media::ConstantBufferCommon constants;
};

class CameraLightBloom : public CommonResourceEffect<EffectBase, CameraLightBloomResource> {
public:
    using CommonResource = CameraLightBloomResource;
    static constexpr const wchar_t* Name = BuiltinName::CameraLightBloom;
    CameraLightBloom();

    // The over-bright parts of the camera frame, blurred at four widths, added back to it.
    void controlVideo(Render::RenderingObject& context) override;
    std::shared_ptr<EffectBase> create() override;
    // The blur radii of a spread r: r/16 twice, then r/8, r/4, r/2 (integer division).
    static std::array<int32_t, 5> radii(int32_t spread);

    EffectItemNumber strength{items, L"強さ", 100, 0, 500, 0.1};
    EffectItemNumber spread{items, L"拡散", 400, 0, 2000, 1};
};

class MaterialSetting : public EffectBase {
public:
    static constexpr const wchar_t* Name = BuiltinName::MaterialSetting;
    MaterialSetting();
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber gloss{items, L"光沢度", 70, 0, 100, 1};
};

class CameraOption : public EffectBase {
public:
    static constexpr const wchar_t* Name = BuiltinName::CameraOption;
    CameraOption();
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemSelect orientation;
    EffectItemCheck hideBack{items, L"裏面を表示しない", false};
};

} // namespace Effect
