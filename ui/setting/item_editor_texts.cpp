/*
 * Builds the texts the editors show: parsing and formatting of colours, list and scene names, and
 * the mask button's label. It also gives the swatch outline's grey and the scenes the scene menus
 * offer. Each function reads only its arguments, the edit service's project and the translation
 * service.
 */
#include "ui/setting/item_editor_texts.h"

#include "core/text.h"
#include "core/translate_service.h"
#include "edit/edit_service.h"
#include "edit/project.h"
#include "edit/scene.h"
#include "effect/effect_item.h"
#include "effect/effect_item_media.h"
#include "effects/object/input_common.h"
#include "media/select_shared_list.h"

#include <algorithm>
#include <cstdio>

namespace Component {

bool readHexColor(const std::wstring& text, Media::RGB8& colour) {
    // Only spaces are trimmed, not tabs. For " 0aF3c9 ", first is 1 and last is 6, six digits,
    // giving red 10, green 243, blue 201.
    size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos)
        return false;
    size_t last = text.find_last_not_of(L' ');
    if (last - first + 1 != 6)
        return false;
    int value[6];
    for (size_t i = 0; i < 6; ++i) {
        // A negative value from hexDigitValue marks a character that is not a hex digit.
        value[i] = System::hexDigitValue(text[first + i]);
        if (value[i] < 0)
            return false;
    }
    colour = {static_cast<uint8_t>(value[0] * 16 + value[1]), static_cast<uint8_t>(value[2] * 16 + value[3]),
              static_cast<uint8_t>(value[4] * 16 + value[5])};
    return true;
}

std::wstring colorHexText(const Effect::EffectItemColor& item) {
    if (item.unset)
        return {};
    std::string hex = System::Color::toHexText({item.red, item.green, item.blue});
    // Widened character by character, which is enough for the ASCII digits of a hex text.
    return std::wstring(hex.begin(), hex.end());
}

std::wstring colorValueText(const Effect::EffectItemColor& item) {
    if (item.unset)
        return {};
    return std::to_wstring(item.red) + L',' + std::to_wstring(item.green) + L',' + std::to_wstring(item.blue);
}

float swatchOutlineLevel(const Media::RGB8& colour) {
    float y = 0.299f * colour.r / 255.0f + 0.587f * colour.g / 255.0f + 0.114f * colour.b / 255.0f;
    // The level flips across the middle: white (y 1.0) gives 0.34, black (y 0) gives 0.66. y 0.49
    // gives 1.15, clamped to 0.8, while y 0.5 gives -0.16, clamped to 0.2.
    float level = y < 0.5f ? y + 0.66f : y - 0.66f;
    return std::clamp(level, 0.2f, 0.8f);
}

std::wstring choiceText(const Effect::SelectSharedList* list, int32_t key) {
    if (list) {
        auto found = list->entries.find(key);
        // An entry whose text is null falls back to the key's number, the same as a missing key.
        if (found != list->entries.end() && found->second)
            return Translate::effectText(found->second);
    }
    return std::to_wstring(key);
}

std::wstring sceneShownName(const Edit::EditService& edit, int id) {
    std::wstring name = edit.getSceneName(id);
    return name.empty() ? Edit::Project::getDefaultSceneName(id) : name;
}

std::wstring sceneItemText(const Edit::EditService& edit, int id) {
    return id == 0 ? Translate::effectText(L"未選択") : sceneShownName(edit, id);
}

std::wstring maskDisplayName(const Edit::EditService& edit, const Effect::EffectItemMaskSelect& item) {
    // The checks run in a fixed order: a scene (>= 0) wins, then a list entry, and only then the
    // file name.
    if (item.scene >= 0)
        return sceneShownName(edit, item.scene);
    if (item.index >= 0)
        return choiceText(item.list, item.index);
    return Effect::fileNameOf(item.path);
}

std::vector<std::shared_ptr<Edit::Scene>> sceneMenuScenes(const Edit::EditService& edit) {
    // The filter is built for the scene being edited; it decides which scenes of the project list
    // pass.
    auto accepts = Edit::EditService::makeSceneFilter(edit.currentScene().id);
    std::vector<std::shared_ptr<Edit::Scene>> scenes;
    for (auto& scene : edit.project.getSceneList())
        if (accepts(scene))
            scenes.push_back(scene);
    return scenes;
}

} // namespace Component
