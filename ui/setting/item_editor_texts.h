#pragma once
// What the list, colour, scene and file editors show and how the colour field reads its text. Pure
// functions of an item and the project; UI thread (they read the project without a section, as the
// editors do while painting).
//
// A stored key that its list lacks (only a file can give one: the editors store listed keys only)
// shows as the key's number, so a damaged project still opens its panels.

#include "core/color.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Edit {
class EditService;
class Scene;
} // namespace Edit
namespace Effect {
struct SelectSharedList;
class EffectItemColor;
class EffectItemMaskSelect;
} // namespace Effect

namespace Component {

// The hex field's text: blanks around are skipped, the rest must be exactly six hexadecimal digits
// (0-9, a-f, A-F). False for anything else, "1z0000" and the empty text included.
bool readHexColor(const std::wstring& text, Media::RGB8& colour);
// Six lower-case digits, or empty for an unset colour.
std::wstring colorHexText(const Effect::EffectItemColor& item);
// "r,g,b" in decimal, or empty for an unset colour.
std::wstring colorValueText(const Effect::EffectItemColor& item);
// The grey of the swatch's outline for a set colour: the luma moved 0.66 away from its half, kept in
// 0.2 .. 0.8, so the frame stands out from any fill.
float swatchOutlineLevel(const Media::RGB8& colour);

// The entry text of key (translated), or the key's number when the list lacks it.
std::wstring choiceText(const Effect::SelectSharedList* list, int32_t key);
// A scene's name, or its default name when the name is empty.
std::wstring sceneShownName(const Edit::EditService& edit, int id);
// The scene editor's text: "未選択" (translated) for 0, else the scene's shown name.
std::wstring sceneItemText(const Edit::EditService& edit, int id);
// The mask button's text: the file's name while neither an entry nor a scene is chosen, the entry
// while no scene is, else the scene's shown name.
std::wstring maskDisplayName(const Edit::EditService& edit, const Effect::EffectItemMaskSelect& item);
// The scenes the scene menus offer, in display order: never the root nor the scene being edited.
std::vector<std::shared_ptr<Edit::Scene>> sceneMenuScenes(const Edit::EditService& edit);

} // namespace Component
