/*
 * Builds the input of a text object: makeTextLayout expands the text's script blocks under one
 * shared time budget, picks the font, decoration and alignment entries and the colours at the
 * context, and hands them to a text drawer. inputVideo lays the text out and then takes one of two
 * paths. Either it draws one whole picture, reused from kept_ while the Drawn values match and
 * optionally cut by scrolled, or drawCharacters splits an atlas into glyph pictures and outputs
 * each as a sub-object, flat or along the object's path. The UI events keep the display name, the
 * item visibility and, through fitObjectToText, the object's length in step with the text.
 */
#include "effects/object/text_input.h"

#include "core/exception.h"
#include "core/file.h"
#include "core/file_name.h"
#include "core/log.h"
#include "core/singleton.h"
#include "core/text.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "edit/undo_service.h"
#include "edit/update_section.h"
#include "effect/effect_block.h"
#include "effect/palette.h"
#include "effects/object/input_common.h"
#include "effects/object/media_playback.h"
#include "effects/object/text_blocks.h"
#include "media/resource_buffer.h"
#include "media/text_draw.h"
#include "render/rendering_object.h"
#include "script/script_instance.h"
#include "script/script_service.h"
#include "window/dialog/message_box.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace Effect {

// Each row's index is its select key (choiceList numbers the rows in order), so reordering rows
// changes what a stored key selects.
const TextInput::Decoration TextInput::Decorations[7] = {
    {L"標準文字", 0, 0, true},           {L"影付き文字", 0, 1.0f, true},      {L"影付き文字(薄)", 0, 0.5f, true},
    {L"縁取り文字", 0.15f, 0, true},     {L"縁取り文字(細)", 0.075f, 0, true}, {L"縁取り文字(太)", 0.225f, 0, true},
    {L"縁取り文字(角)", 0.075f, 0, false},
};

// The first nine rows are horizontal (fx -0.5, 0, 0.5 for left, centre, right; fy the same for
// top, middle, bottom); the last nine are vertical, listed by column from right to left.
const TextInput::Alignment TextInput::Alignments[18] = {
    {L"左寄せ[上]", -0.5f, -0.5f, 0, false},    {L"中央揃え[上]", 0, -0.5f, 0.5f, false},
    {L"右寄せ[上]", 0.5f, -0.5f, 1, false},     {L"左寄せ[中]", -0.5f, 0, 0, false},
    {L"中央揃え[中]", 0, 0, 0.5f, false},       {L"右寄せ[中]", 0.5f, 0, 1, false},
    {L"左寄せ[下]", -0.5f, 0.5f, 0, false},     {L"中央揃え[下]", 0, 0.5f, 0.5f, false},
    {L"右寄せ[下]", 0.5f, 0.5f, 1, false},      {L"縦書 上寄[右]", 0.5f, -0.5f, 0, true},
    {L"縦書 中央[右]", 0.5f, 0, 0.5f, true},    {L"縦書 下寄[右]", 0.5f, 0.5f, 1, true},
    {L"縦書 上寄[中]", 0, -0.5f, 0, true},      {L"縦書 中央[中]", 0, 0, 0.5f, true},
    {L"縦書 下寄[中]", 0, 0.5f, 1, true},       {L"縦書 上寄[左]", -0.5f, -0.5f, 0, true},
    {L"縦書 中央[左]", -0.5f, 0, 0.5f, true},   {L"縦書 下寄[左]", -0.5f, 0.5f, 1, true},
};

