// The registry's lists for menus and dialogs, and the probes that tell which input shows a file.

#include "core/file_name.h"
#include "effect/builtin_names.h"
#include "effect/effect_service.h"
#include "effect/effect_host.h"
#include "effect/movement.h"
#include "effect/script_information.h"
#include "media/model_buffer.h"
#include "media/svg_document.h"

#include <algorithm>
#include <cwctype>

namespace Effect {

namespace {

// A requested media value r against an entry's value v.
bool mediaMatches(uint8_t requested, uint8_t value) {
    // Each rule below is decided in turn. A request of MediaTimeControl matches nothing. A request
    // of 0 matches everything. An equal value matches.
    if (requested == MediaTimeControl)
        return false;
    if (requested == 0 || value == requested)
        return true;
    // A video-only or audio-only entry also matches a combined video-and-audio request. For
    // example, requested MediaVideoAudio against value MediaVideo gives true.
    if (value == MediaVideo || value == MediaAudio)
        return requested == MediaVideoAudio;
    // A combined entry matches every request except a camera one. For example, requested
    // MediaVideo against value MediaVideoAudio gives true, while MediaCamera gives false.
    if (value == MediaVideoAudio)
        return requested != MediaCamera;
    return false;
}

// Filters 0 and 200 to 203 stand for groups of kinds; any other filter value must equal the
// define's kind exactly.
bool kindMatches(uint8_t kindFilter, EffectMenuDefine& define) {
    uint8_t kind = define.getType();
    switch (kindFilter) {
    case 0:
        return true;
    case 200:
        if (kind == KindInput || kind == KindControl || kind == MenuObjectAlias)
            return true;
        // Aliases are not EffectDefines, so the cast fails for them and they drop out here. An
        // effect of another kind still qualifies when its prototype pairs with an input effect.
        if (auto* effect = dynamic_cast<EffectDefine*>(&define))
            return effect->prototype->getPairedInputEffect() != nullptr;
        return false;
    case 201:
    // 201 and 203 accept the same kinds here; getEffectMenuList then keeps only filter object
    // effects for 203.
    case 203:
        return kind == KindFilter || kind == MenuEffectAlias;
    case 202:
        return kind == KindFilter || kind == KindControl || kind == MenuObjectAlias;
    default:
        return kind == kindFilter;
    }
}

// Menu order, then the name, so entries with equal orders never change places between calls.
template <typename Define>
void sortByOrder(std::vector<Define*>& list) {
    // std::sort is not stable and the candidates come from an unordered map, so the name tie-break
    // is what fixes the order between calls.
    std::sort(list.begin(), list.end(), [](Define* a, Define* b) {
        if (a->order != b->order)
            return a->order < b->order;
        return std::wcscmp(a->getName(), b->getName()) < 0;
    });
}

} // namespace

std::vector<EffectMenuDefine*> EffectService::getEffectMenuList(uint8_t kindFilter, uint8_t mediaFilter,
                                                                uint8_t menuMediaFilter) {
    std::vector<EffectMenuDefine*> candidates;
    for (auto& [name, define] : effects_)
        candidates.push_back(&define);
    for (auto& alias : aliases_)
        candidates.push_back(alias.get());
    std::vector<EffectMenuDefine*> list;
    for (EffectMenuDefine* define : candidates) {
        // Hidden entries are dropped before any kind or media test; both the media type and the
        // menu media type must pass their own filter.
        if (define->isHiddenFromMenu() || !kindMatches(kindFilter, *define))
            continue;
        if (!mediaMatches(mediaFilter, define->getMediaType()) ||
            !mediaMatches(menuMediaFilter, define->getMenuMediaType()))
            continue;
        // Filter object effects are excluded from the object menu (200) but are the only entries
        // kept for 202 and 203.
        if (kindFilter == 200 && define->isFilterObjectEffect())
            continue;
        if ((kindFilter == 202 || kindFilter == 203) && !define->isFilterObjectEffect())
            continue;
        list.push_back(define);
    }
    sortByOrder(list);
    return list;
}

std::vector<EffectMenuDefine*> EffectService::getDefineList() {
    std::vector<EffectMenuDefine*> all;
    for (auto& [name, define] : effects_)
        all.push_back(&define);
    for (auto& alias : aliases_)
        all.push_back(alias.get());
    sortByOrder(all);
    return all;
}

// Groups come out in the order of their first define by menu order, each once; defines with an
// empty label add none. The pointers point into the defines' labels, so they last only while those
// defines and labels do. Deleting aliases in reloadAliases or relabelling one in updateAliasDefine
// invalidates them.
std::vector<const wchar_t*> EffectService::getGroupList() {
    std::vector<EffectMenuDefine*> all = getDefineList();
    std::vector<const wchar_t*> groups;
    for (EffectMenuDefine* define : all) {
        const std::wstring& group = define->label;
        if (group.empty())
            continue;
        bool seen = std::any_of(groups.begin(), groups.end(), [&](const wchar_t* g) { return group == g; });
        if (!seen)
            groups.push_back(group.c_str());
    }
    return groups;
}

std::vector<MovementDefine*> EffectService::getMovementList(
    const std::function<void(std::vector<MovementDefine*>&)>& callback) {
    std::vector<MovementDefine*> list;
    for (auto& [name, define] : movements_) {
        // Only movements marked listed are offered. The callback may still add, drop or reorder
        // entries, and the sort afterwards imposes the final order.
        if (define.movement->listed)
            list.push_back(&define);
    }
    if (callback)
        callback(list);
    sortByOrder(list);
    return list;
}

std::vector<std::array<std::wstring, 2>> EffectService::getScriptInformationList() {
    std::wstring prefix = System::FileName::expanded(L"%Script%/");
    // Dropping the trailing separator lets the prefix match the "%Script%" folder itself as well
    // as every folder below it. The comparison is case-insensitive.
    prefix.pop_back();
    auto inScriptFolder = [&](const ScriptInformation& script) {
        const std::wstring& folder = script.scriptFolder();
        if (folder.size() < prefix.size())
            return false;
        for (size_t i = 0; i < prefix.size(); ++i) {
            if (std::towlower(folder[i]) != std::towlower(prefix[i]))
                return false;
        }
        return true;
    };
    std::vector<std::array<std::wstring, 2>> rows;
    auto addRow = [&](const ScriptInformation& script, const wchar_t* name, const wchar_t* kindText) {
        if (!inScriptFolder(script))
            return;
        const std::wstring& information = script.scriptInformation();
        // A script without information text is shown by its name; the kind text goes through the
        // dialog translation.
        rows.push_back({information.empty() ? std::wstring(name) : information, translateDialog(kindText)});
    };
    struct Pass {
        ScriptInformation::Kind kind;
        const wchar_t* text;
    };
    // Rows follow the pass order (filters, inputs, cameras), but within one pass they follow the
    // map's iteration order, which is unsorted.
    for (const Pass& pass : {Pass{ScriptInformation::Kind::Filter, L"フィルタ効果"},
                             Pass{ScriptInformation::Kind::Input, L"オブジェクト"},
                             Pass{ScriptInformation::Kind::Camera, L"カメラ効果"}}) {
        for (auto& [name, define] : effects_) {
            auto* script = dynamic_cast<const ScriptInformation*>(define.prototype.get());
            if (script && script->scriptKind() == pass.kind)
                addRow(*script, define.prototype->name, pass.text);
        }
    }
    for (auto& [name, define] : movements_) {
        auto* script = dynamic_cast<const ScriptInformation*>(define.movement.get());
        if (script && script->scriptKind() == ScriptInformation::Kind::Movement)
            addRow(*script, define.movement->name, L"トラックバー");
    }
    return rows;
}

namespace {

// Each probe uses its hook when one is set, else the media layer's own check.
bool isSvgFile(const wchar_t* path) {
    auto& hooks = fileProbeHooks();
    return hooks.isSvgFile ? hooks.isSvgFile(path) : Media::SvgDocument::isSvgFile(path);
}

bool canLoadSvg(const wchar_t* path) {
    auto& hooks = fileProbeHooks();
    return hooks.canLoadSvg ? hooks.canLoadSvg(path) : Media::SvgDocument::canLoadFile(path);
}

bool canLoadModelFile(const wchar_t* path) {
    auto& hooks = fileProbeHooks();
    return hooks.canLoadModelFile ? hooks.canLoadModelFile(path) : Media::ModelBuffer::canLoadFile(path);
}

bool loadModel(const wchar_t* path) {
    auto& hooks = fileProbeHooks();
    return hooks.loadModel ? hooks.loadModel(path) : Media::ModelBuffer::loadFromFile(path, false) != nullptr;
}

} // namespace

// Only cheap checks are made here: a "txt" extension, the SVG test, the model test, then the input
// plug-ins' extensions. Unlike getEffectNameForFile, no SVG is loaded and no media file is opened.
bool EffectService::isSupportedMediaFile(const wchar_t* path) {
    std::wstring extension = System::FileName::getExtension(path);
    if (extension == L"txt")
        return true;
    auto& hooks = fileProbeHooks();
    if (isSvgFile(path))
        return true;
    if (canLoadModelFile(path))
        return true;
    return hooks.isInputExtension(extension);
}

const wchar_t* EffectService::getEffectNameForFile(const wchar_t* path) {
    if (System::FileName::getExtension(path) == L"txt")
        return BuiltinName::TextInput;
    auto& hooks = fileProbeHooks();
    // An SVG must also load and a model must actually load, so a damaged file falls through to the
    // input service.
    if (isSvgFile(path) && canLoadSvg(path))
        return BuiltinName::FigureLoad;
    if (canLoadModelFile(path) && loadModel(path))
        return BuiltinName::ModelLoad;
    FileProbeHooks::MediaInfo info;
    if (!hooks.getMediaInputFile(path, info))
        return nullptr;
    // Examples: a video stream of 120 frames gives MovieLoad. One frame with audio gives
    // AudioLoad, and without audio ImageLoad. Audio alone gives AudioLoad. A file with neither
    // stream gives null.
    if (info.hasVideo) {
        if (info.frameCount > 1)
            return BuiltinName::MovieLoad;
        return info.hasAudio ? BuiltinName::AudioLoad : BuiltinName::ImageLoad;
    }
    return info.hasAudio ? BuiltinName::AudioLoad : nullptr;
}

} // namespace Effect
