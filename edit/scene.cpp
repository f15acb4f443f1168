/*
 * Implements the scene's own behaviour apart from layer and object storage: defaults taken from
 * the settings service, finding the media object at a frame on a layer, growing the selection,
 * finding matching effects across the selection, copying another scene, reading and writing the
 * scene keys, and the tool tip with frame-rate conversion. Loading reads every key into locals
 * through the range and grid checks before any member is set, and saving writes the same keys
 * back. Frame-rate conversion in both directions first walks the "FrameRate" presets through
 * forEachPreset and only falls back to arithmetic when no preset matches. The selection helpers
 * keep each object's selected flag, the selection vector, selectionLastLayer and
 * selectionHasLayerRange in step.
 */
#include "edit/scene.h"

#include "core/color.h"
#include "core/exception.h"
#include "core/setting_service.h"
#include "core/text.h"
#include "core/translate_service.h"
#include "edit/edit_hooks.h"
#include "edit/file_text.h"
#include "edit/object.h"
#include "edit/effect_manager.h"
#include "edit/project.h"
#include "effect/effect_base.h"

#include <algorithm>
#include <charconv>
#include <cwchar>
#include <cmath>
#include <string>

namespace Edit {

// The member initializers in the header give the built-in defaults, and the settings service
// overrides them when it exists. The name always comes from the project's default scene name for
// id.
Scene::Scene(int32_t id, int32_t displayOrder)
    : name(Project::getDefaultSceneName(id)), id(id), displayOrder(displayOrder) {
    if (auto* settings = System::Singleton<Setting::SettingService>::instance()) {
        rate = settings->projectVideoRate;
        scale = settings->projectVideoScale;
        width = settings->projectWidth;
        height = settings->projectHeight;
        audioRate = settings->projectAudioRate;
        tempoBpm = settings->tempoBeatPerMinute;
        tempoBeat = settings->tempoBeatTime;
        tempoOffset = settings->tempoOffsetTime;
        // The settings hold the grid offsets as text, so they are parsed into integers here.
        gridX = parseIntList(settings->gridX);
        gridY = parseIntList(settings->gridY);
        gridWidth = settings->gridWidth;
        gridHeight = settings->gridHeight;
        gridStep = settings->gridStep;
        gridRange = settings->gridRange;
    }
    // The limiter is set here and set again after loadIniSection assigns a zoom, so the zoom is
    // bounded in both cases.
    displayZoom.setLimiter(FrameZoom::clampLimiter());
}

Scene::~Scene() {
    // Undo items may hold objects of this scene; drop them before the slots.
    undoHistory.steps.clear();
}

namespace {

const char* const LoadPlace = "Edit::Scene::loadIniSection";

// A camera grid value within what the grid dialog offers; not a number: the default's place.
float clampGrid(float value, float low, float high, float fallback) {
    // Both NaN and infinity take the fallback, so +inf does not clamp to high. For example, NaN
    // with fallback 200 in [1, 10000] gives 200. A non-finite fallback drops to low.
    if (!std::isfinite(value))
        value = std::isfinite(fallback) ? fallback : low;
    return std::clamp(value, low, high);
}

// A required integer within [low, high]; a value outside is refused with the key named.
int readRange(const System::IniFile::SectionRef& section, const char* key, int low, int high,
              const char* place = LoadPlace) {
    const int value = section.getValue(key).toInt();
    // For example, "video.width=0" with low 1 throws, naming the key's text and the value 0.
    // Nothing is clamped.
    if (value < low || value > high)
        throw System::makeExceptionFormat(place, "invalid scene parameter.", L"%ls value=%d",
                                          section.getKeyText(key).c_str(), value);
    return value;
}

int readRangeDefault(const System::IniFile::SectionRef& section, const char* key, int fallback, int low,
                     int high, const char* place = LoadPlace) {
    // A missing key yields fallback, and fallback is still range-checked like any read value.
    const int value = section.findValue(key).toInt(fallback);
    if (value < low || value > high)
        throw System::makeExceptionFormat(place, "invalid scene parameter.", L"%ls value=%d",
                                          section.getKeyText(key).c_str(), value);
    return value;
}

// The built-in grid and tempo values, the same as the Scene member initializers. They are used
// when there is no settings service.
struct GridDefaults {
    std::wstring x = L"16,-16";
    std::wstring y = L"16,-16";
    int width = 200;
    int height = 200;
    float step = 200.0f;
    float range = 10000.0f;
    float bpm = 120.0f;
    int beat = 4;
    float offset = 0.0f;
};

// Takes each field from the settings service when it exists; otherwise the struct keeps its
// built-in values.
GridDefaults currentDefaults() {
    GridDefaults d;
    if (auto* settings = System::Singleton<Setting::SettingService>::instance()) {
        d.x = settings->gridX;
        d.y = settings->gridY;
        d.width = settings->gridWidth;
        d.height = settings->gridHeight;
        d.step = settings->gridStep;
        d.range = settings->gridRange;
        d.bpm = settings->tempoBeatPerMinute;
        d.beat = settings->tempoBeatTime;
        d.offset = settings->tempoOffsetTime;
    }
    return d;
}

} // namespace

// Returns the shared empty pointer for a hidden layer, an empty frame, an object without effects,
// or a disabled object. Only after these checks is the media kind of the top effect compared.
const std::shared_ptr<Object>& Scene::findLayerObject(int layer, int frame, int kind) {
    const LayerObjectList& list = getLayer(layer);
    if (list.layer->hide)
        return LayerObjectList::emptyObject();
    const auto& object = list.findObjectAt(frame);
    if (!object || object->effects.empty())
        return LayerObjectList::emptyObject();
    const Effect::EffectBase& top = *object->effects.front();
    // When the top effect is a filter, the object counts as disabled only if every effect in its
    // chain is disabled. Any other top effect decides alone through its own flag.
    if (top.kind == Effect::KindFilter) {
        if (std::all_of(object->effects.begin(), object->effects.end(), [](const auto& e) { return e->disabled != 0; }))
            return LayerObjectList::emptyObject();
    } else if (top.disabled) {
        return LayerObjectList::emptyObject();
    }
    // Kind 5 never matches, even for an enabled object.
    if (kind == 5)
        return LayerObjectList::emptyObject();
    const uint8_t m = top.media;
    // Matches when kind equals the media, kind is 0, kind is 3 and the media is 1 or 2, or the
    // media is 3 and kind is anything but 4. For example, media 3 with kind 1 returns the object;
    // media 1 with kind 2 does not.
    if (kind == m || kind == 0 || ((m == 1 || m == 2) && kind == 3) || (m == 3 && kind != 4))
        return object;
    return LayerObjectList::emptyObject();
}

bool Scene::anyTargetObject(const std::function<bool(Object*)>& predicate) const {
    // The focus object counts only while its layer is 0 or above, and only when nothing is
    // selected.
    if (selection.empty())
        return focusObject && focusObject->layer >= 0 && predicate(focusObject.get());
    return std::any_of(selection.begin(), selection.end(), [&](const auto& object) { return predicate(object.get()); });
}

namespace {
bool sameDefine(const Effect::EffectBase& a, const Effect::EffectBase& b) {
    // Pointer equality covers two null names and a shared name string. Otherwise both names must
    // be non-null and equal as text.
    return a.name == b.name || (a.name && b.name && std::wcscmp(a.name, b.name) == 0);
}
} // namespace

std::vector<std::pair<std::shared_ptr<Object>, std::shared_ptr<Effect::EffectBase>>>
Scene::getSameEffectList(const Object& object, const Effect::EffectBase& effect) const {
    std::vector<std::pair<std::shared_ptr<Object>, std::shared_ptr<Effect::EffectBase>>> list;
    if (selection.empty())
        return list;
    // The effect is found by address, not by name, so index is its position in object's chain.
    const int index = EffectManager::findEffectIndex(object, [&](const Effect::EffectBase& e) { return &e == &effect; });
    if (index < 0)
        return list;
    for (const auto& other : selection) {
        // Skips object itself and any chain too short to have an effect at that index.
        if (other.get() == &object || static_cast<size_t>(index) >= other->effects.size())
            continue;
        const auto& candidate = other->effects[static_cast<size_t>(index)];
        if (sameDefine(*candidate, effect))
            list.emplace_back(other, candidate);
    }
    return list;
}

std::vector<std::shared_ptr<Effect::EffectBase>> Scene::getSameEffects(const Object& object,
                                                                       const Effect::EffectBase& effect) const {
    std::vector<std::shared_ptr<Effect::EffectBase>> effects;
    // The pairs come from a temporary list, so each effect pointer can be moved out.
    for (auto& [other, same] : getSameEffectList(object, effect))
        effects.push_back(std::move(same));
    return effects;
}

std::vector<std::pair<std::shared_ptr<Object>, std::shared_ptr<Effect::EffectBase>>>
Scene::getSameTopEffectList(const Object& object) const {
    std::vector<std::pair<std::shared_ptr<Object>, std::shared_ptr<Effect::EffectBase>>> list;
    if (object.effects.empty())
        return list;
    // An empty selection gives an empty list through the loop itself. The paired effect is always
    // null.
    for (const auto& other : selection)
        if (other.get() != &object && !other->effects.empty() && sameDefine(*other->effects.front(), *object.effects.front()))
            list.emplace_back(other, nullptr);
    return list;
}

void Scene::copyFrom(const Scene& source) {
    rate = source.rate;
    scale = source.scale;
    width = source.width;
    height = source.height;
    background = source.background;
    audioRate = source.audioRate;
    cursorFrame = source.cursorFrame;
    cursorLayer = source.cursorLayer;
    tempoBpm = source.tempoBpm;
    tempoBeat = source.tempoBeat;
    tempoOffset = source.tempoOffset;
    gridX = source.gridX;
    gridY = source.gridY;
    gridWidth = source.gridWidth;
    gridHeight = source.gridHeight;
    gridStep = source.gridStep;
    gridRange = source.gridRange;
    cameraView = source.cameraView;
    displayFrame = source.displayFrame;
    displayLayer = source.displayLayer;
    displayZoom.set(source.displayZoom.zoom);

    GroupIdTable groups;
    // Bounded by both the last used layer and the layer count, so a scene with no layers gives -1
    // and both loops are skipped.
    const int last = std::min(source.lastUsedLayer, source.getLayerCount() - 1);
    for (int i = 0; i <= last; ++i) {
        for (const auto& p : source.getLayer(i).objects) {
            // An object is copied only from the list of its own layer, so an object listed under
            // another layer is not copied twice.
            if (p->layer != i)
                continue;
            auto& copy = createEmptyObject(p->effectService, i, p->start, p->end);
            copy->clipping = p->clipping;
            copy->camera = p->camera;
            copy->boundaries = p->boundaries;
            // If copying the effects fails, the half-made object is removed and the layers
            // refreshed before the error is rethrown. Objects copied earlier stay in the scene.
            try {
                EffectManager::copyEffectsTo(*p, *copy);
            } catch (...) {
                removeObject(*copy);
                updateLayers();
                throw;
            }
            // groups maps each source group number to one new group, so members of one source
            // group share one new group.
            if (p->group)
                Group::setGroup(*copy, groups.getGroup(groups.getNumber(p->group)));
        }
    }
    for (int i = 0; i <= last; ++i) {
        // The layer record is created first, because a layer without objects may not have one yet.
        ensureLayer(i);
        const Layer& from = *source.getLayer(i).layer;
        Layer& to = *getLayer(i).layer;
        to.x = from.x;
        to.y = from.y;
        to.volume = from.volume;
        to.balance = from.balance;
        to.hide = from.hide;
        to.name = from.name;
        to.lock = from.lock;
    }
    // Refreshes the layer state once, after all objects and layer records are in place.
    updateLayers();
}

void Scene::loadIniSection(const System::IniFile::SectionRef& section) {
    // Everything is read into locals first, so a refused value leaves the scene as it was.
    std::wstring newName = section.findValue("name").toString(L"");
    if (newName.empty())
        newName = Project::getDefaultSceneName(id);
    // Width, height, rate and scale are required keys; a value outside its range throws before any
    // member changes.
    const int newWidth = readRange(section, "video.width", 1, MaxSize);
    const int newHeight = readRange(section, "video.height", 1, MaxSize);
    const int newRate = readRange(section, "video.rate", 1, INT32_MAX);
    const int newScale = readRange(section, "video.scale", 1, INT32_MAX);
    // A missing background reads as all zero, whose alpha 0 means no background colour.
    const auto colour = section.findValue("video.background").toRGBA(System::Color::RGBA{0, 0, 0, 0});
    const int newAudioRate = readRangeDefault(section, "audio.rate", 48000, 1, MaxAudioRate);
    // The cursor is a position, not a size: a negative one is moved to the start.
    const int newCursorFrame = std::max(0, section.findValue("cursor.frame").toInt(0));
    const int newCursorLayer = std::max(0, section.findValue("cursor.layer").toInt(0));
    const int newDisplayFrame = section.findValue("display.frame").toInt(0);
    const int newDisplayLayer = section.findValue("display.layer").toInt(0);
    // A missing zoom keeps the current one; a missing order falls back to the scene id.
    const int newZoom = section.findValue("display.zoom").toInt(displayZoom.zoom);
    const int newOrder = section.findValue("display.order").toInt(id);
    const std::wstring camera = section.findValue("display.camera").toString(L"");
    const GridDefaults d = currentDefaults();
    // A list with no number in it reads as absent: saved empty, it would come back as the default.
    const auto gridList = [&](const char* key, const std::wstring& fallback) {
        auto list = parseIntList(section.findValue(key).toString(fallback));
        // For example, "display.grid.x=" gives no numbers, so the fallback text is parsed instead.
        return list.empty() ? parseIntList(fallback) : list;
    };
    const auto newGridX = gridList("display.grid.x", d.x);
    const auto newGridY = gridList("display.grid.y", d.y);
    const int newGridWidth = section.findValue("display.grid.width").toInt(d.width);
    const int newGridHeight = section.findValue("display.grid.height").toInt(d.height);
    // The camera grid loop steps by this from -range to range: a step of 0 or below never ends.
    const float newGridStep = clampGrid(section.findValue("display.grid.step").toFloat(d.step), 1, 10000, d.step);
    const float newGridRange = clampGrid(section.findValue("display.grid.range").toFloat(d.range), 10, 100000, d.range);
    // The BPM grid keeps to the ranges of its dialog: a tempo of nan or 1e30 would turn every grid line
    // into a NaN frame, and a saved file must load again.
    const float newBpm = clampGrid(section.findValue("display.tempo.bpm").toFloat(d.bpm), 1, 1000, d.bpm);
    // The beat count is clamped to [0, 100] rather than refused.
    const int newBeat = std::clamp(section.findValue("display.tempo.beat").toInt(d.beat), 0, 100);
    const float newOffset =
        clampGrid(section.findValue("display.tempo.offset").toFloat(d.offset), -3600, 3600, d.offset);

    name = newName;
    width = newWidth;
    height = newHeight;
    rate = newRate;
    scale = newScale;
    background = {colour.r, colour.g, colour.b, colour.a};
    audioRate = newAudioRate;
    cursorFrame = newCursorFrame;
    cursorLayer = newCursorLayer;
    displayFrame = newDisplayFrame;
    displayLayer = newDisplayLayer;
    // The raw zoom is stored and the limiter applied after it, so the saved value is bounded the
    // same way as in the constructor.
    displayZoom.zoom = newZoom;
    displayZoom.setLimiter(FrameZoom::clampLimiter());
    displayOrder = newOrder;
    cameraView.fromString(camera);
    gridX = newGridX;
    gridY = newGridY;
    gridWidth = newGridWidth;
    gridHeight = newGridHeight;
    gridStep = newGridStep;
    gridRange = newGridRange;
    tempoBpm = newBpm;
    tempoBeat = newBeat;
    tempoOffset = newOffset;
}

// Checks all four required numbers and the audio rate before assigning anything. Only the name
// needs no check.
void Scene::loadZnoHeader(const System::IniFile::SectionRef& section, const std::wstring& sceneName) {
    const char* const place = "Edit::Scene::loadZnoHeader";
    const int newWidth = readRange(section, "width", 1, MaxSize, place);
    const int newHeight = readRange(section, "height", 1, MaxSize, place);
    const int newRate = readRange(section, "rate", 1, INT32_MAX, place);
    const int newScale = readRange(section, "scale", 1, INT32_MAX, place);
    const int newAudioRate = readRangeDefault(section, "audio_rate", 48000, 1, MaxAudioRate, place);
    name = sceneName.empty() ? Project::getDefaultSceneName(id) : sceneName;
    width = newWidth;
    height = newHeight;
    rate = newRate;
    scale = newScale;
    audioRate = newAudioRate;
}

// Writes the keys loadIniSection reads, plus "scene" with the caller's number.
void Scene::saveIniSection(System::IniFile::Save& writer, int sceneId) const {
    const auto number = [&](const char* key, int value) { writer.writeValue(key, std::to_string(value).c_str()); };
    number("scene", sceneId);
    // An empty name is not written; oneLine makes the name fit on one line of the file.
    if (!name.empty())
        writer.writeValue("name", oneLine(name).c_str());
    number("video.width", width);
    number("video.height", height);
    number("video.rate", rate);
    number("video.scale", scale);
    std::string colour;
    // Only the RGB part is written, and only when alpha is above 0. An alpha of 0 writes an empty
    // value.
    if (background[3] > 0)
        colour = System::Color::toHexText(System::Color::toRGB8(background[0], background[1], background[2]));
    writer.writeValue("video.background", colour.c_str());
    number("audio.rate", audioRate);
    number("cursor.frame", cursorFrame);
    number("cursor.layer", cursorLayer);
    number("display.frame", displayFrame);
    number("display.layer", displayLayer);
    number("display.zoom", displayZoom.zoom);
    number("display.order", displayOrder);
    writer.writeValue("display.camera", cameraView.toString().c_str());
    writer.writeValue("display.grid.x", formatIntList(gridX).c_str());
    writer.writeValue("display.grid.y", formatIntList(gridY).c_str());
    number("display.grid.width", gridWidth);
    number("display.grid.height", gridHeight);
    // The float settings are written as fixed text with six decimals.
    writer.writeValue("display.grid.step", System::formatFixed6(gridStep).c_str());
    writer.writeValue("display.grid.range", System::formatFixed6(gridRange).c_str());
    writer.writeValue("display.tempo.bpm", System::formatFixed6(tempoBpm).c_str());
    number("display.tempo.beat", tempoBeat);
    writer.writeValue("display.tempo.offset", System::formatFixed6(tempoOffset).c_str());
}

namespace {

// An errc equal to std::errc() means the whole read succeeded.
bool readInt(const std::string& text, int32_t& value) { return System::readInt(text, value) == std::errc(); }

// std::from_chars does not skip leading blanks, so spaces and tabs are skipped first. Trailing
// text after the number is ignored.
bool readDouble(const std::string& text, double& value) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    return std::from_chars(begin, end, value).ec == std::errc();
}

// Calls visit(fps, rate, scale) for every readable "FrameRate" preset until it returns true.
template <class Visit>
void forEachPreset(Visit visit) {
    auto* settings = System::Singleton<Setting::SettingService>::instance();
    // Without a settings service or a "FrameRate" section, visit is never called.
    if (!settings || !settings->system.frameRate.exists())
        return;
    for (const auto& [key, value] : *settings->system.frameRate.section) {
        double fps = 0;
        int32_t rate = 0;
        int32_t scale = 1;
        if (!readDouble(key, fps))
            continue;
        // The key is the fps and the value is "rate/scale" or just "rate". For example,
        // "30000/1001" gives rate 30000 and scale 1001, and "25" leaves scale at 1. Entries that
        // fail to parse are skipped.
        const size_t slash = value.text.find('/');
        if (!readInt(value.text.substr(0, slash), rate))
            continue;
        if (slash != std::string::npos && !readInt(value.text.substr(slash + 1), scale))
            continue;
        // The walk stops at the first preset for which visit returns true.
        if (visit(fps, rate, scale))
            return;
    }
}

} // namespace

