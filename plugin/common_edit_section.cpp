// The EDIT_SECTION functions that create, find, change and delete objects.

#include "plugin/common_edit_section.h"

#include "core/exception.h"
#include "core/ini_file.h"
#include "core/log.h"
#include "core/singleton.h"
#include "core/text.h"
#include "edit/edit_command.h"
#include "edit/layer.h"
#include "edit/object.h"
#include "edit/object_copy_buffer.h"
#include "edit/scene.h"
#include "edit/undo_service.h"
#include "edit/update_section.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "effect/effect_service.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <stdexcept>

namespace Plugin::CommonEditSection {

namespace {

using Edit::LayerObjectManager;
using ObjectPtr = std::shared_ptr<Edit::Object>;

// Inclusive upper bounds for layer and frame, checked by checkPlace, createAt and move_object.
constexpr int MaxLayer = LayerObjectManager::MaxFileLayer;
constexpr int MaxFrame = LayerObjectManager::MaxFileFrame;
// Items above this type code are the effects' internal ones.
constexpr uint8_t LastPublicItemType = 198;
// The item types a media file is given to: file, figure select, mask select, media file.
constexpr uint8_t FileItemTypes[] = {6, 13, 15, 20};

// Null outside a section; every function then returns its failure value without running.
Edit::UpdateSection* openSection() { return state().section; }
// May be null; each use checks before pushing an undo item.
Undo::UndoService* undo() { return System::Singleton<Undo::UndoService>::instance(); }

// Marks the id map stale after layers change, so the next findLiveObject rebuilds it and sees
// created, moved or deleted objects.
void layersChanged() { state().liveValid = false; }

// A function body: nothing outside a callback, no exception out.
template <typename Result, typename Body>
Result runSection(const char* place, Result failure, Body&& body) noexcept {
    // The body is not run at all without an open section.
    if (!openSection())
        return failure;
    // Any exception ends in a WARN line naming the place and in the failure value, so none leaves
    // the function table.
    try {
        return body(*openSection());
    } catch (const std::exception& e) {
        System::Log::warn(place, "%s", e.what());
    } catch (...) {
        System::Log::warn(place, "unknown exception");
    }
    return failure;
}

// The touched set gives each object at most one undo item per section; callers call this before
// they change the object.
void recordObjectOnce(const ObjectPtr& object) {
    if (state().touched.insert(object.get()).second)
        if (auto* service = undo())
            service->pushObjectUpdate(object);
}

// The object stands on its own layer at its own start.
bool inSlot(const Edit::Scene& scene, const ObjectPtr& object) {
    // A negative layer marks an object no longer placed; otherwise the object found at its start
    // on its layer must be this very one.
    return object->layer >= 0 && scene.getLayer(object->layer).findObjectAt(object->start).get() == object.get();
}

// 800000 over the zoom, with zoom below 1 taken as 1: zoom 1000 gives 800 frames, zoom 0 gives
// 800000.
int defaultLength(const Edit::Scene& scene) { return 800000 / std::max(1, scene.displayZoom.zoom); }

// A request the host refuses: reported by the function's WARN line alone.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Refused carries the reason that the caller's catch adds to its WARN line.
void checkPlace(int layer, int frame) {
    if (layer < 0 || frame < 0)
        throw Refused("negative layer or frame");
    if (layer > MaxLayer || frame > MaxFrame)
        throw Refused("layer or frame out of range");
}

// The effect name and index of "name" or "name:N".
std::pair<std::wstring, int> effectSelector(const std::wstring& text) {
    // Only a digit right after the last colon makes an index: "Blur:2" gives ("Blur", 2), while
    // "Blur:" or "a:b" keep the whole text with index 0. No sign can get through, and overflow is
    // clamped to 1 << 20.
    const size_t colon = text.find_last_of(L':');
    if (colon == std::wstring::npos || colon + 1 >= text.size() || !std::iswdigit(text[colon + 1]))
        return {text, 0};
    wchar_t* end = nullptr;
    const long n = std::wcstol(text.c_str() + colon + 1, &end, 10);
    return {text.substr(0, colon), static_cast<int>(std::clamp<long>(n, 0, 1 << 20))};
}

// The item labelled item of the index-th effect named as selector says, with its effect.
std::pair<std::shared_ptr<Effect::EffectBase>, Effect::EffectItem*> findItem(const Edit::Object& object,
                                                                           const char16_t* effect,
                                                                           const char16_t* item) {
    // Null strings find nothing.
    if (!effect || !item)
        return {};
    auto [name, n] = effectSelector(System::fromUtf16(effect));
    const std::wstring label = System::fromUtf16(item);
    // The index counts matching items across all effects of that name in order, so with one such
    // item per effect "Blur:1" picks it in the second Blur. Items above LastPublicItemType are
    // never counted.
    for (const auto& candidate : object.effects) {
        if (!candidate || name != candidate->name)
            continue;
        for (Effect::EffectItem* entry : candidate->items) {
            if (!entry || entry->type > LastPublicItemType || entry->label != label)
                continue;
            if (n-- == 0)
                return {candidate, entry};
        }
    }
    return {};
}

// Creates an object of effect (with file given to it when not null) on layer from frame.
OBJECT_HANDLE createAt(const char* place, const char* failure, const wchar_t* effect, const std::wstring* file,
                       int layer, int frame, int length) {
    // Refusals and failures inside are caught here and logged with the failure text and reason;
    // runSection only handles the no-section case.
    return runSection(place, static_cast<OBJECT_HANDLE>(nullptr), [&](Edit::UpdateSection& section) -> OBJECT_HANDLE {
        try {
            checkPlace(layer, frame);
            if (!effect)
                throw Refused("no effect name");
            Edit::Scene& scene = section.scene();
            section.layerRefresh = section.objectEvent = section.timeWindow = true;
            int64_t start = frame;
            int64_t end;
            // With no length the object gets the default length, moves past objects covering its
            // start and stops before the next one. Frame 100, length 800, an object on 50..150:
            // shift 51 gives 151..951; a next object at 400 cuts the end to 399.
            if (length <= 0) {
                // The layer may not exist yet, and getLayer follows.
                scene.ensureLayer(layer);
                end = start + defaultLength(scene);
                const auto& list = scene.getLayer(layer);
                for (auto it = list.lowerBoundEnd(frame); it != list.objects.end(); ++it) {
                    if ((*it)->start <= start) {
                        const int64_t shift = int64_t((*it)->end) - start + 1;
                        start += shift;
                        end += shift;
                        continue;
                    }
                    end = std::min<int64_t>(end, int64_t((*it)->start) - 1);
                    break;
                }
            } else {
                // Computed in 64 bits so a large frame plus length cannot overflow before the
                // range check.
                end = start + int64_t(length) - 1;
            }
            // Checked before the narrowing casts to int below.
            if (start > MaxFrame || end > MaxFrame)
                throw Refused("frame out of range");
            // A layer not yet made holds nothing to overlap.
            if (layer < scene.getLayerCount()) {
                const auto& list = scene.getLayer(layer);
                auto it = list.lowerBoundEnd(static_cast<int>(start));
                if (it != list.objects.end() && (*it)->start <= end)
                    throw Refused("object overlap");
            }
            ObjectPtr object = scene.createObject(effect, layer, static_cast<int>(start), static_cast<int>(end));
            // If giving the file fails, the new object is removed again so no half-made object
            // stays, and the error goes on to the outer catch.
            try {
                if (file && !object->effects.empty()) {
                    const auto& top = object->effects.front();
                    // The initialiser may set its own range from the file; an asked length puts
                    // the end back.
                    if (top->kind == Effect::KindInput) {
                        // As a dropped file: the input takes the file and its range.
                        Edit::EditCommand::fileInitialiser(*file)(object, section);
                        if (length > 0)
                            object->end = static_cast<int>(end);
                    } else {
                        // Only the first item of a file-taking type gets the path.
                        for (Effect::EffectItem* item : top->items)
                            if (item && std::find(std::begin(FileItemTypes), std::end(FileItemTypes), item->type) !=
                                            std::end(FileItemTypes)) {
                                item->setFilePath(file->c_str());
                                break;
                            }
                    }
                }
            } catch (...) {
                scene.removeObject(*object);
                scene.updateLayers();
                throw;
            }
            // The undo item and the created id come only after success; the id lets delete_object
            // in this section remove it without a delete item.
            if (auto* service = undo())
                service->pushObjectCreate(object);
            state().created.insert(object->id);
            scene.updateLayers();
            // Without this the new handle would not resolve in findLiveObject.
            layersChanged();
            return handleOf(object.get());
        } catch (const std::exception& e) {
            System::Log::warn(place, "%s (%s)", failure, e.what());
            return nullptr;
        }
    });
}

// ---- the functions ----

OBJECT_HANDLE create_object_from_alias(const char* alias, int layer, int frame, int length) {
    // The same checks as createAt, but an alias may make one object or a pasted group.
    constexpr const char* place = "Plugin::CommonEditSection::create_object_from_alias";
    return runSection(place, static_cast<OBJECT_HANDLE>(nullptr), [&](Edit::UpdateSection& section) -> OBJECT_HANDLE {
        try {
            checkPlace(layer, frame);
            if (!alias)
                throw Refused("no alias text");
            Edit::Scene& scene = section.scene();
            section.layerRefresh = section.objectEvent = section.timeWindow = true;
            System::IniFile ini;
            ini.loadMemory(alias);
            ObjectPtr result;
            // An "Object" section is a single object alias; anything else is read as copied object
            // sections.
            if (ini.getSection("Object").exists()) {
                // Without a length the default length is used, and the loader is told that no
                // length was given.
                const int64_t end = length > 0 ? int64_t(frame) + length - 1 : int64_t(frame) + defaultLength(scene);
                if (end > MaxFrame)
                    throw Refused("frame out of range");
                result = scene.loadObjectAliasFile(ini, layer, frame, static_cast<int>(end), length <= 0);
                if (auto* service = undo())
                    service->pushObjectCreate(result);
                state().created.insert(result->id);
            } else {
                Edit::ObjectCopyBuffer buffer = Edit::ObjectCopyBuffer::loadIniSections(ini);
                if (buffer.objects.empty())
                    throw Refused("no object section");
                buffer.updateSpan();
                // The offsets move the group's top-left layer and frame to the asked place.
                const int layerOffset = layer - buffer.minLayer;
                const int requested = frame - buffer.minFrame;
                int frameOffset = requested;
                // The search goes on until findFreeFrame reports a free place or the offset no
                // longer fits the limits.
                while (!buffer.findFreeFrame(scene, layerOffset, frameOffset))
                    if (!buffer.fitsLimits(layerOffset, frameOffset))
                        break;
                // An asked length refuses a moved paste; like a paste outside the limits it
                // returns null with no WARN line.
                if ((length > 0 && frameOffset != requested) || !buffer.fitsLimits(layerOffset, frameOffset))
                    return nullptr;
                // Every object the paste makes counts as created here (ids only grow).
                const uint64_t before = Edit::Object::lastId();
                result = buffer.paste(section, layerOffset, frameOffset, false);
                for (uint64_t id = before + 1; id <= Edit::Object::lastId(); ++id)
                    state().created.insert(id);
            }
            scene.updateLayers();
            layersChanged();
            return handleOf(result.get());
        } catch (const std::exception& e) {
            System::Log::warn(place, "create object alias failed (%s)", e.what());
            return nullptr;
        }
    });
}

OBJECT_HANDLE create_object_from_media_file(const char16_t* file, int layer, int frame, int length) {
    constexpr const char* place = "Plugin::CommonEditSection::create_object_from_media_file";
    // Unsupported files and a missing section give null without a WARN line.
    if (!file || !openSection())
        return nullptr;
    const std::wstring path = System::fromUtf16(file);
    if (!Effect::EffectService::isSupportedMediaFile(path.c_str()))
        return nullptr;
    // The object is made of the effect that takes this file type, and the path is given to it in
    // createAt.
    const wchar_t* effect = Effect::EffectService::getEffectNameForFile(path.c_str());
    if (!effect)
        return nullptr;
    return createAt(place, "create media file object failed", effect, &path, layer, frame, length);
}

OBJECT_HANDLE create_object(const char16_t* effect, int layer, int frame, int length) {
    // name must live until createAt returns, since the effect pointer refers to it; a null effect
    // is passed on so createAt refuses it.
    const std::wstring name = effect ? System::fromUtf16(effect) : std::wstring();
    return createAt("Plugin::CommonEditSection::create_object", "create object failed",
                    effect ? name.c_str() : nullptr, nullptr, layer, frame, length);
}

OBJECT_HANDLE find_object(int layer, int frame) {
    constexpr const char* place = "Plugin::CommonEditSection::find_object";
    return runSection(place, static_cast<OBJECT_HANDLE>(nullptr), [&](Edit::UpdateSection& section) -> OBJECT_HANDLE {
        // Only negatives are logged; a layer past the scene's count just gives null.
        if (layer < 0 || frame < 0) {
            System::Log::warn(place, "negative layer or frame (layer=%d frame=%d)", layer, frame);
            return nullptr;
        }
        const Edit::Scene& scene = section.scene();
        if (layer >= scene.getLayerCount())
            return nullptr;
        const auto& list = scene.getLayer(layer);
        auto it = list.lowerBoundEnd(frame);
        return it == list.objects.end() ? nullptr : handleOf(it->get());
    });
}

// Counts effects whose name matches exactly; a bad handle or a null name gives 0.
int count_object_effect(OBJECT_HANDLE handle, const char16_t* effect) {
    return runSection("Plugin::CommonEditSection::count_object_effect", 0, [&](Edit::UpdateSection&) {
        ObjectPtr object = findLiveObject(handle);
        if (!object || !effect)
            return 0;
        const std::wstring name = System::fromUtf16(effect);
        return static_cast<int>(std::count_if(object->effects.begin(), object->effects.end(),
                                              [&](const auto& e) { return e && name == e->name; }));
    });
}

OBJECT_LAYER_FRAME get_object_layer_frame(OBJECT_HANDLE handle) {
    constexpr const char* place = "Plugin::CommonEditSection::get_object_layer_frame";
    // {-1, -1, 0} marks a dead or unknown handle.
    const OBJECT_LAYER_FRAME invalid{-1, -1, 0};
    return runSection(place, invalid, [&](Edit::UpdateSection&) {
        ObjectPtr object = findLiveObject(handle);
        if (!object) {
            System::Log::warn(place, "invalid object handle");
            return invalid;
        }
        return OBJECT_LAYER_FRAME{object->layer, object->start, object->end};
    });
}

// The text lives in state().resultText, so the pointer stays valid until the next call that sets
// it, here or in get_object_item_value.
const char* get_object_alias(OBJECT_HANDLE handle) {
    return runSection("Plugin::CommonEditSection::get_object_alias", static_cast<const char*>(nullptr),
               [&](Edit::UpdateSection&) -> const char* {
                   ObjectPtr object = findLiveObject(handle);
                   if (!object)
                       return nullptr;
                   std::string text;
                   System::IniFile::Save writer(text);
                   writer.writeSection("Object");
                   object->saveFrameParameter(writer);
                   object->saveFlagParameter(writer);
                   object->saveEffectIniFile(writer, "Object");
                   writer.close();
                   state().resultText = std::move(text);
                   return state().resultText.c_str();
               });
}

// Shares resultText with get_object_alias, so each call ends the text the other returned.
const char* get_object_item_value(OBJECT_HANDLE handle, const char16_t* effect, const char16_t* item) {
    return runSection("Plugin::CommonEditSection::get_object_item_value", static_cast<const char*>(nullptr),
               [&](Edit::UpdateSection&) -> const char* {
                   ObjectPtr object = findLiveObject(handle);
                   if (!object)
                       return nullptr;
                   auto found = findItem(*object, effect, item);
                   if (!found.second)
                       return nullptr;
                   state().resultText = found.second->toString();
                   return state().resultText.c_str();
               });
}

// The effect gets one undo item per section, pushed before fromString changes the value; touched
// is shared with objects, keyed by pointer.
bool set_object_item_value(OBJECT_HANDLE handle, const char16_t* effect, const char16_t* item, const char* value) {
    return runSection("Plugin::CommonEditSection::set_object_item_value", false, [&](Edit::UpdateSection& section) {
        ObjectPtr object = findLiveObject(handle);
        if (!object || !value)
            return false;
        auto [owner, entry] = findItem(*object, effect, item);
        if (!entry)
            return false;
        section.objectEvent = section.settingValues = section.timeWindow = section.colorWindow = true;
        if (state().touched.insert(owner.get()).second)
            if (auto* service = undo())
                service->pushEffectUpdate(owner);
        entry->fromString(value);
        return true;
    });
}

bool move_object(OBJECT_HANDLE handle, int layer, int frame) {
    return runSection("Plugin::CommonEditSection::move_object", false, [&](Edit::UpdateSection& section) {
        // Bad places give false without a WARN line.
        if (layer < 0 || frame < 0 || layer > MaxLayer || frame > MaxFrame)
            return false;
        ObjectPtr object = findLiveObject(handle);
        Edit::Scene& scene = section.scene();
        if (!object || !inSlot(scene, object))
            return false;
        // The length is kept: 100..199 moved to frame 300 ends at 399.
        const int64_t end = int64_t(object->end) + frame - object->start;
        if (end > MaxFrame)
            return false;
        if (layer < scene.getLayerCount()) {
            const auto& list = scene.getLayer(layer);
            // The object itself is ignored, so a move on its own layer may overlap its old range.
            for (auto it = list.lowerBoundEnd(frame); it != list.objects.end() && (*it)->start <= end; ++it)
                if (it->get() != object.get())
                    return false;
        }
        section.layerRefresh = section.objectEvent = section.settingSectionReset = section.timeWindow = true;
        recordObjectOnce(object);
        // Only a change of layer moves the object between lists.
        if (layer != object->layer)
            scene.insertObject(object, layer);
        object->start = frame;
        object->end = static_cast<int>(end);
        Edit::LayerObjectList& list = scene.getLayer(layer);
        // A changed start unsorts the list; an object with a layer range also makes the ranges
        // stale.
        list.sortPending = true;
        if (object->layerRange)
            list.rangesPending = true;
        scene.updateLayers();
        layersChanged();
        return true;
    });
}

void delete_object(OBJECT_HANDLE handle) {
    runSection("Plugin::CommonEditSection::delete_object", 0, [&](Edit::UpdateSection& section) {
        ObjectPtr object = findLiveObject(handle);
        Edit::Scene& scene = section.scene();
        if (!object || !inSlot(scene, object))
            return 0;
        section.layerRefresh = section.objectEvent = section.timeWindow = true;
        // An object made in this same section leaves no trace: its creation item already puts it off
        // at undo, and a delete item would put it back.
        if (state().created.count(object->id))
            scene.removeObject(*object);
        else
            Edit::EditCommand::removeObject(section, object);
        // The focus is dropped with the object and a focus event is raised.
        if (scene.focusObject == object) {
            scene.focusObject.reset();
            section.focusEvent = true;
        }
        scene.updateLayers();
        layersChanged();
        return 0;
    });
}

void set_focus_object(OBJECT_HANDLE handle) {
    runSection("Plugin::CommonEditSection::set_focus_object", 0, [&](Edit::UpdateSection& section) {
        ObjectPtr object = findLiveObject(handle);
        Edit::Scene& scene = section.scene();
        // No focus event is raised when the focus does not change.
        if (!object || !inSlot(scene, object) || scene.focusObject == object)
            return 0;
        scene.focusObject = object;
        section.focusEvent = true;
        return 0;
    });
}

const char16_t* get_object_name(OBJECT_HANDLE handle) {
    return runSection("Plugin::CommonEditSection::get_object_name", static_cast<const char16_t*>(nullptr),
               [&](Edit::UpdateSection&) -> const char16_t* {
                   ObjectPtr object = findLiveObject(handle);
                   // An empty name gives null, not an empty string.
                   if (!object || object->name.empty())
                       return nullptr;
                   state().nameText = System::toUtf16(object->name);
                   return state().nameText.c_str();
               });
}

void set_object_name(OBJECT_HANDLE handle, const char16_t* name) {
    runSection("Plugin::CommonEditSection::set_object_name", 0, [&](Edit::UpdateSection& section) {
        ObjectPtr object = findLiveObject(handle);
        if (!object || !inSlot(section.scene(), object))
            return 0;
        section.objectEvent = section.timeWindow = true;
        recordObjectOnce(object);
        // A null name clears the name.
        object->name = name ? System::fromUtf16(name) : std::wstring();
        return 0;
    });
}

} // namespace

// One State for the process, shared by every function here.
State& state() {
    static State value;
    return value;
}

EDIT_INFO& editInfo() {
    static EDIT_INFO info{};
    return info;
}

EDIT_SECTION& editSection() {
    // The table is built once, on the first call, with the edit functions set here and the view
    // functions filled in afterwards.
    static EDIT_SECTION table = [] {
        EDIT_SECTION t{};
        t.info = &editInfo();
        t.create_object_from_alias = create_object_from_alias;
        t.find_object = find_object;
        t.count_object_effect = count_object_effect;
        t.get_object_layer_frame = get_object_layer_frame;
        t.get_object_alias = get_object_alias;
        t.get_object_item_value = get_object_item_value;
        t.set_object_item_value = set_object_item_value;
        t.move_object = move_object;
        t.delete_object = delete_object;
        t.set_focus_object = set_focus_object;
        t.create_object_from_media_file = create_object_from_media_file;
        t.create_object = create_object;
        t.get_object_name = get_object_name;
        t.set_object_name = set_object_name;
        fillViewFunctions(t);
        return t;
    }();
    return table;
}

PROJECT_FILE& projectFile() {
    static PROJECT_FILE table = [] {
        PROJECT_FILE t{};
        fillProjectFunctions(t);
        return t;
    }();
    return table;
}

// An undo step is opened if none is, so every undo item pushed during the section lands in it.
void beginEditSection(Edit::UpdateSection& section, EDIT_INFO& info) {
    if (!section.undoOpen)
        section.openUndoStep();
    // The per-section sets are cleared and the id map marked stale, so nothing from an earlier
    // section carries over.
    State& s = state();
    s.section = &section;
    s.touched.clear();
    s.created.clear();
    s.live.clear();
    s.liveValid = false;
    fillInfo(section.scene(), info);
}

// A null section makes every function return its failure value until the next beginEditSection.
void endEditSection() {
    State& s = state();
    s.section = nullptr;
    s.touched.clear();
    s.created.clear();
    s.live.clear();
    s.liveValid = false;
}

// The handle is the object's id cast to a pointer; a null object gives a null handle.
OBJECT_HANDLE handleOf(const Edit::Object* object) {
    // Ids are never reused, so a handle outliving its object names nothing.
    return object ? reinterpret_cast<OBJECT_HANDLE>(static_cast<uintptr_t>(object->id)) : nullptr;
}

std::shared_ptr<Edit::Object> findLiveObject(OBJECT_HANDLE handle) {
    State& s = state();
    if (!handle || !s.section)
        return nullptr;
    // The id map is built lazily from every layer's list, leaving out objects whose layer field
    // does not name the layer holding them.
    if (!s.liveValid) {
        s.live.clear();
        const Edit::Scene& scene = s.section->scene();
        for (int layer = 0; layer < scene.getLayerCount(); ++layer)
            for (const auto& object : scene.getLayer(layer).objects)
                if (object && object->layer == layer)
                    s.live.emplace(object->id, object);
        s.liveValid = true;
    }
    auto found = s.live.find(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle)));
    // An object taken off its layer since the map was built gives null.
    if (found == s.live.end() || found->second->layer < 0)
        return nullptr;
    return found->second;
}

} // namespace Plugin::CommonEditSection
