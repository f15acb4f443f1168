#pragma once
// The small shared resources of 2-D drawing: the ten text formats of the user interface (style.conf
// [Font]), text layouts, the four stroke styles, and the makers of solid and gradient brushes. The
// lists only store generators; an entry is made at its first use and kept. Text formats and layouts
// are used on the UI thread; the round stroke style is shared with the render workers and is made
// once for the process, safely against a first use from two threads.

#include "media/com_resource.h"
#include "platform/draw/brush.h"
#include "platform/draw/draw_target.h"
#include "platform/draw/stroke_style.h"
#include "platform/text/text_layout.h"

#include <array>
#include <string>

namespace Media {
template <> struct ComResourcePlace<Platform::Brush> {
    static constexpr const char* value = "Media::ComResource<struct ID2D1SolidColorBrush>::createResource";
};
template <> struct ComResourcePlace<Platform::StrokeStyle> {
    static constexpr const char* value = "Media::ComResource<struct ID2D1StrokeStyle>::createResource";
};
template <> struct ComResourcePlace<Platform::TextFormat> {
    static constexpr const char* value = "Media::ComResource<struct IDWriteTextFormat>::createResource";
};
template <> struct ComResourcePlace<Platform::TextLayout> {
    static constexpr const char* value = "Media::ComResource<struct IDWriteTextLayout>::createResource";
};
template <> struct ComResourcePlace<Platform::Bitmap> {
    static constexpr const char* value = "Media::ComResource<struct ID2D1Bitmap>::createResource";
};
} // namespace Media

namespace Resource {

class TextFormat {
public:
    explicit TextFormat(Media::ComResource<Platform::TextFormat>::Generator generator)
        : format(std::move(generator)) {}

    Platform::TextFormat* get() { return format.createResource(); }
    // A format of the family at the size (pixels); unknown families fall back through fontconfig.
    static Platform::TextFormat* create(const std::wstring& family, float size);
    std::wstring getName();
    // Height of one line, measured on an empty layout and kept once it is not 0.
    float getLineHeight();
    // The ellipsis sign of trimmed texts: this layer trims with "…" in the format's font, so the
    // sign is the format itself (not a new reference).
    Platform::TextFormat* getTrimmingSign() { return get(); }

    Media::ComResource<Platform::TextFormat> format;
    float lineHeight = 0;
};

class TextFormatList {
public:
    enum Index {
        Control,
        ControlSmall,
        EditControl,
        LayerObject,
        PreviewTime,
        TimeGauge,
        LevelMeter,
        Footer,
        TextEdit,
        Log,
        Count
    };
    TextFormatList();
    TextFormat& operator[](size_t index) { return *formats[index]; }
    // The style.conf [Font] key of an entry; null for the small control format.
    static const char* keyOf(size_t index);

    std::array<std::unique_ptr<TextFormat>, Count> formats;
};

// One laid-out string (UI thread).
class TextLayout {
public:
    // A length of 0 means the whole text; the layout box is 65536 × 65536.
    static Platform::TextLayout* create(Platform::TextFormat* format, const wchar_t* text, size_t length);
    TextLayout(Platform::TextFormat* format, const wchar_t* text, size_t length = 0);

    Platform::TextLayout* get() const { return layout.get(); }
    // Character trimming with the ellipsis at the width (0 when negative).
    void setTrimming(int maxWidth, Platform::TextFormat* trimmingSign);
    Platform::TextMetrics getMetrics() const;
    Platform::SizeF getSize() const;

    Platform::Ref<Platform::TextLayout> layout;
};

class StrokeStyleList {
public:
    enum Index { Dotted, Dashed, Round, Bevel, Count };
    StrokeStyleList();
    Media::ComResource<Platform::StrokeStyle>& operator[](size_t index) { return styles[index]; }
    // Round caps and joins: one object for the whole process (new reference).
    static Platform::StrokeStyle* roundStyle();

    std::array<Media::ComResource<Platform::StrokeStyle>, Count> styles;
};

namespace ColorBrush {
// A solid brush; the target is where it will be used (any target of this layer accepts it).
Platform::Brush* create(Platform::DrawTarget* target, const Platform::ColorF& color);
} // namespace ColorBrush

namespace GradientBrush {
// Colour 0 at position 0 to colour 1 at position 1, clamped; both end points (0, 0) until set.
Platform::Brush* create(Platform::DrawTarget* target, const Platform::ColorF& color0,
                        const Platform::ColorF& color1);
} // namespace GradientBrush

} // namespace Resource
