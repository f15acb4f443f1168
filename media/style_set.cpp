/*
 * Builds the style's brushes and bitmaps lazily, one generator per list entry. A fixed table pairs
 * each brush index with a [Color] key and a recipe; a brush's generator reads that key's text,
 * parses it into colours and shapes them by the recipe, so one key can feed several brushes.
 * Bitmaps come from fixed resource ids. When this file's statics are initialised it also gives the
 * settings service a test naming the keys read as a single colour.
 */
#include "media/style_set.h"

#include "core/color.h"
#include "core/exception.h"
#include "core/singleton.h"
#include "core/style_colors.h"
#include "core/text.h"
#include "media/image_resource.h"
#include "media/image_service.h"
#include "media/style_config.h"

namespace Resource {

// One colour per comma-separated part, in order, each parsed as hex text; a value with three parts
// gives three colours.
std::vector<Platform::ColorF> parseColorList(const std::wstring& value) {
    std::vector<Platform::ColorF> colors;
    for (const std::wstring& part : System::split(value, L',')) {
        System::Color::RGBA c = System::Color::fromHexText(part);
        colors.push_back({c.r, c.g, c.b, c.a});
    }
    return colors;
}

// Position in this table is the brush index, so entries must not be reordered; a key may repeat
// with other recipes, e.g. Border is index 6 as Solid and 9 as Half. The static local is built
// once, on the first call.
const std::array<StyleBrushList::Entry, StyleBrushList::Count>& StyleBrushList::table() {
    using R = Recipe;
    static const std::array<Entry, Count> entries = {{
        {"Background", R::Solid},
        {"WindowBorder", R::Solid},
        {"WindowSeparator", R::Solid},
        {"Grouping", R::Solid},
        {"GroupingHover", R::Solid},
        {"GroupingSelect", R::Solid},
        {"Border", R::Solid},
        {"BorderFocus", R::Solid},
        {"BorderSelect", R::Solid},
        {"Border", R::Half},
        {"Footer", R::Solid},
        {"FooterProgress", R::Color0},
        {"FooterProgress", R::Color1},
        {"TitleHeader", R::Solid},
        {"Text", R::Solid},
        {"TextDisable", R::Solid},
        {"TextSelect", R::Solid},
        {"ButtonBody", R::Solid},
        {"ButtonBodyHover", R::Solid},
        {"ButtonBodyPress", R::Solid},
        {"ButtonBodyDisable", R::Solid},
        {"ButtonBodySelect", R::Solid},
        {"SliderCursor", R::Solid},
        {"TrackBarRange", R::Solid},
        {"ZoomGauge", R::Solid},
        {"ZoomGaugeHover", R::Solid},
        {"ZoomGaugeOff", R::Solid},
        {"ZoomGaugeOffHover", R::Solid},
        {"Layer", R::Solid},
        {"LayerHeader", R::Solid},
        {"LayerHover", R::Solid},
        {"LayerDisable", R::Solid},
        {"LayerSelect", R::Solid},
        {"LayerRange", R::Solid},
        {"LayerRangeFrame", R::Solid},
        {"ObjectVideo", R::Gradient},
        {"ObjectVideoSelect", R::Solid},
        {"ObjectVideoFilter", R::Gradient},
        {"ObjectVideoFilterSelect", R::Solid},
        {"ObjectVideoEffect", R::Gradient},
        {"ObjectVideoEffectSelect", R::Solid},
        {"ObjectAudio", R::Gradient},
        {"ObjectAudioSelect", R::Solid},
        {"ObjectAudioFilter", R::Gradient},
        {"ObjectAudioFilterSelect", R::Solid},
        {"ObjectAudioEffect", R::Gradient},
        {"ObjectAudioEffectSelect", R::Solid},
        {"ObjectControl", R::Gradient},
        {"ObjectControlSelect", R::Solid},
        {"ObjectAudio", R::Fade},
        {"ClippingObject", R::Fade},
        {"ClippingObjectMask", R::Solid},
        {"ObjectHover", R::Solid},
        {"ObjectSection", R::Solid},
        {"ObjectWaveform", R::Color0},
        {"ObjectWaveform", R::Color1},
        {"FrameRangeSelect", R::Solid},
        {"FrameRangeOutside", R::Solid},
        {"FrameCursor", R::Solid},
        {"FrameCursorWide", R::Solid},
        {"PlayerCursor", R::Solid},
        {"GuideLine", R::Solid},
        {"GridLine", R::Solid},
        {"Anchor", R::Solid},
        {"AnchorLine", R::Solid},
        {"AnchorIn", R::Solid},
        {"AnchorOut", R::Solid},
        {"AnchorSelect", R::Solid},
        {"AnchorHover", R::Solid},
        {"AnchorEdge", R::Solid},
        {"HandleX", R::Solid},
        {"HandleY", R::Solid},
        {"HandleZ", R::Solid},
        {"HandleXHover", R::Solid},
        {"HandleYHover", R::Solid},
        {"HandleZHover", R::Solid},
        {"OutsideDisplay", R::Solid},
        {"LevelMeterRed", R::Color0},
        {"LevelMeterRed", R::Color1},
        {"LevelMeterYellow", R::Color0},
        {"LevelMeterYellow", R::Color1},
        {"LevelMeterGreen", R::Color0},
        {"LevelMeterGreen", R::Color1},
    }};
    return entries;
}

namespace {

// The settings service refuses a list of colours under a key a solid or half brush reads as one
// colour, at its start and naming where it stands, so no paint meets it.
const bool oneColourKeysNamed = [] {
    // True when any entry with this key is Solid or Half: Border gives true, while FooterProgress
    // (Color0, Color1) and ObjectAudio (Gradient, Fade) give false.
    Setting::styleColorReadAsOne() = [](std::string_view key) {
        for (const auto& entry : StyleBrushList::table())
            if (key == entry.key &&
                (entry.recipe == StyleBrushList::Recipe::Solid || entry.recipe == StyleBrushList::Recipe::Half))
                return true;
        return false;
    };
    return true;
}();

} // namespace

StyleBrushList::StyleBrushList() {
    for (size_t i = 0; i < Count; ++i) {
        // Captures this for the list's target and i for the table row; the style value is read
        // each time the generator runs, not at construction.
        brushes[i].setGenerator([this, i](std::shared_ptr<Platform::Brush>& out) {
            const Entry& entry = table()[i];
            // A Solid or Half key with zero or several colours throws std::invalid_argument just
            // below, e.g. Background set to two colours.
            std::vector<Platform::ColorF> colors =
                parseColorList(Media::StyleConfig::readText("Color", entry.key));
            // Solid and half brushes read the value as one colour.
            if ((entry.recipe == Recipe::Solid || entry.recipe == Recipe::Half) && colors.size() != 1)
                throw std::invalid_argument("RGB argument is invalid.");
            switch (entry.recipe) {
            case Recipe::Solid:
                out = Platform::share(ColorBrush::create(target, colors.front()));
                break;
            case Recipe::Color0:
                out = Platform::share(ColorBrush::create(target, colors.front()));
                break;
            // Second colour when there are at least two, otherwise the first: three colours pick
            // index 1, one colour picks index 0.
            case Recipe::Color1:
                out = Platform::share(
                    ColorBrush::create(target, colors[std::min<size_t>(1, colors.size() - 1)]));
                break;
            // Runs from the first colour to the last; a single colour gives both ends the same
            // value.
            case Recipe::Gradient:
                out = Platform::share(GradientBrush::create(target, colors.front(), colors.back()));
                break;
            // Goes from the last colour with its alpha zeroed to the same colour as given, e.g.
            // alpha 0.8 fades from 0 to 0.8.
            case Recipe::Fade: {
                Platform::ColorF clear = colors.back();
                clear.a *= 0;
                out = Platform::share(GradientBrush::create(target, clear, colors.back()));
                break;
            }
            // First colour at half its alpha: 1.0 becomes 0.5, 0.6 becomes 0.3.
            case Recipe::Half: {
                Platform::ColorF half = colors.front();
                half.a *= 0.5f;
                out = Platform::share(ColorBrush::create(target, half));
                break;
            }
            }
        });
    }
}

// Bitmap i loads the resource id at position i; the ids are not in ascending order, so position,
// not value, ties an id to its bitmap.
const std::array<int, StyleBitmapList::Count>& StyleBitmapList::resourceIds() {
    static const std::array<int, Count> ids = {136, 138, 137, 133, 134, 141, 142, 149, 144, 145, 147, 148,
                                               152, 153, 150, 151, 154, 155, 156, 157, 159, 160, 162, 163};
    return ids;
}

StyleBitmapList::StyleBitmapList() {
    for (size_t i = 0; i < Count; ++i) {
        // The image service is looked up each time a generator runs, so a service started after
        // this list was built is still used.
        bitmaps[i].setGenerator([this, i](std::shared_ptr<Platform::Bitmap>& out) {
            // Through the image service when it runs (the program), else directly (tools, tests).
            Media::ImageService* images = System::Singleton<Media::ImageService>::instance();
            out = Platform::share(images ? images->loadFromResource(resourceIds()[i], target)
                                         : Media::loadResourceBitmap(resourceIds()[i], target));
        });
    }
}

} // namespace Resource
