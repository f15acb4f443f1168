/*
 * Computes an object's section-time record from its frame span and ascending boundary offsets. A
 * binary search places the frame in a section and sectionLength measures it, while the
 * whole-object variant ignores the boundaries.
 */
#include "effect/section_position.h"

#include <algorithm>

namespace Render {

int32_t ObjectSpan::sectionLength(int32_t i) const {
    const int32_t n = boundaryCount();
    if (n == 0)
        return end - start;
    if (i <= 0)
        return offsets[0];
    if (i >= n)
        return end - start - offsets[n - 1];
    return offsets[i] - offsets[i - 1];
}

void getSectionPosition(SectionPosition& out, const ObjectSpan& object, int32_t frame, double time) {
    // At a boundary frame the new section has already begun.
    const int32_t local = frame - object.start;
    // upper_bound puts a boundary frame in the section it starts. With offsets {10, 25} from start
    // 100, frame 110 gives local 10, index 1 and section start 110; time 112.5 then gives time
    // 2.5, length 15 and, with end 140, progress 0.3125.
    const auto it = std::upper_bound(object.offsets.begin(), object.offsets.end(), local);
    const int32_t index = static_cast<int32_t>(it - object.offsets.begin());
    const int32_t sectionStart = index <= 0 ? object.start : object.start + object.offsets[index - 1];
    out.index = index;
    out.count = object.boundaryCount() + 1;
    out.time = time - sectionStart;
    out.length = std::max(1, object.sectionLength(index));
    out.progress = (time - object.start) / std::max(1, object.end - object.start);
}

void getWholeObjectPosition(SectionPosition& out, const ObjectSpan& object, double time) {
    out.index = 0;
    out.count = 1;
    out.time = time - object.start;
    out.length = std::max(1, object.end - object.start);
    out.progress = out.time / out.length;
}

} // namespace Render
