/*
 * Presets are INI files under %Preset% that hold the parameters of one effect and, optionally, of
 * every effect after it in an object's chain. buildPresetMenu lists an effect's files through
 * getPresetList, which parses names with presetNameParts. Each menu item calls
 * loadMultiEffectPresetFile, and the create item runs createPreset's dialog loop, which stores the
 * exclusions and then calls saveEffectPresetFile. Loading reads the "Preset" target and opens one
 * session through the presetSessionOpener hook. Inside it, checkPresetFile runs for every affected
 * object before any applyPresetPlan changes one. The UI sides are three hooks, each reached
 * through a function-local static.
 */
#include "effect/effect_preset.h"

#include "core/exception.h"
#include "core/file.h"
#include "core/file_name.h"
#include "core/ini_file.h"
#include "core/text.h"
#include "effect/effect_base.h"
#include "effect/effect_host.h"
#include "effect/effect_item.h"
#include "effect/effect_service.h"
#include "effect/file_name_part.h"

#include <algorithm>
#include <filesystem>

namespace Effect {

// A function-local static is built on first call, so the hook exists whenever another file first
// reaches it, whatever the order of static initialization.
PresetSessionOpener& presetSessionOpener() {
    static PresetSessionOpener opener{"Effect::presetSessionOpener"};
    return opener;
}

PresetDialog& presetDialog() {
    static PresetDialog dialog{"Effect::presetDialog"};
    return dialog;
}

PresetMenuPresenter& presetMenuPresenter() {
    static PresetMenuPresenter presenter{"Effect::presetMenuPresenter"};
    return presenter;
}

namespace {

std::vector<std::shared_ptr<EffectBase>> effectChain(const Edit::Object& object) {
    return hostHooks().getEffectChain(object);
}

// Compares addresses, so it finds this exact instance rather than any effect with the same name;
// it returns -1 when the effect is not in the chain.
int findIndex(const std::vector<std::shared_ptr<EffectBase>>& chain, const EffectBase& effect) {
    for (size_t i = 0; i < chain.size(); ++i) {
        if (chain[i].get() == &effect)
            return static_cast<int>(i);
    }
    return -1;
}

// The bare file names matching pattern (expanded), sorted by name.
std::vector<std::wstring> listNames(const std::wstring& pattern) {
    auto files = System::File::getFileList(pattern, nullptr);
    std::vector<std::wstring> names;
    for (const System::File::Entry* entry : System::File::getSortedList(files))
        names.push_back(entry->path);
    return names;
}

} // namespace

// Rejects C0 controls, DEL and C1 controls (0x80 to 0x9F) as well as separators and wildcards. For
// example, "Soft" and "my preset" pass, while "a.b" fails because the dot would add a part that
// presetNameParts reads as a folder.
bool EffectPresetManager::isValidPresetName(const std::wstring& text) {
    if (text.empty())
        return false;
    for (wchar_t c : text) {
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0))
            return false;
        if (c == L'.' || c == L'/' || c == L'\\' || c == L':' || c == L'*' || c == L'?')
            return false;
    }
    return true;
}

// For an effect whose part is "Blur", with folder "Soft" and name "A", the path is
// "%Preset%/Blur.Soft.A.preset"; with an empty folder it is "%Preset%/Blur.A.preset". Passing "*"
// for the name and folder turns this into the wildcard patterns the lists use.
std::wstring EffectPresetManager::getPresetFilePath(const EffectBase& effect, const std::wstring& name,
                                                    const std::wstring& folder) {
    std::wstring path = std::wstring(L"%Preset%/") + effectFilePart(effect);
    if (!folder.empty())
        path += L"." + folder;
    path += L"." + name + L".preset";
    System::FileName::expandVariable(path);
    return path;
}

std::wstring EffectPresetManager::effectFilePart(const EffectBase& effect) {
    return toFileNamePart(effect.name, FileNamePart::DotSeparated);
}

