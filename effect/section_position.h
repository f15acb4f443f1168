#pragma once
// Where an object is in time: the section-time record every movement is handed, the object geometry
// it is computed from, and the part of the per-object render context that number items read.
//
// Render::ValueContext is what number items and movements need of a render: the render context
// (Render::RenderingObject) is built on it, and code that evaluates items outside a render (tests,
// benchmarks, the time-control editor) fills one directly. Pure data; one thread uses a context.

#include <cstdint>
#include <span>

namespace Render {

class RenderingObject;

// The section-time record of one object at one moment.
struct SectionPosition {
    int32_t index = 0;     // section index, 0-based
    int32_t count = 1;     // number of sections
    double time = 0;       // frames elapsed since the section start (fractional)
    int32_t length = 1;    // section length in frames, at least 1
    double progress = 0;   // fraction of the whole object elapsed
};

// An object's frames: start and end (the last frame, inclusive) and the section boundary offsets,
// ascending, relative to start. The offsets are borrowed from the object.
struct ObjectSpan {
    int32_t start = 0;
    int32_t end = 0;
    std::span<const int32_t> offsets;

    int32_t boundaryCount() const { return static_cast<int32_t>(offsets.size()); }
    // Length in frames of section i as the boundaries give it (end - start for an object without
    // boundaries); 0 for two boundaries on one frame. An index past either end names the first or
    // last section.
    int32_t sectionLength(int32_t i) const;
};

// The record for the object at integer frame (section search) and time (the time fields).
void getSectionPosition(SectionPosition& out, const ObjectSpan& object, int32_t frame, double time);
// The record that treats the whole object as one section.
void getWholeObjectPosition(SectionPosition& out, const ObjectSpan& object, double time);

// The part of the per-object render context that number items and movements read.
struct ValueContext {
    ObjectSpan object;                // the object whose effects run
    int32_t layer = 0;                // 0-based layer of the object
    int32_t frame = 0;                // frame the object is rendered at
    double time = 0;                  // the same moment in frames, fractional in sub-frame renders
    int32_t index = 0;                // piece index when an object is drawn in pieces
    SectionPosition sectionPosition;  // position of object at (frame, time)

    virtual ~ValueContext() = default;

    // Recomputes sectionPosition from object, frame and time.
    void updateSectionPosition() { getSectionPosition(sectionPosition, object, frame, time); }
};

} // namespace Render
