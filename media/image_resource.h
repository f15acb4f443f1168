#pragma once
// The program's PNG resources: the icons installed beside the executable as icons/<id>.png, decoded
// to premultiplied RGBA for a 2-D target (ImageService::loadFromResource). Any thread.

#include "platform/draw/bitmap.h"
#include "platform/draw/draw_target.h"

#include <string>

namespace Media {

// The folder holding the resources ("%AppInstall%/icons").
std::wstring resourceFolder();
// A bitmap of the PNG resource with the id (the caller owns the reference). Throws the FindResource
// error when the resource is missing and the decoder's error when it is no readable PNG.
Platform::Bitmap* loadResourceBitmap(int id, Platform::DrawTarget* target);

} // namespace Media