namespace {

// The parts between the effect's part and the extension of one of its preset files ("folder",
// "name" of "effect.folder.name.preset"); empty when the file name has another form or an empty part.
std::vector<std::wstring> presetNameParts(const std::wstring& fileName, const std::wstring& effectPart) {
    // Trace "Blur.Soft.A.preset" with the part "Blur". The prefix length is 5 and extension is 11.
    // The first dot after 5 is at 9, which gives "Soft"; the next dot is the extension at 11,
    // which gives "A" and ends the loop. The result is {"Soft", "A"}.
    const std::wstring prefix = effectPart + L".";
    std::vector<std::wstring> parts;
    if (fileName.size() <= prefix.size() || fileName.compare(0, prefix.size(), prefix) != 0)
        return parts;
    const size_t extension = fileName.rfind(L'.');
    // The only dot is the prefix's own, as in "Blur.preset", so there is no name part.
    if (extension < prefix.size())
        return parts;
    size_t begin = prefix.size();
    for (;;) {
        size_t dot = fileName.find(L'.', begin);
        if (dot > extension)
            dot = extension;
        // Two dots in a row, as in "Blur..A.preset", would give an empty folder or name.
        if (dot == begin)
            return {};
        parts.push_back(fileName.substr(begin, dot - begin));
        if (dot == extension)
            break;
        begin = dot + 1;
    }
    if (extension + 1 == fileName.size())
        return {}; // no extension after the last dot
    return parts;
}

} // namespace

std::vector<EffectPresetManager::Entry> EffectPresetManager::getPresetList(const EffectBase& effect) {
    const std::wstring effectPart = effectFilePart(effect);
    std::wstring folder = System::FileName::expanded(L"%Preset%");
    std::vector<Entry> list;
    // The pattern "Blur.*.preset" matches files with and without a folder; names with three or
    // more parts are skipped below.
    for (const std::wstring& fileName : listNames(getPresetFilePath(effect, L"*", L""))) {
        std::vector<std::wstring> parts = presetNameParts(fileName, effectPart);
        Entry entry;
        if (parts.size() == 2) {
            entry.folder = parts[0];
            entry.name = parts[1];
        } else if (parts.size() == 1) {
            entry.name = parts[0];
        } else {
            continue;
        }
        // listNames gives bare file names, so the full path is rebuilt from the expanded preset
        // folder.
        entry.path = folder + L"/" + fileName;
        list.push_back(std::move(entry));
    }
    return list;
}

std::vector<std::wstring> EffectPresetManager::getFolderList(const EffectBase& effect) {
    const std::wstring effectPart = effectFilePart(effect);
    std::vector<std::wstring> folders;
    // The pattern "Blur.*.*.preset" also matches longer names, so only names with exactly two
    // parts count as having a folder.
    for (const std::wstring& fileName : listNames(getPresetFilePath(effect, L"*", L"*"))) {
        std::vector<std::wstring> parts = presetNameParts(fileName, effectPart);
        if (parts.size() != 2)
            continue;
        if (std::find(folders.begin(), folders.end(), parts[0]) == folders.end())
            folders.push_back(parts[0]);
    }
    return folders;
}

PresetMenu EffectPresetManager::buildPresetMenu(Edit::Object& object, const std::shared_ptr<EffectBase>& effect,
                                                bool includeFollowing) {
    PresetMenu menu;
    auto list = getPresetList(*effect);
    if (!list.empty()) {
        for (const auto& entry : list) {
            // Submenus follow the order of each folder's first preset in the sorted list, and each
            // folder appears once.
            if (!entry.folder.empty() &&
                std::find(menu.subMenus.begin(), menu.subMenus.end(), entry.folder) == menu.subMenus.end())
                menu.subMenus.push_back(entry.folder);
        }
        for (const auto& entry : list) {
            // The handlers copy the effect's shared_ptr, which keeps the effect alive as long as
            // the menu exists, but they hold the object only as a raw pointer, so the object must
            // outlive the menu.
            Edit::Object* target = &object;
            std::wstring path = entry.path;
            menu.items.push_back({entry.folder, entry.name, [path, target, effect]() {
                                      loadMultiEffectPresetFile(path, *target, *effect);
                                  }});
        }
        // The separator is set only when at least one preset is listed.
        menu.separator = true;
    }
    Edit::Object* target = &object;
    // The create item is always present, even for an effect with no presets.
    menu.createItem = {L"", translateMenu(L"現在の設定でプリセットを作成"), [target, effect, includeFollowing]() {
                           createPreset(*target, *effect, includeFollowing);
                       }};
    return menu;
}

