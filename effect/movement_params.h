#pragma once
// Movement parameter presets: named lists of numbers (the time curves of the time-control editor)
// loaded from parameter files and listed in the time-control menus. The built-in presets are in
// "%AppInstall%/preset.params", the user's in "%Default%/*.params", each written with the single key
// "params".
//
// Ownership: the manager owns its presets; the effect registry owns the manager. Threads: UI thread.

#include "media/menu_define_base.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Effect {

class MovementParamsDefine : public Menu::MenuDefineBase {
public:
    // The menu part: kind "Params", the name, the order, no group, visible. params are the value
    // text split at "," (a part that is no number throws as std::stod does).
    MovementParamsDefine(std::wstring key, int32_t order, std::wstring name, const std::string& valueText);

    const wchar_t* getName() override { return name.c_str(); }

    // Writes a preset file holding the line "params=" and the values (path variables expanded)
    // atomically: the old file survives a failure. Logs "save movement params file : %s". Throws
    // "failed to open file." with the path as note when the file cannot be written.
    static void saveMovementParamsFile(const std::wstring& path, const std::vector<double>& values);

    std::wstring key;
    std::vector<double> params;
    std::wstring name;
};

class MovementParamsManager {
public:
    // Empties the presets and registers "%AppInstall%/preset.params" and then every "%Default%/*.params"
    // file in name order.
    void loadMovementParams();
    // Registers the presets of one file: a single entry under the file's stem, several under their
    // keys (followed by "@" and the stem for user files). Duplicates and unreadable values are
    // reported in error boxes; the presets registered before an error stay.
    void registerMovementParams(const std::wstring& path, bool builtIn);

    // Every preset sorted by menu order (then by name).
    std::vector<MovementParamsDefine*> getMenuList() const;
    // The distinct non-empty menu groups in the order of getMenuList.
    std::vector<const wchar_t*> getGroupList() const;
    // The preset of a key, or null.
    MovementParamsDefine* find(const std::wstring& key) const;
    size_t size() const { return presets_.size(); }

    // The file of the user preset named name: "%Default%/" + name + ".params". A name that is empty,
    // begins with "." or holds "/", "\", ":" or a control character could leave the folder or hide
    // the file: it throws "invalid preset name.".
    static std::wstring getUserPresetPath(const std::wstring& name);

private:
    std::unordered_map<std::wstring, std::unique_ptr<MovementParamsDefine>> presets_;
    int32_t order_ = 0; // numbers presets across reloads; never reset
};

} // namespace Effect
