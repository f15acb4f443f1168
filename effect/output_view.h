#pragma once
// An object's placement in the frame and the 4 x 4 matrices made from it: the object's own matrix,
// the plain projection of a picture without camera, the matrices of an enclosing group control or
// camera control, and the light projection of the shadow pass.
//
// Matrices are single-precision floats in row-major order applied to row vectors (a point p becomes
// p x M), so A x B applies A first. Angles are degrees. The matrix functions are pure: they read the
// view and the control effects it points to and change nothing; any thread may call them while the
// objects they point to are held (a render holds the shared edit lock).

#include <array>
#include <cstdint>
#include <memory>

namespace Edit {
class Object;
}
namespace Media {
class RenderBuffer;
}
namespace Platform::Gpu {
class SamplerState;
}

namespace Effect {

struct Float3 {
    float x = 0;
    float y = 0;
    float z = 0;
};

struct Matrix {
    std::array<std::array<float, 4>, 4> m{};

    static Matrix identity();
    static Matrix translation(float x, float y, float z);
    static Matrix scaling(float x, float y, float z);
    // Left-handed rotations by an angle in radians.
    static Matrix rotationX(float angle);
    static Matrix rotationY(float angle);
    static Matrix rotationZ(float angle);
    // The left-handed view matrix of an eye looking along direction with the given up vector.
    static Matrix lookTo(const Float3& eye, const Float3& direction, const Float3& up);

    Matrix operator*(const Matrix& other) const;
    // The inverse (general 4 x 4, by cofactors); a singular matrix gives the zero matrix.
    Matrix inverse() const;
    Matrix transposed() const;
    // The point (x, y, z, 1) times this matrix, before any division by w.
    std::array<float, 4> transform(const Float3& point) const;
    bool operator==(const Matrix&) const = default;
};

}  // namespace Effect

namespace Media {

// The shift of a layer with an integer offset: identity with the clip-space translation
// (2x / w, -2y / h, 0) for a scene of w x h pixels, followed by the offset itself.
struct LayerMatrix {
    Effect::Matrix matrix;
    int32_t x = 0;
    int32_t y = 0;

    static std::shared_ptr<LayerMatrix> create(int32_t x, int32_t y, int32_t sceneWidth, int32_t sceneHeight);
};

} // namespace Media

namespace Effect {

// What the matrices read of the control effects an output view points to. The group control and
// camera control effects implement these; the matrices find them as the top effect of the view's
// group or camera object.
class GroupControlMatrices {
public:
    virtual const Matrix& getGroupTransformMatrix() const = 0;
    virtual const Matrix& getGroupProjectionMatrix() const = 0;
    // Whether the group keeps its objects in the screen plane (and so does every group around it).
    virtual bool isGroupFlat() const { return false; }

protected:
    ~GroupControlMatrices() = default;
};

class CameraControlMatrices {
public:
    virtual const Matrix& getCameraViewProjectionMatrix() const = 0;
    virtual Float3 getCameraTargetPoint() const = 0;

protected:
    ~CameraControlMatrices() = default;
};

// The light of the camera pass's shadow maps: where it stands relative to the camera's target and
// the box its projection covers.
struct LightProjection {
    Float3 offset;
    float range = 1;
    float depth = 1;
};

class OutputView {
public:
    // Converts degrees to radians as the drawing code does (pi / 180 as a float).
    static constexpr float DegreeToRadian = 0.017453292f;

    Float3 position;                        // pixels; y down, z away from the viewer
    Float3 rotation;                        // degrees about X, Y and Z
    Float3 scale{1, 1, 1};                  // 1 = 100 %
    Float3 centre;                          // pixels from the image centre placed at the position
    float alpha = 1;                        // 0 or less: not drawn
    float shine = 0.7f;                     // glossiness for lit drawing
    int32_t blend = 0;                      // blend mode 0..23
    Platform::Gpu::SamplerState* sampler = nullptr; // replaces the automatic sampler choice; not owned
    bool culling = false;                   // hide back faces
    int32_t orientation = 0;                // 3 turns the object toward the camera
    Media::RenderBuffer* target = nullptr;  // the frame drawn into; not owned
    int32_t targetWidth = 0;                // the target's size, kept with it for the plain projection
    int32_t targetHeight = 0;
    std::shared_ptr<Edit::Object> cameraObject;
    std::shared_ptr<Edit::Object> groupObject;
    std::shared_ptr<Media::LayerMatrix> layerMatrix;

    // T(-centre) x S x Rz x Ry x Rx x T(position).
    static Matrix getObjectMatrix(const OutputView& view);
    // S x Rz x Ry x Rx.
    static Matrix getLocalMatrix(const OutputView& view);
    // The perspective with the eye 1024 pixels in front of z = 0, converging on (px, py).
    static Matrix getProjectionMatrix(float px, float py, int32_t width, int32_t height);
    // getObjectMatrix, times the group control's transform when there is a group object.
    static Matrix getTransformMatrix(const OutputView& view);
    // The camera control's view projection; else the group control's projection; else the plain
    // projection at the view's position; the last two followed by the layer matrix when present.
    static Matrix getCameraMatrix(const OutputView& view);
    // Maps points of the object's local plane to the screen (anchors).
    static Matrix getViewProjectionMatrix(const OutputView& view);
    // The orthographic light projection around the camera's target; the view must have a camera
    // object whose top effect is a camera control (else throws "camera object is not set.").
    static Matrix getLightViewProjectionMatrix(const OutputView& view, const LightProjection& light);
    // getTransformMatrix x getCameraMatrix.
    static Matrix getWorldMatrix(const OutputView& view);

    // Whether the view's objects stay in the screen plane: no camera, and no group or a flat one.
    // Anchors placed in such a view are dragged in that plane.
    static bool isPlanar(const OutputView& view);

    // The control effect on top of an object, or null when its top effect is not one.
    static const GroupControlMatrices* findGroupControl(const Edit::Object* object);
    static const CameraControlMatrices* findCameraControl(const Edit::Object* object);
};

} // namespace Effect
