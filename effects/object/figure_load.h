#pragma once
// "図形": the input that draws a figure of the figure list ("背景", "円", "四角形", ... and the SVG
// files of "%Figure%") or an SVG file given directly, at the size and aspect of its items, in the
// item colour (or the script's override colour), filled or as an outline. The last picture of a
// list figure is kept and copied while the values it was drawn from stay the same.
//
// Threads: inputVideo on the video object worker (the figure list and the SVG drawing lock their
// 2-D drawing themselves); events on the UI thread inside an edit.

#include "effect/builtin_names.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "effect/effect_item_media.h"
#include "effect/effect_item_number.h"
#include "effects/object/kept_picture.h"

#include <array>
#include <cstdint>

namespace Resource {
class FigureList;
}

namespace Effect {

class FigureLoad : public EffectBase {
public:
    static constexpr const wchar_t* Name = BuiltinName::FigureLoad;
    // figures: null for the resource service's list (an empty one while there is no service).
    explicit FigureLoad(const Resource::FigureList* figures = nullptr);

    Image inputVideo(Render::RenderingObject& context) override;
    const wchar_t* getDisplayName() override;
    bool notifyEvent(EffectEvent& event) override;
    bool acceptsFile(Edit::Object& object, const std::wstring& path) override;
    std::shared_ptr<EffectBase> create() override;

    // The picture's size for "サイズ" s and "縦横比" r (percent): the aspect narrows the width for
    // r > 0 and the height for r < 0.
    static void pictureSize(float s, float r, float& width, float& height);

    EffectItemFigureSelect figure;
    EffectItemNumber size{items, L"サイズ", 100, 0, 4000, 1};
    EffectItemNumber aspect{items, L"縦横比", 0, -100, 100, 0.01};
    EffectItemNumber lineWidth{items, L"ライン幅", 4000, 0, 4000, 1};
    EffectItemColor color{items, L"色", 0xffffff};
    EffectItemCheck roundCorners{items, L"角を丸くする", false};

    // Pictures drawn (not copied from the kept one) by every figure input of the process.
    static uint64_t picturesDrawn();

private:
    struct Drawn {
        int32_t index;
        int width, height, sceneWidth, sceneHeight;
        std::array<float, 4> colour;
        float lineWidth;
        bool round;
        bool operator==(const Drawn&) const = default;
    };

    const Resource::FigureList* figures_;
    KeptPicture<Drawn> kept_;
};

} // namespace Effect
