/*
 * Implements the items that refer to sources outside the effect: figure-or-file choices, masks,
 * media sources and the layer-object target. Each item keeps one active source at a time (a list
 * key, a scene id or a path), and every setter clears the others (index -1, scene -1, empty path),
 * so toString can find the active one by testing them in a fixed order. fromString tries a list
 * name first, then a scene name (masks and media only), then a path holding "."; any other text
 * leaves the value unchanged. Render-time picture reads go through the installable
 * mediaItemRenderAccess table and give null or do nothing while it is empty.
 */
#include "effect/effect_item_media.h"

#include "core/file_name.h"
#include "core/text.h"
#include "effect/effect_host.h"
#include "media/resource_service.h"

#include <cmath>
#include <stdexcept>

namespace Effect {

namespace {

// Null for a missing list or key, so each caller chooses its own outcome: toString throws,
// selectFigure falls back, getDisplayName shows an empty name.
const wchar_t* listText(const SelectSharedList* list, int32_t key) {
    if (!list)
        return nullptr;
    auto found = list->entries.find(key);
    return found == list->entries.end() ? nullptr : found->second;
}

// -1 for a missing or empty list; -1 is also the file marker of index, so falling back on an empty
// list leaves a file reference with a path the caller has just cleared, which toString writes as
// empty text.
int32_t lowestKey(const SelectSharedList* list) {
    return list && !list->entries.empty() ? list->entries.begin()->first : -1;
}

// A result of -1 means no scene has that name; callers test for id >= 0.
int findScene(const std::wstring& name) {
    return hostHooks().findSceneByName.callOr(-1, name);
}

bool sceneExists(int id) {
    return hostHooks().hasScene(id);
}

std::wstring sceneName(int id) {
    return hostHooks().getSceneName(id);
}

} // namespace

// ---- Combo file and figure select

EffectItemComboFile::EffectItemComboFile(std::vector<EffectItem*>& owner, ItemLabel label,
                                         const SelectSharedList* list, int32_t index, const wchar_t* filter,
                                         uint8_t type)
    : EffectItem(owner, type, std::move(label)), list(list), filter(filter), index(index) {}

void EffectItemComboFile::copyValue(const EffectItem& other) {
    // The static_cast holds only because other is always the same class, the paired item of
    // another instance of the effect.
    const auto& source = static_cast<const EffectItemComboFile&>(other);
    // Only the value is copied; list and filter stay this item's own.
    index = source.index;
    path = source.path;
}

bool EffectItemComboFile::equals(const EffectItem& other) const {
    const auto& source = static_cast<const EffectItemComboFile&>(other);
    return index == source.index && path == source.path;
}

std::unique_ptr<EffectItem> EffectItemComboFile::clone() const {
    return std::unique_ptr<EffectItem>(new EffectItemComboFile(*this));
}

std::string EffectItemComboFile::toString() const {
    // A negative index marks the file form, so the path is written; the list is not consulted.
    if (index < 0)
        return System::toUtf8(path);
    const wchar_t* name = listText(list, index);
    if (!name)
        throw std::out_of_range("invalid map<K, T> key");
    return System::toUtf8(name);
}

void EffectItemComboFile::selectFigure(int32_t key) {
    // The path is cleared first so a figure choice never keeps an older file. A key missing from
    // the list selects the lowest key: with keys {1, 2, 5}, key 9 gives index 1.
    path.clear();
    index = listText(list, key) ? key : lowestKey(list);
}

void EffectItemComboFile::fromString(const std::string& text) {
    std::wstring wide = System::toWide(text);
    requireOneLine(wide, "Effect::EffectItemComboFile::fromString");
    int32_t key;
    // The name lookup comes before the "." test, so a figure whose name holds a dot is still read
    // as a figure.
    if (list && list->find(wide, key)) {
        selectFigure(key);
        return;
    }
    // Text such as "abc" that is neither a figure name nor holds "." leaves both index and path
    // unchanged.
    if (wide.find(L'.') != std::wstring::npos) {
        path = System::FileName::expanded(wide);
        index = -1;
    }
}

void EffectItemComboFile::fromZnoString(const std::string& value, const std::wstring&, const wchar_t*, bool) {
    // Only values of one or two characters are tried as an index: "7" selects key 7, and "1a"
    // selects key 1 because std::stoi stops at the first non-digit. "ab" makes std::stoi throw;
    // the error is caught and the text goes to fromString, as does any longer value such as "123".
    if (value.size() <= 2) {
        try {
            selectFigure(std::stoi(value));
            return;
        } catch (const std::exception&) {
            // Not a number: a name or a file.
        }
    }
    fromString(value);
}

ItemControl EffectItemComboFile::createControl(Component::EffectSettingPanel& panel,
                                               Component::EffectItemEditContext& context) {
    return makeControl(ItemControlKind::ComboFile, panel, context);
}

const wchar_t* EffectItemComboFile::getFilePath() const {
    return path.c_str();
}

void EffectItemComboFile::setFilePath(const wchar_t* newPath) {
    // A null or empty path is ignored, unlike the media file item, which clears itself on an empty
    // path.
    if (!newPath || !*newPath)
        return;
    requireOneLine(newPath, "Effect::EffectItemComboFile::setFilePath");
    path = System::FileName::expanded(newPath);
    index = -1;
}

// The result points into the list entry or into path, so it stays valid only until path changes. A
// figure missing from the list gives "" here, where toString would throw.
const wchar_t* EffectItemComboFile::getDisplayName() const {
    if (index >= 0) {
        const wchar_t* name = listText(list, index);
        return name ? name : L"";
    }
    // Both slash kinds count as folder separators: "a/b\\c.png" shows "c.png".
    size_t slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? path.c_str() : path.c_str() + slash + 1;
}

EffectItemFigureSelect::EffectItemFigureSelect(std::vector<EffectItem*>& items, ItemLabel label,
                                               const wchar_t* defaultFigure, uint8_t type,
                                               const Resource::FigureList* figures)
    : EffectItemComboFile(items, std::move(label), nullptr, 1, nullptr, type),
      owner(figures ? figures : &Resource::ResourceService::Get().figures) {
    list = owner->choices().get();
    if (!defaultFigure)
        return;
    auto found = list->keys.find(defaultFigure);
    if (found == list->keys.end()) {
        // The exception ends this object's life, so its address must not remain in the owner's
        // item vector.
        items.pop_back(); // the item does not come to exist
        throw std::out_of_range("invalid unordered_map<K, T> key");
    }
    index = found->second;
}

std::unique_ptr<EffectItem> EffectItemFigureSelect::clone() const {
    return std::unique_ptr<EffectItem>(new EffectItemFigureSelect(*this));
}

// ---- Mask select

EffectItemMaskSelect::EffectItemMaskSelect(std::vector<EffectItem*>& owner, ItemLabel label,
                                           const SelectSharedList* list, int32_t index, EffectItem* companion)
    : EffectItem(owner, 15, std::move(label)), list(list), index(index), companion(companion) {}

void EffectItemMaskSelect::copyValue(const EffectItem& other) {
    // index, scene and path are copied together so the copy's active source matches the
    // original's; list and companion are not copied.
    const auto& source = static_cast<const EffectItemMaskSelect&>(other);
    index = source.index;
    scene = source.scene;
    path = source.path;
}

bool EffectItemMaskSelect::equals(const EffectItem& other) const {
    const auto& source = static_cast<const EffectItemMaskSelect&>(other);
    return index == source.index && scene == source.scene && path == source.path;
}

std::unique_ptr<EffectItem> EffectItemMaskSelect::clone() const {
    return std::unique_ptr<EffectItem>(new EffectItemMaskSelect(*this));
}

std::string EffectItemMaskSelect::toString() const {
    // Neither a figure nor a scene means the file form. A scene, once set, wins over index because
    // setScene always sets index to -1.
    if (index < 0 && scene < 0)
        return System::toUtf8(path);
    if (scene < 0) {
        const wchar_t* name = listText(list, index);
        if (!name)
            throw std::out_of_range("invalid map<K, T> key");
        return System::toUtf8(name);
    }
    return System::toUtf8(sceneName(scene));
}

void EffectItemMaskSelect::fromString(const std::string& text) {
    std::wstring wide = System::toWide(text);
    requireOneLine(wide, "Effect::EffectItemMaskSelect::fromString");
    int32_t key;
    if (list && list->find(wide, key)) {
        // Scene and path are cleared so that toString reads this as a figure.
        index = listText(list, key) ? key : lowestKey(list);
        scene = -1;
        path.clear();
        return;
    }
    // Scenes are tried only after figure names, so a scene named like a figure is read as the
    // figure.
    int id = findScene(wide);
    if (id >= 0) {
        setScene(id);
        return;
    }
    // A leading "*" names a render buffer, which needs no "."; such text is expanded like any
    // path.
    if (wide.find(L'.') != std::wstring::npos || (!wide.empty() && wide[0] == L'*')) {
        path = System::FileName::expanded(wide);
        index = -1;
        scene = -1;
    }
}

ItemControl EffectItemMaskSelect::createControl(Component::EffectSettingPanel& panel,
                                                Component::EffectItemEditContext& context) {
    return makeControl(ItemControlKind::MaskSelect, panel, context);
}

const wchar_t* EffectItemMaskSelect::getFilePath() const {
    return path.c_str();
}

void EffectItemMaskSelect::setFilePath(const wchar_t* newPath) {
    if (!newPath || !*newPath)
        return;
    requireOneLine(newPath, "Effect::EffectItemMaskSelect::setFilePath");
    path = System::FileName::expanded(newPath);
    index = -1;
    scene = -1;
}

void EffectItemMaskSelect::setScene(int id) {
    // The path is cleared in both branches. A missing scene falls back to the lowest figure rather
    // than to an empty file.
    path.clear();
    if (sceneExists(id)) {
        scene = id;
        index = -1;
    } else {
        scene = -1;
        index = lowestKey(list);
    }
}

// ---- Media file

std::function<std::wstring()>& EffectItemMediaFile::filterSource() {
    // Empty until installed; it is read by each constructor at that moment.
    static std::function<std::wstring()> source;
    return source;
}

EffectItemMediaFile::EffectItemMediaFile(std::vector<EffectItem*>& owner, ItemLabel label)
    : EffectItem(owner, 20, std::move(label)) {
    // The filter is copied once, so an item built before the source is installed keeps an empty
    // filter.
    if (auto& source = filterSource())
        filter = source();
}

void EffectItemMediaFile::copyValue(const EffectItem& other) {
    const auto& source = static_cast<const EffectItemMediaFile&>(other);
    path = source.path;
    scene = source.scene;
    length = source.length;
}

bool EffectItemMediaFile::equals(const EffectItem& other) const {
    // Only scene and path are compared, so two items that differ only in length count as equal.
    const auto& source = static_cast<const EffectItemMediaFile&>(other);
    return scene == source.scene && path == source.path;
}

std::unique_ptr<EffectItem> EffectItemMediaFile::clone() const {
    return std::unique_ptr<EffectItem>(new EffectItemMediaFile(*this));
}

std::string EffectItemMediaFile::toString() const {
    // The path is tested first; every setter that picks a scene also clears the path.
    if (!path.empty())
        return System::toUtf8(path);
    if (scene < 0)
        return {};
    return System::toUtf8(sceneName(scene));
}

// Unlike the mask item, there is no figure list: only a scene name or a path holding "." changes
// the value.
void EffectItemMediaFile::fromString(const std::string& text) {
    std::wstring wide = System::toWide(text);
    requireOneLine(wide, "Effect::EffectItemMediaFile::fromString");
    int id = findScene(wide);
    if (id >= 0) {
        setScene(id);
        return;
    }
    if (wide.find(L'.') != std::wstring::npos) {
        path = System::FileName::expanded(wide);
        scene = -1;
        length = 0;
    }
}

ItemControl EffectItemMediaFile::createControl(Component::EffectSettingPanel& panel,
                                               Component::EffectItemEditContext& context) {
    return makeControl(ItemControlKind::MediaFile, panel, context);
}

const wchar_t* EffectItemMediaFile::getFilePath() const {
    return path.c_str();
}

void EffectItemMediaFile::setFilePath(const wchar_t* newPath) {
    // A null or empty path is accepted and clears the source: path becomes empty and scene -1, so
    // toString then gives empty text.
    std::wstring wide = newPath ? newPath : L"";
    requireOneLine(wide, "Effect::EffectItemMediaFile::setFilePath");
    path = System::FileName::expanded(wide);
    scene = -1;
    length = 0;
}

void EffectItemMediaFile::setScene(int id) {
    path.clear();
    // An unknown id leaves no source at all, and length is reset together with the source.
    scene = sceneExists(id) ? id : -1;
    length = 0;
}

double EffectItemMediaFile::getMediaTime(double elapsed, bool loop, int32_t mediaLength, double duration) {
    // mediaLength <= 1 marks a single frame, so the time passes through unchanged. Example:
    // elapsed 7.5 with duration 3 and loop on gives 1.5; std::fmod keeps the sign, so -1 stays -1.
    if (!loop || mediaLength <= 1 || duration <= 0)
        return elapsed;
    return std::fmod(elapsed, duration);
}

// ---- Layer object

EffectItemLayerObject::EffectItemLayerObject(std::vector<EffectItem*>& owner, ItemLabel label, double defaultValue,
                                             double min, double max)
    : EffectItemNumber(owner, std::move(label), defaultValue, min, max, 1) {
    // The three numbers act as one through this item's own group, which is why each member's group
    // reference is set here.
    x.group = y.group = z.group = &group;
}

// x, y, z and group are not in the initializer list, so their default member initializers build
// them anew and append them to this copy's own members vector, in the order x, y, z, group.
EffectItemLayerObject::EffectItemLayerObject(const EffectItemLayerObject& other) : EffectItemNumber(other) {
    // The three numbers and the group are this item's own; only their values are copied.
    x.group = y.group = z.group = &group;
    x.copyValue(other.x);
    y.copyValue(other.y);
    z.copyValue(other.z);
    group.linked = other.group.linked;
}

EffectItemLayerObject::TargetFinder& EffectItemLayerObject::targetFinder() {
    static TargetFinder finder;
    return finder;
}

Float3 EffectItemLayerObject::getTargetPosition(const Render::ValueContext& context, const Float3& fallback) {
    // The inner numbers take the outer item's movement, flags and lists, and get one zeroed value
    // per section point, so they move between points the way the layer number would.
    EffectItemNumber* inner[3] = {&x, &y, &z};
    for (EffectItemNumber* item : inner) {
        item->movement = movement;
        item->flags = flags;
        item->lists = lists;
        item->values.assign(values.size(), 0);
    }
    const auto& finder = targetFinder();
    for (size_t i = 0; i < values.size(); ++i) {
        // Each value is rounded to a 1-based layer: 2.4 gives layer 2, and the finder is asked for
        // 0-based layer 1.
        const auto layer = static_cast<int32_t>(std::lround(getUnitValue(static_cast<int>(i))));
        Float3 position = fallback;
        // Layer 0 or below, a missing finder or a failed find all give fallback; the reset also
        // discards anything a failing finder wrote into position.
        if (layer <= 0 || !finder || !finder(context, layer - 1, position))
            position = fallback;
        x.setValue(position.x, static_cast<int>(i));
        y.setValue(position.y, static_cast<int>(i));
        z.setValue(position.z, static_cast<int>(i));
    }
    // With no section points the inner numbers have no values to read, so the fallback is returned
    // directly.
    if (values.empty())
        return fallback;
    return {static_cast<float>(x.getValue(context)), static_cast<float>(y.getValue(context)),
            static_cast<float>(z.getValue(context))};
}

std::unique_ptr<EffectItem> EffectItemLayerObject::clone() const {
    return std::unique_ptr<EffectItem>(new EffectItemLayerObject(*this));
}

// ---- render-time reads ----

MediaItemRenderAccess& mediaItemRenderAccess() {
    // A function-local static, created on the first call and shared by every item.
    static MediaItemRenderAccess access;
    return access;
}

std::shared_ptr<Media::ResourceBuffer> EffectItemMaskSelect::getMaskImage(Render::RenderingObject& context, int width,
                                                                        int height) const {
    const auto& access = mediaItemRenderAccess();
    // With no installed reader this gives null, which means no mask picture.
    return access.getMaskImage ? access.getMaskImage(*this, context, width, height) : nullptr;
}

void EffectItemMaskSelect::preloadMaskImage(Render::RenderingObject& context) const {
    if (const auto& access = mediaItemRenderAccess(); access.preloadMaskImage)
        access.preloadMaskImage(*this, context);
}

std::shared_ptr<Media::ResourceBuffer> EffectItemMediaFile::getImage(Render::RenderingObject& context, bool loop) const {
    const auto& access = mediaItemRenderAccess();
    // With no installed reader this gives null, the same result as an item that has no source.
    return access.getImage ? access.getImage(*this, context, loop) : nullptr;
}

void EffectItemMediaFile::preloadImage(Render::RenderingObject& context, bool loop) const {
    if (const auto& access = mediaItemRenderAccess(); access.preloadImage)
        access.preloadImage(*this, context, loop);
}

} // namespace Effect