namespace {

// Keys are the array indices 0 to N-1, labels the entries' names, in array order.
template <typename Entry, size_t N>
std::shared_ptr<SelectSharedList> choiceList(const Entry (&entries)[N]) {
    auto list = std::make_shared<SelectSharedList>();
    for (size_t i = 0; i < N; ++i)
        list->add(static_cast<int32_t>(i), entries[i].name);
    return list;
}

const std::shared_ptr<SelectSharedList>& decorationList() {
    // Built on the first call and shared by every TextInput afterwards.
    static const auto list = choiceList(TextInput::Decorations);
    return list;
}

const std::shared_ptr<SelectSharedList>& alignmentList() {
    static const auto list = choiceList(TextInput::Alignments);
    return list;
}

template <typename Entry, size_t N>
const Entry& entryOf(const Entry (&entries)[N], int32_t key) {
    return entries[std::clamp<int32_t>(key, 0, static_cast<int32_t>(N) - 1)];
}

// With a context, the value at the context's time; without one, as in the length fit, the item's
// first value.
double valueOf(const EffectItemNumber& item, Render::RenderingObject* context) {
    return context ? item.getValue(*context) : item.getUnitValue(0);
}

// The same choice for colours, converted to the drawer's four floats.
Media::TextDraw::Color colourOf(const EffectItemColor& item, Render::RenderingObject* context) {
    const auto c = context ? inputColor(item, *context) : item.getColorF();
    return {c.r, c.g, c.b, c.a};
}

// Half away from zero, as a count of pixels or frames.
int32_t roundHalfAway(double v) { return static_cast<int32_t>(std::lround(v)); }

// Each default-constructed TextInput gets a new definition of its own.
std::shared_ptr<ScriptResource> textResource() {
    auto resource = std::make_shared<ScriptResource>();
    // The log tag of its blocks.
    resource->name = BuiltinName::TextInput;
    return resource;
}

} // namespace

namespace {
// Relaxed ordering is enough: only the count is read, never used to order other memory.
std::atomic<uint64_t> g_picturesDrawn{0};
} // namespace

uint64_t TextInput::picturesDrawn() { return g_picturesDrawn.load(std::memory_order_relaxed); }

TextInput::TextInput() : TextInput(textResource()) {}

TextInput::TextInput(std::shared_ptr<ScriptResource> definition)
    : ScriptEffect(Name, std::move(definition), KindInput, MediaVideo),
      decoration(items, L"文字装飾", 0, decorationList()),
      alignment(items, L"文字揃え", 0, alignmentList()) {
    // The four buttons share one row.
    decoration.rowStart = 0.0f;
    decoration.rowEnd = 0.4f;
    alignment.rowStart = 0.4f;
    alignment.rowEnd = 0.8f;
    bold.rowStart = 0.8f;
    bold.rowEnd = 0.9f;
    italic.rowStart = 0.9f;
    italic.rowEnd = 1.0f;
    bold.boldLabel = true;
    italic.italicLabel = true;
    // These four are the items whose changes bear on the display name, the item visibility or the
    // length fit handled in notifyEvent.
    for (EffectItem* item : {static_cast<EffectItem*>(&revealSpeed), static_cast<EffectItem*>(&text),
                             static_cast<EffectItem*>(&perCharacter), static_cast<EffectItem*>(&autoLength)})
        item->notify = 1;
    // Shows onPath or autoScroll according to the initial perCharacter value.
    updateItemState();
}

// Each call makes a new instance of the definition's engine for this effect and context (null in
// the length fit) and returns the message the code produced.
std::wstring TextInput::expandScript(Render::RenderingObject* context, std::wstring_view code) {
    std::wstring source(code);
    // Shorthand: "=1+2" runs as "mes(1+2)".
    if (!source.empty() && source[0] == L'=')
        source = L"mes(" + source.substr(1) + L")";
    try {
        std::shared_ptr<Plugin::ScriptPlugin> engine = resource->engine;
        // This throw lands in the catch below, so without an engine every block yields empty text
        // and a warning.
        if (!engine)
            throw System::makeException("Plugin::ScriptService::findScriptPlugin", "not found script plugin.");
        std::unique_ptr<Plugin::ScriptPluginInstance> run = engine->createEffectInstance(*this, context);
        run->executeEffect(System::toUtf8(source));
        return std::move(run->message);
    } catch (const std::exception& e) {
        System::Log::warn("Effect::TextInput::expandScript", "script exception: %s", e.what());
        return {};
    }
}

