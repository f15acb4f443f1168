#pragma once
// The camera record shared by every camera control and by the free camera each scene stores for
// the preview's free view: eye, target and up (x, y, z, w), the tilt about the line of sight in
// degrees and the focal length in pixels. The scene key "display.camera" keeps the eye and the
// target only. Plain value; read by any thread that may read its scene.

#include <array>
#include <string>

namespace Effect {

class CameraView {
public:
    std::array<float, 4> eye{0, 0, -1024, 1};
    std::array<float, 4> target{0, 0, 0, 1};
    std::array<float, 4> up{0, 1, 0, 0};
    float tilt = 0;
    float focalLength = 1024;

    // Eye x, y, z and target x, y, z as six "%f" numbers joined by ","; empty when all six are at
    // their defaults (0, 0, -1024, 0, 0, 0). Independent of the process locale.
    std::wstring toString() const;
    // A text of exactly six parts sets eye x, y, z and target x, y, z in that order; the reading
    // stops at the first part that is not a finite number, keeping the parts before it. Any other
    // count of parts leaves the record as it was.
    void fromString(const std::wstring& text);

    bool operator==(const CameraView&) const = default;
};

} // namespace Effect
