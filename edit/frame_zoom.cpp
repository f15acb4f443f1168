/*
 * Moves the timeline zoom through a fixed ascending table of steps, passing each value through an
 * optional limiter, and converts comma-separated integer lists to and from text.
 */
#include "edit/frame_zoom.h"

#include <algorithm>
#include <cerrno>
#include <cwchar>

namespace Edit {

// The table must stay ascending, because findZoomIndex uses lower_bound on it.
const int32_t FrameZoom::steps[FrameZoom::StepCount] = {
    20,   30,   40,   50,    75,    100,   150,   200,   300,   400,   500,   750,   1000,  1500,
    2000, 3000, 4000, 5000, 7500, 10000, 15000, 20000, 30000, 40000, 50000, 75000, 100000};

void FrameZoom::setLimiter(Limiter value) {
    limiter = std::move(value);
    if (limiter)
        limiter(zoom);
}

void FrameZoom::set(int32_t value) {
    zoom = value;
    if (limiter)
        limiter(zoom);
}

FrameZoom::Limiter FrameZoom::clampLimiter() {
    return [](int32_t& zoom) { zoom = std::clamp(zoom, MinZoom, MaxZoom); };
}

int FrameZoom::findZoomIndex(int32_t zoom) {
    // Example: 100 gives 5, 120 gives 6, and 200000 gives 27, which is StepCount.
    return static_cast<int>(std::lower_bound(std::begin(steps), std::end(steps), zoom) - std::begin(steps));
}

FrameZoom FrameZoom::step(int32_t current, int delta) {
    int i = findZoomIndex(current);
    // Example: 120 finds index 6, which holds 150; 120 is below 150, so index 5 (100) is used, and
    // delta 1 then gives 150. A current value of 150 with delta 1 gives 200.
    if (i < StepCount && current < steps[i])
        --i;
    // Steps past either end stop at 20 or 100000.
    const int j = std::clamp(i + delta, 0, StepCount - 1);
    FrameZoom result(steps[j]);
    result.setLimiter(clampLimiter());
    return result;
}

std::vector<int32_t> parseIntList(const std::wstring& text) {
    std::vector<int32_t> list;
    if (text.empty())
        return list;
    size_t begin = 0;
    while (true) {
        const size_t comma = text.find(L',', begin);
        const std::wstring part = text.substr(begin, comma == std::wstring::npos ? std::wstring::npos : comma - begin);
        wchar_t* stop = nullptr;
        errno = 0;
        const long value = std::wcstol(part.c_str(), &stop, 10);
        // wcstol skips leading blanks and stops at the first non-digit, so "5a" reads as 5.
        // Example: "1,x,3" gives {1}.
        if (stop == part.c_str() || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
            break;
        list.push_back(static_cast<int32_t>(value));
        if (comma == std::wstring::npos)
            break;
        begin = comma + 1;
    }
    return list;
}

std::wstring formatIntList(const std::vector<int32_t>& list) {
    std::wstring text;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i)
            text += L',';
        text += std::to_wstring(list[i]);
    }
    return text;
}

} // namespace Edit