void EffectPresetManager::showPresetMenu(Edit::Object& object, const std::shared_ptr<EffectBase>& effect,
                                         bool includeFollowing) {
    PresetMenu menu = buildPresetMenu(object, effect, includeFollowing);
    presetMenuPresenter()(menu);
}

EffectPresetTargetList EffectPresetManager::createTargetList(Edit::Object& object, const EffectBase& effect) {
    auto chain = effectChain(object);
    int k = findIndex(chain, effect);
    // An effect that is not found makes the list start at the chain's top, and selfEnd then works
    // out to 0 or 1.
    int first = k < 0 ? 0 : k;
    // An input effect's self range also covers the effect right after it: for an input at index 0,
    // selfEnd is 2, so indexes 0 and 1 are marked self.
    int selfEnd = k + 1 + (effect.kind == KindInput ? 1 : 0);
    EffectService* registry = EffectService::instance();
    EffectPresetTargetList list;
    for (int i = first; i < static_cast<int>(chain.size()); ++i) {
        const EffectBase& current = *chain[i];
        std::wstring name = current.name;
        // Only the first effect of each name gets a target, so its self flag decides for the name,
        // and later effects of that name share its item choices through getTarget.
        bool known = std::any_of(list.targets.begin(), list.targets.end(),
                                 [&](const EffectPresetTarget& t) { return t.effectName == name; });
        if (known)
            continue;
        std::vector<std::wstring> excluded;
        if (registry) {
            // The stored exclusions are labels joined with "|", the form saveExcludeList writes.
            auto found = registry->effects().find(name);
            if (found != registry->effects().end() && !found->second.presetExclude.empty())
                excluded = System::split(found->second.presetExclude, L'|');
        }
        EffectPresetTarget target;
        target.effectName = name;
        target.self = i < selfEnd;
        for (const EffectItem* item : current.items) {
            if (item->type >= 199)
                continue;
            bool left = std::find(excluded.begin(), excluded.end(), item->label) != excluded.end();
            target.items.push_back({item->label, !left});
        }
        list.targets.push_back(std::move(target));
    }
    return list;
}

void EffectPresetManager::saveExcludeList(const EffectPresetTargetList& targets) {
    EffectService* registry = EffectService::instance();
    if (!registry)
        return;
    for (const auto& target : targets.targets) {
        // Items A (included), B and C (both left out) give "B|C". A target with nothing left out
        // writes "", which clears earlier exclusions.
        std::wstring joined;
        for (const auto& item : target.items) {
            if (item.included)
                continue;
            if (!joined.empty())
                joined += L"|";
            joined += item.label;
        }
        // findEffect throws for a name the registry does not know.
        registry->findEffect(target.effectName.c_str()).presetExclude = joined;
    }
}

bool EffectPresetManager::saveEffectPresetFile(const std::wstring& path, Edit::Object& object,
                                               const EffectBase& effect, bool all,
                                               const EffectPresetTargetList& targets) {
    auto chain = effectChain(object);
    int k = findIndex(chain, effect);
    if (k < 0)
        throw System::makeException("Effect::EffectPresetManager::saveEffectPresetFile", "invalid effect index");
    // A self preset ends after the effect, or one later for an input; min keeps an input that is
    // last in the chain within range.
    int end = all ? static_cast<int>(chain.size()) : k + 1 + (effect.kind == KindInput ? 1 : 0);
    end = std::min(end, static_cast<int>(chain.size()));
    System::IniFile::Save writer(path.c_str());
    writer.writeSection("Preset");
    writer.writeValue("target", all ? "all" : "self");
    // Section numbers count from the chosen effect, so "Effect.0" always holds the effect the
    // preset was made from, whatever its index.
    for (int i = k, n = 0; i < end; ++i, ++n) {
        writer.writeSection("Effect." + std::to_string(n));
        // getTarget throws when the name has no target, so targets must come from the same chain.
        chain[i]->savePresetSectionParameter(writer, targets.getTarget(chain[i]->name));
    }
    writer.close();
    return true;
}

