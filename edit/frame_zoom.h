#pragma once
// The timeline zoom of a scene, its fixed steps, and the integer lists of the preview grid.
// Pure values; any thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Edit {

class FrameZoom {
public:
    // Timeline pixels per frame x 10000.
    using Limiter = std::function<void(int32_t& zoom)>;
    static constexpr int32_t MinZoom = 20;
    static constexpr int32_t MaxZoom = 100000;
    static constexpr int StepCount = 27;

    explicit FrameZoom(int32_t zoom = 10000) : zoom(zoom) {}

    // Stores the limiter and applies it at once.
    void setLimiter(Limiter value);
    // Sets the zoom through the limiter.
    void set(int32_t value);

    // Index of the first step >= zoom (StepCount above every step).
    static int findZoomIndex(int32_t zoom);
    // The zoom delta steps away from current (a zoom between steps counts as the lower one), with the
    // clamping limiter.
    static FrameZoom step(int32_t current, int delta);
    // The limiter that clamps to MinZoom .. MaxZoom.
    static Limiter clampLimiter();
    static const int32_t steps[StepCount];

    int32_t zoom;
    Limiter limiter;
};

// Decimal integers separated by ","; the first part that does not read ends the list.
std::vector<int32_t> parseIntList(const std::wstring& text);
std::wstring formatIntList(const std::vector<int32_t>& list);

} // namespace Edit