void Scene::addToSelection(const std::shared_ptr<Object>& object) {
    // A selected object is not added again; it only becomes the remembered anchor.
    if (object->selected) {
        rememberedAnchor = object.get();
        return;
    }
    // Objects on a locked layer are silently left out.
    if (getLayer(object->layer).layer->lock)
        return;
    if (object->layerRange)
        selectionHasLayerRange = true;
    // Adding any new object clears the remembered anchor.
    selectionLastLayer = std::max(selectionLastLayer, object->layer);
    rememberedAnchor = nullptr;
    object->selected = true;
    selection.push_back(object);
}

bool Scene::selectObjectWithGroup(const std::shared_ptr<Object>& object) {
    if (object->selected)
        return false;
    if (!object->group) {
        addToSelection(object);
        return true;
    }
    // Each member goes through addToSelection, so members already selected or on locked layers are
    // handled there. The call returns true even if no member was added.
    for (const auto& member : Group::getObjectList(object->group, *this))
        addToSelection(member);
    return true;
}

std::wstring Scene::getToolTipText() const {
    wchar_t time[System::TimeTextSize];
    // The total time in seconds is (lastFrame + 1) * scale / rate. For example, lastFrame 299 at
    // 30/1 gives 10 seconds.
    System::formatTime(time, (static_cast<double>(lastFrame) + 1.0) * scale / rate);
    std::wstring text = name + L"\nTotalTime: " + time + L"\n";
    text += L"Video: " + std::to_wstring(width) + L" x " + std::to_wstring(height) + L" / " +
            System::toStringTrimmed(frameRateToDouble(rate, scale)) + L"fps\n";
    // For example, 48000 shows as 48khz.
    text += L"Audio: " + System::toStringTrimmed(audioRate / 1000.0) + L"khz\n";
    return text;
}

