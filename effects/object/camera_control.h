#pragma once
// "カメラ制御": a control object that looks at the objects of the following layers through a
// perspective camera (eye, target, tilt about the line of sight, view angle). Its first controlVideo
// of a frame (no camera in the context) sets the camera up: it runs the camera chain's pre-input
// step (lights register, camera scripts may rewrite the record) and builds the camera matrix
// V · T · P that the object drawing uses for every object in its range. Its second controlVideo
// (the camera set in the context, after those objects) finishes: light pass, guide lines (preview
// renders), transparency composition, depth blur, then the camera chain's control step (bloom).
//
// In preview renders it offers anchors to move the eye, orbit it about the target and switch the
// free view, in which the range is seen through the scene's own free camera (Edit::Scene's
// cameraView, key "display.camera").
//
// Threads: both controlVideo calls run as object tasks on the video object worker in render order;
// the per-instance camera state written by the setup is read by the deferred object draws and the
// finish of the same frame on that thread. Anchor events run on the UI thread inside an edit.

#include "effect/anchor_effect.h"
#include "effect/builtin_names.h"
#include "effect/effect_item.h"
#include "effect/effect_item_media.h"
#include "effect/effect_item_number.h"
#include "effects/filter/filter_effect.h"
#include "effect/camera_view.h"
#include "effects/object/output_shader_effect.h"
#include "media/direct3d_service.h"
#include "media/shader.h"

#include <functional>

namespace Effect {

// The guide shaders with their 16-byte colour block, and the light pass's 912-byte block.
struct CameraControlResource {
    CameraControlResource();
    Media::VertexShader guideVertex;
    Media::PixelShader guidePixel;
    Media::ConstantBufferCommon guideConstant;
    Media::ConstantBufferCommon lightConstant;
};

// A render setting the camera reads (section "Render.video": "CameraGrid", "CameraFreeView") through
// the render engine's hook; fallback while no engine runs.
int cameraRenderSetting(const char* key, int fallback);

class CameraControl : public CommonResourceEffect<MoveEffect, CameraControlResource>,
                      public OutputShaderEffect,
                      public CameraControlMatrices {
public:
    using CommonResource = CameraControlResource;
    static constexpr const wchar_t* Name = BuiltinName::CameraControl;
    // Section index of the free-view switch anchor.
    static constexpr int32_t FreeViewAnchor = 200000001;

    CameraControl();

    void controlVideo(Render::RenderingObject& context) override;
    OutputView& getOutputView(OutputView& view, Render::RenderingObject& context) override;
    void collectAnchors(Render::RenderingObject& context, int width, int height) override;
    bool anchorEvent(Anchor::AnchorEvent& event) override;
    EffectItem* getLayerRange() override { return &layerRange; }
    std::shared_ptr<EffectBase> create() override;
    void drawAnchors(Render::RenderingObject& context, const std::shared_ptr<EffectBase>& entry, int width,
                     int height) override;
    std::array<float, 4> getAnchorPosition(Render::RenderingObject& context, double time) override;

    // CameraControlMatrices: the last setup's camera matrix and target point.
    const Matrix& getCameraViewProjectionMatrix() const override { return cameraMatrix; }
    Float3 getCameraTargetPoint() const override { return targetPoint; }

    // The camera control on top of an object, or null.
    static CameraControl* find(const Edit::Object* object);
    // The eye of the record in use (the free camera's in the free view).
    Float3 eyePosition() const;

    // The target at the context's time: relative to the eye when "目標レイヤー" names the camera's
    // own layer without movement, else the target layer's object (or the origin) plus the offsets.
    Float3 targetAt(Render::RenderingObject& context, const Float3& eye);
    // F: 1024 for a view angle of 0 or below, else (height / 2) / tan(angle / 2).
    static float focalLength(double viewAngle, int32_t height);
    // The camera matrix V · T · P of a record for a w × h target; view receives V · T.
    static Matrix cameraMatrixOf(const CameraView& record, int32_t width, int32_t height, Matrix* view = nullptr);
    // The four corner rays of the finish (top-left, top-right, bottom-right, bottom-left).
    static std::array<Float3, 4> cornerRays(const CameraView& record, int32_t width, int32_t height);

    // Orbit drag (anchor event 4), on the items or, in the free view, on the scene's free camera.
    void orbitDrag(Anchor::AnchorEvent& event);

    EffectItemNumber x{items, L"X", 0, -100000, 100000, 0.01};
    EffectItemNumber y{items, L"Y", 0, -100000, 100000, 0.01};
    EffectItemNumber z{items, L"Z", -1024, -100000, 100000, 0.01};
    EffectItemNumberGroup eyeGroup{items, L"Group", {&x, &y, &z}};
    EffectItemNumber targetX{items, L"目標X", 0, -100000, 100000, 0.01};
    EffectItemNumber targetY{items, L"目標Y", 0, -100000, 100000, 0.01};
    EffectItemNumber targetZ{items, L"目標Z", 0, -100000, 100000, 0.01};
    EffectItemNumberGroup targetGroup{items, L"Group2", {&targetX, &targetY, &targetZ}};
    EffectItemLayerObject targetLayer{items, L"目標レイヤー", 0, 0, 1000};
    EffectItemLayerObject focusLayer{items, L"焦点レイヤー", 0, 0, 1000};
    EffectItemNumber tilt{items, L"傾き", 0, -3600, 3600, 0.01};
    EffectItemNumber depthBlur{items, L"深度ぼけ", 0, 0, 20, 0.01};
    EffectItemNumber viewAngle{items, L"視野角", 0, 0, 120, 0.01};
    EffectItemLayerRange layerRange{items, L"対象レイヤー数", 0, 0, 1000};

    // Per-frame state: written by the setup, read by the draws and the finish.
    CameraView camera;          // this camera's record (camera scripts may rewrite it at the setup)
    Matrix cameraMatrix = Matrix::identity();
    Matrix viewMatrix = Matrix::identity();  // V · T of the record in use
    Float3 direction{0, 0, 1};
    Float3 targetPoint;
    bool freeView = false;
    std::array<float, 4> axisPoint{};
    int32_t width = 0, height = 0;  // of the target at the setup

private:
    void setup(Render::RenderingObject& context);
    void finish(Render::RenderingObject& context);
    const CameraView& recordInUse(const Render::RenderingObject& context) const;
    // Guide lines into the frame and the camera buffers (preview renders only).
    void drawGuides(Render::RenderingObject& context);
    const CameraView* sceneCamera_ = nullptr;
};

} // namespace Effect
