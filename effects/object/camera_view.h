#pragma once
// The free camera view of the preview that every scene stores: six saved values (eye x, y, z and the
// three rotations). Plain value; any thread that may read its scene.

#include <array>
#include <string>

namespace Effect {

class CameraView {
public:
    static constexpr std::array<double, 6> Default = {0.0, 0.0, -1024.0, 0.0, 0.0, 0.0};

    std::array<double, 6> values = Default;

    // Six "%f" numbers joined by ",", or an empty text when the view is the default.
    std::wstring toString() const;
    // Takes the values only when text holds exactly six numbers; anything else leaves the view as it was.
    void fromString(const std::wstring& text);
};

} // namespace Effect
