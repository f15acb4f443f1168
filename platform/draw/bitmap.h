#pragma once
// A picture that targets draw: a premultiplied RGBA image in processor memory.

#include "platform/draw/draw_object.h"

#include <QImage>

namespace Platform {

class DrawTarget;

class Bitmap : public DrawObject {
public:
    // The image is converted to premultiplied RGBA8888 when it has another format.
    static Bitmap* create(QImage image);
    // An empty (transparent) bitmap.
    static Bitmap* create(int width, int height);

    const QImage& image() const { return image_; }
    int width() const { return image_.width(); }
    int height() const { return image_.height(); }

    // Copies the source rectangle of the target's current pixels to (x, y) of this bitmap; parts
    // outside either picture are left as they are. False when the target has no pixels.
    bool copyFromTarget(int x, int y, const DrawTarget& target, int left, int top, int right, int bottom);

private:
    explicit Bitmap(QImage image) : image_(std::move(image)) {}
    QImage image_;
};

} // namespace Platform
