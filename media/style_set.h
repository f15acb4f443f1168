#pragma once
// The style set of one top-level window: 83 brushes from style.conf [Color] and 24 icon bitmaps from
// the program's PNG resources, each made at its first use on the window's target and kept until the
// window goes. Entries may be asked for only after the window's target exists. UI thread only.

#include "media/com_resource.h"
#include "media/text_resources.h"
#include "platform/draw/bitmap.h"
#include "platform/draw/brush.h"
#include "platform/draw/draw_target.h"

#include <array>
#include <string>
#include <vector>

namespace Resource {

// The colours of a [Color] value: six (alpha 1) or eight hexadecimal digits each, separated by
// commas. Throws "RGB argument is invalid." for a missing or malformed value.
std::vector<Platform::ColorF> parseColorList(const std::wstring& value);

class StyleBrushList {
public:
    static constexpr size_t Count = 83;
    // Positions of the entries the window framework and its widgets draw with (see table()).
    enum Index : size_t {
        Background = 0,
        WindowBorder = 1,
        WindowSeparator = 2,
        Grouping = 3,
        GroupingHover = 4,
        GroupingSelect = 5,
        Border = 6,
        BorderFocus = 7,
        BorderSelect = 8,
        BorderHalf = 9,
        Footer = 10,
        FooterProgress = 11,     // colour 0: the footer behind a status text
        FooterProgressBar = 12,  // colour 1: the progress bar
        TitleHeader = 13,
        Text = 14,
        TextDisable = 15,
        TextSelect = 16,
        ButtonBody = 17,
        ButtonBodyHover = 18,
        ButtonBodyPress = 19,
        ButtonBodyDisable = 20,
        ButtonBodySelect = 21,
        SliderCursor = 22,
        TrackBarRange = 23,
        ZoomGauge = 24,
        ZoomGaugeHover = 25,
        ZoomGaugeOff = 26,
        ZoomGaugeOffHover = 27,
        // The timeline's rows, bars and marks.
        Layer = 28,
        LayerHeader = 29,
        LayerHover = 30,
        LayerDisable = 31,
        LayerSelect = 32,
        LayerRange = 33,
        LayerRangeFrame = 34,
        ObjectVideo = 35, // each bar kind: its gradient, then its solid selected brush
        ObjectAudioFade = 49,
        ClippingObjectFade = 50,
        ObjectHover = 52,
        ObjectSection = 53,
        ObjectWaveform0 = 54,
        ObjectWaveform1 = 55,
        FrameRangeSelect = 56,
        FrameRangeOutside = 57,
        FrameCursor = 58,
        FrameCursorWide = 59,
        PlayerCursor = 60,
        GuideLine = 61,
        AnchorHover = 68,
        AnchorEdge = 69,
    };
    enum class Recipe { Solid, Color0, Color1, Gradient, Fade, Half };
    struct Entry {
        const char* key;
        Recipe recipe;
    };
    // The key and recipe of each position.
    static const std::array<Entry, Count>& table();

    StyleBrushList();
    Media::ComResource<Platform::Brush>& operator[](size_t index) { return brushes[index]; }
    Platform::Brush* get(size_t index) { return brushes[index].createResource(); }

    std::array<Media::ComResource<Platform::Brush>, Count> brushes;
    Platform::DrawTarget* target = nullptr;
};

class StyleBitmapList {
public:
    static constexpr size_t Count = 24;
    // The resource id of each position.
    static const std::array<int, Count>& resourceIds();

    StyleBitmapList();
    Media::ComResource<Platform::Bitmap>& operator[](size_t index) { return bitmaps[index]; }
    Platform::Bitmap* get(size_t index) { return bitmaps[index].createResource(); }

    std::array<Media::ComResource<Platform::Bitmap>, Count> bitmaps;
    Platform::DrawTarget* target = nullptr;
};

} // namespace Resource
