#pragma once
// Effects that really draw, for the render tests on the GPU: a colour input, a pixel-aligned output
// (premultiplied over through the common aligned pass), a colour filter and a scene input; and a CPU
// canvas that composes the same pictures from the formulas, to compare read-backs with.

#include "media/resource_buffer.h"
#include "tests/render/render_fakes.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace Render {
class RenderVideoWorker;
}

namespace RenderTest {

using Colour = std::array<float, 4>; // premultiplied

// An input that gives a width x height picture of one premultiplied colour.
std::shared_ptr<FakeEffect> colourInput(int width, int height, Colour colour, const std::string& tag, Log* log);
// An output that places the picture centred at (x, y) from the frame centre plus the context's
// placement and the layer offset, pixel for pixel, times the view's alpha, premultiplied over.
// With reportArea the pass covers the picture's rectangle only, else the whole frame (a drawing path
// that does not tell where it draws).
std::shared_ptr<FakeEffect> placeOutput(float x, float y, const std::string& tag, Log* log, bool reportArea = true);
// A filter that multiplies the colour channels by factor (alpha kept).
std::shared_ptr<FakeEffect> tintFilter(Colour factor, const std::string& tag, Log* log);
// An input that renders scene id ahead (renderingSceneFrame) and shows it.
std::shared_ptr<FakeEffect> sceneInput(Render::RenderVideoWorker& worker, int sceneId, const std::string& tag, Log* log);

// An input that shows scene id through the image cache's source "*id": preloaded in the pre-input
// step (the video worker renders it ahead), read back in the object task.
std::shared_ptr<FakeEffect> cachedSceneInput(int sceneId, const std::string& tag, Log* log);

// An object of those effects on a layer.
std::shared_ptr<Edit::Object> placeColour(Edit::Scene& scene, int layer, int width, int height, Colour colour, float x,
                                          float y, const std::string& tag, Log* log, bool reportArea = true);

struct Canvas {
    int width;
    int height;
    std::vector<float> pixels; // four floats a pixel, premultiplied

    Canvas(int w, int h, Colour fill);
    Colour at(int x, int y) const;
    void set(int x, int y, Colour c);
    // A picture of one colour placed as placeOutput places it, premultiplied over.
    void over(int imageWidth, int imageHeight, Colour colour, float x, float y, float alpha = 1.0f);
    // Another canvas placed the same way.
    void over(const Canvas& picture, float x, float y, Colour factor = {1, 1, 1, 1});
};

// Writes float pixels as an 8-bit PNG (for looking at a frame).
void savePng(const std::string& path, int width, int height, const std::vector<float>& pixels);

} // namespace RenderTest
