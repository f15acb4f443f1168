/*
 * Builds the shared 2-D resources: text formats whose size and family come from the [Font] section
 * of the style configuration, text layouts over a copy of the given text, stroke styles, and solid
 * and gradient brushes. TextFormatList and StrokeStyleList store one generator per entry, so
 * nothing is read or created until an entry is first used. The small control format is derived
 * from the Control entry, so its first use also makes Control's format. The round stroke style is
 * one static object for the process, handed out with an extra reference on each call.
 */
#include "media/text_resources.h"

#include "core/exception.h"
#include "core/ini_file.h"
#include "core/text.h"
#include "media/style_config.h"

#include <cwchar>

namespace Resource {

namespace {

// The size is the first comma-separated element as a float, the family the second element (spaces
// kept) or the default family; conversion errors are those of ini values.
std::pair<std::wstring, float> parseFontValue(const std::wstring& text) {
    // The value is split at commas as an ini value, so "12,Noto Sans" gives size 12 and family
    // "Noto Sans", and "12" alone gives size 12 in the default family.
    System::IniFile::VALUE value;
    value.text = System::toUtf8(text);
    std::vector<System::IniFile::VALUE> parts = value.split(",");
    float size = parts[0].toFloat();
    std::wstring family = parts.size() >= 2 ? parts[1].toString() : Media::StyleConfig::defaultFamily();
    return {family, size};
}

} // namespace

Platform::TextFormat* TextFormat::create(const std::wstring& family, float size) {
    // The negated test rejects NaN as well as zero and negative sizes, throwing an
    // invalid-argument exception instead of asking the platform for a format.
    if (!(size > 0))
        throw System::makeHresultException("Direct2DService::Get().writeFactory->CreateTextFormat",
                                           "Resource::TextFormat::create", System::Hresult::InvalidArgument);
    return Platform::TextFormat::create(family, size);
}

std::wstring TextFormat::getName() {
    return get()->familyName();
}

float TextFormat::getLineHeight() {
    // Zero means not yet measured: the height of an empty string's layout is taken as the line
    // height. A measured 0 is measured again on the next call.
    if (lineHeight == 0) {
        TextLayout empty(get(), L"", 0);
        lineHeight = empty.getMetrics().height;
    }
    return lineHeight;
}

TextFormatList::TextFormatList() {
    for (size_t i = 0; i < Count; ++i) {
        // The small control format is the one entry without a key; its generator captures the list
        // and reads formats[Control], so the list must outlive every use of that format.
        if (i == ControlSmall) {
            formats[i] = std::make_unique<TextFormat>([this](std::shared_ptr<Platform::TextFormat>& out) {
                Platform::TextFormat* control = formats[Control]->get();
                // Control's family at 0.8 of its size, e.g. a 15 px Control format gives 12 px.
                out = Platform::share(TextFormat::create(control->familyName(), control->fontSize() * 0.8f));
            });
            continue;
        }
        const char* key = keyOf(i);
        // Every other entry captures its key; the configuration is read when the format is first
        // used, not here.
        formats[i] = std::make_unique<TextFormat>([key](std::shared_ptr<Platform::TextFormat>& out) {
            auto [family, size] = parseFontValue(Media::StyleConfig::readText("Font", key));
            out = Platform::share(TextFormat::create(family, size));
        });
    }
}

const char* TextFormatList::keyOf(size_t index) {
    // Ordered as the Index enum, with null for ControlSmall; an index at or past Count also gives
    // null.
    static const char* keys[Count] = {"Control",   nullptr,      "EditControl", "LayerObject", "PreviewTime",
                                      "TimeGauge", "LevelMeter", "Footer",      "TextEdit",    "Log"};
    return index < Count ? keys[index] : nullptr;
}

Platform::TextLayout* TextLayout::create(Platform::TextFormat* format, const wchar_t* text, size_t length) {
    // With length 0 the copy runs to the terminating null; otherwise exactly length units are
    // copied, so the text need not end in a null.
    std::wstring copy = length == 0 ? std::wstring(text) : std::wstring(text, length);
    return Platform::TextLayout::create(*format, copy, 65536.0f, 65536.0f);
}

TextLayout::TextLayout(Platform::TextFormat* format, const wchar_t* text, size_t length)
    : layout(create(format, text, length)) {}

void TextLayout::setTrimming(int maxWidth, Platform::TextFormat*) {
    get()->setTrimming(true);
    get()->setMaxWidth(maxWidth < 0 ? 0.0f : static_cast<float>(maxWidth));
}

Platform::TextMetrics TextLayout::getMetrics() const {
    return get()->metrics();
}

Platform::SizeF TextLayout::getSize() const {
    auto m = get()->metrics();
    return {m.width, m.height};
}

Platform::StrokeStyle* StrokeStyleList::roundStyle() {
    // A function-local static is initialised once, even when two threads reach it first together.
    // Its creating reference is never released; each call adds one that belongs to the caller.
    static Platform::StrokeStyle* style = [] {
        Platform::StrokeStyle::Properties p;
        p.startCap = p.endCap = p.dashCap = Platform::StrokeStyle::Cap::Round;
        p.lineJoin = Platform::StrokeStyle::Join::Round;
        p.miterLimit = 1;
        return Platform::StrokeStyle::create(p); // one reference kept for the process
    }();
    style->addRef();
    return style;
}

StrokeStyleList::StrokeStyleList() {
    using P = Platform::StrokeStyle::Properties;
    using Cap = Platform::StrokeStyle::Cap;
    using Join = Platform::StrokeStyle::Join;
    using Dash = Platform::StrokeStyle::Dash;
    // Each generator runs only when its style is first asked for; Dotted is a custom dash of 3 on,
    // 3 off.
    styles[Dotted].setGenerator([](std::shared_ptr<Platform::StrokeStyle>& out) {
        P p;
        p.dashStyle = Dash::Custom;
        out = Platform::share(Platform::StrokeStyle::create(p, {3.0f, 3.0f}));
    });
    styles[Dashed].setGenerator([](std::shared_ptr<Platform::StrokeStyle>& out) {
        P p;
        p.dashStyle = Dash::Dash;
        out = Platform::share(Platform::StrokeStyle::create(p));
    });
    styles[Round].setGenerator(
        [](std::shared_ptr<Platform::StrokeStyle>& out) { out = Platform::share(roundStyle()); });
    styles[Bevel].setGenerator([](std::shared_ptr<Platform::StrokeStyle>& out) {
        P p;
        p.startCap = p.endCap = p.dashCap = Cap::Flat;
        p.lineJoin = Join::Bevel;
        p.miterLimit = 1;
        out = Platform::share(Platform::StrokeStyle::create(p));
    });
    // Shared with the render workers: made now, before any other thread can ask.
    styles[Round].createResource();
}

Platform::Brush* ColorBrush::create(Platform::DrawTarget*, const Platform::ColorF& color) {
    // The target is not used in making the brush.
    return Platform::Brush::createSolid(color);
}

Platform::Brush* GradientBrush::create(Platform::DrawTarget*, const Platform::ColorF& color0,
                                       const Platform::ColorF& color1) {
    return Platform::Brush::createLinearGradient(color0, color1);
}

} // namespace Resource
