/*
 * Fills the edit model's dialog hooks with lambdas that open the concrete dialogs for scene
 * settings, file names, text, numbers, frame lengths and alias names. Each lambda copies the
 * entered values back into the caller's references and returns false when the dialog is cancelled,
 * leaving them as they were. File filters arrive as lists of NUL-ended strings and are turned into
 * one wide string that keeps its inner NULs. A cleanup pushed onto the service stack sets every
 * hook back to null, so no dialog is reachable once that stack unwinds.
 */
#include "ui/dialogs/dialog_hooks.h"

#include "core/service_stack.h"
#include "core/singleton.h"
#include "core/tables.h"
#include "edit/edit_hooks.h"
#include "edit/edit_service.h"
#include "effect/alias_define.h"
#include "effect/effect_service.h"
#include "platform/window/file_dialog.h"
#include "ui/dialogs/scene_dialog.h"
#include "window/dialog/file_dialog.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace Dialog {

namespace {

// A filter of label and pattern pairs, each ended by a NUL, the whole by an empty string, with its NULs.
std::wstring filterText(const wchar_t* filter) {
    // Example: L"A\0*.a\0\0" appends "A" and "*.a", each with its NUL (wcslen + 1), giving 6
    // characters; the closing empty string is not appended, and c_str's own NUL supplies the
    // second terminator.
    std::wstring text;
    // A null filter gives an empty string.
    if (!filter)
        return text;
    // Each step jumps past the current part and its NUL; the loop stops at the empty string that
    // ends the list.
    for (const wchar_t* part = filter; *part; part += std::wcslen(part) + 1)
        text.append(part, std::wcslen(part) + 1);
    return text;
}

bool saveFile(const wchar_t* filter, std::wstring& path) {
    // The path is read and written in place; the filter is converted first so its inner NULs
    // survive the call.
    return showSaveFileDialog(path, filterText(filter), nullptr, nullptr, true, Platform::OFN_OVERWRITEPROMPT);
}

// The folders the aliases are filed under, for the alias dialog's label field.
std::vector<std::wstring> aliasFolders() {
    // Each distinct non-empty alias label once, sorted by wchar_t value; an empty list when there
    // is no effect service.
    std::vector<std::wstring> folders;
    if (auto* registry = Effect::EffectService::instance())
        for (const auto& alias : registry->aliases())
            if (!alias->label.empty() && std::find(folders.begin(), folders.end(), alias->label) == folders.end())
                folders.push_back(alias->label);
    std::sort(folders.begin(), folders.end());
    return folders;
}

} // namespace

void installEditDialogHooks(Core::ServiceStack& services) {
    auto& hooks = Edit::editHooks();
    // A new project has no name, so a null name pointer is passed and only the numbers and
    // background are edited.
    hooks.showSceneDialog = [](int& width, int& height, int& rate, int& scale, int& audioRate,
                               std::array<float, 4>& background) {
        SceneDialog dialog;
        dialog.title = L"プロジェクトを新規作成";
        return dialog.show(nullptr, &width, &height, &rate, &scale, &audioRate, &background);
    };
    // dialog.title points into title, which stays alive for the whole call.
    hooks.showSceneValuesDialog = [](const std::wstring& title, Edit::SceneValues& values) {
        SceneDialog dialog;
        dialog.title = title.c_str();
        return dialog.show(&values.name, &values.width, &values.height, &values.rate, &values.scale,
                           &values.audioRate, &values.background);
    };
    // The plain save hook always uses the project file filter.
    hooks.showSaveFileDialog = [](std::wstring& path) { return saveFile(System::Table::projectFilter, path); };
    hooks.showSaveFileDialogWithFilter = [](const wchar_t* filter, std::wstring& path) { return saveFile(filter, path); };
    hooks.showOpenFileDialog = [](const wchar_t* filter, std::wstring& path) {
        return showOpenFileDialog(path, filterText(filter));
    };
    // The text is copied back only on OK; the field works on its own copy until then.
    hooks.showTextDialog = [](const std::wstring& title, std::wstring& text) {
        InputStringDialog dialog(title.c_str());
        auto* field = dialog.addItem(std::make_unique<DialogItemText>(L"", text, false));
        if (!dialog.create(0))
            return false;
        text = field->value;
        return true;
    };
    // The frame length is measured against the current scene, so without an edit service the hook
    // returns false and shows nothing.
    hooks.showFrameLengthDialog = [](const std::wstring& title, int& frames) {
        auto* edit = System::Singleton<Edit::EditService>::instance();
        if (!edit)
            return false;
        FrameLengthDialog dialog;
        dialog.title = title.c_str();
        return dialog.show(edit->currentScene(), frames);
    };
    // The bounds go to the field; value is changed only on OK.
    hooks.showNumberDialog = [](const std::wstring& title, const std::wstring& label, int& value, int minimum,
                                int maximum) {
        InputIntegerDialog dialog(title.c_str());
        auto* field = dialog.addInteger(label.c_str(), value, minimum, maximum);
        if (!dialog.create(0))
            return false;
        value = field->value;
        return true;
    };
    hooks.showAliasDialog = [](const std::wstring& title, std::wstring& name, std::wstring& folder) {
        AliasDialog dialog(title);
        auto* nameField = dialog.addItem(std::make_unique<DialogItemNameText>(L"エイリアス名", name, true));
        auto* folderField = dialog.addItem(std::make_unique<DialogItemNameFolderComboBox>(L"ラベル", folder));
        // The label field offers the labels already in use by existing aliases.
        folderField->choices = aliasFolders();
        if (!dialog.create(0))
            return false;
        name = nameField->value;
        folder = folderField->value;
        return true;
    };
    // Each hook set above is reset here, so none keeps a dialog after the service stack unwinds.
    services.push([] {
        auto& hooks = Edit::editHooks();
        hooks.showSceneDialog = nullptr;
        hooks.showSceneValuesDialog = nullptr;
        hooks.showSaveFileDialog = nullptr;
        hooks.showSaveFileDialogWithFilter = nullptr;
        hooks.showOpenFileDialog = nullptr;
        hooks.showTextDialog = nullptr;
        hooks.showFrameLengthDialog = nullptr;
        hooks.showNumberDialog = nullptr;
        hooks.showAliasDialog = nullptr;
    });
}

} // namespace Dialog