void Scene::showToolTip() const {
    editHooks().showToolTip(getToolTipText());
}

// The first preset with exactly this rate and scale gives its fps key. Otherwise the result is
// rate / scale, so 30000/1001 without a preset gives about 29.97003.
double Scene::frameRateToDouble(int32_t rate, int32_t scale) {
    double result = 0;
    bool found = false;
    forEachPreset([&](double fps, int32_t r, int32_t s) {
        if (r == rate && s == scale) {
            result = fps;
            found = true;
        }
        return found;
    });
    return found ? result : static_cast<double>(rate) / static_cast<double>(scale);
}

// An exact match of a preset key wins. Otherwise fps is rounded to millionths, and trailing zeros
// are stripped from both parts.
void Scene::doubleToFrameRate(int32_t& rate, int32_t& scale, double fps) {
    bool found = false;
    forEachPreset([&](double key, int32_t r, int32_t s) {
        if (key == fps) {
            rate = r;
            scale = s;
            found = true;
        }
        return found;
    });
    if (found)
        return;
    int64_t r = std::llround(fps * 1000000.0);
    int64_t s = 1000000;
    // For example, 29.97 gives 29970000/1000000, which becomes 2997/100, and 30 becomes 30/1.
    while (s > 1 && r % 10 == 0) {
        r /= 10;
        s /= 10;
    }
    rate = static_cast<int32_t>(r);
    scale = static_cast<int32_t>(s);
}

} // namespace Edit