// The text is expanded first, then the font is looked up, and only then is the drawer built.
TextInput::Layout TextInput::makeTextLayout(Render::RenderingObject* context) {
    Layout layout;
    {
        // All blocks of a frame share one time budget: once it is spent, the blocks left fail at once.
        std::optional<Plugin::SharedBudget> budget;
        // An injected service wins; otherwise the process-wide singleton.
        Plugin::ScriptService* service =
            scriptService ? scriptService : System::Singleton<Plugin::ScriptService>::instance();
        // A budget exists only when the text has a script block and a service is found; plain text
        // never creates one.
        if (service && System::findScriptBlock(text.text))
            budget.emplace(*service);
        auto evaluate = [&](std::wstring_view code) -> std::wstring {
            // Once the budget is spent, the remaining blocks are skipped with the same warning a
            // failed run gives, and each becomes empty text.
            if (budget && budget->expired()) {
                System::Log::warn("Effect::TextInput::expandScript", "script exception: %s",
                                  Plugin::LuaRuntime::TimeLimitMessage);
                return {};
            }
            return expandScript(context, code);
        };
        // One character more than the drawer reads, so that it sees the text was longer and says so.
        layout.text = TextBlocks::expandBlocks(text.text, evaluate, Media::TextDraw::MaxTextLength + 1);
    }
    // A font key missing from the list throws before any drawer is made.
    const auto found = font.list->entries.find(font.selected);
    if (found == font.list->entries.end())
        throw std::out_of_range("invalid map<K, T> key");
    const Decoration& decorated = entryOf(Decorations, decoration.selected);
    layout.alignment = &entryOf(Alignments, alignment.selected);
    double elapsed = 0;
    // Elapsed seconds since the object's start: 30 frames in at rate 30 and scale 1 gives 1.0.
    // Without a context or scene it stays 0.
    if (context && context->scene) {
        const Edit::Scene& scene = *context->scene;
        elapsed = static_cast<float>((context->time - context->objectSpan().start) * scene.scale / scene.rate);
    }
    const auto first = colourOf(color, context);
    // Plain decoration (key 0) uses the text colour twice, so changing the second colour leaves a
    // plain text's Drawn value, and its kept picture, unchanged.
    const auto second = decoration.selected != 0 ? colourOf(secondColor, context) : first;
    Drawn& drawn = layout.drawn;
    // Drawn gathers every value the picture depends on; inputVideo uses it as the key of the kept
    // picture.
    drawn.text = layout.text;
    drawn.font = found->second;
    drawn.size = static_cast<float>(valueOf(size, context));
    drawn.letterSpacing = static_cast<float>(valueOf(letterSpacing, context));
    drawn.lineSpacing = static_cast<float>(valueOf(lineSpacing, context));
    drawn.revealSpeed = valueOf(revealSpeed, context);
    // Time reaches the picture through the reveal and through tags (waits, clears).
    drawn.elapsed = drawn.revealSpeed != 0 || layout.text.find(L'<') != std::wstring::npos ? elapsed : 0;
    drawn.decoration = decoration.selected;
    drawn.alignment = alignment.selected;
    drawn.bold = bold.value != 0;
    drawn.italic = italic.value != 0;
    drawn.colours = {first.r, first.g, first.b, first.a, second.r, second.g, second.b, second.a};
    // A named colour depends on the preset colours, so their serial joins the key and a preset
    // change forces a redraw.
    drawn.colourNames = layout.text.find(L"<#") != std::wstring::npos ? Effect::PaletteManager::presetColorSerial() : 0;
    // The drawer reads layout.text through its pointer, so the text must stay unchanged while draw
    // lives.
    layout.draw = std::make_unique<Media::TextDraw>(
        layout.text.c_str(), found->second, drawn.size, decorated.outline, decorated.shadow, decorated.roundJoin,
        drawn.bold, drawn.italic, layout.alignment->vertical, layout.alignment->line, drawn.letterSpacing,
        drawn.lineSpacing, elapsed, drawn.revealSpeed, first, second);
    return layout;
}

