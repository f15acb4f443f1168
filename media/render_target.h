#pragma once
// The drawing state of a window or of a control inside it: its rectangle in the window's target,
// the drawing origin, the target it draws on and the window-level owner that counts nested draws.
// The helpers take integer control coordinates and apply the origin and the half-pixel rules. UI
// thread only.

#include "media/direct2d_service.h"
#include "platform/draw/draw_target.h"
#include "platform/text/text_layout.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Media {

// A vector icon in unit coordinates; the pointers are not owned (static icon tables).
struct IconShape {
    struct Rect {
        float left, top, right, bottom;
    };
    struct Line {
        float x1, y1, x2, y2, width;
    };
    const float* triangle = nullptr; // three points, six floats
    const std::vector<Rect>* rectangles = nullptr;
    const std::vector<Line>* lines = nullptr;
};

class RenderTarget : public Direct2DInstance {
public:
    RenderTarget();
    virtual ~RenderTarget() = default;

    // A scope of drawing: the outermost scope of an owner begins the draw, the last one to end ends
    // it. With absolute, the rectangle becomes (left, top, right, bottom) of the window and a clip is
    // pushed unless it equals the current rectangle; without, the rectangle moves by (left, top)
    // inside the current one and is always clipped. The origin follows the rectangle's corner.
    class DrawScope {
    public:
        DrawScope(RenderTarget& target, int left, int top, int right, int bottom, bool absolute);
        // Restores the rectangle and origin; throws when the outermost end fails (logs it instead while
        // an exception is already unwinding).
        ~DrawScope() noexcept(false);
        DrawScope(const DrawScope&) = delete;
        DrawScope& operator=(const DrawScope&) = delete;

    private:
        RenderTarget& owner_;
        RenderTarget& target_;
        int savedX_, savedY_, savedWidth_, savedHeight_, savedOriginX_, savedOriginY_;
        bool clipped_ = false;
    };

    // Opens a draw on the owner as a scope does, without changing the rectangle.
    void beginDraw();
    // Closes one draw on the owner; EndDraw at the outermost. Throws "target->EndDraw" on failure.
    void endDraw();

    void drawRectangle(int left, int top, int right, int bottom, const Platform::Brush* brush, int width,
                       const Platform::StrokeStyle* style = nullptr);
    void drawLine(int x1, int y1, int x2, int y2, const Platform::Brush* brush, int width,
                  const Platform::StrokeStyle* style = nullptr);
    void drawBitmap(const Platform::Bitmap* bitmap, int left, int top, int right, int bottom, float opacity);
    void fillRectangle(float left, float top, float right, float bottom, const Platform::Brush* brush);
    // The whole control, the origin not added.
    void fillRectangle(const Platform::Brush* brush);
    // A horizontal gradient across the box: the brush's end points are set to its left and right middle.
    void fillGradientRectangle(int left, int top, int right, int bottom, Platform::Brush* brush);
    // The same from the top middle to the bottom middle.
    void fillVerticalGradientRectangle(int left, int top, int right, int bottom, Platform::Brush* brush);
    void fillCircle(int x, int y, int diameter, const Platform::Brush* brush);
    void drawPath(const float* points, int count, const Platform::Brush* brush, float width,
                  const Platform::StrokeStyle* style = nullptr);
    void fillPath(const float* points, const Platform::Brush* brush);
    void drawIcon(const IconShape& icon, float x, float y, float scaleX, float scaleY,
                  const Platform::Brush* brush);
    // A text layout with its top-left corner at (x, y) + origin; clipped to the layout box when asked.
    void drawTextLayout(const Platform::TextLayout* layout, float x, float y, const Platform::Brush* brush,
                        bool clip);

    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t originX = 0, originY = 0;
    int32_t nestingCount = 0;
    Platform::DrawTarget* target = nullptr;
    RenderTarget* owner = nullptr;

    // Number of BeginDraw/EndDraw pairs issued on this owner's target.
    int32_t beginCount = 0, endCount = 0;
};

// The saved strip of a control's window target that is painted back later.
class WindowTemporaryImage {
public:
    // Saves x .. x + width, 0 .. height of the control whose top-left corner in the window's target is
    // (*left, *top). The corner is read again at every pop, so the strip follows the control. The
    // control's own rectangle cannot serve: it is a draw scope's only while that scope is open.
    void pushImage(RenderTarget& control, const int* left, const int* top, int x, int width, int height);
    // Paints the saved strip back at the control's current place.
    void popImage();
    bool hasImage() const { return render_ != nullptr && bitmap_; }

private:
    int32_t x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    const int* left_ = nullptr;
    const int* top_ = nullptr;
    RenderTarget* render_ = nullptr;
    Platform::Ref<Platform::Bitmap> bitmap_;
};

} // namespace Media