void EffectPresetManager::createPreset(Edit::Object& object, const EffectBase& effect, bool includeFollowing) {
    auto folders = getFolderList(effect);
    auto targets = createTargetList(object, effect);
    std::wstring name;
    std::wstring folder;
    auto& dialog = presetDialog();
    // Without a dialog hook nothing is saved, not even the exclusions.
    if (!dialog.available())
        return;
    std::wstring title = translateDialog(L"プリセットを作成") + L" - " + translateEffect(effect.name);
    while (true) {
        // A cancel still stores the check box choices. The name and folder are passed by
        // reference, so a retry shows what the user typed.
        if (!dialog(title, name, folder, includeFollowing, targets, folders)) {
            saveExcludeList(targets);
            return;
        }
        // The folder is optional, but when one is given it follows the same rules as a name.
        if (!isValidPresetName(name) || (!folder.empty() && !isValidPresetName(folder))) {
            showError(L"プリセット名またはフォルダ名に使用できない文字が含まれています");
            continue;
        }
        std::wstring path = getPresetFilePath(effect, name, folder);
        // The error_code overload does not throw; an error makes exists return false, which is
        // treated as no file.
        std::error_code error;
        // Declining to overwrite reopens the dialog instead of ending the loop.
        if (std::filesystem::exists(System::toUtf8(path), error) &&
            !showConfirm(L"同名のプリセットが存在しています\n変更しますか？"))
            continue;
        // A failure in either step shows one message and ends the loop without a retry.
        try {
            saveExcludeList(targets);
            saveEffectPresetFile(path, object, effect, includeFollowing, targets);
        } catch (const std::exception&) {
            showError(L"プリセットの保存に失敗しました");
        }
        return;
    }
}

namespace {

struct PresetStep {
    System::IniFile::SectionRef section;
    std::wstring name;
};

struct PresetPlan {
    std::vector<PresetStep> steps;
    // With all set, the loop stops only at a missing section, so complete is always false there.
    bool complete = true; // every section of the self range is present
};

// Reads and checks every section the preset would apply to the object from chain index start, and
// changes nothing.
PresetPlan checkPresetFile(System::IniFile& file, PresetEditSession& session, Edit::Object& object, int start,
                           int selfEnd, bool all) {
    PresetPlan plan;
    // A self preset reads sections up to selfEnd; an "all" preset reads until the first missing or
    // empty section. For a non-input effect at index 2, selfEnd is 3, so only "Effect.0" is read.
    for (int i = start; all || i < selfEnd; ++i) {
        auto section = file.getSection("Effect", i - start);
        if (!section.exists() || section.section->empty()) {
            plan.complete = false;
            break;
        }
        plan.steps.push_back({section, section.getValue("effect.name").toString()});
    }
    auto chain = session.getEffectChain(object);
    // The first section must name the effect at start itself, which ties the preset to the effect
    // it was made for.
    if (!plan.steps.empty() &&
        (start >= static_cast<int>(chain.size()) || plan.steps[0].name != chain[start]->name))
        throw System::makeException("Effect::EffectPresetManager::loadEffectPresetFile", "different top effect");
    EffectService* registry = EffectService::instance();
    for (size_t n = 0; n < plan.steps.size(); ++n) {
        if (!registry)
            throw System::makeException("Effect::EffectPresetManager::loadEffectPresetFile", "no effect registry");
        // findEffect throws "not found effect." for a name the registry lacks, which ends the
        // whole load before anything changes.
        const uint8_t kind = registry->findEffect(plan.steps[n].name.c_str()).getType();
        // An effect takes the place it is written for only when its kind fits there: the input or the
        // output in its own slot, anything after the object's own range added at the end. Another
        // kind would land elsewhere in the chain and each apply would add it once more.
        const int i = start + static_cast<int>(n);
        const bool fits = i < selfEnd ? (i < static_cast<int>(chain.size()) && kind == chain[i]->kind)
                                      : (kind != KindInput && kind != KindOutput);
        if (!fits)
            throw System::makeException("Effect::EffectPresetManager::loadEffectPresetFile", "different effect type");
    }
    return plan;
}

void applyPresetPlan(const PresetPlan& plan, PresetEditSession& session, Edit::Object& object, int start,
                     int selfEnd, bool all) {
    EffectService* registry = EffectService::instance();
    // The object's undo record is pushed before any chain edit.
    session.pushObjectEffect(object);
    // An "all" preset first drops everything past the self range, so its following effects replace
    // the ones there.
    if (all) {
        while (static_cast<int>(session.getEffectChain(object).size()) > selfEnd)
            session.removeLastEffect(object);
    }
    for (size_t n = 0; n < plan.steps.size(); ++n) {
        int i = start + static_cast<int>(n);
        const PresetStep& step = plan.steps[n];
        // The chain is read again on every step because setEffectByDefine may have changed it.
        auto chain = session.getEffectChain(object);
        std::shared_ptr<EffectBase> target;
        // A same-named effect in place is updated and gets its own undo record; otherwise a new
        // effect is set from the define. Here registry is non-null, because checkPresetFile throws
        // for any step without one.
        if (i < static_cast<int>(chain.size()) && step.name == chain[i]->name) {
            target = chain[i];
            session.pushEffectUpdate(*target);
        } else {
            target = session.setEffectByDefine(object, registry->findEffect(step.name.c_str()));
        }
        target->loadIniSectionParameter(step.section);
        session.setSectionCount(object, *target);
    }
    // Only a self preset whose sections were all present gets fixOutputEffect.
    if (!all && plan.complete)
        session.fixOutputEffect(object);
}

} // namespace