EffectBase::Image TextInput::inputVideo(Render::RenderingObject& context) {
    // Empty text yields no picture and runs no script blocks.
    if (text.text.empty())
        return {};
    Layout layout = makeTextLayout(&context);
    Media::TextDraw& draw = *layout.draw;
    // Sizes and glyph counts are read only after this layout pass.
    draw.layout(nullptr);
    // Per-character output leaves through the sub-objects, so the input itself returns no picture.
    if (perCharacter.value) {
        drawCharacters(context, layout);
        return {};
    }
    const int width = draw.imageWidth();
    const int height = draw.imageHeight();
    if (width <= 0 || height <= 0)
        return {};
    // The object's centre relative to the picture: width 200 with left alignment (fx -0.5) gives
    // cx -100.
    context.cx() = width * layout.alignment->fx;
    context.cy() = height * layout.alignment->fy;
    // The kept picture is reused only if its key matches and its size is the drawer's; otherwise a
    // new one is drawn, counted and kept.
    Image picture = kept_.find(layout.drawn);
    if (!picture || picture->width != static_cast<uint32_t>(width) || picture->height != static_cast<uint32_t>(height)) {
        g_picturesDrawn.fetch_add(1, std::memory_order_relaxed);
        picture = std::make_shared<Media::ResourceBuffer>(width, height);
        draw.draw(*picture);
        kept_.keep(layout.drawn, picture.get());
    }
    // Scrolling copies a region into a new buffer, so the kept picture stays whole for later
    // frames.
    if (!autoScroll.value)
        return picture;
    return scrolled(context, layout, std::move(picture));
}

EffectBase::Image TextInput::scrolled(Render::RenderingObject& context, const Layout& layout, Image picture) {
    if (!context.scene)
        return picture;
    const Edit::Scene& scene = *context.scene;
    const Render::ObjectSpan& span = context.objectSpan();
    // Both are in seconds, and total counts the end frame as well.
    const double t = (context.time - span.start) * scene.scale / scene.rate;
    const double total = (span.end - span.start + 1.0) * scene.scale / scene.rate;
    const uint32_t width = picture->width;
    const uint32_t height = picture->height;
    if (!layout.alignment->vertical) {
        // The rows scroll up and out over the object's length.
        const int32_t k = roundHalfAway(height * t / total);
        // Once every row has left, the object shows nothing.
        if (k >= static_cast<int32_t>(height))
            return {};
        // A negative k (before the object's start) keeps the whole height.
        const uint32_t rows = height - static_cast<uint32_t>(std::max(k, 0));
        // The centre is recomputed for the shorter picture.
        context.cy() = rows * layout.alignment->fy;
        auto part = std::make_shared<Media::ResourceBuffer>(width, rows);
        part->copyRegion(*picture, 0, height - rows, width, rows);
        return part;
    }
    // Vertical text leaves to the right: the left columns stay.
    const int32_t k = roundHalfAway(width * t / total);
    if (k >= static_cast<int32_t>(width))
        return {};
    const uint32_t columns = width - static_cast<uint32_t>(std::max(k, 0));
    context.cx() = columns * layout.alignment->fx;
    auto part = std::make_shared<Media::ResourceBuffer>(columns, height);
    part->copyRegion(*picture, 0, 0, columns, height);
    return part;
}

