// obj.load: the object's picture replaced by a movie frame, an image file, a text, a figure, a plain
// rectangle, a region of the frame buffer or of the tempbuffer, the object of another layer, or the
// picture of the object drawn just before. The kind is looked up in the program's table of load kinds
// or deduced from the first argument; each kind has its loader here.

#include "script/obj_render_library.h"
#include "script/script_buffers.h"

#include "core/file_name.h"
#include "core/log.h"
#include "core/singleton.h"
#include "core/tables.h"
#include "core/text.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "effects/object/text_input.h"
#include "media/figure_list.h"
#include "media/image_buffer.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "media/resource_service.h"
#include "media/svg_document.h"
#include "media/text_draw.h"
#include "plugin/input_service.h"
#include "render/cache_service.h"
#include "render/rendering_object.h"
#include "render/resource_cache.h"
#include "script/lua_runtime.h"
#include "script/script_access.h"
#include "script/script_effect.h"
#include "script/script_instance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace Plugin::ObjLibrary {

namespace {

using Kind = System::Table::ScriptObjectKind;
using Image = ScriptPluginInstance::Image;

using ScriptAccess::api;
using ScriptAccess::instance;

// The arguments of one load, read from the stack before any C++ object exists. Texts point into
// the stack, which holds them for the whole call.
struct LoadCall {
    Kind kind = Kind::Text;
    int first = 1; // stack index of the loader's first argument
    int count = 0; // loader arguments given
    const char* text = nullptr;
    size_t textSize = 0;
    // Tells a time given by the script apart from an absent one; without it loadMovie and loadText
    // fall back to the object's own seconds.
    bool hasTime = false;
    double time = 0;
    double speed = 0;
    // Without a colour the loaders use their own fallback: opaque white for a figure, transparent
    // black for a plane.
    bool hasColour = false;
    uint32_t colour = 0;
    // These defaults match the fallbacks readFigure passes to optNumber.
    double size = 100;
    double lineWidth = 4000;
    bool round = false;
    // Whole pixels from readSide; 0 when the script gave less than 1, and the plane loader then
    // clears the picture.
    int64_t width = 0, height = 0;
    bool hasRegion = false;
    // Raw x, y, w, h as the script gave them; regionOf clamps them against the buffer only when
    // the loader runs.
    double region[4] = {};
    bool exactCopy = false;
    int64_t layer = 0;
    bool applyFilters = false;
};

// Anything but Done becomes a Lua error in load, raised only after runLoader has returned, so no
// loader frame is unwound by it.
enum class Outcome { Done, FigureMissing, FigureUnsupported, TempbufferMissing };

// What a loader hands back to the script: nothing, or one number.
struct LoadResult {
    Outcome outcome = Outcome::Done;
    // Only loadMovie sets this; its number stays 0 when the file has no video or no positive rate,
    // so the script still gets one value back.
    bool hasNumber = false;
    double number = 0;
};

// ---- argument readers (Lua frames: may raise) ----

double optNumber(lua_State* L, int index, double fallback, bool* given = nullptr) {
    LuaModule& lua = api();
    if (lua.isNoneOrNil(L, index))
        return fallback;
    if (given)
        *given = true;
    return ScriptAccess::checkNumber(L, index);
}

// The integer is cut to 32 bits, and colourOf reads only its low 24 as 0xRRGGBB: 0xff8000 gives r
// 1, g 128/255 ≈ 0.502, b 0, alpha always 1.
void readColour(lua_State* L, int index, LoadCall& call) {
    LuaModule& lua = api();
    if (lua.isNoneOrNil(L, index))
        return;
    call.hasColour = true;
    call.colour = uint32_t(ScriptAccess::checkInteger(L, index));
}

// checkString raises on a non-string; the size is kept so the loaders build their std::string from
// the pointer and this length.
void readText(lua_State* L, LoadCall& call) {
    call.text = ScriptAccess::checkString(L, call.first, &call.textSize);
}

void readMovie(lua_State* L, LoadCall& call) {
    readText(L, call);
    call.time = optNumber(L, call.first + 1, 0, &call.hasTime);
}

// The font size is checked here, while only Lua frames exist, so an oversized font raises before
// loadText builds a TextDraw.
void readTextKind(lua_State* L, LoadCall& call) {
    readText(L, call);
    call.speed = optNumber(L, call.first + 1, 0);
    call.time = optNumber(L, call.first + 2, 0, &call.hasTime);
    float size = scriptFontState().size;
    if (size > float(MaxSide))
        api().luaL_error(L, "font size above %d", int(MaxSide));
}

// An absent round argument reads as false. A NaN size passes the limit check, since the comparison
// is false, and loadFigure then clears the picture.
void readFigure(lua_State* L, LoadCall& call) {
    readText(L, call);
    readColour(L, call.first + 1, call);
    call.size = optNumber(L, call.first + 2, 100);
    call.lineWidth = optNumber(L, call.first + 3, 4000);
    call.round = api().lua_toboolean(L, call.first + 4) != 0;
    if (call.size > double(MaxSide))
        api().luaL_error(L, "figure size above %d", int(MaxSide));
}

// A side given as a number: NaN and anything below 1 count as 0, anything above the limit raises.
int64_t readSide(lua_State* L, int index, const char* what) {
    // For example 12.7 gives 12, 0.5 gives 0, NaN gives 0 because value >= 1 is false, and
    // +infinity raises.
    double value = ScriptAccess::checkNumber(L, index);
    if (value > double(MaxSide))
        api().luaL_error(L, "%s width or height above %d", what, int(MaxSide));
    return value >= 1 ? int64_t(value) : 0;
}

void readPlane(lua_State* L, LoadCall& call) {
    call.width = readSide(L, call.first, "plane");
    call.height = readSide(L, call.first + 1, "plane");
    readColour(L, call.first + 2, call);
}

// With fewer than four loader arguments the whole buffer is taken; with four or more, the first
// four are x, y, w, h.
void readRegion(lua_State* L, LoadCall& call) {
    if (call.count < 4)
        return;
    call.hasRegion = true;
    for (int i = 0; i < 4; ++i)
        call.region[i] = ScriptAccess::checkNumber(L, call.first + i);
}

void readFrameBuffer(lua_State* L, LoadCall& call) {
    // The copy flag is the last argument of one or of five.
    if (call.count == 1 || call.count == 5)
        call.exactCopy = api().lua_toboolean(L, call.first + call.count - 1) != 0;
    readRegion(L, call);
}

void readLayer(lua_State* L, LoadCall& call) {
    call.layer = int64_t(ScriptAccess::checkInteger(L, call.first));
    call.applyFilters = api().lua_toboolean(L, call.first + 1) != 0;
}

// The before kind takes no arguments; any the script passes are ignored.
void readNothing(lua_State*, LoadCall&) {}

// ---- loaders (C++ frames: no Lua call) ----

std::wstring widePath(ScriptPluginInstance& run, const LoadCall& call) {
    return run.scriptRelativePath(std::string(call.text, call.textSize));
}

// The object's current time in seconds, as the obj field "time" gives it.
double objectSeconds(const Render::RenderingObject& context) {
    const Edit::Scene* scene = context.scene;
    // Without a scene this falls back to 30 frames per second at scale 1; a rate of 0 or less
    // gives 0 seconds instead of a division by zero.
    double rate = scene ? scene->rate : 30, scale = scene ? scene->scale : 1;
    int32_t start = (context.object ? context.object->start : 0) + context.frameOffset;
    // For example rate 30, scale 1, start 10, no frame offset and time 40: (40 - 10) * 1 / 30 = 1
    // second.
    return rate > 0 ? (context.time - start) * scale / rate : 0;
}

Platform::ColorF colourOf(const LoadCall& call, const Platform::ColorF& fallback) {
    if (!call.hasColour)
        return fallback;
    return {float((call.colour >> 16) & 255) / 255.0f, float((call.colour >> 8) & 255) / 255.0f,
            float(call.colour & 255) / 255.0f, 1.0f};
}

Image upload(const std::shared_ptr<Media::ImageBuffer>& image) {
    if (!image)
        return nullptr;
    // A null image passes through as a null picture, so a failed cache lookup leaves run.image
    // empty. With a cache service the buffer goes through its VRAM cache, otherwise it becomes a
    // buffer of its own.
    const int32_t yuv[2] = {0, 0};
    if (Cache::CacheService* caches = Cache::CacheService::current())
        return Image(caches->vramCache.createResourceBuffer(image, yuv));
    return std::make_shared<Media::ResourceBuffer>(*image, yuv);
}

LoadResult loadMovie(ScriptPluginInstance& run, Render::RenderingObject& context, const LoadCall& call) {
    LoadResult result;
    // An empty path leaves the current picture in place and returns no number.
    if (call.textSize == 0)
        return result;
    std::wstring path = widePath(run, call);
    double time = call.hasTime ? call.time : objectSeconds(context);
    // A NaN or infinite time, whether given or computed, is read as 0.
    if (!std::isfinite(time))
        time = 0;
    Cache::CacheService* caches = Cache::CacheService::current();
    run.image = upload(caches ? caches->imageCache.getVideoFrame(path, 0, time) : nullptr);
    auto* input = System::Singleton<Plugin::InputService>::instance();
    std::shared_ptr<InputFile> file = input ? input->getInputFile(path, InputService::KindVideo) : nullptr;
    result.hasNumber = true;
    if (file && file->hasVideo() && file->rate > 0)
        result.number = double(file->frameCount) * file->scale / file->rate;
    return result;
}

LoadResult loadImage(ScriptPluginInstance& run, Render::RenderingObject&, const LoadCall& call) {
    // As with a movie, an empty path leaves the picture unchanged.
    if (call.textSize == 0)
        return {};
    Cache::CacheService* caches = Cache::CacheService::current();
    run.image = upload(caches ? caches->imageCache.getImage(widePath(run, call)) : nullptr);
    return {};
}

LoadResult loadText(ScriptPluginInstance& run, Render::RenderingObject& context, const LoadCall& call) {
    const ScriptFontState& font = scriptFontState();
    // A size of 0, a negative size or NaN leaves the picture unchanged.
    if (!(font.size > 0))
        return {};
    // The font type is clamped into 0..6 before it indexes the decoration table.
    const auto& decoration = Effect::TextInput::Decorations[std::clamp(font.type, 0, 6)];
    std::wstring text = System::toWide(std::string(call.text, call.textSize));
    double time = call.hasTime ? call.time : objectSeconds(context);
    const Media::TextDraw::Color first{font.color[0], font.color[1], font.color[2], font.color[3]};
    const Media::TextDraw::Color second{font.color2[0], font.color2[1], font.color2[2], font.color2[3]};
    Media::TextDraw draw(text.c_str(), font.name.c_str(), font.size, decoration.outline, decoration.shadow,
                         decoration.roundJoin, false, false, false, 0, 0, 0, std::isfinite(time) ? time : 0,
                         std::isfinite(call.speed) ? call.speed : 0, first, second);
    // Layout must run first, since imageWidth and imageHeight are read from it; a text with no
    // extent leaves the picture unchanged.
    draw.layout(nullptr);
    const int width = draw.imageWidth(), height = draw.imageHeight();
    if (width <= 0 || height <= 0)
        return {};
    auto picture = std::make_shared<Media::ResourceBuffer>(uint32_t(width), uint32_t(height));
    draw.draw(*picture);
    run.image = std::move(picture);
    return {};
}

LoadResult loadFigure(ScriptPluginInstance& run, Render::RenderingObject& context, const LoadCall& call) {
    // A size of 0 or less, or NaN, clears the picture instead of raising.
    if (!(call.size > 0)) {
        run.image.reset();
        return {};
    }
    // Rounded up to whole pixels: a size of 100.2 gives a 101 × 101 figure.
    const int side = int(std::ceil(call.size));
    const Platform::ColorF colour = colourOf(call, {1, 1, 1, 1});
    const float lineWidth = std::isfinite(call.lineWidth) ? float(call.lineWidth) : 0.0f;
    std::wstring name = System::toWide(std::string(call.text, call.textSize));
    auto* resources = System::Singleton<Resource::ResourceService>::instance();
    int index = resources ? resources->figures.find(name) : -1;
    // A name from the figure list wins over a file of the same name; the scene's size, or the side
    // when there is no scene, goes to createFigureBuffer.
    if (index >= 0) {
        const int sceneWidth = context.scene ? context.scene->width : side;
        const int sceneHeight = context.scene ? context.scene->height : side;
        run.image = Image(resources->figures.createFigureBuffer(index, sceneWidth, sceneHeight, side, side, colour,
                                                                lineWidth, call.round));
        return {};
    }
    std::wstring path = widePath(run, call);
    // The error_code overload makes an unreadable path report false rather than throw across this
    // C++ frame.
    std::error_code error;
    if (!std::filesystem::is_regular_file(System::toUtf8(path), error))
        return {Outcome::FigureMissing};
    Image picture(Media::SvgDocument::createResourceBuffer(path, side, side, colour, 0));
    if (!picture)
        return {Outcome::FigureUnsupported};
    run.image = std::move(picture);
    return {};
}

LoadResult loadPlane(ScriptPluginInstance& run, Render::RenderingObject&, const LoadCall& call) {
    // A zero side clears the picture. With no colour the plane is transparent black; with one it
    // is opaque.
    if (call.width < 1 || call.height < 1) {
        run.image.reset();
        return {};
    }
    const Platform::ColorF colour = colourOf(call, {0, 0, 0, 0});
    const float rgba[4] = {colour.r, colour.g, colour.b, colour.a};
    auto picture = std::make_shared<Media::ResourceBuffer>(uint32_t(call.width), uint32_t(call.height));
    picture->clear(rgba);
    run.image = std::move(picture);
    return {};
}

// A region of a width x height buffer from the call's x, y, w, h: the corner clamped into the buffer,
// the size cut to what lies inside. All of it when the call gives no region.
struct Region {
    uint32_t x = 0, y = 0, w = 0, h = 0;
};

Region regionOf(const LoadCall& call, uint32_t width, uint32_t height) {
    if (!call.hasRegion)
        return {0, 0, width, height};
    auto clamped = [](double value, double high) {
        return value > 0 ? std::min(std::trunc(value), high) : 0.0; // NaN too gives 0
    };
    double x = clamped(call.region[0], width), y = clamped(call.region[1], height);
    // For a 1920 × 1080 buffer and region (1800, -5, 300, 2000): x 1800, y 0, w = min(120, 300) =
    // 120, h = min(1080, 1080) = 1080. A corner at the far edge gives a width of 0, which the
    // callers log and skip.
    double w = std::min(width - x, clamped(call.region[2], width));
    double h = std::min(height - y, clamped(call.region[3], height));
    return {uint32_t(x), uint32_t(y), uint32_t(w), uint32_t(h)};
}

// A new picture holding the region of source (the source itself when the region is all of it).
Image cut(const std::shared_ptr<Media::ResourceBuffer>& source, const Region& region) {
    // The whole region returns the source itself, shared, so a caller that must not share it has
    // to clone it, as loadTempBuffer does.
    if (region.x == 0 && region.y == 0 && region.w == source->width && region.h == source->height)
        return source;
    // The new buffer keeps the source's pixel format; its contents start undefined because
    // copyRegion fills all of it.
    auto picture = std::make_shared<Media::ResourceBuffer>(region.w, region.h, source->direct3D->pixelFormat,
                                                           Platform::Gpu::TextureContents::Undefined);
    picture->copyRegion(*source, region.x, region.y, region.w, region.h);
    return picture;
}

LoadResult loadFrameBuffer(ScriptPluginInstance& run, Render::RenderingObject& context, const LoadCall& call) {
    Media::RenderBuffer* frame = context.outputView.target;
    // With no render target the picture is left unchanged and no error is raised.
    if (!frame || !frame->texture || frame->width <= 0 || frame->height <= 0)
        return {};
    Region region = regionOf(call, uint32_t(frame->width), uint32_t(frame->height));
    if (region.w == 0 || region.h == 0) {
        System::Log::script(run.scriptName(), "invalid framebuffer range");
        return {};
    }
    std::unique_ptr<Media::ResourceBuffer> whole;
    frame->createResourceBuffer(whole, call.exactCopy);
    // Wrapped in a shared pointer so that cut can hand the whole capture back as it is when no
    // region narrows it.
    run.image = cut(std::shared_ptr<Media::ResourceBuffer>(std::move(whole)), region);
    return {};
}

LoadResult loadTempBuffer(ScriptPluginInstance& run, Render::RenderingObject& context, const LoadCall& call) {
    std::shared_ptr<Media::ResourceBuffer> temp = context.resourceCache ? context.resourceCache->find("tempbuffer")
                                                                        : nullptr;
    // The tempbuffer is looked up by name in the render's resource cache; its absence is the one
    // outcome here that raises.
    if (!temp || !temp->texture)
        return {Outcome::TempbufferMissing};
    Region region = regionOf(call, temp->width, temp->height);
    if (region.w == 0 || region.h == 0) {
        System::Log::script(run.scriptName(), "invalid tempbuffer range");
        return {};
    }
    // Always a picture of its own: the tempbuffer stays the render's, whoever else holds it.
    Image picture = cut(temp, region);
    run.image = picture == temp ? Image(temp->clone()) : std::move(picture);
    return {};
}

LoadResult loadLayer(ScriptPluginInstance& run, Render::RenderingObject& context, const LoadCall& call) {
    // Cleared first, so a missing layer or a chain that yields nothing leaves the object with no
    // picture.
    run.image.reset();
    // A copy, so setObject and the one-object chain do not touch the caller's context.
    Render::RenderingObject copy = context;
    std::shared_ptr<Edit::Object> found = layerObjectAt(copy, call.layer);
    if (!found)
        return {};
    copy.setObject(found);
    copy.chain = std::make_shared<Render::RenderingObject::Chain>(1, found);
    Image picture = found->effects.front()->inputVideo(copy);
    if (call.applyFilters) {
        // Each enabled video filter after the first effect is applied in order; the loop stops
        // when one returns nothing.
        for (size_t i = 1; i < found->effects.size() && picture; ++i) {
            Effect::EffectBase& filter = *found->effects[i];
            if (filter.kind == Effect::KindFilter && !filter.disabled &&
                (filter.media == Effect::MediaVideo || filter.media == Effect::MediaVideoAudio))
                picture = filter.filterVideo(copy, picture);
        }
    }
    if (picture && picture->texture)
        run.image = Image(picture->clone());
    return {};
}

LoadResult loadBefore(ScriptPluginInstance& run, Render::RenderingObject& context, const LoadCall&) {
    run.image.reset();
    // Only a frame render keeps the last picture.
    if (context.resourceCache && context.lastObjectImage)
        run.image = std::move(*context.lastObjectImage);
    return {};
}

// The loader of each kind, in the order of the kind enumeration.
struct Loader {
    // read runs in a Lua frame and may raise; load runs afterwards among C++ objects and calls no
    // Lua.
    Kind kind;
    void (*read)(lua_State*, LoadCall&);
    LoadResult (*load)(ScriptPluginInstance&, Render::RenderingObject&, const LoadCall&);
};

const Loader Loaders[] = {
    {Kind::Movie, readMovie, loadMovie},
    {Kind::Image, readText, loadImage},
    {Kind::Text, readTextKind, loadText},
    {Kind::Figure, readFigure, loadFigure},
    {Kind::Plane, readPlane, loadPlane},
    {Kind::FrameBuffer, readFrameBuffer, loadFrameBuffer},
    {Kind::TempBuffer, readRegion, loadTempBuffer},
    {Kind::Layer, readLayer, loadLayer},
    {Kind::Before, readNothing, loadBefore},
};

// A linear search; a kind with no entry falls back to Loaders[2], the text loader.
const Loader& loaderOf(Kind kind) {
    for (const Loader& loader : Loaders) {
        if (loader.kind == kind)
            return loader;
    }
    return Loaders[2];
}

// The kind a first argument that names none implies: an image or movie extension of the input
// service's tables, an SVG file, a figure of the list, else a text.
Kind deduceKind(const char* text, size_t size) {
    std::wstring wide = System::toWide(std::string(text, size));
    std::wstring extension = System::FileName::getExtension(wide.c_str());
    // Order matters: an extension in both the image and the video tables loads as an image, and
    // svg counts only when neither table claims it. Without an input service only the svg test
    // remains.
    if (!extension.empty()) {
        if (auto* input = System::Singleton<Plugin::InputService>::instance()) {
            if (input->isImageExtension(extension))
                return Kind::Image;
            if (input->isVideoExtension(extension))
                return Kind::Movie;
        }
        if (extension == L"svg")
            return Kind::Figure;
    }
    auto* resources = System::Singleton<Resource::ResourceService>::instance();
    // The figure list is searched with the whole text, not just its extension.
    if (resources && resources->figures.find(wide) >= 0)
        return Kind::Figure;
    return Kind::Text;
}

// Resets the relative placement, then runs the loader.
LoadResult runLoader(const LoadCall& call) {
    ScriptPluginInstance& run = *currentScriptInstance();
    Render::RenderingObject& context = run.getRenderVideoTarget();
    context.ox() = context.oy() = context.oz() = 0;
    context.rx() = context.ry() = context.rz() = 0;
    context.cx() = context.cy() = context.cz() = 0;
    context.sx() = context.sy() = context.sz() = 1;
    context.alpha() = 1;
    LoadResult result = loaderOf(call.kind).load(run, context, call);
    // This runs after every loader, whatever its outcome.
    ScriptBuffers::dropPixelCache(run);
    return result;
}

} // namespace