void EffectPresetManager::loadMultiEffectPresetFile(const std::wstring& path, Edit::Object& object,
                                                    EffectBase& effect) {
    try {
        System::IniFile file;
        file.loadFile(path.c_str());
        std::string target = file.getSection("Preset").getValue("target").text;
        bool all;
        // Any target value other than "all" or "self" rejects the file before any session opens.
        if (target == "all")
            all = true;
        else if (target == "self")
            all = false;
        else
            throw System::makeException("Effect::EffectPresetManager::loadMultiEffectPresetFile",
                                        "invalid preset target");
        auto& opener = presetSessionOpener();
        if (!opener.available())
            throw System::makeException("Effect::EffectPresetManager::loadMultiEffectPresetFile",
                                        "no edit model to apply the preset");
        opener(object, [&](PresetEditSession& session) {
            auto chain = session.getEffectChain(object);
            int k = findIndex(chain, effect);
            if (k < 0)
                throw System::makeException("Effect::EffectPresetManager::loadMultiEffectPresetFile",
                                            "invalid effect index");
            // Every selected object uses the same k and selfEnd as the clicked one.
            int selfEnd = k + 1 + (effect.kind == KindInput ? 1 : 0);
            // Every object is checked before any changes, so a preset that does not fit one of the
            // selected objects changes none of them.
            std::vector<Edit::Object*> targets{&object};
            for (Edit::Object* other : session.getSameEffectObjects(object, effect))
                targets.push_back(other);
            std::vector<PresetPlan> plans;
            // All plans are built before the first apply, so one failing check leaves every object
            // unchanged.
            for (Edit::Object* target : targets)
                plans.push_back(checkPresetFile(file, session, *target, k, selfEnd, all));
            for (size_t i = 0; i < targets.size(); ++i)
                applyPresetPlan(plans[i], session, *targets[i], k, selfEnd, all);
        });
    } catch (const std::exception&) {
        // Every failure, from reading the file to the checks, ends here with one message.
        showError(L"プリセットの読み込みに失敗しました");
    }
}

void EffectPresetManager::loadEffectPresetFile(System::IniFile& file, PresetEditSession& session, Edit::Object& object,
                                               int start, int selfEnd, bool all) {
    // Everything the file names is checked before the object changes, so a preset that cannot be
    // applied leaves the object as it was.
    const PresetPlan plan = checkPresetFile(file, session, object, start, selfEnd, all);
    // This is the same check-then-apply order as the multi-object path, for one object with a file
    // and session the caller already holds.
    applyPresetPlan(plan, session, object, start, selfEnd, all);
}

} // namespace Effect
