#pragma once
// The colour wheel of the colour setting window: a hue ring around a saturation (left to right) and
// value (bottom to top) square. A press on the ring or the square (or within 8 pixels of either)
// starts a drag that writes the colour at every move; the whole drag is one undo step.
//
// The picture is computed on the processor, premultiplied RGBA bytes, only when the size or the hue
// changes. A wheel too small for a square of 2 pixels draws nothing and ignores the mouse, so no
// position is ever divided by a zero side. UI thread only.

#include "media/image_buffer.h"
#include "window/window_control.h"

#include <cstdint>

namespace Component {

class EffectColorSettingComponent;

// The style brush of a [Color] key of style.conf that has no named position ("Anchor",
// "AnchorHover", "AnchorEdge"); null for an unknown key.
Platform::Brush* colorPanelBrush(Window::WindowControlRenderTarget& control, const char* key);

// The wheel's measures in a control of w × h pixels.
struct ColorCircleGeometry {
    int diameter = 0;     // Do; 0 when nothing is drawn
    int ringWidth = 0;    // RW
    int squareSide = 0;   // Q
    int squareOffset = 0; // QO: the square's left and top edge inside the picture
    int x0 = 0, y0 = 0;   // the picture's top-left corner in the control

    static ColorCircleGeometry measure(int w, int h);
};

// Draws the wheel of geometry into picture (resized to Do × Do, format 28): the ring with angle (the
// hue, in degrees, at its top) and the square of hue (turns).
void buildColorCirclePicture(Media::ImageBuffer& picture, const ColorCircleGeometry& geometry, float hue, int angle);

class EffectColorCircleControl : public Window::WindowControlRenderTarget {
public:
    enum Zone { ZoneNone = 0, ZoneRing = 1, ZoneSquare = 2 };

    EffectColorCircleControl(Window::ControlContainer& container, EffectColorSettingComponent& window);

    void procMouseMove(int x, int y) override;
    void procMouseDrag(int x, int y) override;
    void procKeyUp() override;
    void procLeftDown(int x, int y) override;
    void procMouseLeave() override;
    void procCaptureLost() override;
    void procPaint() override;
    void procMove() override;

    // The zone of a control position (0 when the wheel draws nothing).
    int zoneAt(int x, int y) const;
    // The picture made again when the hue or the size changed; true when it is there to draw.
    bool updatePicture();
    // Forces the next paint to make the picture again (the base angle changed).
    void invalidatePicture() { cachedHue = -1; }

    EffectColorSettingComponent& owner;
    ColorCircleGeometry geometry;
    float cachedHue = -1;
    Media::ImageBuffer picture;
    int hoverZone = ZoneNone;
    int dragZone = ZoneNone;

private:
    void applyPosition(int x, int y);
    void endDrag();
    bool stepOpen_ = false;
};

} // namespace Component