int load(lua_State* L) {
    LuaModule& lua = api();
    LoadCall call;
    size_t size = 0;
    // The first argument must be a string; checkString raises otherwise.
    const char* name = ScriptAccess::checkString(L, 1, &size);
    ScriptPluginInstance* run = instance(L);
    const auto& kinds = System::Table::scriptObjectKinds();
    // Not a kind: the kind follows from the text, which is the loader's own first argument.
    if (auto found = kinds.find(std::string(name, size)); found != kinds.end()) {
        call.kind = found->second;
        call.first = 2;
    } else {
        call.kind = deduceKind(name, size);
        call.first = 1;
    }
    // With a named kind the loader's arguments start at 2, so load("figure", "circle", 0xff0000)
    // has gettop 3 and count 3 - 2 + 1 = 2; with a deduced kind, load("a.png") gives count 1. The
    // max only matters for a named kind with nothing after it, where it gives 0.
    call.count = std::max(0, lua.lua_gettop(L) - call.first + 1);
    // The reader runs before the stack check and before runLoader, so an argument error is raised
    // while no loader object exists.
    loaderOf(call.kind).read(L, call);
    if (!lua.lua_checkstack(L, 8))
        return lua.luaL_error(L, "stack overflow");
    LoadResult result = runLoader(call);
    switch (result.outcome) {
    case Outcome::FigureMissing: return lua.luaL_error(L, "figure not exist");
    case Outcome::FigureUnsupported: return lua.luaL_error(L, "not supported figure file");
    case Outcome::TempbufferMissing: return lua.luaL_error(L, "tempbuffer not exist");
    default: break;
    }
    // The new size and the reset placement reach the script's obj table.
    if (auto* lua51 = dynamic_cast<LuaInstance*>(run))
        lua51->pushObjectFields(L);
    // Only the movie loader returns a number, its length in seconds.
    if (!result.hasNumber)
        return 0;
    lua.lua_pushnumber(L, result.number);
    return 1;
}

} // namespace Plugin::ObjLibrary
