/*
 * Parses parameter files into presets keyed by file stem or entry key, keeps them in a hash map
 * owned by the manager, and hands out sorted raw pointers to the menus. loadMovementParams
 * rebuilds the map from the built-in file and then the user folder. Registration reports each
 * duplicate or read failure in an error box and carries on with the next file. Saving writes a
 * single "params" line with the values joined after it.
 */
#include "effect/movement_params.h"

#include "core/exception.h"
#include "core/file.h"
#include "core/file_name.h"
#include "core/log.h"
#include "core/ordering.h"
#include "core/text.h"
#include "effect/effect_host.h"
#include "effect/time_curve.h"
#include "platform/system/file_system.h"

#include <algorithm>

namespace Effect {

MovementParamsDefine::MovementParamsDefine(std::wstring keyText, int32_t order, std::wstring nameText,
                                           const std::string& valueText)
    : Menu::MenuDefineBase("Params", nameText.c_str(), order, L"", true, settingsIni()), key(std::move(keyText)),
      name(std::move(nameText)) {
    // "params=" is what saving an empty curve writes: no values.
    if (valueText.empty())
        return;
    // The values keep the text's order, so "0,0.5,1" gives three params.
    for (const auto& part : System::split(valueText, ','))
        params.push_back(readFiniteDouble(part));
}

void MovementParamsDefine::saveMovementParamsFile(const std::wstring& path, const std::vector<double>& values) {
    const std::wstring expanded = System::FileName::expanded(path);
    System::Log::info("Effect::MovementParamsDefine::saveMovementParamsFile", L"save movement params file : %ls",
                      expanded.c_str());
    const std::string text = "params=" + formatCurveValues(values) + "\r\n";
    // replaceFile reports failure by returning false, which becomes the exception here.
    if (!Platform::replaceFile(System::toUtf8(expanded), text.data(), text.size()))
        throw System::makeExceptionFormat("System::File::open", "failed to open file.", L"%ls", expanded.c_str());
}

void MovementParamsManager::loadMovementParams() {
    // Clearing first frees every preset, so pointers from an earlier getMenuList or find are no
    // longer valid after a reload.
    presets_.clear();
    // The built-in file is registered first, so its presets get lower order numbers than the user
    // presets of the same load.
    registerMovementParams(L"%AppInstall%/preset.params", true);
    for (const auto& entry : System::File::getFileList(L"%Default%/*.params", L"%Default%"))
        registerMovementParams(entry.path, false);
}

void MovementParamsManager::registerMovementParams(const std::wstring& pathText, bool builtIn) {
    const std::wstring path = System::FileName::expanded(pathText);
    try {
        const std::wstring stem = System::FileName::getStem(path);
        const auto pairs = readParamsFile(path);
        for (const auto& [pairKey, value] : pairs) {
            std::wstring key = stem;
            // A file with one entry is named by its stem alone. A user file soft.params holding a
            // and b gives a@soft and b@soft; holding only a, it gives soft.
            if (pairs.size() > 1) {
                key = System::toWide(pairKey);
                if (!builtIn)
                    key += L"@" + stem;
            }
            // The order is taken before the duplicate check, so a rejected duplicate still uses up
            // a number.
            const int32_t order = order_++;
            // The first preset under a key wins; later ones are skipped with an error box.
            if (presets_.contains(key)) {
                showError(System::formatString(L"Failed to register movement params. [%ls]\n\n%ls", key.c_str(),
                                               L"Duplicate params with the same key exist."));
                continue;
            }
            presets_.emplace(key, std::make_unique<MovementParamsDefine>(key, order, key, value));
            System::Log::info("Effect::MovementParamsManager::registerMovementParams", L"register movement params [%ls]",
                              key.c_str());
        }
    } catch (const std::exception& e) {
        showError(System::formatString(L"Failed to register movement params. [%ls]\n\n%ls", path.c_str(),
                                       System::toWide(e.what()).c_str()));
    }
}

std::vector<MovementParamsDefine*> MovementParamsManager::getMenuList() const {
    std::vector<MovementParamsDefine*> list;
    list.reserve(presets_.size());
    for (const auto& [key, define] : presets_)
        list.push_back(define.get());
    // The hash map's order is arbitrary, so the list is sorted, by order and then by key.
    System::sortByOrderThenName(list, [](const MovementParamsDefine& define) { return std::wstring_view(define.key); });
    return list;
}

std::vector<const wchar_t*> MovementParamsManager::getGroupList() const {
    std::vector<const wchar_t*> groups;
    for (const MovementParamsDefine* define : getMenuList()) {
        if (define->label.empty())
            continue;
        // A linear search keeps the first occurrence of each label in menu order. The returned
        // pointers point into the presets' own strings.
        const bool known = std::any_of(groups.begin(), groups.end(),
                                       [&](const wchar_t* group) { return define->label == group; });
        if (!known)
            groups.push_back(define->label.c_str());
    }
    return groups;
}

MovementParamsDefine* MovementParamsManager::find(const std::wstring& key) const {
    const auto it = presets_.find(key);
    return it == presets_.end() ? nullptr : it->second.get();
}

std::wstring MovementParamsManager::getUserPresetPath(const std::wstring& name) {
    // Rejects names such as "", ".hidden", "../up", "a/b" and "C:x". The check runs on the raw
    // name.
    const bool bad = name.empty() || name[0] == L'.' ||
                     std::any_of(name.begin(), name.end(), [](wchar_t c) {
                         return c == L'/' || c == L'\\' || c == L':' || c < 0x20 || c == 0x7f;
                     });
    if (bad)
        throw System::makeExceptionFormat("Effect::MovementParamsManager::getUserPresetPath", "invalid preset name.",
                                          L"%ls", name.c_str());
    // The path keeps %Default% unexpanded; saveMovementParamsFile expands it when writing.
    return L"%Default%/" + name + L".params";
}

} // namespace Effect