// Glyphs are drawn into one atlas, then cut apart. Each cut glyph becomes a copy of the context
// that runs the object's filters and is output on its own.
void TextInput::drawCharacters(Render::RenderingObject& context, Layout& layout) {
    Media::TextDraw& draw = *layout.draw;
    const Alignment& align = *layout.alignment;
    // Filters see the number of characters through num.
    context.num = draw.glyphCount();
    // The picture's size as a whole, before the drawer switches to its cell grid.
    const int width = draw.imageWidth();
    const int height = draw.imageHeight();
    const int atlasWidth = draw.atlasWidth();
    const int atlasHeight = draw.atlasHeight();
    if (atlasWidth <= 0 || atlasHeight <= 0)
        return;
    // Split mode is switched on only after the whole-picture sizes are read, and before the atlas
    // is drawn.
    draw.setSplitMode(true);
    Media::ResourceBuffer atlas(static_cast<uint32_t>(atlasWidth), static_cast<uint32_t>(atlasHeight));
    draw.draw(atlas);
    struct Glyph {
        std::unique_ptr<Media::ResourceBuffer> image;
        int index;
        float reveal, x, y, z;
    };
    std::vector<Glyph> glyphs;
    // Each glyph's image moves into the list, and each is moved out again exactly once, into its
    // piece.
    draw.splitGlyphImages(atlas, [&](std::unique_ptr<Media::ResourceBuffer> image, int index, float reveal, float x,
                                     float y, float z) {
        glyphs.push_back({std::move(image), index, reveal, x, y, z});
    });
    const Edit::Scene* scene = context.scene;
    // Reveal seconds become frames: 0.5 s at rate 30 and scale 1 delays the piece by 15 frames;
    // without a scene there is no delay.
    auto delayOf = [&](float reveal) {
        return scene ? roundHalfAway(reveal * scene->rate / scene->scale) : 0;
    };

    if (!onPath.value) {
        context.cx() = width * align.fx;
        context.cy() = height * align.fy;
        // Glyph coordinates start at the picture's top-left corner: with width 200 centred (fx 0),
        // a glyph at x 0 lands at -100.
        const float ox = -(0.5f + align.fx) * width;
        const float oy = -(0.5f + align.fy) * height;
        for (Glyph& glyph : glyphs) {
            Render::RenderingObject piece = context;
            piece.index = glyph.index;
            piece.frameOffset = delayOf(glyph.reveal);
            piece.ox() = glyph.x + ox;
            piece.oy() = glyph.y + oy;
            piece.oz() = glyph.z;
            // The offset is already in ox and oy, so the piece's centre is zero.
            piece.cx() = piece.cy() = piece.cz() = 0;
            Image image = piece.filterVideoWithParent(Image(std::move(glyph.image)), nullptr, &context);
            piece.outputVideo(image);
        }
        // Anchors are gathered over the whole text's size, as for a single picture.
        context.drawnInPieces = true;
        context.collectFilterAnchors(width, height);
        context.collectImageAnchors(width, height);
        return;
    }

    // Along the object's path: each character sits where the path passes at its place in the line,
    // turned with the path.
    const float extent = align.vertical ? static_cast<float>(height) : static_cast<float>(width);
    // A line of at most one pixel uses a huge length, so every u stays near 0 and all glyphs sit
    // at the path's start.
    const float lineLength = extent <= 1 ? 1000000.0f : extent;
    // The offset across the line, measured from the picture's edge relative to the object's
    // centre.
    const float base = align.vertical ? -(align.fx + 0.5f) * width : -(align.fy + 0.5f) * height;
    const Render::ObjectSpan span = context.objectSpan();
    // The object's position at fraction u of its span, found by updating a sampled copy of the
    // context at that time.
    auto pathPoint = [&](float u) {
        Render::RenderingObject sample = context;
        sample.time = span.start + (span.end - span.start) * static_cast<double>(u);
        sample.frame = static_cast<int32_t>(sample.time);
        sample.updateSectionPosition();
        return sample.getOutputView().position;
    };
    for (Glyph& glyph : glyphs) {
        const float w = glyph.image ? static_cast<float>(glyph.image->width) : 0.0f;
        const float h = glyph.image ? static_cast<float>(glyph.image->height) : 0.0f;
        float u0, u1, across;
        if (!align.vertical) {
            // The glyph's start and end as fractions of the line: on a 400 px line, a glyph at x
            // 100 that is 20 wide gives u0 0.25 and u1 0.3.
            u0 = std::clamp(glyph.x / lineLength, 0.0f, 1.0f);
            u1 = std::clamp((w + glyph.x) / lineLength, 0.0f, 1.0f);
            across = glyph.y + base;
        } else {
            u0 = std::clamp(glyph.y / lineLength, 0.0f, 1.0f);
            u1 = std::clamp((h + glyph.y) / lineLength, 0.0f, 1.0f);
            across = glyph.x + base;
        }
        const Float3 p0 = pathPoint(u0);
        const Float3 p1 = pathPoint(u1);
        float angle = 0, dx, dy;
        // The glyph turns with the path between its two ends, and its cross-line offset is turned
        // perpendicular to that direction.
        if (p1.x != p0.x || p1.y != p0.y) {
            angle = std::atan2(p1.y - p0.y, p1.x - p0.x);
            if (!align.vertical) {
                dx = -std::sin(angle) * across;
                dy = std::cos(angle) * across;
            } else {
                dx = across * std::sin(angle);
                dy = -std::cos(angle) * across;
                // Vertical columns run along the path, so the turn loses a quarter circle.
                angle -= 1.5707964f;
            }
        } else {
            dx = align.vertical ? across : 0.0f;
            dy = align.vertical ? 0.0f : across;
        }
        Render::RenderingObject piece = context;
        piece.index = glyph.index;
        piece.frameOffset = delayOf(glyph.reveal);
        piece.ox() = glyph.x + dx + p0.x;
        piece.oy() = glyph.y + dy + p0.y;
        piece.oz() = p0.z + glyph.z;
        // Radians to degrees, added to the piece's own rotation.
        piece.rz() += angle * 57.295776f;
        // The path point already gives the position, so the piece is marked to ignore its own.
        piece.ignorePosition = true;
        Image image = piece.filterVideoWithParent(Image(std::move(glyph.image)), nullptr, &context);
        piece.outputVideo(image);
    }
    // Along a path there is no single picture size, so anchors are gathered at 0 by 0.
    context.fixedSize = true;
    context.collectFilterAnchors(0, 0);
    context.collectImageAnchors(0, 0);
}

