#pragma once
// The group controls of the category "オブジェクト制御": control objects that act on the objects of
// the following "対象レイヤー数" layers (0: every following layer) as one body.
//
// "グループ制御" moves, rotates and scales the objects in its range as one body: its controlVideo
// computes a world matrix (its own transform, then the enclosing group's) and a projection centred
// on the top group's position, which the output views of the objects in range apply. A group is
// flat while it keeps its objects in the screen plane (100 % scale, no Z, no rotation), and inside
// a group that is not flat no group is. Its position is dragged in the preview like an output's,
// by an anchor at its point in the space of the enclosing group.
//
// "グループ制御(音声)" sets the volume and balance of the audio objects in its range: its
// controlAudio computes a gain pair from "音量" and "左右" times the gains of the audio group that
// encloses it, and the audio outputs multiply each object's gains by those of its innermost group.
//
// The render section writes the enclosing group's layer into the state and names the enclosing
// group in the context (context.audioGroup) before the control's task runs; groups above it have
// already run for the frame, so nested groups multiply all the way up.
//
// Threads: controlAudio runs on the audio object worker before the tasks of the objects in range,
// which read the gains on that same thread.

#include "effect/anchor_effect.h"
#include "effect/builtin_names.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effect/output_view.h"
#include "render/control_state.h"

namespace Effect {

class GroupControl : public MoveEffect, public Render::GroupControlState, public GroupControlMatrices {
public:
    static constexpr const wchar_t* Name = BuiltinName::GroupControl;
    GroupControl();

    void controlVideo(Render::RenderingObject& context) override;
    void drawAnchors(Render::RenderingObject& context, const std::shared_ptr<EffectBase>& entry, int width,
                     int height) override;
    std::array<float, 4> getAnchorPosition(Render::RenderingObject& context, double time) override;
    EffectItem* getLayerRange() override { return &layerRange; }
    std::shared_ptr<EffectBase> create() override;
    const Matrix& getGroupTransformMatrix() const override { return world; }
    const Matrix& getGroupProjectionMatrix() const override { return projection; }
    bool isGroupFlat() const override { return flat; }

    // Rz · Ry · Rx · S · T of the items at the context (row vectors).
    Matrix localMatrix(Render::RenderingObject& context) const;
    // 100 % scale and no Z or rotation at the context.
    bool isOwnFlat(Render::RenderingObject& context) const;
    // The view the group's point is placed in: the enclosing group and camera of the context, no
    // placement of its own.
    static OutputView anchorBaseView(Render::RenderingObject& context);

    EffectItemNumber x{items, L"X", 0, -100000, 100000, 0.01};
    EffectItemNumber y{items, L"Y", 0, -100000, 100000, 0.01};
    EffectItemNumber z{items, L"Z", 0, -100000, 100000, 0.01};
    EffectItemNumberGroup xyz{items, L"Group", {&x, &y, &z}};
    EffectItemNumber rotationX{items, L"X軸回転", 0, -3600, 3600, 0.01};
    EffectItemNumber rotationY{items, L"Y軸回転", 0, -3600, 3600, 0.01};
    EffectItemNumber rotationZ{items, L"Z軸回転", 0, -3600, 3600, 0.01};
    EffectItemNumber scale{items, L"拡大率", 100, 0, 10000, 0.001};
    EffectItemLayerRange layerRange{items, L"対象レイヤー数", 0, 0, 1000};

    // Results of the last controlVideo (the frame being rendered).
    Matrix world = Matrix::identity();
    Matrix projection = Matrix::identity();
    bool flat = true;
};

class GroupAudioControl : public EffectBase, public Render::GroupAudioControlState {
public:
    static constexpr const wchar_t* Name = BuiltinName::GroupAudioControl;
    GroupAudioControl();

    void controlAudio(Render::RenderingObject& context) override;
    EffectItem* getLayerRange() override { return &layerRange; }
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber volume{items, L"音量", 100, 0, 1000, 0.01};
    EffectItemNumber pan{items, L"左右", 0, -100, 100, 0.01};
    EffectItemLayerRange layerRange{items, L"対象レイヤー数", 0, 0, 1000};
};

} // namespace Effect
