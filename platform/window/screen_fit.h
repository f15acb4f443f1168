#pragma once
// The arithmetic of fitting a saved window placement to a set of screens, apart from asking the
// desktop for them (platform/window/input.h does that), so that it can be checked with any screens.
// Pure functions, any thread.

#include "platform/window/window_messages.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Platform {

struct ScreenLayout {
    Rect box;                 // the bounding box of all screens
    Rect primary;             // the primary screen
    std::vector<Rect> screens; // none: every rectangle counts as on a screen
};

// Whether the rectangle (not empty) overlaps one of the screens.
inline bool rectOnScreens(const Rect& rect, const ScreenLayout& layout) {
    if (layout.screens.empty())
        return true;
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return false;
    for (const Rect& s : layout.screens)
        if (rect.left < s.right && s.left < rect.right && rect.top < s.bottom && s.top < rect.bottom)
            return true;
    return false;
}

// See fitToScreens in platform/window/input.h. The box and the screens are real screens: their
// coordinates and sizes are far inside the int range.
inline Rect fitToScreens(int x, int y, int width, int height, int minWidth, int minHeight,
                         const ScreenLayout& layout) {
    const Rect& box = layout.box;
    // One axis: the size cut to [minimum, room], the start kept within one size of the box so that
    // nothing below overflows.
    auto cut = [](int start, int size, int low, int high, int minimum, int& outStart, int& outSize) {
        const int room = std::max(minimum, high - low);
        outSize = std::clamp(size, minimum, room);
        outStart = static_cast<int>(std::clamp<int64_t>(start, int64_t{low} - outSize, high));
    };
    Rect r;
    int w = 0, h = 0;
    cut(x, width, box.left, box.right, minWidth, r.left, w);
    cut(y, height, box.top, box.bottom, minHeight, r.top, h);
    r.right = r.left + w;
    r.bottom = r.top + h;
    if (!rectOnScreens(r, layout)) {
        const Rect& primary = layout.primary;
        w = std::min(w, std::max(minWidth, primary.width()));
        h = std::min(h, std::max(minHeight, primary.height()));
        r.left = primary.left + std::max(0, (primary.width() - w) / 2);
        r.top = primary.top + std::max(0, (primary.height() - h) / 2);
    } else {
        r.left = std::clamp(r.left, box.left, std::max(box.left, box.right - w));
        r.top = std::clamp(r.top, box.top, std::max(box.top, box.bottom - h));
    }
    r.right = r.left + w;
    r.bottom = r.top + h;
    return r;
}

} // namespace Platform
