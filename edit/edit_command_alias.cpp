// Alias files: saving objects and effects as templates under "%Alias%" and loading them back onto the
// timeline or onto objects.

#include "core/file_name.h"
#include "core/ini_file.h"
#include "core/log.h"
#include "core/singleton.h"
#include "core/text.h"
#include "core/translate_service.h"
#include "edit/edit_command.h"
#include "edit/edit_command_shared.h"
#include "edit/edit_hooks.h"
#include "edit/edit_service.h"
#include "edit/effect_manager.h"
#include "edit/file_text.h"
#include "edit/object.h"
#include "edit/object_copy_buffer.h"
#include "edit/scene.h"
#include "edit/undo_service.h"
#include "effect/effect_base.h"
#include "effect/effect_host.h"
#include "effect/effect_service.h"
#include "platform/window/message_box.h"
#include "window/dialog/message_box.h"

#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <filesystem>

namespace Edit::EditCommand {

namespace {

// Shown through Dialog::postError whenever reading an alias file or building objects from it
// throws; the exception text itself goes only to the log.
constexpr wchar_t LoadFailed[] = L"エイリアスの読み込みに失敗しました";
// Passed through Translate::messageText before display when any step of writing an alias file
// throws.
constexpr wchar_t SaveFailed[] = L"エイリアスの保存に失敗しました";

// The result is compared with L"effect", and lowering it lets an upper-case extension take the
// same effect-alias branch.
std::wstring lowerExtension(const std::wstring& path) {
    std::wstring extension = System::FileName::getExtension(path.c_str());
    for (auto& c : extension)
        c = static_cast<wchar_t>(std::towlower(c));
    return extension;
}

// Existence is checked here, so a missing file becomes an exception carrying the expanded path,
// which every caller turns into a log entry and the LoadFailed dialog.
void readAlias(System::IniFile& ini, const std::wstring& path) {
    const std::wstring expanded = System::FileName::expanded(path);
    if (!fileExists(expanded))
        throw System::makeExceptionFormat("Edit::EditCommand::loadObjectAlias", "failed to open file.", L"%ls",
                                          expanded.c_str());
    ini.loadFile(expanded.c_str());
}

// This is the shared failure path: the exception text is logged under place, while the user sees
// only the fixed LoadFailed message.
void loadFailed(const char* place, const std::exception& e) {
    System::Log::error(place, "%s", e.what());
    Dialog::postError(L"%ls", LoadFailed);
}

// Writes the file of one save command: asks the name and folder (again after a refused name or a
// declined overwrite), writes, then registers the alias files again whatever the outcome.
template <class Write>
void saveAlias(const std::wstring& title, const wchar_t* extension, Write&& write) {
    // Without a registered dialog hook nothing is asked, nothing is written and the aliases are
    // not reloaded.
    const auto& dialog = editHooks().showAliasDialog;
    if (!dialog)
        return;
    // These are declared outside the loop, so each retry passes the previous answers back to the
    // dialog, and the final name and folder reach updateAliasDefine.
    std::wstring name, folder;
    std::wstring path;
    for (;;) {
        // A false return ends the command with no file written and no reload.
        if (!dialog(title, name, folder))
            return;
        // A refused name shows a warning and loops back to the dialog instead of ending the
        // command.
        if (!isValidAliasName(name)) {
            Dialog::showMessageBox(Translate::messageText(L"エイリアス名に使えない文字が含まれています"),
                                   Dialog::Caption, Platform::MB_OK | Platform::MB_ICONWARNING);
            continue;
        }
        // For example, the name "fade" with the extension "effect" expands %Alias%/fade.effect;
        // folder takes no part in the path.
        path = System::FileName::expanded(L"%Alias%/" + name + L"." + extension);
        // Answering cancel on the overwrite prompt returns to the dialog; only IDOK or a name with
        // no existing file breaks out of the loop.
        if (fileExists(path) &&
            Dialog::showMessageBox(Translate::messageText(L"同名のエイリアスが存在しています\n上書きしますか？"),
                                   Dialog::Caption, Platform::MB_OKCANCEL | Platform::MB_ICONWARNING) != Platform::IDOK)
            continue;
        break;
    }
    try {
        // The alias folder may not exist yet; create_directories creates any missing parents and
        // throws on failure, which lands in the catch below.
        std::filesystem::create_directories(fsPath(path).parent_path());
        System::IniFile::Save writer(path.c_str());
        write(writer);
        // The file is closed inside the try, so an exception from closing reaches the same error
        // report as one from writing.
        writer.close();
    } catch (const std::exception& e) {
        System::Log::error("Edit::EditCommand::saveAlias", "%s", e.what());
        Dialog::showErrorText(Translate::messageText(SaveFailed));
    }
    // This runs after a failed write as well, so the registry is reloaded either way; it is
    // skipped when no effect service instance exists.
    if (auto* registry = Effect::EffectService::instance()) {
        registry->reloadAliases();
        registry->updateAliasDefine(name, folder);
    }
}

// withFrame false leaves out the frame parameters, so only the flags and effects are stored under
// the "Object" section.
void writeObjectSection(System::IniFile::Save& writer, const Object& object, bool withFrame) {
    writer.writeSection("Object");
    if (withFrame)
        object.saveFrameParameter(writer);
    object.saveFlagParameter(writer);
    object.saveEffectIniFile(writer, "Object");
}

} // namespace

// Empty names, any "..", slashes, backslashes, colons and control characters below 0x20 or 0x7f
// are refused; for example "a/b" and "x..y" fail, while "my alias" passes.
bool isValidAliasName(const std::wstring& name) {
    if (name.empty() || name.find(L"..") != std::wstring::npos)
        return false;
    return std::none_of(name.begin(), name.end(), [](wchar_t c) {
        return c == L'/' || c == L'\\' || c == L':' || c < 0x20 || c == 0x7f;
    });
}

void saveObjectAlias(EditService& service) {
    // With no target objects no dialog is shown at all.
    const auto targets = targetObjects(service.currentScene());
    if (targets.empty())
        return;
    saveAlias(Effect::translateEffect(L"オブジェクト"), L"object", [&](System::IniFile::Save& writer) {
        // One object goes into a single "Object" section with its frame parameters; several
        // objects go into sections "0", "1" and so on, each also carrying its layer.
        if (targets.size() == 1) {
            writeObjectSection(writer, *targets.front(), true);
            return;
        }
        // getNumber turns each group into a number written under "group"; objects without a group
        // write no group key.
        GroupIdTable groups;
        for (size_t k = 0; k < targets.size(); ++k) {
            const Object& object = *targets[k];
            // The section index also serves as the prefix passed to saveEffectIniFile for that
            // object's effects.
            const std::string section = std::to_string(k);
            writer.writeSection(section);
            writer.writeValue("layer", std::to_string(object.layer).c_str());
            object.saveFrameParameter(writer);
            object.saveFlagParameter(writer);
            if (object.group)
                writer.writeValue("group", std::to_string(groups.getNumber(object.group)).c_str());
            object.saveEffectIniFile(writer, section);
        }
    });
}

void saveSingleObjectAlias(EditService&, const std::shared_ptr<Object>& object) {
    saveAlias(Effect::translateEffect(L"全体"), L"object",
              [&](System::IniFile::Save& writer) { writeObjectSection(writer, *object, false); });
}

void saveEffectAlias(EditService&, Effect::EffectBase& effect) {
    saveAlias(effect.getDisplayName(), L"effect", [&](System::IniFile::Save& writer) {
        // A single effect is stored under the fixed section "Effect.0".
        writer.writeSection("Effect.0");
        effect.saveIniSectionParameter(writer);
    });
}

void loadObjectAlias(EditService& service, const std::wstring& path, int layer, int frame) {
    System::Log::info("Edit::EditCommand::loadObjectAlias", L"load object [%ls] layer=%d frame=%d", path.c_str(),
                      layer, frame);
    System::IniFile ini;
    try {
        readAlias(ini, path);
    } catch (const std::exception& e) {
        loadFailed("Edit::EditCommand::loadObjectAlias", e);
        return;
    }
    // Effect aliases and files with an "Object" section become one new object; any other file is
    // read as a multi-object copy buffer.
    const bool effectAlias = lowerExtension(path) == L"effect";
    if (effectAlias || ini.hasSection("Object")) {
        UpdateSection section(service);
        section.layerRefresh = true;
        section.timeWindow = true;
        section.objectEvent = true;
        beginStep(section);
        Scene& scene = section.scene();
        // end lies 800000 divided by the zoom frames after frame, capped at INT32_MAX; for example
        // frame 100 at zoom 4 gives 200100, and a zoom of 0 or below counts as 1.
        const int end = static_cast<int>(
            std::min<int64_t>(int64_t{frame} + 800000 / std::max(1, scene.displayZoom.zoom), INT32_MAX));
        try {
            const auto object = effectAlias ? scene.loadObjectAliasFileEffect(ini, layer, frame, end)
                                            : scene.loadObjectAliasFile(ini, layer, frame, end, true);
            if (auto* undo = undoService())
                undo->pushObjectCreate(object);
            // focusEvent is raised only when the focus really moves to the new object.
            if (scene.focusObject != object) {
                scene.focusObject = object;
                section.focusEvent = true;
            }
        } catch (const std::exception& e) {
            loadFailed("Edit::EditCommand::loadObjectAlias", e);
        }
        // This returns even after a failure, so the copy-buffer path below is never tried for
        // these files.
        return;
    }
    try {
        // An empty buffer means there is nothing to place, and no error is shown.
        ObjectCopyBuffer buffer = ObjectCopyBuffer::loadIniSections(ini);
        if (buffer.objects.empty())
            return;
        buffer.updateSpan();
        // The offsets move the buffer's smallest layer and frame onto the requested ones; for
        // example minLayer 3 and minFrame 50 dropped at layer 1, frame 200 give offsets -2 and
        // 150.
        const int layerOffset = layer - buffer.minLayer;
        int frameOffset = frame - buffer.minFrame;
        const Scene& scene = service.currentScene();
        // frameOffset is not const, so findFreeFrame can adjust it; the loop ends at a free spot,
        // or returns without pasting once the offsets leave the limits.
        while (!buffer.findFreeFrame(scene, layerOffset, frameOffset))
            if (!buffer.fitsLimits(layerOffset, frameOffset))
                return;
        // This is checked again because the first findFreeFrame call can succeed without the loop
        // body ever testing the limits.
        if (!buffer.fitsLimits(layerOffset, frameOffset))
            return;
        buffer.pasteWithSection(service, layerOffset, frameOffset, true);
    } catch (const std::exception& e) {
        loadFailed("Edit::EditCommand::loadObjectAlias", e);
    }
}

void loadEffectAlias(EditService& service, const std::shared_ptr<Object>& object, const std::wstring& path,
                     const std::shared_ptr<Effect::EffectBase>& reference, bool replace) {
    System::Log::info("Edit::EditCommand::loadEffectAlias", L"load effect [%ls] layer=%d frame=%d", path.c_str(),
                      object->layer, object->start);
    System::IniFile ini;
    try {
        readAlias(ini, path);
    } catch (const std::exception& e) {
        loadFailed("Edit::EditCommand::loadEffectAlias", e);
        return;
    }
    // The section opens before any change, so a failure can roll back everything this step
    // recorded.
    UpdateSection section(service);
    section.settingRebuild = true;
    section.timeWindow = true;
    section.colorWindow = true;
    section.textWindow = true;
    section.objectEvent = true;
    section.targetObject = object;
    beginStep(section);
    const Scene& scene = section.scene();
    // With a reference effect, the other objects holding the same effect get the alias too;
    // without one, the objects sharing the top effect do. The given object is put first with its
    // own reference.
    auto targets = reference ? scene.getSameEffectList(*object, *reference) : scene.getSameTopEffectList(*object);
    targets.insert(targets.begin(), {object, reference});
    auto* undo = undoService();
    try {
        for (const auto& [target, own] : targets) {
            if (undo)
                undo->pushObjectEffect(target);
            // Each target loads the alias relative to its own matching effect; with replace, that
            // effect is removed afterwards, so the alias takes its place.
            target->loadEffectAliasFile(ini, own.get());
            if (replace && own)
                EffectManager::removeEffect(*target, *own);
            EffectManager::fixOutputEffect(*target);
        }
    } catch (const std::exception& e) {
        // Nothing half-loaded stays: the step's changes go back and no step is recorded.
        if (undo)
            undo->rollbackStep(section);
        section.undoOpen = false;
        loadFailed("Edit::EditCommand::loadEffectAlias", e);
    }
}

} // namespace Edit::EditCommand