bool TextInput::fitObjectToText(EffectEvent& event) {
    // The fit runs only with auto length on, a constant reveal speed, an object and a section at
    // hand, and no boundaries on the object.
    if (!autoLength.value || !MediaPlayback::isNoMove(revealSpeed) || !event.object || !event.section ||
        !event.object->boundaries.empty())
        return false;
    // No context: the numbers' first values, and an elapsed time of 0.
    Layout layout = makeTextLayout(nullptr);
    layout.draw->layout(nullptr);
    const double seconds = layout.draw->totalRevealTime();
    // A text that takes no time to appear leaves the length alone.
    if (seconds <= 0)
        return false;
    Edit::UpdateSection& section = *event.section;
    Edit::Scene& scene = section.scene();
    Edit::Object& object = *event.object;
    // Moving an end pushes no undo entry here; any other event records the object before its
    // length changes.
    if (event.kind != EffectEvent::StartMoved && event.kind != EffectEvent::EndMoved) {
        if (auto* undo = System::Singleton<Undo::UndoService>::instance()) {
            section.openUndoStep();
            undo->pushObjectUpdate(object.shared_from_this());
        }
    }
    section.layerRefresh = section.settingValues = section.timeWindow = section.colorWindow = true;
    section.objectEvent = true;
    // Seconds to frames: 2.5 s at rate 30 and scale 1 gives a length of 75 frames; a moved start
    // is passed on as such.
    scene.fitObjectLength(object, roundHalfAway(scene.rate * seconds / scene.scale),
                          event.kind == EffectEvent::StartMoved);
    return true;
}

const wchar_t* TextInput::getDisplayName() {
    if (text.text.empty())
        return EffectBase::getDisplayName();
    // The name is rebuilt only when the text differs from the one it was made from, or after
    // notifyEvent clears it.
    if (displayName_.empty() || displayNameText_ != text.text) {
        displayNameText_ = text.text;
        displayName_ = TextBlocks::displayName(text.text);
    }
    return displayName_.c_str();
}

bool TextInput::notifyEvent(EffectEvent& event) {
    switch (event.kind) {
    case EffectEvent::ItemChanged:
        // Toggling per-character output rebuilds the settings and windows instead of fitting the
        // length.
        if (event.item == &perCharacter) {
            if (event.section)
                event.section->settingRebuild = event.section->timeWindow = event.section->colorWindow =
                    event.section->textWindow = true;
            return true;
        }
        // Any other item change drops the cached name and then tries the length fit.
        displayName_.clear();
        return fitObjectToText(event);
    case EffectEvent::StartMoved:
    case EffectEvent::EndMoved:
        return fitObjectToText(event);
    case EffectEvent::FileGiven: {
        std::wstring read;
        // A failed read shows an error and leaves the text unchanged.
        if (!System::File::read(System::FileName::expanded(event.path).c_str(), read)) {
            Dialog::postError(L"%ls", L"ファイルの読み込みに失敗しました");
            return false;
        }
        text.text = std::move(read);
        return true;
    }
    default:
        return false;
    }
}

bool TextInput::acceptsFile(Edit::Object&, const std::wstring& path) {
    // The extension is compared exactly as getExtension returns it.
    return System::FileName::getExtension(path.c_str()) == L"txt";
}

void TextInput::updateItemState() {
    // Scrolling applies only to the whole picture, and the path only to per-character output.
    onPath.showControl = perCharacter.value;
    autoScroll.showControl = !perCharacter.value;
}

std::shared_ptr<EffectBase> TextInput::create() { return makeEffect<TextInput>(resource); }

void TextInput::createCommonResource() { useDefaultEngine(); }

} // namespace Effect
